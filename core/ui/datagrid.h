#pragma once
// A read-only grid over rows read with SQL: the model holds each row's id and the
// shown columns; the view keeps its current row by id across re-reads and raises
// one activation per gesture (double-click or Enter).
#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVariant>

class QTimer;

namespace lumo {

class DE;

enum class GridFormat {
    Plain,    // the stored value as it is (numbers in their shortest form)
    Standard, // money: thousands separators and two decimals
};

struct GridColumn {
    QString caption;
    QString column; // column name in the table
    GridFormat format = GridFormat::Plain;
    int widthTwips = 1440;
    // A folio number: at least as wide as the longest number shown, and where it
    // is cut all the same, cut on the left, since the right-hand digits tell
    // folios apart.
    bool folioNumber = false;
};

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    GridModel(DE& de, const QString& table, const QList<GridColumn>& columns,
              QObject* parent = nullptr);

    // `tail` follows "SELECT ... FROM <table>", e.g. "WHERE DISTRICT = ? ORDER BY FOLIO_NUM".
    void setQuery(const QString& tail, const QVariantList& binds = {});
    // Reads the rows again (throws DbError).
    void reload();
    // Reads one row again in place, for a change that keeps the row where it is;
    // false when the row is not listed.
    bool refreshRow(qint64 id);

    qint64 idAt(int row) const;
    int rowOfId(qint64 id) const; // -1 when absent
    QVariant valueAt(int row, int column) const;
    const QList<GridColumn>& columns() const { return columns_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static QString displayText(const QVariant& value, GridFormat format);

private:
    DE& de_;
    QString table_;
    QList<GridColumn> columns_;
    QString tail_;
    QVariantList binds_;
    QList<qint64> ids_;
    QList<QVariantList> rows_;
};

// Draws a folio number cut on the left where it does not fit.
class FolioNumberDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);

    // Takes the model (not owned), applies its widths and the header height.
    void bind(GridModel* model, int headerLines = 1);
    GridModel* gridModel() const { return model_; }

    // Re-reads the rows and keeps the current row by id; when that row is gone the
    // first row becomes current. Returns the current id (0 when none).
    qint64 rebind();

    qint64 currentId() const; // 0 when no data row is current
    bool noCurrentRow() const { return currentId() == 0; }
    // Makes the row with this id current, wholly in view; false (nothing moves) when absent.
    bool setCurrentId(qint64 id);
    bool moveFirst();

signals:
    void activateRow();
    void currentRowChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void changeEvent(QEvent* event) override;

private:
    // Row height, header height and column widths for the grid's font: a window
    // made smaller to fit its screen draws its grids smaller too.
    void sizeToFont();
    // Scrolls up or down until the current row is wholly in view, above the
    // horizontal scroll bar; a split that hides the current column does not
    // scroll sideways for it.
    void showCurrentRow();
    // Each folio number column is as wide as its longest number shown, and never
    // narrower than its design width: fitted when the rows are read, widened when
    // a row is read again in place.
    void fitFolioNumbers();
    void widenFolioNumbers(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    int folioNumberWidth(int column, int firstRow, int lastRow) const; // pixels
    // Widens a column the user narrowed below the width its caption needs.
    void keepCaptionWhole(int column, int oldWidth, int width);

    GridModel* model_ = nullptr;
    bool quiet_ = false;
    QList<int> designWidths_; // pixels, by column
    int headerLines_ = 1;
    QList<int> captionWidths_; // pixels, by column: the least that shows the caption whole
    FolioNumberDelegate* folioDelegate_ = nullptr;
    QTimer* settle_ = nullptr; // shows a clicked row whole once no double-click can follow
};

} // namespace lumo
