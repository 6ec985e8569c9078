#include "core/ui/datagrid.h"
#include "core/ui/widgets.h"

#include "core/de.h"
#include "core/numbers.h"
#include "core/sqlitestatement.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QStyleHints>
#include <QHeaderView>
#include <QStyle>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>
#include <QSqlRecord>
#include <QTimer>

#include <cmath>

namespace lumo {

namespace {
// Set while a grid takes a mouse press: the other split of a grid, which shares its
// current row and scrolls with it, keeps still too.
bool pressInGrid = false;
} // namespace


GridModel::GridModel(DE& de, const QString& table, const QList<GridColumn>& columns,
                     QObject* parent)
    : QAbstractTableModel(parent), de_(de), table_(table), columns_(columns) {}

void GridModel::setQuery(const QString& tail, const QVariantList& binds) {
    tail_ = tail;
    binds_ = binds;
}

void GridModel::reload() {
    QStringList cols;
    for (const GridColumn& c : columns_)
        cols << u'"' + c.column + u'"';
    BulkStatement q(de_, QStringLiteral("SELECT id%1%2 FROM \"%3\" %4")
                             .arg(cols.isEmpty() ? QString() : QStringLiteral(", "),
                                  cols.join(u", "), table_, tail_));
    q.bindAll(binds_);
    QList<qint64> ids;
    QList<QVariantList> rows;
    while (q.next()) {
        ids << q.integer(0);
        QVariantList r;
        r.reserve(columns_.size());
        for (int i = 0; i < columns_.size(); ++i)
            r << q.value(i + 1);
        rows << r;
    }
    beginResetModel();
    ids_ = std::move(ids);
    rows_ = std::move(rows);
    endResetModel();
}

bool GridModel::refreshRow(qint64 id) {
    const int row = rowOfId(id);
    if (row < 0) return false;
    QStringList cols;
    for (const GridColumn& c : columns_)
        cols << u'"' + c.column + u'"';
    BulkStatement q(
        de_, QStringLiteral("SELECT id%1%2 FROM \"%3\" WHERE id = ?")
                 .arg(cols.isEmpty() ? QString() : QStringLiteral(", "), cols.join(u", "), table_));
    q.bind(0, id);
    if (!q.next()) return false;
    QVariantList r;
    r.reserve(columns_.size());
    for (int i = 0; i < columns_.size(); ++i)
        r << q.value(i + 1);
    rows_[row] = std::move(r);
    if (!columns_.isEmpty()) emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
    return true;
}

qint64 GridModel::idAt(int row) const {
    return row >= 0 && row < ids_.size() ? ids_[row] : 0;
}

int GridModel::rowOfId(qint64 id) const {
    return id == 0 ? -1 : int(ids_.indexOf(id));
}

QVariant GridModel::valueAt(int row, int column) const {
    if (row < 0 || row >= rows_.size() || column < 0 || column >= columns_.size()) return {};
    return rows_[row][column];
}

int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QString GridModel::displayText(const QVariant& value, GridFormat format) {
    if (value.isNull()) return QString();
    const auto type = value.metaType().id();
    const bool numeric = type == QMetaType::Double || type == QMetaType::LongLong ||
                         type == QMetaType::Int || type == QMetaType::Float;
    if (format == GridFormat::Standard && numeric) return FormatMask(value.toDouble(), u"#,##0.00");
    if (type == QMetaType::Double || type == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const GridColumn& c = columns_[index.column()];
    if (role == Qt::DisplayRole) return displayText(rows_[index.row()][index.column()], c.format);
    if (role == Qt::TextAlignmentRole && c.format == GridFormat::Standard)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < columns_.size() ? columns_[section].caption : QString();
    return QString(); // record selectors carry no number
}

void FolioNumberDelegate::initStyleOption(QStyleOptionViewItem* option,
                                          const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = Qt::ElideLeft;
}

DataGrid::DataGrid(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    // The whole row is highlighted, which would draw every caption bold while a
    // row is current and regular while none is: captions keep one weight.
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setFixedWidth(14);
    sizeToFont();
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    connect(settle_, &QTimer::timeout, this, &DataGrid::showCurrentRow);
}

void DataGrid::bind(GridModel* model, int headerLines) {
    model_ = model;
    headerLines_ = headerLines;
    quiet_ = true;
    setModel(model);
    quiet_ = false;
    if (!folioDelegate_) folioDelegate_ = new FolioNumberDelegate(this);
    for (int i = 0; i < model->columns().size(); ++i)
        setItemDelegateForColumn(i, model->columns()[i].folioNumber ? folioDelegate_ : nullptr);
    connect(model, &QAbstractItemModel::modelReset, this, &DataGrid::fitFolioNumbers,
            Qt::UniqueConnection);
    connect(model, &QAbstractItemModel::dataChanged, this, &DataGrid::widenFolioNumbers,
            Qt::UniqueConnection);
    sizeToFont();
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &DataGrid::keepCaptionWhole,
            Qt::UniqueConnection);
}

void DataGrid::sizeToFont() {
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    if (!model_) return;
    // The header is as tall as its longest wrapped caption (at least headerLines),
    // reckoned over every column so that two views of one model line up.
    const QFontMetrics fm(horizontalHeader()->font());
    const int margin = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this) + 2;
    const auto linesAt = [&fm](const QString& caption, int width) {
        const QRect r = fm.boundingRect(QRect(0, 0, qMax(1, width), 10000),
                                        Qt::AlignCenter | Qt::TextWordWrap, caption);
        return std::pair{(r.height() + fm.lineSpacing() - 1) / fm.lineSpacing(), r.width()};
    };
    const DesignUnits units(font());
    int lines = qMax(1, headerLines_);
    captionWidths_.clear();
    designWidths_.clear();
    for (int i = 0; i < model_->columns().size(); ++i) {
        const int width = units.px(model_->columns()[i].widthTwips);
        setColumnWidth(i, width);
        designWidths_ << width; // a hidden column keeps its width for when it is shown
        lines = qMax(lines, linesAt(model_->columns()[i].caption, width - margin).first);
    }
    horizontalHeader()->setFixedHeight(fm.lineSpacing() * lines + 8);
    // A column narrowed by the user keeps the width at which its caption still
    // shows whole in the header's lines: narrower, the caption would wrap into
    // more lines than the header holds, or a word of it would be cut.
    for (const GridColumn& c : model_->columns()) {
        if (c.caption.isEmpty()) {
            captionWidths_ << 0;
            continue;
        }
        int lo = 1, hi = fm.horizontalAdvance(c.caption) + 1;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            const auto [n, used] = linesAt(c.caption, mid);
            if (n <= lines && used <= mid)
                hi = mid;
            else
                lo = mid + 1;
        }
        captionWidths_ << lo + margin;
    }
    fitFolioNumbers();
}

void DataGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) sizeToFont();
}

void DataGrid::keepCaptionWhole(int column, int, int width) {
    // A hidden column is sized 0 and stays so.
    if (width <= 0 || column >= captionWidths_.size() || horizontalHeader()->isSectionHidden(column))
        return;
    if (width < captionWidths_[column]) setColumnWidth(column, captionWidths_[column]);
}

int DataGrid::folioNumberWidth(int column, int firstRow, int lastRow) const {
    // Every digit is measured as the font's widest one, so that the numbers of one
    // mask are measured once, however many folios there are.
    const QFontMetricsF fm(font());
    QChar widest = u'0';
    for (char16_t d = u'1'; d <= u'9'; ++d)
        if (fm.horizontalAdvance(QChar(d)) > fm.horizontalAdvance(widest)) widest = QChar(d);
    QSet<QString> shapes;
    for (int r = firstRow; r <= lastRow; ++r) {
        QString text = model_->index(r, column).data().toString();
        for (QChar& c : text)
            if (c >= u'0' && c <= u'9') c = widest;
        shapes.insert(text);
    }
    qreal longest = 0;
    for (const QString& text : shapes) longest = qMax(longest, fm.horizontalAdvance(text));
    // A cell draws its text inside a margin on each side, left of its grid line.
    const int margins =
        2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) +
        (showGrid() ? 1 : 0);
    return int(std::ceil(longest)) + margins;
}

void DataGrid::fitFolioNumbers() {
    if (!model_) return;
    for (int c = 0; c < designWidths_.size() && c < model_->columnCount(); ++c) {
        if (!model_->columns()[c].folioNumber) continue;
        const int width =
            qMax(designWidths_[c], folioNumberWidth(c, 0, model_->rowCount() - 1));
        if (columnWidth(c) != width) setColumnWidth(c, width);
    }
}

void DataGrid::widenFolioNumbers(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    if (!model_) return;
    for (int c = topLeft.column(); c <= bottomRight.column() && c < designWidths_.size(); ++c) {
        if (!model_->columns()[c].folioNumber) continue;
        const int width = folioNumberWidth(c, topLeft.row(), bottomRight.row());
        if (columnWidth(c) < width) setColumnWidth(c, width);
    }
}

qint64 DataGrid::rebind() {
    if (!model_) return 0;
    const qint64 was = currentId();
    // A re-read resets the view: keep the user's column and horizontal scroll.
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    const int across = horizontalScrollBar()->value();
    quiet_ = true;
    try {
        model_->reload();
        const int row = model_->rowOfId(was);
        if (row >= 0) {
            setCurrentIndex(model_->index(row, qMin(column, model_->columnCount() - 1)));
            showCurrentRow();
        } else {
            moveFirst();
        }
    } catch (...) {
        quiet_ = false;
        throw;
    }
    quiet_ = false;
    horizontalScrollBar()->setValue(across);
    const qint64 now = currentId();
    if (now != was) emit currentRowChanged();
    return now;
}

qint64 DataGrid::currentId() const {
    if (!model_) return 0;
    const QModelIndex i = currentIndex();
    return i.isValid() ? model_->idAt(i.row()) : 0;
}

bool DataGrid::setCurrentId(qint64 id) {
    if (!model_) return false;
    const int row = model_->rowOfId(id);
    if (row < 0) return false;
    const int col = currentIndex().isValid() ? currentIndex().column() : 0;
    setCurrentIndex(model_->index(row, col));
    showCurrentRow();
    return true;
}

void DataGrid::showCurrentRow() {
    const QModelIndex current = currentIndex();
    if (!model_ || !current.isValid() || isRowHidden(current.row())) return;
    // Rows read again are laid out later: until then the scroll range is that of
    // the rows before, and a row beyond it would stop half under the scroll bar.
    executeDelayedItemsLayout();
    if (!isColumnHidden(current.column())) {
        scrollTo(current);
        return;
    }
    int column = columnAt(0);
    for (int c = 0; column < 0 && c < model_->columnCount(); ++c)
        if (!isColumnHidden(c)) column = c;
    if (column < 0) return;
    const int across = horizontalScrollBar()->value();
    scrollTo(model_->index(current.row(), column));
    horizontalScrollBar()->setValue(across);
}

bool DataGrid::moveFirst() {
    if (!model_ || model_->rowCount() == 0) return false;
    return setCurrentId(model_->idAt(0));
}

void DataGrid::keyPressEvent(QKeyEvent* event) {
    // Enter activates the row here and goes no further, so that a window's
    // default button does not act on the same key press a second time.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        if (!noCurrentRow()) emit activateRow();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::mousePressEvent(QMouseEvent* event) {
    // The row pressed stays under the pointer: scrolled at once, the press would
    // select, and a double-click open, the row that slid in beneath it.
    settle_->stop();
    pressInGrid = true;
    QTableView::mousePressEvent(event);
    pressInGrid = false;
}

void DataGrid::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    // A clicked row that shows in part comes wholly into view once the second
    // click of a double-click can no longer follow.
    settle_->start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void DataGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    QTableView::mouseDoubleClickEvent(event);
    if (at.isValid() && !noCurrentRow()) emit activateRow();
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Splits share their current row: each brings it into its own view.
    if (current.row() != previous.row() && !pressInGrid) showCurrentRow();
    if (!quiet_ && current.row() != previous.row()) emit currentRowChanged();
}

} // namespace lumo
