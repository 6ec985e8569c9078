// The folio list: opening, sorting, activation and inactivation, recalculation,
// closing, and the find folio dialog.
#include "core/foliolist.h"
#include "core/ui/designunits.h"
#include "core/ui/placement.h"
#include "screens/foliolist.h"
#include "screens/foliosearch.h"
#include "screens/taxitemgroup.h"
#include "tests/support/fixture.h"
#include "tests/support/gridcheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

using namespace lumo;
using namespace lumo::test;

namespace {

// The refusal shown whenever a parcel type option changes on this screen, including when opening
// sets the option from the tax item's type.
const QString kParcelMessage =
    QStringLiteral("Can not set the Parcel Type from this screen (use Change Requisition Button)");

// Takes either window type; the template keyword is needed because findChild is called on a
// dependent type.
template <class W> QPushButton* button(W& w, const char* name) {
    return w.template findChild<QPushButton*>(QLatin1String(name));
}
QRadioButton* option(QWidget& w, const char* name) {
    return w.findChild<QRadioButton*>(QLatin1String(name));
}

// Reads the display text of every row of one column through the model, so the masked and formatted
// forms are what get compared.
QStringList shownColumn(const DataGrid* g, int col) {
    QStringList out;
    for (int r = 0; r < g->model()->rowCount(); ++r)
        out << g->model()->index(r, col).data().toString();
    return out;
}

// Which of the folio buttons are enabled, as a string of names.
QStringList enabledButtons(TaxItem_Details& w) {
    // Each enabled button is listed without its "Command_" prefix; mid(8) skips those eight
    // characters.
    QStringList out;
    for (const char* n : {"Command_AddDetail", "Command_ChangeDetail", "Command_Inactivate",
                          "Command_Activate", "Command_Search", "Command_Export",
                          "Command_PrintActive", "Command_PrintAll", "Command_Calculate",
                          "Command_AgencyInformation", "Command_Close"})
        if (button(w, n)->isEnabled()) out << QString::fromLatin1(n).mid(8);
    return out;
}

// Every entry set, each counting its calls; the folio dialogs see the current folio.
struct Recorder {
    // One call count per recorded entry.
    int add = 0, change = 0, search = 0, properties = 0, exportCsv = 0, printActive = 0,
        printAll = 0;
    // The current folio at the moment each change entry ran, showing which folio that dialog would
    // have opened.
    QList<qint64> changedFolios;
    // Fills each entry the recorder counts. The lambdas hold this and ctx by reference, so the
    // recorder and the context must outlive any window using them.
    TaxItemDetailsActions actions(Context& ctx) {
        TaxItemDetailsActions a;
        a.Command_AddDetail = [this](TaxItem_Details&) { ++add; };
        a.Command_ChangeDetail = [this, &ctx](TaxItem_Details&) {
            ++change;
            changedFolios << ctx.state.currentDetailId;
        };
        a.Command_Search = [this](TaxItem_Details&) { ++search; };
        a.Command_AgencyInformation = [this](TaxItem_Details&) { ++properties; };
        a.Command_Export = [this](TaxItem_Details&) { ++exportCsv; };
        a.Command_PrintActive = [this](TaxItem_Details&) { ++printActive; };
        a.Command_PrintAll = [this](TaxItem_Details&) { ++printAll; };
        return a;
    }
};

// Each test gets its own database, state and prompt through DbFixture, with a collection fee rate
// of 0.0525.
class FolioList : public ::testing::Test, public DbFixture {
protected:
    FolioList() { state.CollectionFeeRate = 0.0525; }

    // Adds a tax item with the given parcel type, amount to share, sort order and mask, and makes
    // it current, since the list opens on state.currentDistrictId.
    DistrictRow item(const QString& type, double parq, const QString& sortOrder = "F",
                     const QString& mask = "###-###") {
        DistrictRow d = addDistrict("01", "234", "BS", "1", type);
        d.PARQ_AMT = parq;
        d.SORTORDER = sortOrder;
        d.FOLIO_MASK = mask;
        de->update(d);
        state.currentDistrictId = d.id;
        return d;
    }
    // Fetches the row again so a test sees what the window stored.
    DetailRow reload(const DetailRow& f) { return *de->byId<DetailRow>(f.id); }
    // Applies the change to a copy, writes the copy and returns it.
    DetailRow set(DetailRow f, const std::function<void(DetailRow&)>& change) {
        change(f);
        de->update(f);
        return f;
    }
};

} // namespace

// The other tax item's folio must not show, and the folios are added out of order so the list has
// to sort them by number. Opening with the flag raised recalculates: 300 shared over three folios
// of factor 1 gives 100 each. The fee is 100 × 0.0525 = 5.25 and the levy 105.25, stored as well
// as shown, and ACT_Y becomes the folio count.
TEST_F(FolioList, OpensRecalculatedOnTheTaxItemsFoliosInItsSortOrder) {
    DistrictRow d = item("P", 300, "F");
    DistrictRow other = addDistrict("01", "234", "BS", "2");
    addFolio(other, "000001", "OTHER ITEM");
    DetailRow b = addFolio(d, "200300", "ADAMS");
    DetailRow a = addFolio(d, "100200", "ZED");
    DetailRow c = addFolio(d, "300400", "BAKER");
    state.setRecalcNeeded(true);
    // An id not in the list: the first row becomes current and state.currentDetailId follows it.
    state.currentDetailId = 999;

    Recorder r;
    TaxItem_Details w(ctx, r.actions(ctx));
    ASSERT_EQ(w.grid()->model()->columnCount(), 19);
    EXPECT_EQ(w.grid()->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole), "Folio Number");
    // Column 3 has no caption; it shows "INACTIVE" for an inactive folio.
    EXPECT_EQ(w.grid()->model()->headerData(3, Qt::Horizontal, Qt::DisplayRole), "");
    EXPECT_EQ(shownColumn(w.grid(), 0), (QStringList{"100-200", "200-300", "300-400"}));
    // Recalculated on opening: 300 shared by factor, with the fee.
    EXPECT_EQ(shownColumn(w.grid(), 6), (QStringList{"100.00", "100.00", "100.00"}));
    EXPECT_EQ(shownColumn(w.grid(), 8), (QStringList{"105.25", "105.25", "105.25"}));
    EXPECT_DOUBLE_EQ(reload(b).LEVY, 105.25);
    EXPECT_EQ(de->byId<DistrictRow>(d.id)->ACT_Y, 3);
    EXPECT_FALSE(state.RecalcNeeded());
    // The recalculation indicator stays hidden once the flag is cleared.
    EXPECT_TRUE(w.findChild<QLabel*>("Label_ReCalculate")->isHidden());
    EXPECT_EQ(w.grid()->currentId(), a.id);
    EXPECT_EQ(state.currentDetailId, a.id);
    EXPECT_EQ(state.folioOrder, FolioOrder::FolioNumber);
    EXPECT_TRUE(option(w, "Option_Sort_FolioNumber")->isChecked());
    // Showing the parcel type from code runs its option's handler once.
    EXPECT_TRUE(option(w, "Option_Parcel")->isChecked());
    // The message and the single beep both come from that option's handler.
    EXPECT_EQ(w.messageLine()->text(), kParcelMessage);
    EXPECT_EQ(prompt.beeps, 1);
    // The row buttons follow the current (active) folio from the start.
    EXPECT_EQ(enabledButtons(w), (QStringList{"AddDetail", "ChangeDetail", "Inactivate", "Search",
                                              "Export", "PrintActive", "PrintAll", "Calculate",
                                              "AgencyInformation", "Close"}));
    // The tax item's second code appears in its header box.
    EXPECT_EQ(w.findChild<QLineEdit*>("txtJUR_DIST")->text(), "234");
    (void)c;
}

// Only an upper-case "F" sort order gives folio-number order; lower case, a blank and empty text
// each open by client name (column 12). Each round builds a fresh fixture so the items do not mix.
TEST_F(FolioList, SortOrderOtherThanUpperFOpensByNameAndSwitchingKeepsTheCurrentFolio) {
    for (const QString sort : {"f", " ", ""}) {
        DbFixture g;
        DistrictRow d = g.addDistrict("01", "234", "BS", "1", "P");
        d.SORTORDER = sort;
        g.de->update(d);
        g.state.currentDistrictId = d.id;
        g.addFolio(d, "2", "ADAMS");
        g.addFolio(d, "1", "BAKER");
        TaxItem_Details w(g.ctx, {});
        EXPECT_TRUE(option(w, "Option_Sort_Name")->isChecked()) << sort.toStdString();
        EXPECT_EQ(shownColumn(w.grid(), 12), (QStringList{"ADAMS", "BAKER"}));
    }

    // By name the other tax item's AARDVARK is left out and ABEL comes first.
    DistrictRow d = item("P", 300, "N");
    DistrictRow other = addDistrict("01", "234", "BS", "2");
    addFolio(other, "000005", "AARDVARK");
    addFolio(d, "000003", "CAIN");
    DetailRow abel = addFolio(d, "000002", "ABEL");
    addFolio(d, "000001", "BAKER");
    TaxItem_Details w(ctx, {});
    EXPECT_EQ(shownColumn(w.grid(), 12), (QStringList{"ABEL", "BAKER", "CAIN"}));
    // Ids follow the order of insertion, so the id after ABEL's belongs to BAKER, added right
    // after it.
    ASSERT_TRUE(w.grid()->setCurrentId(abel.id + 1)); // BAKER
    const qint64 baker = w.grid()->currentId();

    // By number the order is BAKER (000001), ABEL, CAIN, and BAKER stays current in the grid and
    // in state.
    option(w, "Option_Sort_FolioNumber")->setChecked(true);
    EXPECT_EQ(state.folioOrder, FolioOrder::FolioNumber);
    EXPECT_EQ(shownColumn(w.grid(), 12), (QStringList{"BAKER", "ABEL", "CAIN"}));
    EXPECT_EQ(w.grid()->currentId(), baker);
    EXPECT_EQ(state.currentDetailId, baker);
    option(w, "Option_Sort_Name")->setChecked(true);
    EXPECT_EQ(shownColumn(w.grid(), 12), (QStringList{"ABEL", "BAKER", "CAIN"}));
    EXPECT_EQ(w.grid()->currentId(), baker);
    // The sort frame stays visible after switching.
    EXPECT_TRUE(w.findChild<QGroupBox*>("Frame_Sort")->isVisibleTo(&w));
    // The chosen order is not stored.
    EXPECT_EQ(de->byId<DistrictRow>(d.id)->SORTORDER, "N");
}

// The first folio carries a typed net tax (OVERRIDE "Y") with its own NET and FEE; inactivating it
// must drop all of that.
TEST_F(FolioList, InactivateAndActivateFollowTheFolioAndSetTheIndicator) {
    DistrictRow d = item("F", 1000);
    d.MIN_AMT = 10;
    d.MAX_AMT = 100;
    de->update(d);
    // A taxable value of 50 lies inside 10..100, so activating this folio later needs no
    // correction.
    DetailRow f = addFolio(d, "1", "ONE", 50);
    f = set(f, [](DetailRow& x) { x.OVERRIDE = "Y"; x.NET = 400; x.FEE = 21; });
    addFolio(d, "2", "TWO", 50);

    Recorder r;
    TaxItem_Details w(ctx, r.actions(ctx));
    ASSERT_EQ(w.grid()->currentId(), f.id);
    // Opening already recalculated, so the flag starts clear.
    EXPECT_FALSE(state.RecalcNeeded());

    // Inactivation zeroes NET, FEE and LEVY, clears the override to an empty but non-null text,
    // marks the folio and raises the flag.
    w.Command_Inactivate_Click();
    DetailRow x = reload(f);
    EXPECT_EQ(x.INACTIVE, "INACTIVE");
    EXPECT_EQ(x.OVERRIDE, ""); // empty, not "N" or a blank
    EXPECT_FALSE(x.OVERRIDE.isNull());
    EXPECT_EQ(x.NET, 0);
    EXPECT_EQ(x.FEE, 0);
    EXPECT_EQ(x.LEVY, 0);
    EXPECT_TRUE(state.RecalcNeeded());
    // The timer updates the indicator, so its tick is called here directly rather than waited for.
    w.Timer1_Timer();
    EXPECT_FALSE(w.findChild<QLabel*>("Label_ReCalculate")->isHidden());
    EXPECT_EQ(w.grid()->currentId(), f.id);
    EXPECT_EQ(w.grid()->model()->index(0, 3).data().toString(), "INACTIVE");
    // With the current folio inactive, Change and Inactivate are off and Activate is on.
    EXPECT_EQ(enabledButtons(w), (QStringList{"AddDetail", "Activate", "Search", "Export",
                                              "PrintActive", "PrintAll", "Calculate",
                                              "AgencyInformation", "Close"}));
    // Row activation is gated like "&Change": an inactive folio is not opened.
    w.TDBGrid_ActivateRow();
    EXPECT_EQ(r.change, 0);

    // Activation sets INACTIVE back to a single blank, not to empty text.
    w.Command_Activate_Click();
    x = reload(f);
    EXPECT_EQ(x.INACTIVE, " ");
    EXPECT_EQ(r.change, 0); // in range
    EXPECT_TRUE(state.RecalcNeeded());
    EXPECT_TRUE(button(w, "Command_Inactivate")->isEnabled());
    EXPECT_FALSE(button(w, "Command_Activate")->isEnabled());

    // Recalculate: the folio is shared in again and the flag clears.
    w.Command_Calculate_Click();
    EXPECT_FALSE(state.RecalcNeeded());
    // 1000 shared over two folios of factor 1 gives 500 again for the reactivated folio.
    EXPECT_DOUBLE_EQ(reload(f).NET, 500);
    w.Timer1_Timer();
    EXPECT_TRUE(w.findChild<QLabel*>("Label_ReCalculate")->isHidden());
    EXPECT_EQ(w.messageLine()->text(), "");
}

// Each row gives the type, the taxable value, the override and whether activation opens the change
// dialog. "F", in either case, opens it outside 10..100 inclusive (9.99, 100.01, -1, 5) and not on
// the bounds. "H" opens it only for a negative, not at 5000, and "P" never does. A folio with a
// typed net tax ("Y") never opens it and keeps its amounts.
TEST_F(FolioList, ReactivatingAnOutOfRangeFolioOpensTheChangeDialogOnIt) {
    const struct {
        const char* type;
        double txb;
        const char* override;
        bool opens;
    } cases[] = {
        {"F", 9.99, " ", true},  {"F", 10, " ", false}, {"F", 100, " ", false},
        {"F", 100.01, " ", true}, {"F", -1, " ", true},  {"f", 5, " ", true},
        {"H", -0.01, " ", true}, {"H", 5000, " ", false}, {"P", -1, " ", false},
        {"F", 5, "Y", false},    {"A", 5, "Y", false}, // a typed net tax is kept
    };
    for (const auto& c : cases) {
        DbFixture g;
        g.state.CollectionFeeRate = 0.0525;
        DistrictRow d = g.addDistrict("01", "234", "BS", "1", c.type);
        d.MIN_AMT = 10;
        d.MAX_AMT = 100;
        d.PARQ_AMT = 100;
        d.SORTORDER = "F";
        g.de->update(d);
        g.state.currentDistrictId = d.id;
        DetailRow f = g.addFolio(d, "1", "ONE", c.txb);
        f.INACTIVE = "INACTIVE";
        f.OVERRIDE = c.override;
        g.de->update(f);
        Recorder r;
        TaxItem_Details w(g.ctx, r.actions(g.ctx));
        // Written after opening, these amounts survive activation only if it leaves a typed net
        // tax alone.
        g.de->exec("UPDATE Detail SET NET = 7, FEE = 1, LEVY = 8 WHERE id = ?", {f.id});
        w.Command_Activate_Click();
        const std::string label = std::string(c.type) + " " + std::to_string(c.txb) + c.override;
        EXPECT_EQ(r.change, c.opens ? 1 : 0) << label;
        if (c.opens) {
            EXPECT_EQ(r.changedFolios.value(0), f.id) << label;
        }
        const DetailRow x = *g.de->byId<DetailRow>(f.id);
        EXPECT_EQ(x.INACTIVE, " ") << label;
        // Only the override rows check the amounts.
        if (QString(c.override) == "Y") {
            EXPECT_EQ(x.NET, 7) << label;
            EXPECT_EQ(x.FEE, 1) << label;
            EXPECT_EQ(x.LEVY, 8) << label;
            EXPECT_EQ(x.OVERRIDE, "Y") << label;
        }
    }
}

// A double QVariant holding no value is a missing amount; the arguments are the type, the taxable
// value, the Minimum and the Maximum. A missing taxable value or bound lets that comparison pass.
// So 500 against a missing Minimum is still above the Maximum of 100, while 500 against a missing
// Maximum is in range.
TEST(FolioRange, MissingValuesCompareAsInRange) {
    const QVariant none(QMetaType::fromType<double>());
    EXPECT_FALSE(IsTaxableBaseOutOfRange("F", none, 10.0, 100.0));
    EXPECT_FALSE(IsTaxableBaseOutOfRange("F", 5.0, none, 100.0));
    EXPECT_TRUE(IsTaxableBaseOutOfRange("F", 500.0, none, 100.0));
    EXPECT_FALSE(IsTaxableBaseOutOfRange("F", 500.0, 10.0, none));
    EXPECT_FALSE(IsTaxableBaseOutOfRange("A", none, none, none));
}

// Two acreage rate bands, 0..10 and 10..100, feed the calculation that activation runs at once for
// an "A" folio.
TEST_F(FolioList, ActivatingAnAcreageFolioStoresItsNetTaxAndFeeAtOnce) {
    for (auto [base, cealing, baseTax, overBase] : {std::tuple{0, 10, 100.0, 0.0},
                                                    std::tuple{10, 100, 100.0, 5.0}}) {
        AcreageRateRow b;
        b.Base = base;
        b.Cealing = cealing;
        b.BaseTax = baseTax;
        b.OverBase = overBase;
        de->insert(b);
    }
    DistrictRow d = item("A", 1);
    DetailRow f = addFolio(d, "1", "ONE", 12.3);
    TaxItem_Details w(ctx, {});
    w.Command_Inactivate_Click();
    // Inactivation zeroed the folio, so the amounts that follow come from activation alone.
    ASSERT_EQ(reload(f).LEVY, 0);
    w.Command_Activate_Click();
    const DetailRow x = reload(f);
    // 12.3 acres falls in the 10..100 band, which gives NET 115. The fee is 115 × 0.0525 = 6.0375,
    // stored as 6.04, and the levy waits for the item's recalculation.
    EXPECT_EQ(x.NET, 115);
    EXPECT_EQ(x.FEE, 6.04);
    EXPECT_EQ(x.LEVY, 0); // until the tax item is recalculated
    // A change of order right after keeps them.
    option(w, "Option_Sort_Name")->setChecked(true);
    EXPECT_EQ(reload(f).NET, 115);
}

// With no folios only Add, AgencyInformation and Close are on, although the recorder supplies the
// search, export and print entries, and ACT_Y is 0.
TEST_F(FolioList, EmptyTaxItemLeavesOnlyAddChangeCloseAndSort) {
    DistrictRow d = item("F", 100);
    Recorder r;
    TaxItem_Details w(ctx, r.actions(ctx));
    EXPECT_EQ(w.grid()->model()->rowCount(), 0);
    EXPECT_EQ(de->byId<DistrictRow>(d.id)->ACT_Y, 0);
    EXPECT_EQ(enabledButtons(w), (QStringList{"AddDetail", "AgencyInformation", "Close"}));
    // Nothing to act on: the handlers do nothing.
    w.Command_Inactivate_Click();
    w.Command_Activate_Click();
    w.Command_ChangeDetail_Click();
    w.TDBGrid_ActivateRow();
    EXPECT_EQ(r.change, 0);
    EXPECT_FALSE(state.RecalcNeeded());
    // Recalculating an empty item leaves the buttons as they were and the sort frame showing.
    w.Command_Calculate_Click();
    EXPECT_EQ(enabledButtons(w), (QStringList{"AddDetail", "AgencyInformation", "Close"}));
    EXPECT_TRUE(w.findChild<QGroupBox*>("Frame_Sort")->isVisibleTo(&w));
}

// While an entry runs the list is busy, with Close off and the sort frame hidden. Afterwards the
// list reloads and makes current the folio the entry left in state.currentDetailId. Entries
// missing from the set leave their buttons off.
TEST_F(FolioList, DialogsRunBusyAndTheListFollowsTheFolioTheyLeaveCurrent) {
    DistrictRow d = item("P", 300);
    DetailRow a = addFolio(d, "1", "ONE");
    DetailRow b = addFolio(d, "2", "TWO");
    TaxItemDetailsActions actions;
    QStringList seen;
    TaxItem_Details* list = nullptr;
    actions.Command_AddDetail = [&](TaxItem_Details& w) {
        seen << QStringLiteral("add busy=%1 close=%2 sort=%3")
                    .arg(w.isBusy())
                    .arg(button(w, "Command_Close")->isEnabled())
                    .arg(w.findChild<QGroupBox*>("Frame_Sort")->isVisibleTo(&w));
        // The entry adds a folio, makes it current and raises the flag, as an add dialog would.
        DetailRow added = addFolio(d, "3", "THREE");
        state.currentDetailId = added.id;
        state.setRecalcNeeded(true);
    };
    actions.Command_ChangeDetail = [&](TaxItem_Details&) {
        seen << QStringLiteral("change %1").arg(state.currentDetailId == b.id);
    };
    TaxItem_Details w(ctx, actions);
    list = &w;
    w.Command_AddDetail_Click();
    EXPECT_EQ(w.grid()->model()->rowCount(), 3);
    // The new folio "3" shows under ###-### as 000-003, last in number order.
    EXPECT_EQ(w.grid()->model()->index(2, 0).data().toString(), "000-003");
    EXPECT_EQ(w.grid()->currentId(), state.currentDetailId);
    EXPECT_FALSE(w.isBusy());
    ASSERT_TRUE(w.grid()->setCurrentId(b.id));
    // Row activation runs the change entry with the grid's current folio in state.
    w.TDBGrid_ActivateRow();
    EXPECT_EQ(seen, (QStringList{"add busy=1 close=0 sort=0", "change 1"}));
    // Entries without a window are disabled and do nothing.
    EXPECT_FALSE(button(w, "Command_Search")->isEnabled());
    EXPECT_FALSE(button(w, "Command_Export")->isEnabled());
    EXPECT_FALSE(button(w, "Command_PrintAll")->isEnabled());
    EXPECT_FALSE(button(w, "Command_AgencyInformation")->isEnabled());
    // Search has no entry, so the click leaves the current folio where it was.
    w.Command_Search_Click();
    EXPECT_EQ(w.grid()->currentId(), b.id);
    (void)a;
    (void)list;
}

// While the list is busy, row activation does not reach the change entry; once busy ends it does.
TEST_F(FolioList, GridActivationIsRefusedWhileBusy) {
    DistrictRow d = item("P", 300);
    addFolio(d, "1", "ONE");
    Recorder r;
    TaxItem_Details w(ctx, r.actions(ctx));
    w.BeginBusy(true, true);
    w.TDBGrid_ActivateRow();
    EXPECT_EQ(r.change, 0);
    w.EndBusy(false, true);
    w.TDBGrid_ActivateRow();
    EXPECT_EQ(r.change, 1);
}

// Showing or hiding the sort frame and the indicator must leave Frame4 and the grid exactly where
// they were.
TEST_F(FolioList, HidingTheSortFrameOrShowingTheIndicatorMovesNothing) {
    DistrictRow d = item("P", 300);
    addFolio(d, "1", "ONE");
    TaxItem_Details w(ctx, Recorder().actions(ctx));
    w.show();
    QApplication::processEvents();
    auto* sizes = w.findChild<QWidget*>(QStringLiteral("Frame4"));
    auto* grid = w.grid();
    const QRect sizesAt = sizes->geometry(), gridAt = grid->geometry();
    w.BeginBusy(true, true); // hides the sort frame
    QApplication::processEvents();
    EXPECT_EQ(sizes->geometry(), sizesAt);
    EXPECT_EQ(grid->geometry(), gridAt);
    w.EndBusy(false, true);
    // Flipping the flag, whichever way it stood, makes the next tick change the indicator.
    state.setRecalcNeeded(!state.RecalcNeeded());
    w.Timer1_Timer(); // the indicator shows or hides
    QApplication::processEvents();
    EXPECT_EQ(sizes->geometry(), sizesAt);
    EXPECT_EQ(grid->geometry(), gridAt);
}

// The entry sets its own message inside its own busy span, and the click's end of busy must not
// clear it, whereas EndBusy does clear the parcel message.
TEST_F(FolioList, ExportAndPrintKeepTheirClosingMessage) {
    DistrictRow d = item("P", 300);
    addFolio(d, "1", "ONE");
    TaxItemDetailsActions actions;
    actions.Command_Export = [](TaxItem_Details& w) {
        w.BeginBusy(true, true);
        w.setMessage("Export Complete! (Export.csv)");
        w.EndBusy(false, true);
    };
    TaxItem_Details w(ctx, actions);
    w.Command_Export_Click();
    EXPECT_EQ(w.messageLine()->text(), "Export Complete! (Export.csv)");
    EXPECT_TRUE(button(w, "Command_Export")->isEnabled());
    EXPECT_FALSE(w.isBusy());
}

// Before the properties entry runs, the item is recalculated, and its single folio gets the whole
// 300 whatever its factor. After the entry the window rereads the item: the changed type shows as
// Frontage, that option's handler beeps once more, and the new name appears.
TEST_F(FolioList, PropertiesRecalculateFirstAndTheParcelTypeIsShownAgain) {
    DistrictRow d = item("P", 300);
    DetailRow f = addFolio(d, "1", "ONE", 10);
    TaxItemDetailsActions actions;
    double netSeen = -1;
    actions.Command_AgencyInformation = [&](TaxItem_Details&) {
        netSeen = reload(f).NET;
        DistrictRow x = *de->byId<DistrictRow>(d.id);
        x.TAX_TYPE = "F";
        x.JUR_NM = "CHANGED";
        de->update(x);
    };
    TaxItem_Details w(ctx, actions);
    DetailRow changed = reload(f);
    changed.FACTOR = 2; // the calculation before the window sees this
    de->update(changed);
    // With NET zeroed directly, seeing 300 inside the entry shows the recalculation came first.
    de->exec("UPDATE Detail SET NET = 0 WHERE id = ?", {f.id});
    const int beeps = prompt.beeps;
    w.Command_AgencyInformation_Click();
    EXPECT_DOUBLE_EQ(netSeen, 300);
    EXPECT_TRUE(option(w, "Option_Frontage")->isChecked());
    EXPECT_EQ(prompt.beeps, beeps + 1);
    EXPECT_EQ(w.messageLine()->text(), ""); // EndBusy clears it
    EXPECT_EQ(w.findChild<QLineEdit*>("txtJUR_NM")->text(), "CHANGED");
}

// Clicking another parcel option puts the item's own type back (Hectares for "H"), shows the
// refusal and beeps.
TEST_F(FolioList, ParcelTypeCannotBeChangedHere) {
    DistrictRow d = item("H", 300);
    TaxItem_Details w(ctx, {});
    // Clears the message left by opening, so the check sees only the click's.
    w.messageLine()->clear();
    const int beeps = prompt.beeps;
    option(w, "Option_Acreage")->click();
    EXPECT_TRUE(option(w, "Option_Hectares")->isChecked());
    EXPECT_FALSE(option(w, "Option_Acreage")->isChecked());
    EXPECT_EQ(w.messageLine()->text(), kParcelMessage);
    EXPECT_GT(prompt.beeps, beeps);
    (void)d;
}

// The button, the close box and Escape each hide the window with an Accepted result and clear the
// flag. The amount is raised to 600 after opening, so NET shows whether closing recalculated: 600
// with the flag raised, 300 without. The closing message differs the same way.
TEST_F(FolioList, ClosingRecalculatesOnlyWhenNeededAndTheCloseBoxDoesAsClose) {
    enum How { Button, CloseBox, Escape };
    for (How how : {Button, CloseBox, Escape}) {
        for (bool needed : {false, true}) {
            DbFixture g;
            g.state.CollectionFeeRate = 0.0525;
            DistrictRow d = g.addDistrict("01", "234", "BS", "1", "P");
            d.PARQ_AMT = 300;
            g.de->update(d);
            g.state.currentDistrictId = d.id;
            DetailRow f = g.addFolio(d, "1", "ONE");
            TaxItem_Details w(g.ctx, {});
            ASSERT_DOUBLE_EQ(g.de->byId<DetailRow>(f.id)->NET, 300);
            d = *g.de->byId<DistrictRow>(d.id);
            d.PARQ_AMT = 600;
            g.de->update(d);
            g.state.setRecalcNeeded(needed);
            // Shown first, so each way of closing has a visible window to hide.
            w.show();
            if (how == Button) w.Command_Close_Click();
            if (how == CloseBox) w.close();
            if (how == Escape) w.reject();
            const std::string label = std::to_string(how) + " " + std::to_string(needed);
            EXPECT_FALSE(w.isVisible()) << label;
            EXPECT_EQ(w.result(), QDialog::Accepted) << label;
            EXPECT_DOUBLE_EQ(g.de->byId<DetailRow>(f.id)->NET, needed ? 600 : 300) << label;
            EXPECT_EQ(w.messageLine()->text(),
                      needed ? "Closing form... Please Wait while recalculating Tax Item Details!"
                             : "Closing form...")
                << label;
            EXPECT_FALSE(g.state.RecalcNeeded()) << label;
        }
    }
}

// The close box does nothing while the window is busy.
TEST_F(FolioList, CloseBoxIsRefusedWhileBusy) {
    DistrictRow d = item("P", 300);
    TaxItem_Details w(ctx, {});
    w.show();
    w.BeginBusy(true, true);
    w.close();
    EXPECT_TRUE(w.isVisible());
    w.EndBusy(true, true);
    (void)d;
}

// A folio with zero taxable frontage keeps the flag raised after each recalculation. Closing still
// recalculates, warns with the masked folio number and closes accepted.
TEST_F(FolioList, CloseRecalculatesEvenWhenTheFlagStaysSet) {
    DistrictRow d = item("F", 300);
    addFolio(d, "1", "ZERO", 0); // a zero taxable frontage keeps the flag set
    TaxItem_Details w(ctx, {});
    EXPECT_TRUE(state.RecalcNeeded());
    prompt.shown.clear();
    w.Command_Close_Click();
    EXPECT_TRUE(prompt.sawText("Found Taxable Frontage or Acreage that is zero. Folio = 000-001"));
    EXPECT_TRUE(state.RecalcNeeded());
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

// The list and find grids with the folio number column narrowed by the user as far
// as it goes: the caption stays whole, and one weight whether or not a row is current.
TEST_F(FolioList, GridCaptionsStayWholeAndOfOneWeight) {
    // The find grid's header is grabbed before and after a find makes a row current, and the two
    // images must match. Then each visible column of the left split, the list grid and the find
    // grid is narrowed to 4 pixels, and its caption must still show whole.
    DistrictRow d = item("P", 300);
    addFolio(d, "1", "ONE");
    Recorder r;
    TaxItem_Details w(ctx, r.actions(ctx));
    w.show();
    QCoreApplication::processEvents();
    TaxItem_Detail_Search s(ctx, &w);
    s.show();
    QCoreApplication::processEvents();
    const QImage before = s.grid()->horizontalHeader()->grab().toImage();
    s.findChild<QCheckBox*>("Check_NAME")->setChecked(true);
    s.findChild<QLineEdit*>("txtNAME")->setText("ONE");
    s.Command_Find_Click();
    ASSERT_FALSE(s.grid()->noCurrentRow());
    EXPECT_EQ(s.grid()->horizontalHeader()->grab().toImage(), before);

    for (DataGrid* g : {w.findChild<DataGrid*>("TDBGrid_FolioSplit"), w.grid(), s.grid()}) {
        SCOPED_TRACE(g->objectName().toStdString() + " of " + g->window()->objectName().toStdString());
        for (int c = 0; c < g->model()->columnCount(); ++c) {
            if (g->isColumnHidden(c)) continue;
            g->horizontalHeader()->resizeSection(c, 4);
            EXPECT_TRUE(ShowsWholeCaption(*g, c)) << c;
        }
    }
}

// Sixty folios make a list longer than its view. The window shrinks 3 pixels at a time until the
// bottom row is cut, or until it is down to 300 pixels high.
TEST_F(FolioList, AClickOnARowShownInPartSelectsAndOpensThatRow) {
    DistrictRow d = item("P", 300);
    for (int i = 1; i <= 60; ++i) addFolio(d, QString::number(i), QStringLiteral("OWNER %1").arg(i));
    Recorder r;
    TaxItem_Details w(ctx, r.actions(ctx));
    w.show();
    QApplication::processEvents();
    DataGrid* grid = w.grid();
    // The row at the viewport's bottom edge if it runs more than 2 pixels past that edge, else -1.
    const auto rowInPart = [grid] {
        const int height = grid->viewport()->height();
        const int row = grid->rowAt(height - 1);
        return row >= 0 && grid->rowViewportPosition(row) + grid->rowHeight(row) > height + 2 ? row
                                                                                             : -1;
    };
    while (rowInPart() < 0 && w.height() > 300) {
        w.resize(w.width(), w.height() - 3);
        QApplication::processEvents();
    }
    // True when the current row lies wholly inside the viewport.
    const auto wholeInView = [grid] {
        const int top = grid->rowViewportPosition(grid->currentIndex().row());
        return top >= 0 && top + grid->rowHeight(grid->currentIndex().row()) <= grid->viewport()->height();
    };
    // Either split, a click, then a double-click.
    for (DataGrid* view : {w.findChild<DataGrid*>("TDBGrid_FolioSplit"), grid}) {
        for (bool twice : {false, true}) {
            SCOPED_TRACE(view->objectName().toStdString() + (twice ? " double-click" : " click"));
            // Back to the top, so the same partly shown row is clicked each round; both views
            // share the current row.
            ASSERT_TRUE(grid->moveFirst());
            QApplication::processEvents();
            const int row = rowInPart();
            ASSERT_GE(row, 0);
            const qint64 id = grid->gridModel()->idAt(row);
            // The click lands 4 and 3 pixels inside the cell of the view's middle column.
            const int column = view->columnAt(view->viewport()->width() / 2);
            const QPoint at(view->columnViewportPosition(column) + 4, view->rowViewportPosition(row) + 3);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            if (twice) {
                // The second press, and the double-click it makes; its release goes
                // to the dialog that the double-click opens.
                QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
                ASSERT_FALSE(r.changedFolios.isEmpty());
                EXPECT_EQ(r.changedFolios.last(), id);
            }
            // A click or a double-click makes that row current and the only one selected.
            EXPECT_EQ(grid->currentId(), id);
            QSet<int> selected;
            for (const QModelIndex& i : grid->selectionModel()->selectedIndexes()) selected << i.row();
            EXPECT_EQ(selected, QSet<int>{row});
            // Once no double-click can follow, the row comes wholly into view.
            for (int waited = 0; !wholeInView() && waited < 3000; waited += 20) QTest::qWait(20);
            EXPECT_TRUE(wholeInView());
            EXPECT_EQ(grid->currentId(), id);
        }
    }
}

// With an empty mask each number shows as its padded 18 digits, in the list's left split and in
// the find grid alike; the names are picked so one search finds both folios.
TEST_F(FolioList, ListAndFindShowEveryDigitOfAnUnmaskedFolioNumber) {
    DistrictRow d = item("P", 300, "F", "");
    addFolio(d, "123456789012345678", "LONG NUMBER");
    addFolio(d, "42", "SHORT NUMBER");
    const QStringList numbers{"000000000000000042", "123456789012345678"};
    Recorder r;
    TaxItem_Details w(ctx, r.actions(ctx));
    w.show();
    QCoreApplication::processEvents();
    auto* split = w.findChild<DataGrid*>("TDBGrid_FolioSplit");
    ASSERT_EQ(shownColumn(split, 0), numbers);
    for (int row = 0; row < 2; ++row) EXPECT_TRUE(ShowsWholeText(*split, row, 0)) << row;
    // The left split shows the whole column, and a cut keeps the right-hand digits.
    EXPECT_GE(split->viewport()->width(),
              split->columnViewportPosition(0) + split->columnWidth(0));
    EXPECT_EQ(ElideModeOf(*split, 0), Qt::ElideLeft);
    EXPECT_EQ(ElideModeOf(*w.grid(), 12), Qt::ElideRight); // the client name

    TaxItem_Detail_Search s(ctx);
    s.findChild<QCheckBox*>("Check_NAME")->setChecked(true);
    s.findChild<QLineEdit*>("txtNAME")->setText("NUMBER");
    s.Command_Find_Click();
    ASSERT_EQ(shownColumn(s.grid(), 0), numbers);
    for (int row = 0; row < 2; ++row) EXPECT_TRUE(ShowsWholeText(*s.grid(), row, 0)) << row;
    EXPECT_EQ(ElideModeOf(*s.grid(), 0), Qt::ElideLeft);
}

// FrameMargins is the gap between the outer and client rectangles: left 1, top 20, right 1020 − 1
// − 1018 = 1, bottom 715 − 20 − 690 = 5. ClientSizeWithin caps each side to the available size
// less the frame. That gives 1280 − 2 = 1278 wide and 1024 − 25 = 999 high, or 969 under a 30
// pixel panel. A side that already fits, such as a height of 500, is kept.
TEST(WindowPlacement, TheClientIsMadeSmallerWhereItsFrameWouldNotFit) {
    const QMargins frame = FrameMargins(QRect(0, 0, 1020, 715), QRect(1, 20, 1018, 690));
    EXPECT_EQ(frame, QMargins(1, 20, 1, 5));
    const struct {
        QRect available;
        QSize wanted, fitted;
    } cases[] = {
        {{0, 0, 1280, 1024}, {1489, 1132}, {1278, 999}}, // the largest choice
        {{0, 0, 1280, 1024}, {1018, 662}, {1018, 662}},
        {{0, 0, 1024, 768}, {1254, 912}, {1022, 743}},
        {{0, 30, 1280, 994}, {1489, 1132}, {1278, 969}}, // under a panel along the top
        {{0, 0, 1024, 768}, {1254, 500}, {1022, 500}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClientSizeWithin(c.wanted, c.available, frame), c.fitted)
            << c.wanted.width() << "x" << c.wanted.height();
}

// Each round opens the list over one available area, the screen's own when the QRect is null. The
// frame's top-left must sit on the area's top-left with the whole frame inside the area.
TEST_F(FolioList, KeepsItsFrameWholeAtTheTopLeftOfTheAvailableArea) {
    DistrictRow d = item("P", 300);
    addFolio(d, "1", "ONE");
    // The test screen's own area, and larger screens with a panel along the top
    // or the left, where the top-left corner is not the screen's.
    const struct {
        QRect area;
        bool designFits; // the design's client area and a frame fit
    } cases[] = {{QRect(), false}, {QRect(0, 30, 1280, 994), true}, {QRect(48, 0, 1232, 1024), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.area.isValid() ? "a panel's area" : "the screen's own area");
        // Holds the given area as the available one for this round.
        AvailableAreaOverride panel(c.area);
        Recorder r;
        TaxItem_Details w(ctx, r.actions(ctx));
        w.show();
        QCoreApplication::processEvents();
        const QRect available = AvailableArea(&w);
        const auto placed = [&] {
            return w.frameGeometry().topLeft() == available.topLeft() &&
                   available.contains(w.frameGeometry());
        };
        EXPECT_TRUE(placed());
        // It opens at the size of its option selected at design, the design's client
        // area wherever that fits, as choosing that option again gives.
        const QSize opened = w.size();
        if (c.designFits) {
            // The design's client size, 15270 by 9930 twips, converted to pixels.
            EXPECT_EQ(opened, QSize(TwipsToPixels(15270), TwipsToPixels(9930)));
        }
        for (const char* name : {"Option4", "Option3", "Option_1024x768LargeSizeFont",
                                 "Option_1024x768NormalSizeFont"}) {
            option(w, name)->setChecked(true);
            QCoreApplication::processEvents();
            EXPECT_TRUE(placed()) << name;
        }
        // After the size options, ending on the normal-font 1024x768 one, the window is back at
        // its opened size.
        EXPECT_EQ(w.size(), opened);
        // A dialog opened and closed three times: each activation brings a window that
        // was moved or made too large back into place.
        for (int i = 0; i < 3; ++i) {
            w.move(available.topLeft() + QPoint(40, 30));
            if (i == 2) w.resize(available.size());
            QCoreApplication::processEvents();
            QDialog dialog(&w);
            dialog.show();
            dialog.activateWindow();
            QCoreApplication::processEvents();
            dialog.close();
            w.activateWindow();
            QCoreApplication::processEvents();
            EXPECT_TRUE(placed()) << i;
        }
    }
}

// The find dialog over a tax item with masked folio numbers.
class FindFolio : public FolioList {
protected:
    // Three folios on a ###-### item, plus a folio with the same number on another item that no
    // search may find; the names hold a quote and a percent sign.
    FindFolio() {
        d = item("P", 300, "F", "###-###");
        a = addFolio(d, "123456", "O'NEIL FARMS");     // 123-456
        b = addFolio(d, "012300", "SMITH 100% FARM");  // 012-300
        c = addFolio(d, "777777", "SMITH 1000 FARM");  // 777-777
        DistrictRow other = addDistrict("09", "234", "BS", "1");
        other.FOLIO_MASK = "###-###";
        de->update(other);
        addFolio(other, "123456", "FARMER OTHER");
    }
    // A null text unchecks its criterion, while an empty one checks it with nothing typed; returns
    // the shown numbers of the result.
    QStringList find(TaxItem_Detail_Search& s, const QString& folio, const QString& name) {
        auto* cf = s.findChild<QCheckBox*>("Check_FOLIO");
        auto* cn = s.findChild<QCheckBox*>("Check_NAME");
        cf->setChecked(!folio.isNull());
        cn->setChecked(!name.isNull());
        if (!folio.isNull()) s.findChild<QLineEdit*>("txtFOLIO_DISP")->setText(folio);
        if (!name.isNull()) s.findChild<QLineEdit*>("txtNAME")->setText(name);
        s.Command_Find_Click();
        return shownColumn(s.grid(), 0);
    }
    DistrictRow d;
    DetailRow a, b, c;
};

// The folio criterion matches inside the shown, masked number: "12" finds 012-300 and 123-456,
// "2-3" finds 012-300 across the dash, and the unmasked "012300" finds nothing. The name criterion
// ignores case and matches anywhere in the name. It takes % and _ as plain characters, so "100%"
// does not find "SMITH 1000 FARM". With both criteria set, both must match. The other item's
// FARMER OTHER is never found. Select is on only when something is found, and then the first row
// is current.
TEST_F(FindFolio, MatchesTheDisplayedNumberAndTheNameLiterally) {
    TaxItem_Detail_Search s(ctx);
    // The dialog opens empty, with a prompt to set criteria.
    EXPECT_EQ(s.grid()->model()->rowCount(), 0);
    EXPECT_EQ(s.messageLine()->text(), "Please set the selection criteria and press the \"Find\" button.");
    const struct {
        QString folio, name;
        QStringList found;
        const char* message;
    } cases[] = {
        {"12", QString(), {"012-300", "123-456"}, "Multiple Tax item Details found that matched the search!"},
        {"2-3", QString(), {"012-300"}, "Tax Item Detail Found!"},
        {"012300", QString(), {}, "There a no Tax Item Details matching the search criteria!"},
        {QString(), "O'NEIL", {"123-456"}, "Tax Item Detail Found!"},
        {QString(), "farm", {"012-300", "123-456", "777-777"}, "Multiple Tax item Details found that matched the search!"},
        {QString(), "100%", {"012-300"}, "Tax Item Detail Found!"},
        {QString(), "_", {}, "There a no Tax Item Details matching the search criteria!"},
        {"7", "SMITH", {"777-777"}, "Tax Item Detail Found!"},
        {"' OR 1=1 --", QString(), {}, "There a no Tax Item Details matching the search criteria!"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(find(s, k.folio, k.name), k.found) << k.folio.toStdString() << "|" << k.name.toStdString();
        EXPECT_EQ(s.messageLine()->text(), k.message) << k.folio.toStdString() << "|" << k.name.toStdString();
        EXPECT_EQ(button(s, "Command_Select")->isEnabled(), !k.found.isEmpty());
        EXPECT_TRUE(button(s, "Command_Find")->isEnabled());
        if (!k.found.isEmpty()) {
            EXPECT_EQ(s.grid()->currentIndex().row(), 0);
        }
    }
}

// A refused search keeps the previous result and leaves Select on. A checked criterion with
// nothing typed gets its own message.
TEST_F(FindFolio, RefusesMissingCriteriaAndKeepsTheResult) {
    TaxItem_Detail_Search s(ctx);
    find(s, "12", QString());
    ASSERT_EQ(s.grid()->model()->rowCount(), 2);
    find(s, QString(), QString());
    EXPECT_EQ(s.messageLine()->text(), "No Search criteria has been selected!");
    EXPECT_EQ(s.grid()->model()->rowCount(), 2);
    EXPECT_TRUE(button(s, "Command_Select")->isEnabled());
    find(s, "", "");
    EXPECT_EQ(s.messageLine()->text(), "Folio Number Search has nothing entered to search on!");
    find(s, QString(), "");
    EXPECT_EQ(s.messageLine()->text(), "Client Name Search has nothing entered to search on!");
    // Clearing a criterion disables its box but keeps its text.
    auto* cf = s.findChild<QCheckBox*>("Check_FOLIO");
    auto* box = s.findChild<QLineEdit*>("txtFOLIO_DISP");
    cf->setChecked(true);
    box->setText("777");
    cf->setChecked(false);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(box->text(), "777");
    // A nothing-found search leaves row activation without effect.
    find(s, "999", QString());
    // After a search that found nothing, row activation leaves the dialog's result at 0.
    s.TDBGrid_ActivateRow();
    EXPECT_EQ(s.result(), 0);
}

// The search entry runs while the list is busy. Selecting a folio accepts the dialog, and the list
// then makes that folio current in the grid and in state and updates its buttons.
TEST_F(FindFolio, SelectMakesTheFolioCurrentInTheList) {
    TaxItemDetailsActions actions;
    actions.Command_Search = [&](TaxItem_Details& list) {
        EXPECT_TRUE(list.isBusy());
        TaxItem_Detail_Search s(ctx, &list);
        find(s, QString(), "SMITH");
        ASSERT_TRUE(s.grid()->setCurrentId(c.id));
        s.Command_Select_Click();
        EXPECT_EQ(s.result(), QDialog::Accepted);
    };
    TaxItem_Details w(ctx, actions);
    // 012-300 comes first in number order.
    ASSERT_EQ(w.grid()->currentId(), b.id); // 012-300 sorts first
    w.Command_Search_Click();
    EXPECT_EQ(w.grid()->currentId(), c.id);
    EXPECT_EQ(state.currentDetailId, c.id);
    EXPECT_TRUE(button(w, "Command_Inactivate")->isEnabled());
    (void)a;
}

// With one tax item the main window's Details button is on, and the default list actions include a
// search entry.
TEST(MainWindowSelect, OpensTheFolioList) {
    DbFixture f;
    f.addDistrict("01", "234", "BS", "1");
    TaxItem_Group w(f.ctx, defaultTaxItemGroupActions(f.ctx));
    EXPECT_TRUE(w.findChild<QPushButton*>("Command_Details")->isEnabled());
    EXPECT_TRUE(defaultTaxItemDetailsActions(f.ctx).Command_Search != nullptr);
}

// With the default entries, Export, answered yes, writes Export.csv in the work folder and keeps
// its message. PrintAll prints both folios into DetailReport and leaves the list on its first
// folio.
TEST_F(FolioList, ExportAndPrintThroughTheirLibraryEntries) {
    DistrictRow d = item("P", 300);
    addFolio(d, "1", "ONE");
    DetailRow two = addFolio(d, "2", "TWO");
    TaxItem_Details w(ctx, defaultTaxItemDetailsActions(ctx));
    prompt.answerYes();
    w.Command_Export_Click();
    EXPECT_EQ(w.messageLine()->text(), "Export Complete! (Export.csv)");
    EXPECT_TRUE(QFileInfo::exists(work.path("Export.csv")));
    EXPECT_TRUE(button(w, "Command_Export")->isEnabled());
    EXPECT_FALSE(w.isBusy());

    // TWO is made current before the print, so the return to the first row can be seen.
    ASSERT_TRUE(w.grid()->setCurrentId(two.id));
    w.Command_PrintAll_Click();
    EXPECT_TRUE(w.messageLine()->text().startsWith("Report Printed")) << w.messageLine()->text().toStdString();
    // The list stands on its first folio after a print.
    EXPECT_EQ(w.grid()->currentIndex().row(), 0);
    EXPECT_EQ(state.currentDetailId, w.grid()->currentId());
    EXPECT_EQ(de->scalar("SELECT COUNT(*) FROM DetailReport").toInt(), 2);
    EXPECT_FALSE(w.isBusy());
}

// With no rate bands and MASTER.CSV present, the calculation asks for the program to end with exit
// code 1, and the window hides and stops being busy. The file is written after opening, so that
// first opening made no such request.
TEST_F(FolioList, ARateErrorThatEndsTheProgramClosesTheWindowAndIsHandedOn) {
    // An acreage item without rate bands: with MASTER.CSV present the program ends.
    DistrictRow d = item("A", 1000);
    addFolio(d, "1", "ONE", 12);
    TaxItem_Details w(ctx, {});
    EXPECT_FALSE(w.endRequested());
    w.show();
    writeFile("MASTER.CSV", "m");
    w.Command_Calculate_Click();
    ASSERT_TRUE(w.endRequested());
    EXPECT_EQ(w.endRequested()->exitCode, 1);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.isBusy());

    // A second list recalculates as it opens and requests the end before it is ever shown.
    TaxItem_Details again(ctx, {});
    EXPECT_TRUE(again.endRequested()); // on opening, before it is shown

    // The main window's "&Select" hands the request on to the run.
    TaxItem_Group main(ctx, defaultTaxItemGroupActions(ctx));
    // The list opened from here ends at once, and the main window then carries the same exit code.
    main.Command_Details_Click();
    ASSERT_TRUE(main.endRequested());
    EXPECT_EQ(main.endRequested()->exitCode, 1);
}
