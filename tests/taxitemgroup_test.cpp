// The main tax item window and the grid it is built on.
#include "core/ui/datagrid.h"
#include "screens/taxitemgroup.h"
#include "tests/support/fixture.h"
#include "tests/support/gridcheck.h"

#include <QAction>
#include <QHeaderView>
#include <QStyle>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <limits>

using namespace lumo;
using namespace lumo::test;

namespace {

QPushButton* button(QWidget& w, const char* name) {
    return w.findChild<QPushButton*>(QLatin1String(name));
}
QAction* entry(QWidget& w, const char* name) { return w.findChild<QAction*>(QLatin1String(name)); }

// Each row's text in one column, top to bottom, as the model displays it.
QStringList shownColumn(const DataGrid* g, int col) {
    QStringList out;
    for (int r = 0; r < g->model()->rowCount(); ++r)
        out << g->model()->index(r, col).data().toString();
    return out;
}

// Actions whose Details and Agency Information commands only count their calls. They count into
// the caller's integers, which must outlive the window holding the actions.
TaxItemGroupActions countingActions(int& details, int& change) {
    TaxItemGroupActions a;
    a.Command_Details = [&details](TaxItem_Group&) { ++details; };
    a.Command_AgencyInformation = [&change](TaxItem_Group&) { ++change; };
    return a;
}

} // namespace

// The districts are added out of code order; c is then moved to a lower group and given amounts
// whose display is checked below.
TEST(TaxItemGroup, ListsTaxItemsInGroupAndCodeOrderAndStartsOnTheFirst) {
    DbFixture f;
    DistrictRow b = f.addDistrict("02", "100", "BE", "1");
    DistrictRow a = f.addDistrict("01", "200", "BE", "1");
    DistrictRow c = f.addDistrict("01", "100", "BS", "2");
    c.GROUP = QStringLiteral("00000001"); // a lower group sorts first whatever the codes
    c.PARQ_AMT = 1234567.5;
    c.TOT_FACTOR = 12.25;
    c.ACT_Y = 3;
    f.de->update(c);
    // The window's opening is expected to clear this flag and keep a positive fee rate, both
    // checked below.
    f.state.setRecalcNeeded(true);
    f.state.CollectionFeeRate = 0.07;

    // Group first, then region and code, gives c, a, b: regions 01, 01, 02 and codes 100, 200,
    // 100.
    TaxItem_Group w(f.ctx, {});
    const DataGrid* g = w.grid();
    ASSERT_EQ(g->model()->columnCount(), 32);
    EXPECT_EQ(g->model()->headerData(8, Qt::Horizontal, Qt::DisplayRole).toString(), "Electorial Area");
    EXPECT_EQ(g->model()->headerData(31, Qt::Horizontal, Qt::DisplayRole).toString(),
              "Total Factor Count");
    EXPECT_EQ(shownColumn(g, 1), (QStringList{"01", "01", "02"}));
    EXPECT_EQ(shownColumn(g, 2), (QStringList{"100", "200", "100"}));
    // 1234567.5 in the Standard format gets thousands separators and two decimals: 1,234,567.50.
    EXPECT_EQ(g->model()->index(0, 15).data().toString(), "1,234,567.50"); // Standard
    EXPECT_EQ(g->model()->index(0, 31).data().toString(), "12.25");        // unformatted
    EXPECT_EQ(g->model()->index(0, 16).data().toString(), "3");
    // Row 1 is a, whose amount was never set, and it shows 0.00 rather than blank.
    EXPECT_EQ(g->model()->index(1, 15).data().toString(), "0.00");

    // The first row, c, is current both in the grid and in the shared state.
    EXPECT_EQ(f.state.currentDistrictId, c.id);
    EXPECT_EQ(g->currentId(), c.id);
    EXPECT_FALSE(f.state.RecalcNeeded());
    EXPECT_DOUBLE_EQ(f.state.CollectionFeeRate, 0.07);
    EXPECT_EQ(w.messageLine()->text(), "Please select the Tax Item and press the desired button.");
    (void)a;
    (void)b;
}

TEST(TaxItemGroup, PutsBackTheDefaultRateWhenItIsNotPositive) {
    // NaN compares false with every number, so this case checks that a NaN rate counts as not
    // positive too.
    for (double bad : {0.0, -0.05, std::numeric_limits<double>::quiet_NaN()}) {
        // A new fixture on each pass, so every bad rate meets a fresh state and a newly built
        // window.
        DbFixture f;
        f.state.CollectionFeeRate = bad;
        TaxItem_Group w(f.ctx, {});
        EXPECT_DOUBLE_EQ(f.state.CollectionFeeRate, 0.0525) << bad;
    }
}

TEST(TaxItemGroup, EntriesOfWindowsNotWiredAreDisabled) {
    DbFixture f;
    f.addDistrict("01", "100", "BE", "1");
    TaxItem_Group w(f.ctx, {});
    // The actions are empty, so the buttons with nothing behind them start disabled, while Close
    // stays enabled.
    EXPECT_FALSE(button(w, "Command_Details")->isEnabled());
    EXPECT_FALSE(button(w, "Command_AgencyInformation")->isEnabled());
    EXPECT_TRUE(button(w, "Command_Close")->isEnabled());
    for (const char* name : {"mnuChangeRequisition", "mnuSelectItems", "mnuExport", "mnuExportHelp",
                             "mnuImport", "mnuImportHelp"})
        EXPECT_FALSE(entry(w, name)->isEnabled()) << name;
    EXPECT_TRUE(entry(w, "mnuClose")->isEnabled());
    // isVisibleTo(&w) checks whether the frame itself is hidden within the window, which works
    // although the window is never shown.
    EXPECT_FALSE(w.findChild<QWidget*>("FrameExpImp")->isVisibleTo(&w));
}

TEST(TaxItemGroup, EnterOnTheGridOpensTheFolioListOnce) {
    DbFixture f;
    f.addDistrict("01", "100", "BE", "1");
    int details = 0, change = 0;
    TaxItem_Group w(f.ctx, countingActions(details, change));
    w.show();
    w.grid()->setFocus();
    // Return and keypad Enter on the grid each run Details once.
    QTest::keyClick(w.grid(), Qt::Key_Return);
    EXPECT_EQ(details, 1);
    QTest::keyClick(w.grid(), Qt::Key_Enter);
    EXPECT_EQ(details, 2);
    // Away from the grid, Enter presses the default button.
    button(w, "Command_Close")->setFocus();
    QTest::keyClick(&w, Qt::Key_Return);
    EXPECT_EQ(change, 0);
    // The Return away from the grid ran Details, not Agency Information, so Details is the button
    // it pressed.
    EXPECT_EQ(details, 3);
}

TEST(TaxItemGroup, WithoutTaxItemsSelectAndChangeDoNothing) {
    DbFixture f;
    int details = 0, change = 0;
    TaxItem_Group w(f.ctx, countingActions(details, change));
    // With no districts the grid is empty and no district is current (id 0), so every way of
    // opening a child below must do nothing.
    EXPECT_EQ(w.grid()->model()->rowCount(), 0);
    EXPECT_EQ(f.state.currentDistrictId, 0);
    w.Command_Details_Click();
    w.Command_AgencyInformation_Click();
    w.TDBGrid_ActivateRow();
    entry(w, "mnuSelectItems")->trigger();
    EXPECT_EQ(details + change, 0);
}

TEST(TaxItemGroup, ButtonsAreLockedWhileAChildWindowRunsAndTheGridShowsItsChanges) {
    DbFixture f;
    DistrictRow a = f.addDistrict("01", "100", "BE", "1");
    DistrictRow b = f.addDistrict("01", "100", "BE", "2");
    TaxItemGroupActions acts;
    bool lockedDuring = false;
    // While it runs, the Details action checks that the buttons are locked and changes b's NET.
    // The grid must show that change once the action returns.
    acts.Command_Details = [&](TaxItem_Group& w) {
        lockedDuring = !button(w, "Command_Details")->isEnabled() &&
                       !button(w, "Command_Close")->isEnabled();
        EXPECT_EQ(f.state.currentDistrictId, b.id);
        b.NET = 10.5;
        f.de->update(b);
    };
    // Import moves the shared current district to a, and the grid must follow once the action
    // returns.
    acts.Command_Import = [&](TaxItem_Group&) { f.state.currentDistrictId = a.id; };
    TaxItem_Group w(f.ctx, acts);
    ASSERT_TRUE(w.grid()->setCurrentId(b.id));
    EXPECT_EQ(f.state.currentDistrictId, b.id);
    EXPECT_TRUE(w.messageLine()->text().isEmpty()); // a move clears the message line

    w.messageLine()->setText("x");
    w.Command_Details_Click();
    EXPECT_TRUE(lockedDuring);
    EXPECT_TRUE(button(w, "Command_Details")->isEnabled());
    EXPECT_TRUE(button(w, "Command_Close")->isEnabled());
    EXPECT_EQ(w.grid()->currentId(), b.id);
    // b is in row 1, and its NET of 10.5 shows as 10.50 in column 20.
    EXPECT_EQ(w.grid()->model()->index(1, 20).data().toString(), "10.50");

    entry(w, "mnuImport")->trigger(); // a child may move the current tax item
    EXPECT_EQ(w.grid()->currentId(), a.id);
    EXPECT_EQ(f.state.currentDistrictId, a.id);
}

TEST(TaxItemGroup, CloseEndsTheWindow) {
    DbFixture f;
    f.addDistrict("01", "100", "BE", "1");
    TaxItem_Group w(f.ctx, {});
    w.show();
    // A stray Escape does not end the session (closing saves and ends the program).
    QTest::keyClick(w.grid(), Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    entry(w, "mnuClose")->trigger();
    EXPECT_FALSE(w.isVisible());
    // Closing through the menu accepts the dialog rather than rejecting it.
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST(DataGrid, KeepsTheCurrentRowByIdAcrossReads) {
    DbFixture f;
    DistrictRow b = f.addDistrict("01", "200", "BE", "1");
    DistrictRow c = f.addDistrict("01", "300", "BE", "1");
    GridModel m(*f.de, "District", {{"Code", "JUR_DIST", GridFormat::Plain, 900}});
    // Only region 01, ordered by code: b (200), then c (300).
    m.setQuery("WHERE REG_DIST = ? ORDER BY JUR_DIST", {"01"});
    DataGrid g;
    g.bind(&m);
    g.rebind();
    EXPECT_EQ(g.currentId(), b.id); // first row
    ASSERT_TRUE(g.setCurrentId(c.id));
    int moves = 0;
    QObject::connect(&g, &DataGrid::currentRowChanged, [&] { ++moves; });

    f.addDistrict("01", "100", "BE", "1"); // a row before it
    f.addDistrict("02", "000", "BE", "1"); // outside the query
    // The re-read keeps c current by its id although it moved from row 1 to row 2. No
    // currentRowChanged is emitted because the id did not change.
    EXPECT_EQ(g.rebind(), c.id);
    EXPECT_EQ(g.model()->rowCount(), 3);
    EXPECT_EQ(moves, 0);

    // The user's column and horizontal scroll survive a re-read (a child window closing).
    GridModel wide(*f.de, "District",
                   {{"Code", "JUR_DIST", GridFormat::Plain, 9000}, {"Cat", "JUR_CAT_CD", GridFormat::Plain, 9000}});
    wide.setQuery("ORDER BY JUR_DIST");
    DataGrid h;
    // Two wide columns in a 300-pixel grid do not fit side by side, so making column 1 current
    // scrolls right; the assert below confirms it did.
    h.resize(300, 200);
    h.bind(&wide);
    h.rebind();
    h.show();
    h.setCurrentIndex(wide.index(1, 1));
    const int scrolled = h.horizontalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    h.rebind();
    EXPECT_EQ(h.currentIndex().column(), 1);
    EXPECT_EQ(h.horizontalScrollBar()->value(), scrolled);

    // After c is deleted the re-read cannot find its id. The current row moves once, and the test
    // expects it on the row showing 100.
    f.de->remove<DistrictRow>(c.id);
    g.rebind();
    EXPECT_EQ(g.model()->index(g.currentIndex().row(), 0).data().toString(), "100");
    EXPECT_EQ(moves, 1);
    // setCurrentId reports false for an id that is no longer in the grid.
    EXPECT_FALSE(g.setCurrentId(c.id));
}

TEST(DataGrid, HeaderIsTallEnoughForItsLongestWrappedCaption) {
    DbFixture f;
    const QString caption = QStringLiteral("Tax Calculation Overridden Y/N");
    GridModel m(*f.de, "Detail",
                {{"Folio", "FOLIO_NUM", GridFormat::Plain, 1500},
                 {caption, "OVERRIDE", GridFormat::Plain, 1000}});
    DataGrid g;
    g.bind(&m, 1);
    QFont bold = g.horizontalHeader()->font();
    bold.setBold(true); // captions of selected sections are drawn bold
    const QFontMetrics fm(bold);
    // The width a caption wraps within is the column less a header margin on each side and 2 more
    // pixels. The bold font's wrapped height in that width is the least the header may be.
    const int width = g.columnWidth(1) - 2 * g.style()->pixelMetric(QStyle::PM_HeaderMargin) - 2;
    const int needed =
        fm.boundingRect(QRect(0, 0, width, 10000), Qt::AlignCenter | Qt::TextWordWrap, caption)
            .height();
    EXPECT_GE(g.horizontalHeader()->height(), needed);
}

TEST(DataGrid, FolioNumberColumnFollowsTheLongestNumberShown) {
    DbFixture f;
    DistrictRow bare = f.addDistrict("01", "100", "BE", "1"); // no mask: all 18 digits
    DistrictRow masked = f.addDistrict("01", "200", "BE", "1");
    masked.FOLIO_MASK = "###-###";
    f.de->update(masked);
    // bare gets an 18-digit folio and a 1-digit one; masked gets one 6-digit folio, shown through
    // ###-###.
    f.addFolio(bare, "123456789012345678", "LONG");
    f.addFolio(bare, "7", "SHORT");
    DetailRow small = f.addFolio(masked, "123456", "MASKED");
    GridModel m(*f.de, "Detail",
                {{"Folio Number", "FOLIO_DISP", GridFormat::Plain, 1799, true},
                 {"Client Name", "CLNT1_NM", GridFormat::Plain, 900}});
    DataGrid g;
    g.bind(&m, 3);
    // The widths before any rows are read: the folio column's design width and the other column's
    // width.
    const int design = g.columnWidth(0), other = g.columnWidth(1);
    const auto show = [&](const DistrictRow& d) {
        m.setQuery("WHERE DISTRICT = ? ORDER BY FOLIO_NUM", {d.key()});
        g.rebind();
    };

    show(bare);
    ASSERT_EQ(m.valueAt(1, 0).toString(), "123456789012345678");
    // The folio column must widen until both rows' text fits whole, measured the way
    // ShowsWholeText measures it.
    for (int row = 0; row < 2; ++row) EXPECT_TRUE(ShowsWholeText(g, row, 0)) << row;
    EXPECT_EQ(g.columnWidth(1), other); // other columns keep their width
    // Where a number is cut all the same, its right-hand digits stay.
    EXPECT_EQ(ElideModeOf(g, 0), Qt::ElideLeft);
    EXPECT_EQ(ElideModeOf(g, 1), Qt::ElideRight);

    // Short numbers leave the design width; a row read again in place is measured too.
    show(masked);
    EXPECT_EQ(g.columnWidth(0), design);
    // A 21-character display is written straight to the database, and refreshRow re-reads only
    // that row. The column must widen for it without a full rebind.
    small.FOLIO_DISP = "12345-67890-12345-678";
    f.de->update(small);
    ASSERT_TRUE(m.refreshRow(small.id));
    EXPECT_TRUE(ShowsWholeText(g, 0, 0));
}

TEST(DataGrid, FormatsValues) {
    // The cases expect Standard to group thousands and round to two decimals (1234.565 as
    // 1,234.57; -0.005 keeps its sign as -0.01). Plain shows 2.0 as 2, strings keep their spaces,
    // and an empty value shows nothing.
    struct Case {
        QVariant v;
        GridFormat fmt;
        const char* text;
    } cases[] = {
        {1234.565, GridFormat::Standard, "1,234.57"},
        {-0.005, GridFormat::Standard, "-0.01"},
        {qlonglong(5), GridFormat::Standard, "5.00"},
        {0.5, GridFormat::Plain, "0.5"},
        {2.0, GridFormat::Plain, "2"},
        {QString(" A "), GridFormat::Plain, " A "},
        {QVariant(), GridFormat::Standard, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GridModel::displayText(c.v, c.fmt), c.text) << c.text;
}

TEST(TaxItemGroup, AnEndAskedForByAChildWindowClosesTheWindowForItsCaller) {
    DbFixture f;
    f.addDistrict("01", "100", "BE", "1");
    TaxItemGroupActions acts;
    // Details throws EndProgram with exit code 1. The window must catch it, hide itself and keep
    // the request for its caller.
    acts.Command_Details = [](TaxItem_Group&) { throw EndProgram{1}; };
    TaxItem_Group w(f.ctx, acts);
    w.show();
    w.Command_Details_Click();
    EXPECT_FALSE(w.isVisible());
    // endRequested holds the thrown request, its exit code included.
    ASSERT_TRUE(w.endRequested().has_value());
    EXPECT_EQ(w.endRequested()->exitCode, 1);
}
