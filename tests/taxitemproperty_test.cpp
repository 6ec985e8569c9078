// The tax item properties: parcel types, amount checks, saving with the
// recalculation, the window over them, leaving a box, and printing.
#include "core/numerictext.h"
#include "core/ui/datagrid.h"
#include "core/ui/leavecheck.h"
#include "screens/foliolist.h"
#include "screens/logic/taxitemproperties.h"
#include "screens/taxitemgroup.h"
#include "screens/taxitemproperty.h"
#include "tests/support/fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace lumo;
using namespace lumo::test;

namespace {

// Builds a colour from a packed value with red in the lowest byte, green in the next and blue in
// the third; the top byte is ignored. For example, 0x8080FF gives red 255, green 128 and blue 128.
QColor bgr(quint32 v) { return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)); }

// Looks up a descendant by object name and type. If none matches, it records a non-fatal failure
// that names the widget and still returns the null pointer, so the report shows which name was
// missing.
template <class W = QLineEdit> W* child(QWidget& w, const char* name) {
    W* c = w.findChild<W*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}
// Reads the Base role of the Active palette group. A line edit fills its text area with this
// colour, so the tests compare it with the expected box background.
QColor back(QWidget& w, const char* name) {
    return child<QLineEdit>(w, name)->palette().color(QPalette::Active, QPalette::Base);
}
// Reads the row again from the database by id, so callers see what was committed rather than the
// editor's copy. The result is dereferenced without a check, so the row must still exist.
DistrictRow stored(DbFixture& f, qint64 id) { return *f.de->byId<DistrictRow>(id); }

// A frontage item with two folios and amounts in every editable column.
struct Item {
    // Each Item owns its own fixture, so every test starts from a fresh database and fresh state.
    DbFixture f;
    DistrictRow d;
    DetailRow a, b;
    // The parcel type defaults to "F". A fee rate of 0.0525 is shown by the window as 5.25. The
    // two folios hold 100 and 300, and the tests expect the requisition to be split between them
    // in that 1:3 proportion.
    explicit Item(const QString& type = QStringLiteral("F")) {
        f.state.CollectionFeeRate = 0.0525;
        d = f.addDistrict("01", "100", "BE", "1", type);
        d.JUR_NM = QStringLiteral("VILLAGE OF QUENBY");
        d.MIN_AMT = 5;
        d.MAX_AMT = 900;
        d.TAX_EST = 7;
        d.ACT_EST = 8;
        d.PARQ_AMT = 1234.56;
        // The extra amounts are set after addDistrict, so they must be written back before the
        // folios and windows read the row.
        f.de->update(d);
        a = f.addFolio(d, "1", "ONE", 100);
        b = f.addFolio(d, "2", "TWO", 300);
        // Makes this district the current one, so that screens which read the current item find
        // it.
        f.state.currentDistrictId = d.id;
    }
};

} // namespace

// Only a single letter A, F or H, in either case, keeps its meaning. Blank, empty, null, two
// letters or a leading space all fall back to 'P'.
TEST(TaxItemPropertyRules, StoredCodesMeanAParcelTypeWhateverTheirCase) {
    const struct { QString stored; char want; } cases[] = {
        {"A", 'A'}, {"a", 'A'}, {"F", 'F'}, {"f", 'F'}, {"H", 'H'}, {"h", 'H'}, {"P", 'P'},
        {"p", 'P'}, {" ", 'P'}, {"", 'P'}, {QString(), 'P'}, {"X", 'P'}, {"AF", 'P'}, {" A", 'P'}};
    // The stored string is printed on failure because several cases expect the same letter.
    for (const auto& c : cases) EXPECT_EQ(ParcelTypeLetter(c.stored), QChar(c.want)) << c.stored.toStdString();
}

// Spaces around the number are accepted, but a tab is not. A comma is accepted after digits, but
// not at the start. The exponent may be written with E or D, so "2D2" is 2 × 10² = 200. Values
// that overflow, such as "1e999" and "1D309", give no value. The full 17-digit largest double is
// refused, while its 15-digit form is accepted.
TEST(TaxItemPropertyRules, NumericTextAcceptsTypedNumbersOnly) {
    const struct { const char* text; std::optional<double> want; } cases[] = {
        {"12", 12}, {"  12  ", 12}, {"1,234.5", 1234.5}, {"-1", -1}, {"+5", 5}, {".5", 0.5},
        {"1.", 1}, {"1e3", 1000}, {"2D2", 200}, {"0", 0}, {"", std::nullopt}, {" ", std::nullopt},
        {"abc", std::nullopt}, {"12abc", std::nullopt}, {"1.2.3", std::nullopt}, {".", std::nullopt},
        {"-", std::nullopt}, {",5", std::nullopt}, {"\t12", std::nullopt}, {"1e", std::nullopt},
        {"1e999", std::nullopt}, {"1 2", std::nullopt}, {"1D309", std::nullopt},
        {"1.7976931348623157E308", std::nullopt}, {"1.79769313486231E308", 1.79769313486231E308}};
    for (const auto& c : cases) EXPECT_EQ(NumericText(QString::fromLatin1(c.text)), c.want) << c.text;
}

// Accepted text comes back trimmed, without commas and with two decimals. Negative numbers are
// reformatted but refused with that box's refund message. Text that is not numeric is only
// trimmed, so " x " becomes "x". Empty text is refused as not numeric.
TEST(TaxItemPropertyRules, AmountChecksReformatAndRefuseWithEachBoxsMessage) {
    using B = AmountBox;
    // The two background colours that most cases expect: the normal editable box and a refused
    // one.
    const quint32 ok = PropertyColour::Editable, red = PropertyColour::Refused;
    const struct {
        B box; const char* text; char type; const char* shown; std::optional<double> value;
        const char* message; quint32 back;
    } cases[] = {
        {B::PARQ_AMT, "  12  ", 'F', "12.00", 12, "", ok},
        {B::PARQ_AMT, "1,234.5", 'P', "1234.50", 1234.5, "", ok},
        {B::PARQ_AMT, "0.005", 'F', "0.01", 0.01, "", ok}, // halves away from zero
        {B::PARQ_AMT, "0", 'F', "0.00", 0, "", ok},
        {B::PARQ_AMT, "-1", 'F', "-1.00", std::nullopt, "Requisition refunds are not allowed!", red},
        {B::PARQ_AMT, "abc", 'F', "abc", std::nullopt, "The Requisition Amount must be numeric!", red},
        {B::PARQ_AMT, "", 'F', "", std::nullopt, "The Requisition Amount must be numeric!", red},
        {B::PARQ_AMT, " x ", 'F', "x", std::nullopt, "The Requisition Amount must be numeric!", red},
        {B::MIN_AMT, "-2", 'F', "-2.00", std::nullopt, "Minimum Amount refunds are not allowed!", red},
        {B::MIN_AMT, "?", 'F', "?", std::nullopt, "The Minimum Amount must be numeric!", red},
        {B::MIN_AMT, "0.01", 'A', "0.01", 0.01, "", PropertyColour::SystemWindow},
        {B::MIN_AMT, "3", 'F', "3.00", 3, "", ok},
        {B::MAX_AMT, "-2", 'F', "-2.00", std::nullopt, "Maximum Amount refunds are not allowed!", red},
        {B::MAX_AMT, "?", 'F', "?", std::nullopt, "The Maximum Amount must be numeric!", red},
        {B::TAX_EST, "-2", 'A', "-2.00", std::nullopt, "Taxable Estimate refunds are not allowed!", red},
        {B::TAX_EST, "?", 'A', "?", std::nullopt, "The Taxable Estimate Amount must be numeric!", red},
        {B::ACT_EST, "-2", 'H', "-2.00", std::nullopt, "Actual Estimate refunds are not allowed!", red},
        {B::ACT_EST, "?", 'H', "?", std::nullopt, "The Actual Estimate Amount must be numeric!", red},
        // Numbers a double cannot hold, or whose two-decimal form it cannot.
        {B::PARQ_AMT, "1E400", 'F', "1E400", std::nullopt,
         "The Requisition Amount must be numeric!", red},
        {B::MAX_AMT, "1.7976931348623157E308", 'F', "1.7976931348623157E308", std::nullopt,
         "The Maximum Amount must be numeric!", red},
        {B::TAX_EST, "&HFFFF", 'A', "&HFFFF", std::nullopt,
         "The Taxable Estimate Amount must be numeric!", red},
    };
    // Each case checks all four results together: the text to show, the value, the message and the
    // background.
    for (const auto& c : cases) {
        const AmountCheck r = CheckAmount(c.box, QString::fromLatin1(c.text), QChar(c.type));
        EXPECT_EQ(r.text, QLatin1String(c.shown)) << c.text;
        EXPECT_EQ(r.value, c.value) << c.text;
        EXPECT_EQ(r.message, QLatin1String(c.message)) << c.text;
        EXPECT_EQ(r.back, c.back) << c.text;
    }
}

// Of the four boxes, only the minimum carries the two optional flags; the others leave them unset.
// The window tests below show the acreage minimum as read-only with click focus, and the frontage
// or hectares minimum as writable with strong focus.
TEST(TaxItemPropertyRules, FieldStatesFollowTheParcelType) {
    using namespace PropertyColour;
    const AmountBoxState editable{true, Editable, std::nullopt, std::nullopt};
    const AmountBoxState off{false, Disabled, std::nullopt, std::nullopt};

    // On acreage, the maximum and actual-estimate boxes and their labels are off, while the rates
    // check box is enabled.
    const ParcelTypeFieldStates a = FieldStatesFor(u'A');
    EXPECT_EQ(a.min, (AmountBoxState{true, AcreageMinimum, true, false}));
    EXPECT_EQ(a.max, off);
    EXPECT_EQ(a.taxEst, editable);
    EXPECT_EQ(a.actEst, off);
    EXPECT_TRUE(a.labelMin && !a.labelMax && a.labelTaxEst && !a.labelActEst);
    EXPECT_TRUE(a.acreageRatesCheckEnabled && a.acreageRatesMayShow);

    for (QChar t : {u'F', u'H'}) {
        const ParcelTypeFieldStates s = FieldStatesFor(t);
        EXPECT_EQ(s.min, (AmountBoxState{true, Editable, false, true}));
        EXPECT_EQ(s.max, editable);
        EXPECT_EQ(s.taxEst, editable);
        EXPECT_EQ(s.actEst, editable);
        EXPECT_TRUE(s.labelMin && s.labelMax && s.labelTaxEst && s.labelActEst);
        EXPECT_FALSE(s.acreageRatesCheckEnabled || s.acreageRatesMayShow);
    }
    // On parcel, every amount box and label is off, and so is the rates check box.
    const ParcelTypeFieldStates p = FieldStatesFor(u'P');
    for (const AmountBoxState& s : {p.min, p.max, p.taxEst, p.actEst}) EXPECT_EQ(s, off);
    EXPECT_FALSE(p.labelMin || p.labelMax || p.labelTaxEst || p.labelActEst);
    EXPECT_FALSE(p.acreageRatesCheckEnabled || p.acreageRatesMayShow);
}

// Acreage clears only the maximum. It keeps the actual estimate even though that box is off while
// the type is acreage. Parcel clears all four amounts. The fifth amount stays 5 for every type,
// and frontage and hectares change nothing.
TEST(TaxItemPropertyRules, ClosingClearsOnlyTheAmountsTheParcelTypeDoesNotUse) {
    const TaxItemProperties full{"", "N", "P", 1, 2, 3, 4, 5};
    const struct { const char* type; double min, max, taxEst, actEst; } cases[] = {
        {"A", 1, 0, 3, 4}, {"F", 1, 2, 3, 4}, {"H", 1, 2, 3, 4}, {"P", 0, 0, 0, 0}};
    for (const auto& c : cases) {
        TaxItemProperties p = full;
        p.TAX_TYPE = QLatin1String(c.type);
        ClearUnusedAmounts(p);
        EXPECT_EQ(p, (TaxItemProperties{QLatin1String(c.type), "N", "P", c.min, c.max, c.taxEst, c.actEst, 5}))
            << c.type;
    }
}

// Choosing a type saves at once. The lower-case "f" row is stored as "A", the acreage minimum is
// forced to 0.01, and the pending requisition and contact edits are written in the same save.
TEST(TaxItemPropertyEditor, ChoosingAParcelTypeStoresItWithThePendingEdits) {
    Item it(QStringLiteral("f"));
    TaxItemPropertyEditor e(it.f.ctx, it.d.id);
    ASSERT_TRUE(e.load());
    e.edits().PARQ_AMT = 99;
    e.edits().CONT_NM = QStringLiteral("SMITH");
    ASSERT_TRUE(e.chooseParcelType(u'A'));
    const DistrictRow s = stored(it.f, it.d.id);
    EXPECT_EQ(s.TAX_TYPE, "A");
    EXPECT_DOUBLE_EQ(s.MIN_AMT, 0.01);
    EXPECT_DOUBLE_EQ(s.MAX_AMT, 900); // cleared only on closing
    EXPECT_DOUBLE_EQ(s.PARQ_AMT, 99);
    EXPECT_EQ(s.CONT_NM, "SMITH");
    // The phone is expected to be an empty string rather than NULL after the save.
    EXPECT_TRUE(s.CONT_PH.isEmpty() && !s.CONT_PH.isNull());
}

// This check is expected to fail with the stored value unchanged, the folios not recalculated and
// the recalculation flag still set.
TEST(TaxItemPropertyEditor, AFailedSaveIsRolledBackReportedAndNotRecalculated) {
    Item it;
    TaxItemPropertyEditor e(it.f.ctx, it.d.id);
    ASSERT_TRUE(e.load());
    // The trigger makes every update of District abort with the given text, which stands in for a
    // write that fails.
    it.f.de->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON District "
                                 "BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    e.edits().PARQ_AMT = 2000;
    it.f.state.setRecalcNeeded(true);
    EXPECT_FALSE(e.saveAndRecalculate());
    EXPECT_TRUE(it.f.prompt.sawText(QStringLiteral("The tax item properties were NOT saved.")));
    // The prompt must carry both the fixed sentence and the database's own error text.
    EXPECT_TRUE(it.f.prompt.sawText(QStringLiteral("disk is full")));
    EXPECT_EQ(it.f.prompt.shown.back().icon, PromptIcon::Critical);
    EXPECT_DOUBLE_EQ(stored(it.f, it.d.id).PARQ_AMT, 1234.56);
    EXPECT_DOUBLE_EQ(it.f.de->byId<DetailRow>(it.a.id)->NET, 0); // not recalculated
    // The flag stays set, so a later successful close still knows that a recalculation is owed.
    EXPECT_TRUE(it.f.state.RecalcNeeded());

    it.f.de->remove<DistrictRow>(it.d.id); // a vanished row is a failure too
    EXPECT_FALSE(e.chooseParcelType(u'H'));
    EXPECT_TRUE(it.f.prompt.sawText(QStringLiteral("no longer in the database")));
}

// Opening the window normalises the stored type. Lower-case letters become upper-case, and blank
// or unknown values become "P", both in the database and in txtTAX_TYPE.
TEST(TaxItemProperty, OpensOnEachParcelTypeWithItsFieldStates) {
    const struct { const char* stored; const char* option; } cases[] = {
        {"A", "Option_Acreage"}, {"a", "Option_Acreage"}, {"F", "Option_Frontage"},
        {"f", "Option_Frontage"}, {"H", "Option_Hectares"}, {"h", "Option_Hectares"},
        {"P", "Option_Parcel"}, {" ", "Option_Parcel"}, {"", "Option_Parcel"}, {"Z", "Option_Parcel"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Item it(QString::fromLatin1(c.stored));
        TaxItem_Property w(it.f.ctx, it.d.id);
        ASSERT_TRUE(w.loaded());
        EXPECT_TRUE(child<QRadioButton>(w, c.option)->isChecked());
        // "Option_" has seven characters, so index 7 is the first letter of the option's word; for
        // example, "Option_Hectares"[7] is 'H'.
        const QChar type = QChar::fromLatin1(c.option[7]);
        const DistrictRow s = stored(it.f, it.d.id);
        EXPECT_EQ(s.TAX_TYPE, QString(type));
        EXPECT_EQ(child(w, "txtTAX_TYPE")->text(), QString(type));
        QLineEdit* min = child(w, "txtMIN_AMT");
        QLineEdit* max = child(w, "txtMAX_AMT");
        QLineEdit* taxEst = child(w, "txtTAX_EST");
        QLineEdit* actEst = child(w, "txtACT_EST");
        auto* check = child<QCheckBox>(w, "Check_AcreageRates");
        if (type == u'A') {
            EXPECT_DOUBLE_EQ(s.MIN_AMT, 0.01);
            EXPECT_EQ(min->text(), "0.01");
            // The acreage minimum stays enabled but read-only with click focus, so it can be
            // clicked but not typed in or reached by Tab.
            EXPECT_TRUE(min->isEnabled() && min->isReadOnly());
            EXPECT_EQ(min->focusPolicy(), Qt::ClickFocus);
            EXPECT_EQ(back(w, "txtMIN_AMT"), bgr(0xC0FFC0));
            EXPECT_TRUE(!max->isEnabled() && taxEst->isEnabled() && !actEst->isEnabled());
            EXPECT_EQ(back(w, "txtMAX_AMT"), bgr(0xE0E0E0));
            EXPECT_TRUE(check->isEnabled());
            EXPECT_FALSE(child<QLabel>(w, "LabelMAX_AMT")->isEnabled());
        } else if (type == u'P') {
            // On parcel, the minimum is still 5 after opening, because unused amounts are cleared
            // only on closing.
            EXPECT_DOUBLE_EQ(s.MIN_AMT, 5);
            for (QLineEdit* b : {min, max, taxEst, actEst}) EXPECT_FALSE(b->isEnabled());
            EXPECT_EQ(back(w, "txtTAX_EST"), bgr(0xE0E0E0));
            EXPECT_FALSE(check->isEnabled());
            EXPECT_FALSE(child<QLabel>(w, "LabelMIN_AMT")->isEnabled());
        } else {
            EXPECT_EQ(min->text(), "5.00");
            for (QLineEdit* b : {min, max, taxEst, actEst}) EXPECT_TRUE(b->isEnabled() && !b->isReadOnly());
            EXPECT_EQ(min->focusPolicy(), Qt::StrongFocus);
            EXPECT_EQ(back(w, "txtMIN_AMT"), bgr(0xC0FFFF));
            EXPECT_FALSE(check->isEnabled());
        }
        EXPECT_TRUE(child(w, "txtPARQ_AMT")->isEnabled());
        // At opening, the requisition is shown with a thousands comma. After a check, the same box
        // shows the comma-free form, as "1234.50" above.
        EXPECT_EQ(child(w, "txtPARQ_AMT")->text(), "1,234.56");
        // Both fee boxes show the fixture's rate of 0.0525 as a percentage.
        EXPECT_EQ(child(w, "Text_COLFEE")->text(), "5.25");
        EXPECT_EQ(child(w, "Text_COLFEE2")->text(), "5.25");
        EXPECT_EQ(child(w, "txtJUR_NM")->text(), "VILLAGE OF QUENBY");
        EXPECT_EQ(child(w, "Text_Msg")->text(), "Please make the changes and press the \"OK\" button.");
    }
}

// One rate band is inserted so that the grid has exactly one row to show.
TEST(TaxItemProperty, SwitchingFromAcreageUnlocksTheMinimumAndHidesTheRates) {
    Item it(QStringLiteral("A"));
    AcreageRateRow band;
    band.Base = 0;
    band.Cealing = 10;
    band.BaseTax = 25;
    it.f.de->insert(band);
    TaxItem_Property w(it.f.ctx, it.d.id);
    auto* check = child<QCheckBox>(w, "Check_AcreageRates");
    auto* grid = child<DataGrid>(w, "TDBGrid_AcreageRate");
    // The grid stays hidden until the rates box is ticked.
    EXPECT_TRUE(grid->isHidden());
    check->setChecked(true);
    EXPECT_FALSE(grid->isHidden());
    EXPECT_EQ(grid->model()->rowCount(), 1);
    // The header shows the column's stored spelling, "Cealing".
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Cealing");

    child<QRadioButton>(w, "Option_Frontage")->setChecked(true);
    QLineEdit* min = child(w, "txtMIN_AMT");
    EXPECT_FALSE(min->isReadOnly());
    EXPECT_EQ(min->focusPolicy(), Qt::StrongFocus);
    // The minimum becomes writable but keeps the 0.01 that acreage stored. Only closing on a type
    // that does not use an amount clears it.
    EXPECT_EQ(min->text(), "0.01");
    EXPECT_TRUE(grid->isHidden());
    EXPECT_FALSE(check->isEnabled());
    // The check box is disabled but stays ticked, which is why returning to acreage shows the grid
    // again without ticking it anew.
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(stored(it.f, it.d.id).TAX_TYPE, "F");
    EXPECT_DOUBLE_EQ(stored(it.f, it.d.id).MIN_AMT, 0.01);

    child<QRadioButton>(w, "Option_Acreage")->setChecked(true); // the tick brings the grid back
    EXPECT_FALSE(grid->isHidden());
}

// An empty rate table gives an empty grid and no prompt.
TEST(TaxItemProperty, OpensOnAnAcreageItemWithAnEmptyRateTable) {
    Item it(QStringLiteral("A"));
    TaxItem_Property w(it.f.ctx, it.d.id);
    ASSERT_TRUE(w.loaded());
    child<QCheckBox>(w, "Check_AcreageRates")->setChecked(true);
    EXPECT_EQ(child<DataGrid>(w, "TDBGrid_AcreageRate")->model()->rowCount(), 0);
    EXPECT_TRUE(it.f.prompt.shown.isEmpty());
}

TEST(TaxItemProperty, OkStoresTheTypeAndAmountsAndRecalculates) {
    Item it(QStringLiteral("P"));
    TaxItem_Property w(it.f.ctx, it.d.id);
    // The window must be shown and active; otherwise, moving the focus would not run the leave
    // checks the test relies on.
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    child<QRadioButton>(w, "Option_Frontage")->setChecked(true);
    QLineEdit* parq = child(w, "txtPARQ_AMT");
    parq->setFocus();
    // setText changes the box without leaving it, so nothing is checked until the focus moves.
    parq->setText(QStringLiteral(" 1,000 "));
    QLineEdit* max = child(w, "txtMAX_AMT");
    max->setFocus(); // leaving the requisition amount runs its check
    EXPECT_EQ(parq->text(), "1000.00");
    max->setText(QStringLiteral("500"));
    child(w, "txtCONT_NM")->setText(QStringLiteral("J. SMITH"));
    // Setting the flag proves that closing recalculates and then clears it.
    it.f.state.setRecalcNeeded(true);

    w.Command_Close_Click(); // leaving the maximum is checked first
    EXPECT_EQ(w.result(), QDialog::Accepted);
    const DistrictRow s = stored(it.f, it.d.id);
    EXPECT_EQ(s.TAX_TYPE, "F");
    EXPECT_DOUBLE_EQ(s.PARQ_AMT, 1000);
    EXPECT_DOUBLE_EQ(s.MAX_AMT, 500);
    // Frontage uses the minimum, so the 5 is kept rather than cleared.
    EXPECT_DOUBLE_EQ(s.MIN_AMT, 5);
    EXPECT_EQ(s.CONT_NM, "J. SMITH");
    // The expected ACT_Y of 2 and TAX of 400 match the two folios and their 100 + 300.
    EXPECT_EQ(s.ACT_Y, 2);
    EXPECT_DOUBLE_EQ(s.TAX, 400);
    EXPECT_DOUBLE_EQ(s.NET, 1000);
    // The 1000 is split in proportion to the folios: 100/400 × 1000 = 250 and 300/400 × 1000 =
    // 750.
    EXPECT_DOUBLE_EQ(it.f.de->byId<DetailRow>(it.a.id)->NET, 250);
    EXPECT_DOUBLE_EQ(it.f.de->byId<DetailRow>(it.b.id)->NET, 750);
    EXPECT_FALSE(it.f.state.RecalcNeeded());
    // After the recalculation, the current detail is the first folio.
    EXPECT_EQ(it.f.state.currentDetailId, it.a.id);
    EXPECT_EQ(child(w, "Text_Msg")->text(),
              "Closing form... Please Wait while recalculating Tax Item Details!");
}

// The lower-case "p" is stored as "P". With no edits, OK clears all four unused amounts, keeps the
// requisition and sets NET to it.
TEST(TaxItemProperty, OkOnAParcelItemClearsTheUnusedAmounts) {
    Item it(QStringLiteral("p"));
    TaxItem_Property w(it.f.ctx, it.d.id);
    w.Command_Close_Click();
    const DistrictRow s = stored(it.f, it.d.id);
    EXPECT_EQ(s.TAX_TYPE, "P");
    EXPECT_EQ(QList<double>({s.MIN_AMT, s.MAX_AMT, s.TAX_EST, s.ACT_EST}), QList<double>({0, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(s.PARQ_AMT, 1234.56);
    EXPECT_DOUBLE_EQ(s.NET, 1234.56);
}

TEST(TaxItemProperty, AnInvalidAmountTurnsRedAndKeepsTheFocus) {
    Item it;
    TaxItem_Property w(it.f.ctx, it.d.id);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QLineEdit* parq = child(w, "txtPARQ_AMT");
    QLineEdit* msg = child(w, "Text_Msg");
    parq->setFocus();
    // Ctrl+A selects the whole text, so the typed "abc" replaces it instead of being appended.
    QTest::keyClick(parq, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(parq, QStringLiteral("abc"));
    QTest::keyClick(parq, Qt::Key_Tab);
    // The refused check keeps the focus in the box, and Tab does not move it.
    EXPECT_EQ(QApplication::focusWidget(), parq);
    EXPECT_EQ(msg->text(), "The Requisition Amount must be numeric!");
    // The refused background has red 255, green 128 and blue 128, as bgr traces it.
    EXPECT_EQ(back(w, "txtPARQ_AMT"), bgr(0x8080FF));

    // A click on OK or on another option is not carried out.
    auto* ok = child<QPushButton>(w, "Command_Close");
    // While a box is refused, clicks on OK or another option are swallowed, and the close box is
    // ignored. The row keeps its stored requisition and type.
    QTest::mouseClick(ok, Qt::LeftButton);
    auto* hectares = child<QRadioButton>(w, "Option_Hectares");
    QTest::mouseClick(hectares, Qt::LeftButton);
    EXPECT_FALSE(hectares->isChecked());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), parq);
    w.reject(); // nor does the close box close it
    EXPECT_TRUE(w.isVisible());
    EXPECT_DOUBLE_EQ(stored(it.f, it.d.id).PARQ_AMT, 1234.56);
    EXPECT_EQ(stored(it.f, it.d.id).TAX_TYPE, "F");

    parq->selectAll();
    QTest::keyClicks(parq, QStringLiteral("-1"));
    QTest::keyClick(parq, Qt::Key_Tab);
    // The negative number is still reformatted to two decimals before it is refused.
    EXPECT_EQ(parq->text(), "-1.00");
    EXPECT_EQ(msg->text(), "Requisition refunds are not allowed!");
    EXPECT_EQ(QApplication::focusWidget(), parq);

    // A number whose written digits the data file could not give back.
    parq->selectAll();
    // This is the largest double, written in full, which CheckAmount refuses as not numeric.
    QTest::keyClicks(parq, QStringLiteral("1.7976931348623157E308"));
    QTest::keyClick(parq, Qt::Key_Tab);
    EXPECT_EQ(msg->text(), "The Requisition Amount must be numeric!");
    EXPECT_EQ(back(w, "txtPARQ_AMT"), bgr(0x8080FF));
    EXPECT_EQ(QApplication::focusWidget(), parq);
    EXPECT_DOUBLE_EQ(stored(it.f, it.d.id).PARQ_AMT, 1234.56);

    parq->selectAll();
    QTest::keyClicks(parq, QStringLiteral("777"));
    // A valid value lets the click through. The check accepts the box and clears the message, and
    // the type change saves the pending requisition with the new type.
    QTest::mouseClick(hectares, Qt::LeftButton); // passes: the click goes through
    EXPECT_TRUE(hectares->isChecked());
    EXPECT_EQ(parq->text(), "777.00");
    EXPECT_EQ(back(w, "txtPARQ_AMT"), bgr(0xC0FFFF));
    EXPECT_TRUE(msg->text().isEmpty());
    EXPECT_EQ(stored(it.f, it.d.id).TAX_TYPE, "H");
    EXPECT_DOUBLE_EQ(stored(it.f, it.d.id).PARQ_AMT, 777); // saved with the parcel type
    w.reject();
}

// The leave check is called directly, without showing the window. The locked acreage minimum
// passes, and its background becomes the application palette's Base colour.
TEST(TaxItemProperty, TheLockedAcreageMinimumIsCheckedWhenLeft) {
    Item it(QStringLiteral("A"));
    TaxItem_Property w(it.f.ctx, it.d.id);
    QLineEdit* min = child(w, "txtMIN_AMT");
    min->setFocus();
    EXPECT_TRUE(w.leaveChecks().checkFocused());
    EXPECT_EQ(min->text(), "0.01");
    EXPECT_EQ(back(w, "txtMIN_AMT"), QApplication::palette().color(QPalette::Base));
}

// setText without leaving the box, followed by close(), shows that the close box checks the
// focused box, saves and recalculates just as OK does.
TEST(TaxItemProperty, TheCloseBoxSavesAndRecalculatesLikeOk) {
    Item it;
    TaxItem_Property w(it.f.ctx, it.d.id);
    w.show();
    QLineEdit* parq = child(w, "txtPARQ_AMT");
    parq->setFocus();
    parq->setText(QStringLiteral("2000"));
    it.f.state.setRecalcNeeded(true);
    w.close();
    EXPECT_FALSE(w.isVisible());
    const DistrictRow s = stored(it.f, it.d.id);
    EXPECT_DOUBLE_EQ(s.PARQ_AMT, 2000);
    EXPECT_DOUBLE_EQ(s.NET, 2000);
    // Frontage uses the maximum, so the 900 survives closing.
    EXPECT_DOUBLE_EQ(s.MAX_AMT, 900); // frontage clears nothing
    // The second folio gets 300/400 of the new 2000, which is 1500.
    EXPECT_DOUBLE_EQ(it.f.de->byId<DetailRow>(it.b.id)->NET, 1500);
    EXPECT_FALSE(it.f.state.RecalcNeeded());
}

// With the update trigger in place, OK leaves the window open and shows exactly one prompt.
TEST(TaxItemProperty, AFailedSaveKeepsTheWindowOpenUnlessTheUserLeavesWithoutSaving) {
    Item it;
    TaxItem_Property w(it.f.ctx, it.d.id);
    w.show();
    it.f.de->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON District "
                                 "BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    w.Command_Close_Click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(child(w, "Text_Msg")->text(), "The tax item properties were NOT saved.");
    EXPECT_EQ(it.f.prompt.shown.size(), 1);

    // Each answer is queued for the next prompt. The first close, answered No, keeps the window
    // open; the second, answered Yes, leaves without saving.
    it.f.prompt.answerNo();
    w.close();
    EXPECT_TRUE(w.isVisible());
    it.f.prompt.answerYes();
    w.close();
    EXPECT_FALSE(w.isVisible());
    // No answer is left over, so each close asked exactly once.
    EXPECT_EQ(it.f.prompt.pendingAnswers(), 0);
    // Leaving without saving does not recalculate, so the folio's NET stays 0.
    EXPECT_DOUBLE_EQ(it.f.de->byId<DetailRow>(it.a.id)->NET, 0);
}

// A contact name longer than sixteen characters is both shown and saved whole.
TEST(TaxItemProperty, ALongStoredContactIsNotCut) {
    Item it;
    it.d = stored(it.f, it.d.id);
    it.d.CONT_NM = QStringLiteral("A CONTACT NAME LONGER THAN SIXTEEN");
    it.f.de->update(it.d);
    TaxItem_Property w(it.f.ctx, it.d.id);
    EXPECT_EQ(child(w, "txtCONT_NM")->text(), it.d.CONT_NM);
    w.Command_Close_Click();
    EXPECT_EQ(stored(it.f, it.d.id).CONT_NM, it.d.CONT_NM);
}

TEST(TaxItemProperty, PrintsTheWindowToAPdfFileNamedOnTheMessageLine) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // pdftotext must be on the PATH; without it, the test fails rather than skips.
    ASSERT_FALSE(pdftotext.isEmpty()) << "pdftotext (poppler-utils) is not installed";
    Item it;
    TaxItem_Property w(it.f.ctx, it.d.id);
    w.show();
    // This sends the printout to a PDF file instead of a printer.
    w.setPrintTarget(PrintTarget::PdfFile);
    w.Command_Print_Click();
    // The file name joins the four district codes given to addDistrict: "01", "100", "BE" and "1".
    const QString pdf = it.f.file(QStringLiteral("TaxItem_01100BE1.pdf"));
    ASSERT_TRUE(QFile::exists(pdf));
    // The message line names the file with native separators. After printing, it and both buttons
    // are visible again.
    EXPECT_TRUE(child(w, "Text_Msg")->text().contains(QDir::toNativeSeparators(pdf)));
    EXPECT_TRUE(child(w, "Text_Msg")->isVisible());
    EXPECT_TRUE(child<QPushButton>(w, "Command_Close")->isVisible());
    EXPECT_TRUE(child<QPushButton>(w, "Command_Print")->isVisible());

    QProcess p;
    // -layout keeps the page's columns, and "-" sends the text to standard output. The wait is
    // limited to 30 seconds.
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("VILLAGE OF QUENBY"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("1,234.56"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("900.00"))) << text.toStdString();
    // The image is taken with the message line hidden, so its text is absent from the PDF.
    EXPECT_FALSE(text.contains(QStringLiteral("Please make the changes"))); // the message line is hidden
    w.reject();
}

// The printer is read when Print is pressed, not when the window opens.
TEST(TaxItemProperty, PrintsOnThePrinterConfiguredWhenPrintIsPressedAndSaysWhenItIsRefused) {
    Item it;
    TaxItem_Property w(it.f.ctx, it.d.id);
    w.show();
    // The printer is set up after the window opened: Print still finds it.
    it.f.print.printer = QStringLiteral("Office");
    w.Command_Print_Click();
    ASSERT_EQ(it.f.print.jobs.size(), 1);
    EXPECT_EQ(it.f.print.jobs[0].printer, QStringLiteral("Office"));
    // The job carries the rendered PDF bytes, which start with the PDF signature.
    EXPECT_TRUE(it.f.print.jobs[0].pdf.startsWith("%PDF"));
    EXPECT_EQ(child(w, "Text_Msg")->text(), QStringLiteral("Printed on the printer Office"));
    EXPECT_TRUE(it.f.prompt.shown.isEmpty());

    // A refused job is still recorded, so the job count reaches 2. The message line says "NOT
    // Printed", a critical prompt quotes the printer's reply, and Print stays available.
    it.f.print.refuse();
    w.Command_Print_Click();
    EXPECT_EQ(it.f.print.jobs.size(), 2);
    EXPECT_EQ(child(w, "Text_Msg")->text(), QStringLiteral("NOT Printed"));
    ASSERT_EQ(it.f.prompt.shown.size(), 1);
    EXPECT_EQ(it.f.prompt.shown[0].icon, PromptIcon::Critical);
    EXPECT_EQ(it.f.prompt.shown[0].text,
              QStringLiteral("The window was NOT printed: the printer Office did not accept the job: "
                             "lp: Destination \"Office\" is not accepting jobs."));
    EXPECT_TRUE(child<QPushButton>(w, "Command_Print")->isVisible());

    // With no printer left, the window goes to its PDF file.
    it.f.print.printer.clear();
    // With no printer set, no job is sent and the window goes to the same PDF file name.
    w.Command_Print_Click();
    EXPECT_EQ(it.f.print.jobs.size(), 2);
    EXPECT_TRUE(QFile::exists(it.f.file(QStringLiteral("TaxItem_01100BE1.pdf"))));
    w.reject();
}

// The default group actions supply Command_AgencyInformation, so the button and the
// mnuChangeRequisition menu entry both start enabled.
TEST(TaxItemProperty, TheMainWindowsChangeEntryOpensIt) {
    Item it;
    TaxItemGroupActions a = defaultTaxItemGroupActions(it.f.ctx);
    EXPECT_TRUE(bool(a.Command_AgencyInformation));
    TaxItem_Group g(it.f.ctx, a);
    EXPECT_TRUE(g.findChild<QPushButton*>(QStringLiteral("Command_AgencyInformation"))->isEnabled());
    EXPECT_TRUE(g.findChild<QAction*>(QStringLiteral("mnuChangeRequisition"))->isEnabled());
}

// The details list maps each stored lower-case letter to its option: h to hectares, a to acreage
// and f to frontage.
TEST(TaxItemProperty, TheFolioListsChangeEntryOpensItAndShowsALowerCaseTypeAsStored) {
    for (const char* stored : {"h", "a", "f"}) {
        Item it(QString::fromLatin1(stored));
        TaxItemDetailsActions a = defaultTaxItemDetailsActions(it.f.ctx);
        EXPECT_TRUE(bool(a.Command_AgencyInformation));
        TaxItem_Details list(it.f.ctx, a);
        const char* option = stored[0] == 'h' ? "Option_Hectares" : stored[0] == 'a' ? "Option_Acreage"
                                                                                     : "Option_Frontage";
        EXPECT_TRUE(child<QRadioButton>(list, option)->isChecked()) << stored;
        EXPECT_TRUE(child<QPushButton>(list, "Command_AgencyInformation")->isEnabled());
    }
}

TEST(TaxItemProperty, ARecalculationThatMustEndTheProgramClosesTheWindowAndPassesItOn) {
    // Closing saves and then recalculates. The test expects that recalculation to report a rates
    // error, close the window and ask to end the program with exit code 1.
    Item it(QStringLiteral("A")); // its folios fall in no band of the empty rate table
    // The fixture writes a one-character MASTER.CSV file for this case.
    it.f.writeFile(QStringLiteral("MASTER.CSV"), "x");
    TaxItem_Property w(it.f.ctx, it.d.id);
    w.show();
    child(w, "txtPARQ_AMT")->setText(QStringLiteral("50"));
    child(w, "txtPARQ_AMT")->setFocus();
    w.Command_Close_Click();
    EXPECT_FALSE(w.isVisible());
    ASSERT_TRUE(w.endRequested().has_value());
    EXPECT_EQ(w.endRequested()->exitCode, 1);
    EXPECT_TRUE(it.f.prompt.sawText(QStringLiteral("ERROR The Rates file contains errors.")));
    // The requisition was already stored before the calculation failed.
    EXPECT_DOUBLE_EQ(stored(it.f, it.d.id).PARQ_AMT, 50); // saved before the calculation
}

TEST(TaxItemProperty, ShowsEveryCaptionWhole) {
    Item it(QStringLiteral("A"));
    TaxItem_Property w(it.f.ctx, it.d.id);
    w.show();
    QStringList cut;
    // A label counts as cut when it lies partly left of its parent, or when its text is wider than
    // its contents rectangle.
    for (QLabel* l : w.findChildren<QLabel*>()) {
        if (l->text().isEmpty()) continue;
        const int need = l->fontMetrics().horizontalAdvance(l->text());
        if (l->x() < 0 || need > l->contentsRect().width()) cut << l->text();
    }
    // Option buttons and the check box: the text starts after the indicator.
    for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
        // Push buttons and buttons without text are skipped.
        if (qobject_cast<QPushButton*>(b) || b->text().isEmpty()) continue;
        QStyleOptionButton o;
        o.initFrom(b);
        const auto contents = qobject_cast<QCheckBox*>(b) ? QStyle::SE_CheckBoxContents
                                                          : QStyle::SE_RadioButtonContents;
        // The style's contents rectangle gives where the caption starts after the indicator. Its
        // left edge plus the text width must fit within the button's width.
        const int left = b->style()->subElementRect(contents, &o, b).left();
        if (left + b->fontMetrics().horizontalAdvance(b->text()) > b->width()) cut << b->text();
    }
    // On failure, the cut captions are listed, joined by " | ".
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(" | ")).toStdString();
    w.reject();
}
