// The grid keeps its current row wholly in view without scrolling sideways for a
// column it does not show, and draws its columns, header and rows by its font.
#include "core/ui/datagrid.h"
#include "core/ui/designunits.h"
#include "core/ui/placement.h"
#include "tests/support/fixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace lumo;
using namespace lumo::test;

namespace {

QList<GridColumn> folioColumns() {
    return {{QStringLiteral("Folio Number"), QStringLiteral("FOLIO_DISP"), GridFormat::Plain, 1799, true},
            {QStringLiteral("Folio Status Code"), QStringLiteral("FOLIO_STAT_CD"), GridFormat::Plain, 926},
            {QStringLiteral("Net Tax Amount"), QStringLiteral("NET"), GridFormat::Standard, 1455},
            {QStringLiteral("Client Name"), QStringLiteral("CLNT1_NM"), GridFormat::Plain, 3572},
            {QStringLiteral("Client Address Line 1"), QStringLiteral("ADDR1"), GridFormat::Plain, 3863},
            {QStringLiteral("Legal Description"), QStringLiteral("LEGAL_DESC"), GridFormat::Plain, 5450}};
}

// Whether the grid's current row lies wholly inside its viewport.
::testing::AssertionResult currentRowInView(const DataGrid& g) {
    const int row = g.currentIndex().row();
    const int top = g.rowViewportPosition(row), bottom = top + g.rowHeight(row);
    if (row >= 0 && top >= 0 && bottom <= g.viewport()->height()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row " << row << " lies from " << top << " to " << bottom
                                         << ", the viewport from 0 to " << g.viewport()->height();
}

class Grid : public ::testing::Test, public DbFixture {
protected:
    Grid() : item(addDistrict("01", "100", "BE", "1")), model(*de, "Detail", folioColumns()) {
        model.setQuery("WHERE DISTRICT = ? ORDER BY CLNT1_NM", {item.key()});
        grid.resize(420, 240);
        grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        grid.bind(&model, 3);
    }
    // Folios named OWNER <first> up to OWNER <last>.
    void addOwners(int first, int last) {
        DE::Transaction t(*de);
        for (int i = first; i <= last; ++i)
            addFolio(item, QString::number(100000 + i), QStringLiteral("OWNER %1").arg(i, 3, 10, QChar(u'0')));
        t.commit();
    }
    DistrictRow item;
    GridModel model;
    DataGrid grid;
};

} // namespace

TEST_F(Grid, ARereadLeavesACurrentRowNearTheEndWhollyInView) {
    // Two columns that just fit the grid's width, the last folio current; the
    // re-read brings a folio number so long that its column widens and the grid
    // needs a scroll bar along its foot, which takes room from the rows.
    GridModel narrow(*de, "Detail",
                     {{QStringLiteral("Folio Number"), QStringLiteral("FOLIO_DISP"), GridFormat::Plain, 1799, true},
                      {QStringLiteral("Client Name"), QStringLiteral("CLNT1_NM"), GridFormat::Plain, 1500}});
    narrow.setQuery("WHERE DISTRICT = ? ORDER BY CLNT1_NM", {item.key()});
    DataGrid g;
    g.bind(&narrow, 1);
    addOwners(1, 60);
    DetailRow last = addFolio(item, "999999", "ZZ LAST OWNER");
    g.resize(300, 240);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    g.rebind();
    ASSERT_TRUE(g.setCurrentId(last.id));
    QApplication::processEvents();
    g.resize(g.width() - g.viewport()->width() + g.columnWidth(0) + g.columnWidth(1) + 2, g.height());
    QApplication::processEvents();
    ASSERT_FALSE(g.horizontalScrollBar()->isVisible());
    ASSERT_TRUE(currentRowInView(g));

    addOwners(61, 64);
    last.FOLIO_DISP = QStringLiteral("12-345-678-901-234-567-8");
    de->update(last);
    EXPECT_EQ(g.rebind(), last.id);
    EXPECT_TRUE(currentRowInView(g));
    QApplication::processEvents();
    EXPECT_EQ(g.currentIndex().row(), narrow.rowCount() - 1);
    EXPECT_TRUE(g.horizontalScrollBar()->isVisibleTo(&g));
    EXPECT_TRUE(currentRowInView(g));
}

TEST_F(Grid, BringingARowIntoViewDoesNotScrollSidewaysForAHiddenColumn) {
    // As the folio list's right-hand split: the folio number column is hidden there
    // and may still be the current column.
    addOwners(1, 120);
    grid.setColumnHidden(0, true);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.rebind();
    ASSERT_EQ(grid.currentIndex().column(), 0);
    QScrollBar* across = grid.horizontalScrollBar();
    QHeaderView* header = grid.horizontalHeader();
    // Scrolled to the far right, the leftmost column shows cut on its left: the
    // last column alone, wider than the grid, or the last column whole and the
    // one before it in part. The scroll stays as the user made it.
    const int frame = grid.width() - grid.viewport()->width();
    for (int width : {grid.width(), frame + grid.columnWidth(5) + grid.columnWidth(4) / 2}) {
        SCOPED_TRACE(width);
        grid.resize(width, grid.height());
        QApplication::processEvents();
        // From the left, so that the header takes the offset of the new width.
        across->setValue(0);
        across->setValue(across->maximum());
        const int value = across->value(), offset = header->offset();
        ASSERT_GT(value, 0);
        ASSERT_LT(grid.columnViewportPosition(grid.columnAt(0)), 0) << "the leftmost column is cut";
        for (int row : {110, 5, 119}) {
            SCOPED_TRACE(row);
            ASSERT_TRUE(grid.setCurrentId(model.idAt(row)));
            EXPECT_EQ(grid.currentIndex().column(), 0);
            EXPECT_TRUE(currentRowInView(grid));
            EXPECT_EQ(across->value(), value);
            EXPECT_EQ(header->offset(), offset);
        }
    }
    // A re-read that brings more folios before the current one, near the end.
    const int value = across->value(), offset = header->offset();
    const qint64 current = model.idAt(118);
    ASSERT_TRUE(grid.setCurrentId(current));
    grid.verticalScrollBar()->setValue(0);
    {
        DE::Transaction t(*de);
        for (int i = 1; i <= 20; ++i) addFolio(item, QString::number(200000 + i), QStringLiteral("AA OWNER %1").arg(i));
        t.commit();
    }
    EXPECT_EQ(grid.rebind(), current);
    EXPECT_EQ(grid.currentIndex().row(), 138);
    EXPECT_TRUE(currentRowInView(grid));
    EXPECT_EQ(across->value(), value);
    EXPECT_EQ(header->offset(), offset);
}

TEST_F(Grid, ColumnsHeaderAndRowsFollowTheSmallerFontOfAWindowDrawnSmaller) {
    addOwners(1, 5);
    // The grid in a window too tall for the area it is placed in.
    AvailableAreaOverride panel(QRect(0, 0, 800, 400));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* inWindow = new DataGrid(&window);
    inWindow->bind(&model, 3);
    layout->addWidget(inWindow);
    for (int i = 0; i < 24; ++i) layout->addWidget(new QLabel(QStringLiteral("Line %1").arg(i), &window));
    const int wideBefore = inWindow->columnWidth(3), headerBefore = inWindow->horizontalHeader()->height();
    FitLaidOutWindow(&window);
    ASSERT_LT(inWindow->font().pointSizeF(), QApplication::font().pointSizeF()) << "the window is drawn smaller";

    // Drawn as a grid made in that font from the start.
    DataGrid made;
    made.setFont(inWindow->font());
    made.bind(&model, 3);
    for (int c = 0; c < model.columnCount(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(inWindow->columnWidth(c), made.columnWidth(c));
    }
    EXPECT_EQ(inWindow->horizontalHeader()->height(), made.horizontalHeader()->height());
    EXPECT_EQ(inWindow->verticalHeader()->defaultSectionSize(), made.verticalHeader()->defaultSectionSize());
    EXPECT_LT(inWindow->columnWidth(3), wideBefore);
    EXPECT_LT(inWindow->horizontalHeader()->height(), headerBefore);
    EXPECT_EQ(inWindow->columnWidth(3), DesignUnits(inWindow->font()).px(3572));
}
