#include "tests/support/gridcheck.h"

#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace lumo::test {

::testing::AssertionResult ShowsWholeText(const DataGrid& grid, int row, int column) {
    const QModelIndex index = grid.model()->index(row, column);
    const QString text = index.data().toString();
    // The style draws a cell's text inside a focus margin on each side.
    const int margin =
        2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1);
    const QRect cell = grid.visualRect(index);
    const qreal needed = QFontMetricsF(grid.font()).horizontalAdvance(text) + margin;
    if (cell.width() >= needed) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text.toStdString() << "\" needs " << needed
                                         << " pixels, the cell has " << cell.width();
}

Qt::TextElideMode ElideModeOf(const DataGrid& grid, int column) {
    QStyleOptionViewItem option;
    option.textElideMode = grid.textElideMode();
    if (auto* d = dynamic_cast<FolioNumberDelegate*>(grid.itemDelegateForColumn(column)))
        d->initStyleOption(&option, grid.model()->index(0, column));
    return option.textElideMode;
}

} // namespace lumo::test
