/*
 * Assertion helpers that use a grid's own font, style and delegate to tell whether a cell's or a
 * header's text fits, and how a column elides. Each rebuilds what the style would use to draw and
 * compares it with the rectangle the view gives. On failure it returns a gtest result whose
 * message carries both sizes.
 */
#include "tests/support/gridcheck.h"

#include <QFontMetricsF>
#include <QHeaderView>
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
    // Example: text 100.0 pixels wide with a focus frame margin of 2 needs 100 + 2 × (2 + 1) = 106
    // pixels, so a 105-pixel cell fails.
    const qreal needed = QFontMetricsF(grid.font()).horizontalAdvance(text) + margin;
    if (cell.width() >= needed) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text.toStdString() << "\" needs " << needed
                                         << " pixels, the cell has " << cell.width();
}

::testing::AssertionResult ShowsWholeCaption(const DataGrid& grid, int column) {
    const QHeaderView* header = grid.horizontalHeader();
    const QString caption = grid.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    // Fills a header option the way a section is painted and asks the style where its label goes.
    // The caption fits when its bounding box, laid out with the header's alignment, stays inside
    // that label rectangle.
    QStyleOptionHeader opt;
    opt.initFrom(header);
    // The rect starts at 0,0 rather than at the section's real place. Only its size matters,
    // because the label and the drawn box are compared in the same coordinates.
    opt.rect = QRect(0, 0, header->sectionSize(column), header->height());
    opt.section = column;
    opt.text = caption;
    opt.textAlignment = header->defaultAlignment();
    const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, header);
    // Only alignment flags are passed, so the caption stays on one line, and one that is too long
    // sticks out sideways past the label.
    const QRect drawn = header->fontMetrics().boundingRect(label, int(opt.textAlignment), caption);
    if (label.contains(drawn)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << caption.toStdString() << "\" is drawn over "
                                         << drawn.width() << "x" << drawn.height() << " at "
                                         << drawn.x() << "," << drawn.y() << ", its section holds "
                                         << label.width() << "x" << label.height() << " at "
                                         << label.x() << "," << label.y();
}

Qt::TextElideMode ElideModeOf(const DataGrid& grid, int column) {
    QStyleOptionViewItem option;
    option.textElideMode = grid.textElideMode();
    // Starts from the grid's elide mode. Only a FolioNumberDelegate on the column is asked to
    // change it, and only for row 0.
    if (auto* d = dynamic_cast<FolioNumberDelegate*>(grid.itemDelegateForColumn(column)))
        d->initStyleOption(&option, grid.model()->index(0, column));
    return option.textElideMode;
}

} // namespace lumo::test
