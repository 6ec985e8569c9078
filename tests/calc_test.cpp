/*
 * Tests the tax calculation in two layers. AcreageRateTax, CalculateFolioTax and
 * CalculateCollectionFee are first driven by tables of cases with no database. CalculateTaxItem,
 * ActivateFolio and the context-taking CalculateFolioTax then run against a DbFixture database,
 * and their results are read back from the stored rows. CalcFixture joins the gtest Test with
 * DbFixture, sets a collection fee rate of 0.0525, and adds helpers that write single columns by
 * SQL and reload rows. Every prompt is recorded in prompt.shown, which the tests read to check
 * warnings, icons and titles.
 */
#include "core/calc.h"
#include "core/endprogram.h"
#include "core/foliolist.h"
#include "core/system.h"
#include "tests/support/fixture.h"

#include <QFile>
#include <gtest/gtest.h>

#include <limits>
#include <tuple>

using namespace lumo;
using lumo::test::DbFixture;

namespace {

// Base and Cealing bound the acreage range of a band; BaseTax and OverBase are its amounts.
AcreageRateRow band(qint32 base, qint32 cealing, double baseTax, double overBase) {
    AcreageRateRow b;
    b.Base = base;
    b.Cealing = cealing;
    b.BaseTax = baseTax;
    b.OverBase = overBase;
    return b;
}

// Worked from the cases below: up to 10 acres the tax is 100; above that, each started acre over
// 10 adds 5. So 12.3 acres gives 100 + 5 × 3 = 115, and 100 acres gives 100 + 5 × 90 = 550.
const QList<AcreageRateRow> kBands = {band(0, 10, 100, 0), band(10, 100, 100, 5)};

// A tax item holding only what CalculateFolioTax reads: the tax type, the requisition amount
// (PARQ_AMT), the taxable total TAX, the override total TOT_OVER, the active count ACT_Y and the
// factor total TOT_FACTOR.
DistrictRow item(const char* type, double parq, double tax = 0, double totOver = 0, int actY = 0,
                 double totFactor = 0) {
    DistrictRow d;
    d.TAX_TYPE = QString::fromLatin1(type);
    d.PARQ_AMT = parq;
    d.TAX = tax;
    d.TOT_OVER = totOver;
    d.ACT_Y = actY;
    d.TOT_FACTOR = totFactor;
    return d;
}

} // namespace

TEST(FolioTax, AcreageBands) {
    const struct {
        double acres;
        std::optional<double> want;
    } cases[] = {
        {0, 100},
        {0.5, 100},
        {-3, 100},
        {10, 100},
        {10.01, 105},
        {12.3, 115},
        {20, 150},
        {20.2, 155},
        {100, 550},
        {100.5, std::nullopt},
        {5e12, std::nullopt},
    };
    // Acreage above the top band's ceiling (100.5) or far beyond it gives no tax at all, which is
    // not the same as 0. In bands that start at 0, acreage of 0 or below falls in the first band.
    for (const auto& c : cases)
        EXPECT_EQ(AcreageRateTax(c.acres, kBands), c.want) << c.acres;
    // Overlapping bands: the first in Base order wins.
    EXPECT_EQ(AcreageRateTax(5, {band(0, 10, 1, 0), band(0, 10, 2, 0)}), 1);
    EXPECT_EQ(AcreageRateTax(5, {}), std::nullopt);
    // Base is an exclusive bound: where the bands start above 0, the lowest Base
    // itself falls in no band.
    const QList<AcreageRateRow> fromFive = {band(5, 10, 100, 0), band(10, 20, 100, 5)};
    EXPECT_EQ(AcreageRateTax(5, fromFive), std::nullopt);
    EXPECT_EQ(AcreageRateTax(5.5, fromFive), 100);
}

// The first field of FolioTaxInput is the inactive mark, and only the exact upper-case "INACTIVE"
// counts. The second is the taxable measure. A frontage case: (1000 − 400) × 100 / 300 = 200. A
// parcel case: 1000 × 1 / 3 = 333.33. A leading space in the type, or an empty type, gives 0.
// Parcel shares are capped at 9999999.99 but not floored at 0, so a negative requisition gives a
// negative share.
TEST(FolioTax, ByParcelType) {
    const struct {
        DistrictRow d;
        FolioTaxInput f;
        double want;
    } cases[] = {
        {item("A", 1000), {" ", 12.3, 1}, 115},
        {item("a", 1000), {" ", 12.3, 1}, 115},
        {item("A", 0), {" ", 12.3, 1}, 0},
        {item("F", 1000, 300, 400), {" ", 100, 1}, 200},
        {item("f", 1000, 300, 400), {" ", 100, 1}, 200},
        {item("H", 1000, 300, 400), {" ", 100, 1}, 200},
        {item("F", 1000, 300, 1200), {" ", 100, 1}, 0}, // never negative
        {item("F", 1000, 0), {" ", 100, 1}, 0},
        {item(" F", 1000, 300), {" ", 100, 1}, 0},
        {item("", 1000, 300), {" ", 100, 1}, 0},
        {item("P", 1000, 0, 0, 3, 3), {" ", 0, 1}, 333.33},
        {item("P", 1000, 0, 0, 0, 3), {" ", 0, 1}, 0},
        {item("P", 1000, 0, 0, 3, 0), {" ", 0, 1}, 0}, // factors adding up to 0
        {item("P", -1000, 0, 0, 3, 3), {" ", 0, 1}, -333.33},
        {item("P", 36000000, 0, 0, 3, 3), {" ", 0, 1}, 9999999.99},
        {item("P", 1000, 0, 0, 3, 3), {"INACTIVE", 0, 1}, 0},
        {item("P", 1000, 0, 0, 3, 3), {"inactive", 0, 1}, 333.33},
    };
    // The flag is set before each call, and each call must clear it when a band was found.
    for (const auto& c : cases) {
        bool noBand = true;
        EXPECT_EQ(CalculateFolioTax(c.d, c.f, kBands, &noBand), c.want)
            << c.d.TAX_TYPE.toStdString() << " " << c.f.TXB_PTAX;
        EXPECT_FALSE(noBand);
    }
    // The flag starts cleared here: 500 acres lies above every band, so the call sets the flag and
    // taxes 0.
    bool noBand = false;
    EXPECT_EQ(CalculateFolioTax(item("A", 1000), FolioTaxInput{" ", 500, 1}, kBands, &noBand), 0);
    EXPECT_TRUE(noBand);
}

// The fee is the tax times the rate, rounded to the cent: 30 × 0.0525 = 1.575 gives 1.58. The tax
// plus the fee is held at 9999999.99, so a tax of 9600000 gets only the room left, and a tax at or
// above the cap gets no fee. A negative tax gives a negative fee.
TEST(FolioTax, CollectionFee) {
    const struct {
        double tax, want;
    } cases[] = {
        {1000, 52.5},    {9600000, 9999999.99 - 9600000},
        {9999999.99, 0}, {10000000, 0},
        {-100, -5.25},   {30, 1.58},
        {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalculateCollectionFee(c.tax, 0.0525), c.want) << c.tax;
    // The exact value above is the double difference; this checks that it is 399999.99 to within a
    // few units in the last place.
    EXPECT_DOUBLE_EQ(CalculateCollectionFee(9600000, 0.0525), 399999.99);
    // The single-precision rate would lose a cent here.
    EXPECT_EQ(CalculateCollectionFee(30, double(0.0525f)), 1.57);
}

namespace {

class CalcFixture : public ::testing::Test, public DbFixture {
  protected:
    CalcFixture() { state.CollectionFeeRate = 0.0525; }

    // addFolio stores the taxable measure; the actual measure and the factor are set afterwards
    // and written back.
    DetailRow folio(const DistrictRow& d, const QString& digits, double txb, double act = 0,
                    double factor = 1) {
        DetailRow f = addFolio(d, digits, QString(), txb);
        f.ACT_PTAX = act;
        f.FACTOR = factor;
        de->update(f);
        return f;
    }
    // Writes one column straight by SQL, so that a NULL or a value of any type can be stored. The
    // column name is quoted for GRANT and its like. The caller's copy is then reloaded from the
    // database.
    void set(DetailRow& f, const char* column, const QVariant& v) {
        de->exec(
            QStringLiteral("UPDATE Detail SET \"%1\" = ? WHERE id = ?").arg(QLatin1String(column)),
            {v, f.id});
        f = *de->byId<DetailRow>(f.id);
    }
    DistrictRow reload(const DistrictRow& d) { return *de->byId<DistrictRow>(d.id); }
    DetailRow reload(const DetailRow& f) { return *de->byId<DetailRow>(f.id); }
    // Sets the requisition amount, which is the sum that the folios share.
    DistrictRow withAmount(DistrictRow d, double parq) {
        d.PARQ_AMT = parq;
        de->update(d);
        return d;
    }
};

} // namespace

TEST_F(CalcFixture, FrontageSharesWithOverridesAndGrants) {
    DistrictRow d = withAmount(addDistrict("01", "234", "BS", "1", "F"), 1000);
    DetailRow a = folio(d, "1", 100, 50);
    DetailRow b = folio(d, "2", 200.004, 60.005);
    DetailRow over = folio(d, "3", 999, 10);
    set(over, "OVERRIDE", "Y");
    set(over, "NET", 400.0);
    set(over, "FEE", 21.0);
    DetailRow gil = folio(d, "4", 150, 5);
    set(gil, "EXEMPT_IND", "Y");
    DetailRow off = folio(d, "5", 80, 1);
    set(off, "INACTIVE", "INACTIVE");
    set(off, "NET", 9.0);
    set(off, "LEVY", 9.0);
    DetailRow offGil = folio(d, "6", 80, 1);
    set(offGil, "INACTIVE", "INACTIVE");
    set(offGil, "EXEMPT_IND", "Y");
    DetailRow other = folio(addDistrict("01", "234", "BS", "2", "F"), "1", 100);

    // No current folio is passed, and none of the folios is zero, so no warning is shown and no
    // second pass is asked for.
    const TaxItemCalcResult r = CalculateTaxItem(ctx, d.id);
    EXPECT_FALSE(r.recalcNeeded);
    EXPECT_EQ(r.currentFolioId, a.id);
    EXPECT_TRUE(prompt.shown.isEmpty());

    // Counts: the active folios are a, b and over (the override still counts as active); gil is
    // the active grant folio, off is inactive, and offGil is an inactive grant folio. TAX sums
    // only a and b: 100 + 200.004 rounds to 300. ACT includes the override's 10.
    d = reload(d);
    EXPECT_EQ(d.ACT_Y, 3);
    EXPECT_EQ(d.ACT_Y_GIL, 1);
    EXPECT_EQ(d.ACT_N, 1);
    EXPECT_EQ(d.ACT_N_GIL, 1);
    EXPECT_DOUBLE_EQ(d.TAX, 300);
    EXPECT_DOUBLE_EQ(d.TAX_GIL, 150);
    EXPECT_DOUBLE_EQ(d.ACT, 120); // 60.005 is a hair below the half cent
    EXPECT_DOUBLE_EQ(d.ACT_GIL, 5);
    EXPECT_DOUBLE_EQ(d.TOT_FACTOR, 3);
    EXPECT_DOUBLE_EQ(d.TOT_OVER, 400);

    // (1000 - 400) shared by 100 : 200 of 300; grant folio 150 of 300.
    EXPECT_EQ(reload(a).NET, 200);
    EXPECT_EQ(reload(a).FEE, 10.5);
    EXPECT_EQ(reload(a).LEVY, 210.5);
    // 600 × 200.004 / 300 = 400.008, which rounds to 400.01.
    EXPECT_EQ(reload(b).NET, 400.01);
    EXPECT_EQ(reload(over).NET, 400);
    // The override keeps its typed NET and FEE; only its levy is made up from them: 400 + 21 =
    // 421.
    EXPECT_EQ(reload(over).FEE, 21);
    EXPECT_EQ(reload(over).LEVY, 421);
    EXPECT_EQ(reload(gil).NET, 300);
    EXPECT_EQ(reload(gil).FEE, 15.75);
    // The typed 9s of an inactive folio are cleared.
    EXPECT_EQ(reload(off).NET, 0);
    EXPECT_EQ(reload(off).LEVY, 0);
    EXPECT_EQ(reload(other).NET, 0); // another item's folio is untouched
    // The item's NET sums the non-grant folios (200 + 400.01 + 400). b's fee is 400.01 × 0.0525 ≈
    // 21.0005, which rounds to 21.
    EXPECT_DOUBLE_EQ(d.NET, 1000.01);
    EXPECT_DOUBLE_EQ(d.FEE, 10.5 + 21.0 + 21.0);
    EXPECT_DOUBLE_EQ(d.TOTAL_LEVY, 1000.01 + 52.5);
    EXPECT_DOUBLE_EQ(d.NET_GIL, 300);
    EXPECT_DOUBLE_EQ(d.FEE_GIL, 15.75);
    EXPECT_DOUBLE_EQ(d.TOTAL_GIL, 315.75);
}

// For parcel type the override is ignored: every active folio shares by factor, so each gets 1000
// / 3 = 333.33. Override marks of "Y" become "N", on inactive folios too, while the blank mark
// stays blank.
TEST_F(CalcFixture, ParcelTypeSharesByFactorAndDropsOverrides) {
    DistrictRow d = withAmount(addDistrict("01", "234", "BS", "1", "P"), 1000);
    QList<DetailRow> fs;
    for (const char* n : {"1", "2", "3"})
        fs << folio(d, QString::fromLatin1(n), 0);
    set(fs[1], "OVERRIDE", "Y");
    set(fs[1], "NET", 0.0);
    DetailRow off = folio(d, "4", 0);
    set(off, "INACTIVE", "INACTIVE");
    set(off, "OVERRIDE", "Y");

    const TaxItemCalcResult r = CalculateTaxItem(ctx, d.id);
    EXPECT_FALSE(r.recalcNeeded); // no zero folio is ever reported here
    EXPECT_TRUE(prompt.shown.isEmpty());
    for (const DetailRow& f : fs)
        EXPECT_EQ(reload(f).NET, 333.33);
    EXPECT_EQ(reload(fs[0]).OVERRIDE, u" ");
    EXPECT_EQ(reload(fs[1]).OVERRIDE, u"N");
    EXPECT_EQ(reload(off).OVERRIDE, u"N");
    d = reload(d);
    EXPECT_DOUBLE_EQ(d.TOT_OVER, 0);
    EXPECT_DOUBLE_EQ(d.NET, 999.99);
}

// A factor total of 0 gives zero shares rather than a division by zero.
TEST_F(CalcFixture, ParcelFactorsAddingUpToZeroGiveZero) {
    DistrictRow d = withAmount(addDistrict("01", "234", "BS", "1", "P"), 1000);
    DetailRow a = folio(d, "1", 0, 0, 0);
    DetailRow b = folio(d, "2", 0, 0, 0);
    CalculateTaxItem(ctx, d.id);
    EXPECT_EQ(reload(a).NET, 0);
    EXPECT_EQ(reload(b).LEVY, 0);
    EXPECT_DOUBLE_EQ(reload(d).NET, 0);
}

// The bands are inserted into the rate table, which the item's recalculation reads.
TEST_F(CalcFixture, AcreageUsesTheBands) {
    for (const AcreageRateRow& b : kBands) {
        AcreageRateRow row = b;
        de->insert(row);
    }
    DistrictRow d = withAmount(addDistrict("01", "234", "BS", "1", "A"), 1);
    DetailRow f = folio(d, "1", 12.3);
    CalculateTaxItem(ctx, d.id);
    EXPECT_EQ(reload(f).NET, 115);
    EXPECT_EQ(reload(f).FEE, 6.04); // 6.0375
}

// An override with NET 0 is flagged. The display text " 000-002 " is named without its spaces, and
// the folio becomes the current one.
TEST_F(CalcFixture, ZeroFolioWarnings) {
    DistrictRow d = withAmount(addDistrict("01", "234", "BS", "1", "F"), 1000);
    d.FOLIO_MASK = QStringLiteral("###-###");
    de->update(d);
    DetailRow first = folio(d, "1", 100);
    DetailRow zeroOver = folio(d, "2", 100);
    set(zeroOver, "OVERRIDE", "Y");
    set(zeroOver, "FOLIO_DISP", " 000-002 ");
    state.folioOrder = FolioOrder::FolioNumber;

    TaxItemCalcResult r = CalculateTaxItem(ctx, d.id, first.id);
    EXPECT_TRUE(r.recalcNeeded);
    EXPECT_EQ(r.currentFolioId, zeroOver.id);
    EXPECT_EQ(prompt.texts(),
              QStringList{u"Found Overridden item that is zero. Folio = 000-002"_qs});
    EXPECT_EQ(prompt.shown[0].icon, PromptIcon::Information);

    // A zero taxable folio later in the walk takes precedence.
    DetailRow zeroTxb = folio(d, "3", 0.004);
    set(zeroTxb, "FOLIO_DISP", "000-003");
    prompt.shown.clear();
    r = CalculateTaxItem(ctx, d.id);
    EXPECT_TRUE(r.recalcNeeded);
    EXPECT_EQ(r.currentFolioId, zeroTxb.id);
    EXPECT_EQ(prompt.texts(),
              QStringList{u"Found Taxable Frontage or Acreage that is zero. Folio = 000-003"_qs});

    // Of two zero taxable folios the first in the walk is named and made current.
    DetailRow laterZero = folio(d, "4", 0);
    set(laterZero, "FOLIO_DISP", "000-004");
    prompt.shown.clear();
    // Passing laterZero as the current folio does not change which folio is named.
    r = CalculateTaxItem(ctx, d.id, laterZero.id);
    EXPECT_EQ(r.currentFolioId, zeroTxb.id);
    EXPECT_EQ(prompt.texts(),
              QStringList{u"Found Taxable Frontage or Acreage that is zero. Folio = 000-003"_qs});
}

TEST_F(CalcFixture, OverrideTotalsAboveTheRequisitionWarn) {
    DistrictRow d = withAmount(addDistrict("01", "234", "BS", "1", "H"), 100);
    DetailRow a = folio(d, "1", 10);
    DetailRow over = folio(d, "2", 10);
    set(over, "OVERRIDE", "Y");
    set(over, "NET", 150.0);
    // On the house type an override total of 150 above a requisition of 100 warns but needs no
    // second pass. a's share of 100 − 150 is held at 0.
    const TaxItemCalcResult r = CalculateTaxItem(ctx, d.id);
    EXPECT_FALSE(r.recalcNeeded);
    EXPECT_EQ(prompt.texts(),
              QStringList{u"WARNING Override totals greater than requisition amount"_qs});
    EXPECT_EQ(reload(a).NET, 0);
}

// (1000 − 1e307) shared out is far below zero and is held at 0, which is stored as a number, not
// as NULL.
TEST_F(CalcFixture, AHugeTypedNetTaxStaysANumber) {
    DistrictRow d = withAmount(addDistrict("01", "234", "BS", "1", "F"), 1000);
    DetailRow over = folio(d, "1", 10);
    set(over, "OVERRIDE", "Y");
    set(over, "NET", 1e307);
    DetailRow a = folio(d, "2", 10);
    DetailRow zero = folio(d, "3", 0);
    CalculateTaxItem(ctx, d.id);
    EXPECT_EQ(reload(d).TOT_OVER, 1e307);
    for (const DetailRow& f : {a, zero}) {
        const QVariant net = de->scalar(QStringLiteral("SELECT NET FROM Detail WHERE id = ?"), {f.id});
        EXPECT_FALSE(net.isNull()) << f.FOLIO_NUM.toStdString();
        EXPECT_EQ(net.toDouble(), 0) << f.FOLIO_NUM.toStdString();
    }
}

TEST_F(CalcFixture, AnAmountBeyondTheRangeOfADoubleIsRefusedAndNothingIsStored) {
    // Half the largest double: each is written and read back, their sum is not.
    const double half = std::numeric_limits<double>::max() / 2;
    const struct {
        const char* what;
        double requisition, firstNet, secondNet, firstFee = 0;
    } cases[] = {
        {"override total", 1000, 1e308, 1e308},
        {"requisition less the override total", 1e308, -1e308, 0},
        // Numbers, yet their 15 written digits would read back beyond the limit.
        {"override total at the limit", 1000, half, half},
        {"levy at the limit", 1000, half, 0, half},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new database for each case, so no case sees what an earlier one stored.
        DbFixture g;
        const DistrictRow d = [&] {
            DistrictRow row = g.addDistrict("01", "234", "BS", "1", "F");
            row.PARQ_AMT = c.requisition;
            g.de->update(row);
            return row;
        }();
        // Folios 1 and 2 are overrides holding the case's amounts. Folio 3 is an ordinary folio
        // and folio 4 a zero one.
        for (const auto& [digits, net, fee] :
             {std::tuple{"1", c.firstNet, c.firstFee}, std::tuple{"2", c.secondNet, 0.0}}) {
            DetailRow f = g.addFolio(d, digits, QString(), 10);
            f.OVERRIDE = QStringLiteral("Y");
            f.NET = f.LEVY = net;
            f.FEE = fee;
            g.de->update(f);
        }
        const DetailRow a = g.addFolio(d, "3", QString(), 10);
        g.addFolio(d, "4", QString(), 0);
        g.state.CollectionFeeRate = 0.0525;
        // 1e308 + 1e308 and 1e308 − (−1e308) overflow a double. The Critical prompt says that
        // nothing changed, and the checks below confirm it.
        const TaxItemCalcResult r = CalculateTaxItem(g.ctx, d.id);
        EXPECT_TRUE(r.recalcNeeded);
        ASSERT_EQ(g.prompt.shown.size(), 1);
        EXPECT_EQ(g.prompt.shown[0].icon, PromptIcon::Critical);
        EXPECT_EQ(g.prompt.shown[0].text,
                  u"The tax item could not be recalculated; nothing was changed.\r\n"
                  u"Unexpected error #6 occurred: Overflow"_qs);
        const DistrictRow after = *g.de->byId<DistrictRow>(d.id);
        EXPECT_EQ(after.ACT_Y, 0);
        EXPECT_EQ(after.TOT_OVER, 0);
        // AND binds before OR: the query counts NULL NETs, and non-zero NETs outside the
        // overrides.
        EXPECT_EQ(g.de->scalar("SELECT COUNT(*) FROM Detail WHERE NET IS NULL OR NET <> 0 AND "
                               "OVERRIDE <> 'Y'").toInt(),
                  0);
        EXPECT_EQ(g.de->byId<DetailRow>(a.id)->LEVY, 0);
    }
}

// Bands that give an amount the data file cannot hold (a hostile file's negative
// rates): activating an acreage folio stores none of it, as the recalculation does
// not, and the folio stays inactive.
TEST_F(CalcFixture, ActivatingAFolioStoresNoAmountTheFileCannotHold) {
    const double half = std::numeric_limits<double>::max() / 2;
    const struct {
        const char* what;
        double baseTax, overBase;
    } cases[] = {
        {"beyond the range of a double", -1e308, -1e308},
        {"at the limit", -half, -half},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DbFixture g;
        // A single band from 0 to 100 acres whose negative rates give an amount the data file
        // cannot hold for the 2-acre folio.
        AcreageRateRow b = band(0, 100, c.baseTax, c.overBase);
        g.de->insert(b);
        const DistrictRow d = [&] {
            DistrictRow row = g.addDistrict("01", "234", "BS", "1", "A");
            row.PARQ_AMT = 1000;
            g.de->update(row);
            return row;
        }();
        DetailRow f = g.addFolio(d, "1", QString(), 2);
        InactivateFolio(*g.de, f.id);
        // The folio is made inactive first. Activation must then throw DbError and leave the mark
        // and the zero amounts in place.
        EXPECT_THROW(ActivateFolio(g.ctx, d.id, f.id), DbError);
        const DetailRow after = *g.de->byId<DetailRow>(f.id);
        EXPECT_EQ(after.INACTIVE, u"INACTIVE");
        EXPECT_EQ(after.NET, 0);
        EXPECT_EQ(after.FEE, 0);
    }
}

TEST_F(CalcFixture, EmptyItemStoresZeros) {
    DistrictRow d = addDistrict("01", "234", "BS", "1", "F");
    d.ACT_Y = 7;
    d.NET = 55;
    d.TAX = 3;
    de->update(d);
    // An item with no folios has its stale counters and totals set to 0. The current folio id
    // passed in, 42, comes back as it is.
    const TaxItemCalcResult r = CalculateTaxItem(ctx, d.id, 42);
    EXPECT_FALSE(r.recalcNeeded);
    EXPECT_EQ(r.currentFolioId, 42);
    d = reload(d);
    EXPECT_EQ(d.ACT_Y, 0);
    EXPECT_EQ(d.NET, 0);
    EXPECT_EQ(d.TAX, 0);
    EXPECT_TRUE(prompt.shown.isEmpty());
}

TEST_F(CalcFixture, TotalsAreCapped) {
    DistrictRow d = withAmount(addDistrict("01", "234", "BS", "1", "P"), 2e9);
    // The 300 folios are added in one transaction.
    DE::Transaction t(*de);
    for (int i = 0; i < 300; ++i)
        folio(d, QString::number(i + 1), 1e9, 1e9, 1e7);
    t.commit();
    // Factors of 300 × 1e7, measures of 300 × 1e9 and a requisition of 2e9 all exceed their limits
    // and are stored at the cap. With the levy at its cap the fee is 0, as CalculateCollectionFee
    // gives.
    CalculateTaxItem(ctx, d.id);
    d = reload(d);
    EXPECT_EQ(d.NET, 999999999.99);
    EXPECT_EQ(d.FEE, 0);
    EXPECT_EQ(d.TOTAL_LEVY, 999999999.99);
    EXPECT_EQ(d.ACT, 99999999999.99);
    EXPECT_EQ(d.TOT_FACTOR, 999999999.9999);
}

TEST_F(CalcFixture, NullExemptionCountsAsGrantOnlyWhileActive) {
    DistrictRow d = withAmount(addDistrict("01", "234", "BS", "1", "F"), 100);
    DetailRow a = folio(d, "1", 10);
    set(a, "EXEMPT_IND", QVariant(QMetaType::fromType<QString>()));
    DetailRow b = folio(d, "2", 10);
    set(b, "EXEMPT_IND", QVariant(QMetaType::fromType<QString>()));
    set(b, "INACTIVE", "INACTIVE");
    set(b, "LEVY", QVariant(QMetaType::fromType<double>()));
    DetailRow n = folio(d, "3", 10);
    set(n, "EXEMPT_IND", "N");
    set(n, "INACTIVE", "INACTIVE");
    // A NULL exemption counts as a grant only while the folio is active. So a is in ACT_Y_GIL, b
    // (inactive, NULL) is in ACT_N, and n (inactive, "N") is in ACT_N, which makes 2.
    CalculateTaxItem(ctx, d.id);
    d = reload(d);
    EXPECT_EQ(d.ACT_Y_GIL, 1);
    EXPECT_EQ(d.ACT_N, 2);
    EXPECT_EQ(d.ACT_N_GIL, 0);
    // A missing amount is stored as 0.
    EXPECT_EQ(
        de->scalar(QStringLiteral("SELECT LEVY IS NULL FROM Detail WHERE id = ?"), {b.id}).toInt(),
        0);
}

TEST_F(CalcFixture, SameTotalsWhateverTheOtherWindowsLeftBehind) {
    DistrictRow d1 = withAmount(addDistrict("01", "234", "BS", "1", "F"), 1000);
    DistrictRow d2 = withAmount(addDistrict("01", "234", "BS", "2", "F"), 500);
    for (int i = 1; i <= 5; ++i)
        folio(d1, QString::number(i), i * 10.0, i);
    for (int i = 1; i <= 3; ++i)
        folio(d2, QString::number(i), 7);

    CalculateTaxItem(ctx, d1.id);
    const DistrictRow alone = reload(d1);
    const QList<DetailRow> aloneFolios = de->folios(d1.key(), FolioOrder::FolioNumber);

    // Another item's folio list was open, in name order, with its folio current.
    state.currentDistrictId = d2.id;
    state.currentDetailId = de->folios(d2.key(), FolioOrder::FolioNumber)[0].id;
    state.folioOrder = FolioOrder::ClientName;
    CalculateTaxItem(ctx, d2.id);
    CalculateTaxItem(ctx, d1.id, state.currentDetailId);
    const DistrictRow again = reload(d1);
    EXPECT_EQ(again.ACT_Y, 5);
    EXPECT_EQ(again.NET, alone.NET);
    EXPECT_EQ(again.TAX, alone.TAX);
    EXPECT_EQ(again.TOTAL_LEVY, alone.TOTAL_LEVY);
    EXPECT_DOUBLE_EQ(again.NET, 1000);
    const QList<DetailRow> folios = de->folios(d1.key(), FolioOrder::FolioNumber);
    for (int i = 0; i < folios.size(); ++i)
        EXPECT_EQ(folios[i].LEVY, aloneFolios[i].LEVY);
}

TEST_F(CalcFixture, FailedWriteChangesNothing) {
    DistrictRow d = withAmount(addDistrict("01", "234", "BS", "1", "F"), 1000);
    DetailRow a = folio(d, "1", 10);
    DetailRow b = folio(d, "2", 30);
    // A trigger refuses the NET update of b only. b's id is written into the statement's text
    // rather than bound.
    de->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF NET ON Detail WHEN OLD.id = ? "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                 .replace(u'?', QString::number(b.id)));
    // b is refused, and a's write made earlier in the same recalculation is undone with it. The
    // item's counters stay 0 and a Critical prompt carries the trigger's message.
    const TaxItemCalcResult r = CalculateTaxItem(ctx, d.id);
    EXPECT_TRUE(r.recalcNeeded);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].icon, PromptIcon::Critical);
    EXPECT_TRUE(prompt.shown[0].text.contains(u"refused"));
    EXPECT_EQ(reload(a).NET, 0);
    EXPECT_EQ(reload(d).ACT_Y, 0);
    EXPECT_EQ(reload(d).TAX, 0);
}

TEST_F(CalcFixture, RateErrorWithMasterFileEndsBeforeAnythingIsWritten) {
    DistrictRow d = withAmount(addDistrict("01", "234", "BS", "1", "A"), 1000);
    DetailRow f = folio(d, "1", 12);
    // A MASTER.CSV file beside an acreage item with no bands ends the program instead of showing a
    // rate prompt.
    writeFile(QStringLiteral("MASTER.CSV"), "m");
    EXPECT_THROW(CalculateTaxItem(ctx, d.id), EndProgram);
    EXPECT_EQ(reload(d).ACT_Y, 0);
    EXPECT_EQ(reload(f).LEVY, 0);
    // The connection is usable again: no transaction was left open.
    DE::Transaction t(*de);
    t.commit();
}

TEST_F(CalcFixture, NoBandReportsPerFolioAndTaxesZero) {
    DistrictRow d = withAmount(addDistrict("01", "234", "BS", "1", "A"), 1000);
    DetailRow a = folio(d, "1", 12);
    DetailRow b = folio(d, "2", 13);
    // With no bands, each folio gets its own rate-error prompt and a tax of 0, yet both still
    // count as active.
    CalculateTaxItem(ctx, d.id);
    EXPECT_EQ(prompt.shown.size(), 2);
    EXPECT_EQ(prompt.shown[0].title, u"LUMO Rate Error");
    EXPECT_EQ(reload(a).NET, 0);
    EXPECT_EQ(reload(b).LEVY, 0);
    EXPECT_EQ(reload(d).ACT_Y, 2);
}

TEST_F(CalcFixture, SingleFolioTaxReadsTheStoredBands) {
    DistrictRow d = withAmount(addDistrict("01", "234", "BS", "1", "A"), 1000);
    DetailRow f = folio(d, "1", 12.3);
    // This form reads the bands from the database: with an empty table it prompts once and gives
    // 0. Once the bands are stored it gives 115 with no new prompt.
    EXPECT_EQ(CalculateFolioTax(ctx, d, f), 0);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, u"Error The Rates in the LUMO system is invalid. Please "
                                    u"contact Corvane for a new Rate file.");
    for (const AcreageRateRow& b : kBands) {
        AcreageRateRow row = b;
        de->insert(row);
    }
    EXPECT_EQ(CalculateFolioTax(ctx, d, f), 115);
    EXPECT_EQ(prompt.shown.size(), 1);
}
