// The change and add folio dialogs: checks on leaving a box, what each box
// stores, the grant and override marks, Next and Previous, the folio number under
// a mask and its duplicate test.
#include "core/calc.h"
#include "core/ui/leavecheck.h"
#include "screens/folioadd.h"
#include "screens/foliochange.h"
#include "screens/foliolist.h"
#include "tests/support/fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace lumo;
using namespace lumo::test;

namespace {

class FolioDialogs : public ::testing::Test, public DbFixture {
protected:
    FolioDialogs() { state.CollectionFeeRate = 0.0525; }

    // Adds a tax item with the given type, bounds and mask, writes those back, and makes it the
    // current tax item, which the dialogs and the list opened next work on.
    DistrictRow item(const QString& type, double min = 0, double max = 0,
                     const QString& mask = "###-###") {
        DistrictRow d = addDistrict("01", "234", "BS", "1", type);
        d.MIN_AMT = min;
        d.MAX_AMT = max;
        d.FOLIO_MASK = mask;
        de->update(d);
        state.currentDistrictId = d.id;
        return d;
    }
    // Reads the folio again by id, so a test sees what a dialog has stored rather than its own
    // copy.
    DetailRow reload(const DetailRow& f) { return *de->byId<DetailRow>(f.id); }
    // Applies the change to a copy, stores it and returns the changed copy. The caller's own row
    // is left as it was.
    DetailRow set(DetailRow f, const std::function<void(DetailRow&)>& change) {
        change(f);
        de->update(f);
        return f;
    }
    // A missing widget records a test failure that names it, and the helper then returns null.
    template <class T = QLineEdit> static T* child(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Types into a box and tabs out of it, as a user does.
    static void typeAndTab(QWidget& w, const char* name, const QString& text) {
        // The focus must be in the box first, so that the Tab leaves it and fires the dialog's
        // leave check.
        QLineEdit* box = child(w, name);
        box->setFocus();
        box->setText(text);
        QTest::keyClick(box, Qt::Key_Tab);
    }
    // Text_Msg is the dialog's message line, where every refusal in these tests is shown.
    static QString msg(QWidget& w) { return child(w, "Text_Msg")->text(); }
    // Shown and active, as in use: a press then gives the focus before it is delivered.
    static void open(QWidget& w) {
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    }
};

// --- Change dialog -----------------------------------------------------------

TEST_F(FolioDialogs, ChangeTaxableOutOfRangeIsRefusedInRangeIsStoredAndFlagged) {
    // A frontage item with bounds 10 and 2000. The boxes show amounts with thousands separators
    // and two decimals.
    DistrictRow d = item("F", 10, 2000);
    DetailRow f = addFolio(d, "1", "ONE", 50);
    state.currentDetailId = f.id;
    TaxItem_Detail_Change w(ctx);
    open(w);
    EXPECT_EQ(child(w, "txtTXB_PTAX")->text(), "50.00");
    EXPECT_EQ(child(w, "txtMIN_AMT")->text(), "10.00");
    EXPECT_EQ(child(w, "txtMAX_AMT")->text(), "2,000.00");

    // Tabbing through without a change stores nothing and flags nothing.
    typeAndTab(w, "txtTXB_PTAX", "50.00");
    // Retyping the shown text counts as no change, so nothing is stored and the recalculation flag
    // stays clear.
    EXPECT_FALSE(state.RecalcNeeded());

    // 2,000.01 is one cent above the maximum, so it is refused with one beep, the focus stays in
    // the box, and nothing is stored.
    typeAndTab(w, "txtTXB_PTAX", "2,000.01");
    EXPECT_EQ(msg(w), "Invalid Taxable value! (Must be less than or equal to the Maximum Amount)");
    EXPECT_EQ(prompt.beeps, 1);
    EXPECT_EQ(w.focusWidget(), child(w, "txtTXB_PTAX"));
    EXPECT_DOUBLE_EQ(reload(f).TXB_PTAX, 50);
    EXPECT_FALSE(state.RecalcNeeded());

    // A click on Next while the box fails does not step.
    DetailRow g = addFolio(d, "2", "TWO", 60);
    QTest::mouseClick(child<QPushButton>(w, "Command_Next"), Qt::LeftButton);
    EXPECT_EQ(w.folio().id, f.id);
    EXPECT_EQ(prompt.beeps, 2);
    EXPECT_EQ(w.focusWidget(), child(w, "txtTXB_PTAX"));

    typeAndTab(w, "txtTXB_PTAX", "9.99");
    EXPECT_EQ(msg(w), "Invalid Taxable value! (Must be greater than or equal to the Minimum Amount)");
    // The refusal keeps the focus from passing on to the name box.
    EXPECT_NE(w.focusWidget(), child(w, "txtCLNT1_NM"));

    // An in-range value is stored, flags a recalculation, is shown reformatted, and becomes the
    // remembered taxable value.
    typeAndTab(w, "txtTXB_PTAX", "1500");
    EXPECT_EQ(msg(w), "");
    EXPECT_DOUBLE_EQ(reload(f).TXB_PTAX, 1500);
    EXPECT_TRUE(state.RecalcNeeded());
    EXPECT_EQ(child(w, "txtTXB_PTAX")->text(), "1,500.00");
    EXPECT_DOUBLE_EQ(w.RememberedTaxable, 1500);
    (void)g;
}

TEST_F(FolioDialogs, ChangeOpeningAnOutOfRangeFrontageFolioPutsTheFocusInTheTaxableBox) {
    DistrictRow d = item("F", 10, 2000);
    // A taxable amount of -5 is below the minimum of 10.
    DetailRow f = addFolio(d, "1", "ONE", -5);
    state.currentDetailId = f.id;
    TaxItem_Detail_Change w(ctx);
    open(w);
    // The out-of-range warning and the focus move happen on activation, so events are processed
    // before they are checked.
    QApplication::processEvents(); // activation
    EXPECT_EQ(msg(w), "Please Correct The Taxable Amount (Below Minimum Amount)!");
    EXPECT_EQ(w.focusWidget(), child(w, "txtTXB_PTAX"));
    // Close checks the box first; the close box never does.
    w.Command_OK_Click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(msg(w), "Invalid Taxable value! (Must be greater than or equal to the Minimum Amount)");
    // close() runs no check, so the out-of-range value of -5 stays stored.
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_DOUBLE_EQ(reload(f).TXB_PTAX, -5);
}

TEST_F(FolioDialogs, ChangeCrossedBoundsRefuseEveryTaxableButEscapeStillLeaves) {
    // With a minimum of 500 above a maximum of 100, no value can pass, so even the stored 300 is
    // refused.
    DistrictRow d = item("F", 500, 100);
    DetailRow f = addFolio(d, "1", "ONE", 300);
    state.currentDetailId = f.id;
    TaxItem_Detail_Change w(ctx);
    open(w);
    typeAndTab(w, "txtTXB_PTAX", "300");
    EXPECT_EQ(msg(w), "Invalid Taxable range! (The Minimum Amount is greater than the Maximum "
                      "Amount - correct the Requisition first)");
    // Escape still rejects the dialog, even from the failing box.
    QTest::keyClick(child(w, "txtTXB_PTAX"), Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

TEST_F(FolioDialogs, ChangeTextsAreStoredUpperCaseOnlyWhenChanged) {
    DistrictRow d = item("P");
    DetailRow f = addFolio(d, "1", "OLD NAME", 0);
    // FACTOR has five decimals, while the box shows four.
    f = set(f, [](DetailRow& x) { x.FACTOR = 1.23456; });
    state.currentDetailId = f.id;
    TaxItem_Detail_Change w(ctx);
    open(w);
    // Parcel: factor shown, the rest hidden, no override.
    EXPECT_TRUE(child(w, "txtFACTOR")->isVisibleTo(&w));
    EXPECT_FALSE(child(w, "txtTXB_PTAX")->isVisibleTo(&w));
    EXPECT_FALSE(child(w, "txtACT_PTAX")->isVisibleTo(&w));
    EXPECT_FALSE(child<QCheckBox>(w, "Check_Overridden")->isVisibleTo(&w));
    EXPECT_EQ(child(w, "txtFACTOR")->text(), "1.2346");

    typeAndTab(w, "txtFACTOR", "1.2346"); // as shown: the stored value stays exact
    EXPECT_DOUBLE_EQ(reload(f).FACTOR, 1.23456);
    EXPECT_FALSE(state.RecalcNeeded());

    // Addresses are upper-cased and keep their blanks, unlike the name, which is also trimmed.
    typeAndTab(w, "txtADDR1", "12 main st ");
    EXPECT_EQ(reload(f).ADDR1, "12 MAIN ST ");
    // A name made only of blanks is refused, and the old name stays stored.
    typeAndTab(w, "txtCLNT1_NM", "   ");
    EXPECT_EQ(msg(w), "Error - The Client Name must be entered");
    EXPECT_EQ(reload(f).CLNT1_NM, "OLD NAME");
    typeAndTab(w, "txtCLNT1_NM", "  new owner ");
    EXPECT_EQ(reload(f).CLNT1_NM, "NEW OWNER");
    // Name and address changes need no recalculation; the factor change below does.
    EXPECT_FALSE(state.RecalcNeeded());

    // Zero is refused because the factor must be strictly positive.
    typeAndTab(w, "txtFACTOR", "0");
    EXPECT_EQ(msg(w), "Invalid Factor value! (Must be greater than zero)");
    typeAndTab(w, "txtFACTOR", "2.5");
    EXPECT_DOUBLE_EQ(reload(f).FACTOR, 2.5);
    EXPECT_TRUE(state.RecalcNeeded());
}

TEST_F(FolioDialogs, ChangeOverrideAndNetTaxByHand) {
    // The net tax, fee and levy are stored directly, so the later figures can only come from the
    // dialog.
    DistrictRow d = item("H");
    DetailRow f = addFolio(d, "1", "ONE", 5);
    f = set(f, [](DetailRow& x) { x.NET = 40; x.FEE = 2.1; x.LEVY = 42.1; });
    state.currentDetailId = f.id;
    TaxItem_Detail_Change w(ctx);
    open(w);
    auto* net = child(w, "txtNET");
    // The net tax box is read-only until the folio is overridden.
    EXPECT_TRUE(net->isReadOnly());

    // Checking the box stores "Y" at once and bolds the first label. The read-only state and the
    // marks change only on the next timer tick, so Timer1_Timer is called directly.
    child<QCheckBox>(w, "Check_Overridden")->setChecked(true);
    EXPECT_EQ(reload(f).OVERRIDE, "Y");
    EXPECT_TRUE(state.RecalcNeeded());
    EXPECT_TRUE(child<QLabel>(w, "lblFieldLabel_0")->font().bold());
    w.Timer1_Timer();
    EXPECT_FALSE(net->isReadOnly());
    EXPECT_FALSE(child<QLabel>(w, "Label_Overridden")->isHidden());
    EXPECT_FALSE(child<QLabel>(w, "Label_Recalc")->isHidden());
    EXPECT_FALSE(child(w, "txtFEE")->isHidden()); // overridden: fee and levy stay

    // The flag is cleared so that only the typed net tax below can set it again.
    state.setRecalcNeeded(false);
    typeAndTab(w, "txtNET", "-0.01");
    EXPECT_EQ(msg(w), "Invalid Net Tax amount! (Must not be negative)");
    // A number whose written digits the data file could not give back.
    const int beeps = prompt.beeps;
    // This largest finite double is refused with the non-numeric message and one beep. The focus
    // stays in the box and NET stays at 40.
    typeAndTab(w, "txtNET", "1.7976931348623157E308");
    EXPECT_EQ(msg(w), "You must enter a Numeric Net Tax amount!");
    EXPECT_EQ(prompt.beeps, beeps + 1);
    EXPECT_EQ(QApplication::focusWidget(), net);
    EXPECT_DOUBLE_EQ(reload(f).NET, 40);
    // 100.00 stores a NET of 100, a fee from CalculateCollectionFee at 0.0525, and a levy of net
    // plus fee, shown as 105.25.
    typeAndTab(w, "txtNET", "100.00");
    DetailRow x = reload(f);
    EXPECT_DOUBLE_EQ(x.NET, 100);
    EXPECT_DOUBLE_EQ(x.FEE, CalculateCollectionFee(100, 0.0525));
    EXPECT_DOUBLE_EQ(x.LEVY, 100 + x.FEE);
    EXPECT_EQ(child(w, "txtLEVY")->text(), "105.25");
    // The other folios' shares depend on a typed amount.
    EXPECT_TRUE(state.RecalcNeeded());

    state.setRecalcNeeded(false);
    typeAndTab(w, "txtNET", "100.00"); // unchanged
    // Retyping the same amount stores nothing and sets no flag.
    EXPECT_FALSE(state.RecalcNeeded());

    // Unchecking stores a blank, not "N".
    child<QCheckBox>(w, "Check_Overridden")->setChecked(false);
    EXPECT_EQ(reload(f).OVERRIDE, " ");
    w.Timer1_Timer();
    EXPECT_TRUE(net->isReadOnly());
    // Flag set, not overridden: fee and levy hidden beside the mark.
    EXPECT_TRUE(child(w, "txtFEE")->isHidden());
    EXPECT_FALSE(child<QLabel>(w, "Label_Recalc")->isHidden());
}

TEST_F(FolioDialogs, ChangeGrantStoresItsThreeFlags) {
    DistrictRow d = item("A");
    DetailRow f = addFolio(d, "1", "ONE", 5);
    state.currentDetailId = f.id;
    TaxItem_Detail_Change w(ctx);
    EXPECT_FALSE(state.RecalcNeeded()); // opening writes nothing
    auto* grant = child<QCheckBox>(w, "Check_Grant");
    // Checking Grant stores three fields together: GRANT, status code "3" and exempt "Y".
    // Unchecking stores a blank, "1" and a blank.
    grant->setChecked(true);
    DetailRow x = reload(f);
    EXPECT_EQ(x.GRANT, "GRANT");
    EXPECT_EQ(x.FOLIO_STAT_CD, "3");
    EXPECT_EQ(x.EXEMPT_IND, "Y");
    EXPECT_TRUE(state.RecalcNeeded());
    // The tick relabels both the box and its field label.
    w.Timer1_Timer();
    EXPECT_EQ(grant->text(), "GRANT");
    EXPECT_EQ(child<QLabel>(w, "lblFieldLabel_2")->text(), "Grant:");
    grant->setChecked(false);
    x = reload(f);
    EXPECT_EQ(x.GRANT, " ");
    EXPECT_EQ(x.FOLIO_STAT_CD, "1");
    EXPECT_EQ(x.EXEMPT_IND, " ");
}

TEST_F(FolioDialogs, ChangeNextAndPreviousStepThroughActiveFolios) {
    DistrictRow d = item("H");
    // Folios 1, 3, 4 and 6 are inactive and 2 and 5 are active. Folio 7 belongs to another tax
    // item and is never reached. In folio number order the steps below run from 2 to 5 and back.
    auto inactive = [](DetailRow& x) { x.INACTIVE = "INACTIVE"; };
    DetailRow f1 = set(addFolio(d, "1", "ONE", 1), inactive);
    DetailRow f2 = addFolio(d, "2", "TWO", 2);
    DetailRow f3 = set(addFolio(d, "3", "THREE", 3), inactive);
    DetailRow f4 = set(addFolio(d, "4", "FOUR", 4), inactive);
    DetailRow f5 = addFolio(d, "5", "FIVE", 5);
    DetailRow f6 = set(addFolio(d, "6", "SIX", 6), inactive);
    DistrictRow other = addDistrict("01", "234", "BS", "2", "H");
    addFolio(other, "7", "OTHER ITEM", 7);
    state.folioOrder = FolioOrder::FolioNumber;
    state.currentDetailId = f2.id;
    TaxItem_Detail_Change w(ctx);
    open(w);

    // Previous: only an inactive folio before: stay, never land on it.
    w.Command_Previous_Click();
    EXPECT_EQ(w.folio().id, f2.id);
    EXPECT_EQ(msg(w), "Begining of Detail List");

    w.Command_Next_Click(); // over two inactive folios
    EXPECT_EQ(w.folio().id, f5.id);
    // Stepping also moves the current folio in the shared state and reloads every box from the new
    // folio, the remembered taxable value included.
    EXPECT_EQ(state.currentDetailId, f5.id);
    EXPECT_EQ(msg(w), "Positioned to the next active Detail");
    EXPECT_EQ(child(w, "txtCLNT1_NM")->text(), "FIVE");
    EXPECT_DOUBLE_EQ(w.RememberedTaxable, 5);

    // "End of Detail List" means only inactive folios follow, while "End of Details" below means
    // no folio follows at all.
    w.Command_Next_Click(); // only an inactive folio follows
    EXPECT_EQ(w.folio().id, f5.id);
    EXPECT_EQ(msg(w), "End of Detail List");

    // After stepping, tabbing through the new folio flags nothing; a change does.
    typeAndTab(w, "txtTXB_PTAX", "5.00");
    EXPECT_FALSE(state.RecalcNeeded());
    typeAndTab(w, "txtTXB_PTAX", "7");
    EXPECT_DOUBLE_EQ(reload(f5).TXB_PTAX, 7);
    EXPECT_TRUE(state.RecalcNeeded());

    w.Command_Previous_Click();
    EXPECT_EQ(w.folio().id, f2.id);
    EXPECT_EQ(msg(w), "Positioned to the previous Active Detail");

    // The last folio of the list.
    set(f6, [](DetailRow& x) { x.INACTIVE = " "; });
    // Folio 6, now active, is the last folio of the tax item, so Next has nothing after it. A
    // fresh dialog reads the current folio when it is constructed.
    state.currentDetailId = f6.id;
    TaxItem_Detail_Change last(ctx);
    last.Command_Next_Click();
    EXPECT_EQ(last.folio().id, f6.id);
    EXPECT_EQ(msg(last), "End of Details");
    (void)f1;
    (void)f3;
    (void)f4;
}

TEST_F(FolioDialogs, ChangeNextAndPreviousKeepTheOrderTheListWasIn) {
    DistrictRow d = item("H");
    // Folio numbers do not follow the names, so name order (ADAMS, BAKER, CAIN) differs from folio
    // number order.
    DetailRow adams = addFolio(d, "3", "ADAMS", 1);
    DetailRow baker = addFolio(d, "1", "BAKER", 2);
    addFolio(d, "2", "CAIN", 3);
    state.folioOrder = FolioOrder::ClientName;
    state.currentDetailId = adams.id;
    TaxItem_Detail_Change w(ctx);
    open(w);
    // Renamed, the folio keeps its place among the folios the list shows.
    typeAndTab(w, "txtCLNT1_NM", "zulu");
    ASSERT_EQ(reload(adams).CLNT1_NM, "ZULU");
    w.Command_Next_Click();
    EXPECT_EQ(w.folio().id, baker.id);
    EXPECT_EQ(msg(w), "Positioned to the next active Detail");
    w.Command_Previous_Click();
    EXPECT_EQ(w.folio().id, adams.id);
    EXPECT_EQ(msg(w), "Positioned to the previous Active Detail");
}

TEST_F(FolioDialogs, ChangeNextWithAFailingBoxDoesNothing) {
    DistrictRow d = item("H");
    DetailRow f1 = addFolio(d, "1", "ONE", 1);
    addFolio(d, "2", "TWO", 2);
    state.currentDetailId = f1.id;
    TaxItem_Detail_Change w(ctx);
    open(w);
    QLineEdit* box = child(w, "txtACT_PTAX");
    box->setFocus();
    // The text is set without leaving the box, so no leave check has run yet; Next itself has to
    // check the focused box.
    box->setText("0.009");
    w.Command_Next_Click(); // Enter or a shortcut: no focus move, still checked
    EXPECT_EQ(w.folio().id, f1.id);
    EXPECT_EQ(msg(w), "Invalid Actual value! (Must be greater than zero)");
    // Once the value is valid, Next stores it before stepping away.
    box->setText("12");
    w.Command_Next_Click();
    EXPECT_DOUBLE_EQ(reload(f1).ACT_PTAX, 12);
    EXPECT_NE(w.folio().id, f1.id);
}

// --- Add dialog --------------------------------------------------------------

TEST_F(FolioDialogs, AddUnderAMaskStoresTheNewFolio) {
    // The blanks around the mask are dropped when it is shown.
    DistrictRow d = item("F", 10, 2000, " ###-### ");
    // The existing folio has a different number, so it does not block the one added below.
    addFolio(d, "999999", "EXISTING", 50);
    TaxItem_Detail_Add w(ctx);
    open(w);
    EXPECT_EQ(child<QLabel>(w, "Label_FolioMask")->text(), "###-###");
    EXPECT_EQ(w.focusWidget(), child(w, "txtFOLIO_DISP"));
    EXPECT_FALSE(child(w, "txtFACTOR")->isVisibleTo(&w));

    // The dashes do not sit where the mask has them, so the entry is refused and the focus stays.
    typeAndTab(w, "txtFOLIO_DISP", "12-34-56");
    EXPECT_EQ(msg(w), "Error Folio Number does not fit the folio mask! (###-###)");
    EXPECT_EQ(w.focusWidget(), child(w, "txtFOLIO_DISP"));
    // The surrounding blanks are dropped and the six digits are laid into the mask, while the
    // stored number is padded with zeros to 18 digits.
    typeAndTab(w, "txtFOLIO_DISP", " 123456 ");
    EXPECT_EQ(msg(w), "");
    EXPECT_EQ(child(w, "txtFOLIO_DISP")->text(), "123-456");
    EXPECT_EQ(w.EnteredFolioNumber, "000000000000123456");

    typeAndTab(w, "txtACT_PTAX", "1500");
    EXPECT_EQ(child(w, "txtACT_PTAX")->text(), "1,500.00");
    typeAndTab(w, "txtTXB_PTAX", "5");
    EXPECT_EQ(msg(w), "Invalid Taxable value! (Must be greater than or equal to the Minimum Amount)");
    typeAndTab(w, "txtTXB_PTAX", "1234");
    typeAndTab(w, "txtCLNT1_NM", "  jane doe ");
    typeAndTab(w, "txtADDR2", "po box 1");
    // Grant works in the add dialog too, and the tick relabels it there as well.
    child<QCheckBox>(w, "Check_Grant")->setChecked(true);
    w.Timer1_Timer();
    EXPECT_EQ(child<QCheckBox>(w, "Check_Grant")->text(), "GRANT");

    // OK stores the folio under the current tax item with source "A", a factor of 1 even though no
    // factor box is shown, an empty first address line, zero net tax, and the grant's three
    // fields.
    QTest::mouseClick(child<QPushButton>(w, "Command_OK"), Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    auto row = de->selectOne<DetailRow>("WHERE FOLIO_NUM = ?", {"000000000000123456"});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->DISTRICT, d.key());
    EXPECT_EQ(row->FOLIO_DISP, "123-456");
    EXPECT_EQ(row->FOLIO_SOURCE_CD, "A");
    EXPECT_EQ(row->INACTIVE, " ");
    EXPECT_DOUBLE_EQ(row->FACTOR, 1);
    EXPECT_DOUBLE_EQ(row->ACT_PTAX, 1500);
    EXPECT_DOUBLE_EQ(row->TXB_PTAX, 1234);
    EXPECT_EQ(row->CLNT1_NM, "JANE DOE");
    EXPECT_EQ(row->ADDR2, "PO BOX 1");
    EXPECT_EQ(row->ADDR1, "");
    EXPECT_EQ(row->NET, 0);
    EXPECT_EQ(row->OVERRIDE, " ");
    EXPECT_EQ(row->GRANT, "GRANT");
    EXPECT_EQ(row->FOLIO_STAT_CD, "3");
    EXPECT_EQ(row->EXEMPT_IND, "Y");
    // The new folio becomes the current one, and a recalculation is flagged.
    EXPECT_EQ(state.currentDetailId, row->id);
    EXPECT_TRUE(state.RecalcNeeded());
}

TEST_F(FolioDialogs, AddRefusesANumberTheTaxItemHasAndCancelAlwaysLeaves) {
    // 123456 belongs to this parcel item and 654321 to another item, which must not count as a
    // duplicate here.
    DistrictRow d = item("P", 0, 0, "###-###");
    addFolio(d, "123456", "EXISTING");
    DistrictRow other = addDistrict("01", "234", "BS", "2", "P");
    addFolio(other, "654321", "ELSEWHERE");
    TaxItem_Detail_Add w(ctx);
    open(w);
    // The typed dashes match the mask, so the digits 123456 are looked up in this tax item and
    // found.
    typeAndTab(w, "txtFOLIO_DISP", "123-456");
    EXPECT_EQ(msg(w), "Error this Folio Number already exists");
    EXPECT_EQ(w.focusWidget(), child(w, "txtFOLIO_DISP"));
    // The search repeats on the next attempt.
    QTest::keyClick(child(w, "txtFOLIO_DISP"), Qt::Key_Tab);
    EXPECT_EQ(prompt.beeps, 2);
    // Each attempt to leave beeps again: the first refusal, the Tab, and then OK, which keeps the
    // dialog open and adds nothing.
    QTest::mouseClick(child<QPushButton>(w, "Command_OK"), Qt::LeftButton);
    EXPECT_EQ(prompt.beeps, 3);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(de->folioCount(d.key()), 1);

    // Taken back into the box by a focus move, it is still searched again.
    child(w, "txtCLNT1_NM")->setFocus();
    // A focus move made in code fires the check too and pulls the focus back. After the events are
    // processed, the same move is checked and refused again.
    EXPECT_EQ(prompt.beeps, 4);
    EXPECT_EQ(w.focusWidget(), child(w, "txtFOLIO_DISP"));
    QApplication::processEvents();
    child(w, "txtCLNT1_NM")->setFocus();
    EXPECT_EQ(prompt.beeps, 5);
    EXPECT_EQ(msg(w), "Error this Folio Number already exists");

    // Another tax item's number is free here.
    typeAndTab(w, "txtFOLIO_DISP", "654321");
    EXPECT_EQ(msg(w), "");
    // The duplicate is refused once more, and Cancel leaves whatever the box holds.
    typeAndTab(w, "txtFOLIO_DISP", "123456");
    EXPECT_EQ(msg(w), "Error this Folio Number already exists");
    QTest::mouseClick(child<QPushButton>(w, "Command_Cancel"), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_EQ(de->folioCount(d.key()), 1);
}

TEST_F(FolioDialogs, AddNeedsANameAndTakesAnyNumberUnderABlankMask) {
    // A mask made only of blanks counts as none, so the number is padded to 18 digits and shown
    // that way.
    DistrictRow d = item("P", 0, 0, "  ");
    TaxItem_Detail_Add w(ctx);
    open(w);
    EXPECT_TRUE(child(w, "txtFACTOR")->isVisibleTo(&w));
    QLineEdit* folio = child(w, "txtFOLIO_DISP");
    folio->setText("42");
    child(w, "txtFACTOR")->setFocus(); // a click into the factor box
    EXPECT_EQ(msg(w), "");
    EXPECT_EQ(folio->text(), "000000000000000042");
    child(w, "txtFACTOR")->setText("2.5");

    // OK with no name refuses, moves the focus to the name box and stores no folio, while the
    // factor stays as typed instead of being reformatted.
    w.Command_OK_Click();
    EXPECT_EQ(child(w, "txtFACTOR")->text(), "2.5"); // factor kept as typed
    EXPECT_EQ(msg(w), "You must enter a Name!");
    // The recalculation flag is already set at this point, even though no folio has been stored.
    EXPECT_TRUE(state.RecalcNeeded());
    EXPECT_EQ(w.focusWidget(), child(w, "txtCLNT1_NM"));
    EXPECT_EQ(de->folioCount(d.key()), 0);

    // Save from the (empty) name box checks that box first.
    w.Command_OK_Click();
    // The message is the name box's own, not the one OK gave above.
    EXPECT_EQ(msg(w), "Error - The Client Name must be entered");
    child(w, "txtCLNT1_NM")->setText("owner");
    w.Command_OK_Click(); // Enter: the focused box is checked first
    auto row = de->selectOne<DetailRow>("WHERE DISTRICT = ?", {d.key()});
    ASSERT_TRUE(row);
    // The padded number serves as both the stored number and the shown one.
    EXPECT_EQ(row->FOLIO_NUM, "000000000000000042");
    EXPECT_EQ(row->FOLIO_DISP, "000000000000000042");
    EXPECT_EQ(row->CLNT1_NM, "OWNER");
    EXPECT_DOUBLE_EQ(row->FACTOR, 2.5);
    EXPECT_DOUBLE_EQ(row->TXB_PTAX, 0);
    EXPECT_EQ(row->GRANT, " ");
    EXPECT_EQ(row->FOLIO_STAT_CD, "1");
}

TEST_F(FolioDialogs, AddKeepsAFolioNumberLaidIntoAMaskLongerThanItsEntry) {
    // Twenty characters shown, sixteen digits typed.
    DistrictRow d = item("P", 0, 0, "##-###-###-####-####");
    TaxItem_Detail_Add w(ctx);
    open(w);
    typeAndTab(w, "txtFOLIO_DISP", "1234567890123456");
    EXPECT_EQ(msg(w), "");
    // The 16 digits fill the mask's 16 number places, which gives 20 characters with the dashes.
    EXPECT_EQ(child(w, "txtFOLIO_DISP")->text(), "12-345-678-9012-3456");
    // Leaving it again unchanged keeps the same number.
    typeAndTab(w, "txtFOLIO_DISP", child(w, "txtFOLIO_DISP")->text());
    // The 16 digits are padded to 18 with two leading zeros.
    EXPECT_EQ(w.EnteredFolioNumber, "001234567890123456");
    typeAndTab(w, "txtCLNT1_NM", "owner");
    w.Command_OK_Click();
    auto row = de->selectOne<DetailRow>("WHERE DISTRICT = ?", {d.key()});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->FOLIO_NUM, "001234567890123456");
    EXPECT_EQ(row->FOLIO_DISP, "12-345-678-9012-3456");
}

} // namespace

// --- Entries in the folio list -----------------------------------------------

namespace {

TEST_F(FolioDialogs, TheFolioListOpensBothDialogsAndShowsTheirFolio) {
    DistrictRow d = item("F", 10, 2000);
    d.PARQ_AMT = 100;
    d.SORTORDER = "F";
    de->update(d);
    DetailRow f = addFolio(d, "100200", "ONE", 50);
    {
        // The default actions enable both the add and the change buttons. This list is destroyed
        // before the one driven below is built.
        TaxItem_Details list(ctx, defaultTaxItemDetailsActions(ctx));
        EXPECT_TRUE(child<QPushButton>(list, "Command_AddDetail")->isEnabled());
        EXPECT_TRUE(child<QPushButton>(list, "Command_ChangeDetail")->isEnabled());
    }

    // The same dialogs, driven in place of their modal loop.
    TaxItemDetailsActions actions;
    // Lambdas stand in for the dialogs' modal loops, so the test can type into each dialog before
    // it closes.
    actions.Command_AddDetail = [this](TaxItem_Details& list) {
        TaxItem_Detail_Add w(ctx, &list);
        open(w);
        // "50" under the ###-### mask is shown as 000-050.
        typeAndTab(w, "txtFOLIO_DISP", "50");
        typeAndTab(w, "txtACT_PTAX", "30");
        typeAndTab(w, "txtTXB_PTAX", "20");
        typeAndTab(w, "txtCLNT1_NM", "added");
        w.Command_OK_Click();
        EXPECT_EQ(w.result(), QDialog::Accepted) << msg(w).toStdString();
    };
    QList<qint64> changed;
    actions.Command_ChangeDetail = [this, &changed](TaxItem_Details& list) {
        TaxItem_Detail_Change w(ctx, &list);
        // Records which folio each change dialog opened on.
        changed << w.folio().id;
        w.Command_OK_Click();
    };
    TaxItem_Details list(ctx, actions);
    list.Command_AddDetail_Click();
    auto added = de->selectOne<DetailRow>("WHERE CLNT1_NM = 'ADDED'");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->FOLIO_DISP, "000-050");
    // After the add, the grid's current row is the new folio, so activating a row next opens the
    // change dialog on it.
    EXPECT_EQ(list.grid()->currentId(), added->id);
    EXPECT_TRUE(state.RecalcNeeded());

    list.TDBGrid_ActivateRow();
    EXPECT_EQ(changed, QList<qint64>{added->id});
    // Moving the grid to the first folio makes the change button open on that folio.
    ASSERT_TRUE(list.grid()->setCurrentId(f.id));
    list.Command_ChangeDetail_Click();
    EXPECT_EQ(changed, (QList<qint64>{added->id, f.id}));
}

TEST_F(FolioDialogs, ActivatingAnOutOfRangeFrontageFolioOpensTheChangeDialogOnIt) {
    // An inactive folio with a taxable amount of 5, under the minimum of 10. It is the only folio
    // in the item, so the grid starts on it.
    DistrictRow d = item("F", 10, 2000);
    d.SORTORDER = "F";
    de->update(d);
    DetailRow f = set(addFolio(d, "1", "ONE", 5), [](DetailRow& x) { x.INACTIVE = "INACTIVE"; });
    QString shown;
    qint64 opened = 0;
    TaxItemDetailsActions actions;
    actions.Command_ChangeDetail = [&](TaxItem_Details& list) {
        TaxItem_Detail_Change w(ctx, &list);
        open(w);
        QApplication::processEvents(); // activation
        opened = w.folio().id;
        shown = msg(w);
        EXPECT_EQ(w.focusWidget(), child(w, "txtTXB_PTAX"));
        typeAndTab(w, "txtTXB_PTAX", "10");
        w.Command_OK_Click();
    };
    TaxItem_Details list(ctx, actions);
    ASSERT_EQ(list.grid()->currentId(), f.id);
    // Activating opens the change dialog with the out-of-range warning. Afterwards the folio holds
    // the corrected taxable value of 10 and a blank INACTIVE.
    list.Command_Activate_Click();
    EXPECT_EQ(opened, f.id);
    EXPECT_EQ(shown, "Please Correct The Taxable Amount (Below Minimum Amount)!");
    EXPECT_DOUBLE_EQ(reload(f).TXB_PTAX, 10);
    EXPECT_EQ(reload(f).INACTIVE, " ");
}

} // namespace
