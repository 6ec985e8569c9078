/*
 * Recalculates one tax item (a District row) and every folio (Detail row) under it, and stores the
 * results. CalculateTaxItem loads the row and its folios, runs both passes of calculate in memory,
 * checks that every total can be written, and only then writes everything in one transaction and
 * reports a zero folio. The first pass sets the item's counts and sums (TAX, TOT_FACTOR, ACT_Y,
 * TOT_OVER), which the second pass then reads through CalculateFolioTax, so the two passes must
 * run in that order. CalculateFolioTax picks its method by tax type: acreage bands for A, a share
 * of taxable amount for F and H, and a share of factor for P.
 */
#include "core/calc.h"

#include "core/context.h"
#include "core/numbers.h"
#include "core/rate.h"
#include "core/sqlitestatement.h"

#include <cmath>
#include <functional>

namespace lumo {

namespace {

constexpr double kTaxableCap = 99999999999.99; // TAX, ACT and their twins
constexpr double kFactorCap = 999999999.9999;  // TOT_FACTOR
constexpr double kLevyCap = 999999999.99;      // NET, FEE, TOTAL_LEVY and their twins

const QString kInactive = QStringLiteral("INACTIVE");

// Only caps from above: negative values and NaN pass through unchanged. For example, capAt(1e12,
// kTaxableCap) gives 99999999999.99.
double capAt(double v, double cap) {
    return v > cap ? cap : v;
}

// One folio as the calculation reads and writes it. Its classes are read by the
// query, exactly as the texts compare (a missing EXEMPT_IND is not blank: grant-in-
// lieu while active, ordinary while inactive).
struct CalcFolio {
    qint64 id = 0;
    bool inactive = false;
    bool activeGrant = false;   // EXEMPT_IND missing or not blank
    bool inactiveGrant = false; // EXEMPT_IND exactly "Y"
    bool overriddenFlag = false;
    bool overrideDropped = false; // "Y" turned into "N"
    double TXB_PTAX = 0, ACT_PTAX = 0, FACTOR = 0, NET = 0, FEE = 0, LEVY = 0;
    // Marks a row that store must write back: a missing amount, a dropped override, or amounts
    // that differ.
    bool changed = false;

    bool active() const { return !inactive; }
    // The flag that applies depends on the state: an active folio reads activeGrant and an
    // inactive one reads inactiveGrant.
    bool grantInLieu() const { return active() ? activeGrant : inactiveGrant; }
    bool overridden() const { return overriddenFlag && !overrideDropped; }
    // A NaN amount always counts as changed, because NaN compares unequal to itself.
    void setAmounts(double net, double fee, double levy) {
        // Bitwise change test: an unchanged row is not written again.
        if (net != NET || fee != FEE || levy != LEVY) changed = true;
        NET = net;
        FEE = fee;
        LEVY = levy;
    }
};

// Each field names at most the first folio found; zeroOverride is only taken while no zero taxable
// folio has been found yet.
struct CalcOutcome {
    int zeroTaxable = -1; // index of the reported folio, -1 none
    int zeroOverride = -1;
};

// Both passes over the item's folios, in memory. `noBand` is called for each
// acreage folio outside every band.
CalcOutcome calculate(DistrictRow& item, QList<CalcFolio>& folios,
                      const QList<AcreageRateRow>& bands, double rate,
                      const std::function<void()>& noBand) {
    const QString type = item.TAX_TYPE.toUpper();
    const bool parcel = type == u"P";
    const bool taxableType = type == u"A" || type == u"F" || type == u"H";

    // Counts of active ordinary, active grant-in-lieu, inactive ordinary and inactive
    // grant-in-lieu folios.
    qint32 actY = 0, actYGil = 0, actN = 0, actNGil = 0;
    double tax = 0, taxGil = 0, act = 0, actGil = 0, totFactor = 0, totOver = 0;
    CalcOutcome out;

    for (int i = 0; i < folios.size(); ++i) {
        CalcFolio& f = folios[i];
        // A P item keeps no overrides. After this step overridden() is false, so the folio counts
        // in the sums and gets a calculated amount, and store writes its OVERRIDE back as "N".
        if (parcel && f.overridden()) {
            f.overrideDropped = true;
            f.changed = true;
        }
        if (!f.active()) {
            // Inactive folios are only counted; they add nothing to any sum.
            ++(f.grantInLieu() ? actNGil : actN);
            continue;
        }
        auto zeroTaxableCheck = [&] {
            // Only for types A, F and H, and only the first such folio.
            if (out.zeroTaxable < 0 && taxableType && RoundCents(f.TXB_PTAX) == 0)
                out.zeroTaxable = i;
        };
        auto zeroOverrideCheck = [&] {
            if (out.zeroTaxable < 0 && out.zeroOverride < 0 && RoundCents(f.NET) == 0)
                out.zeroOverride = i;
        };
        if (!f.grantInLieu()) {
            if (!f.overridden()) {
                tax += RoundCents(f.TXB_PTAX);
                zeroTaxableCheck();
            } else {
                // An overridden ordinary folio adds its NET to TOT_OVER instead of TAX. F and H
                // then share out PARQ_AMT less the overrides over the folios that are not
                // overridden.
                totOver += RoundCents(f.NET);
                zeroOverrideCheck();
            }
            ++actY;
            act += RoundCents(f.ACT_PTAX);
            // Only active ordinary folios add their factor, overridden ones included;
            // grant-in-lieu factors never do.
            totFactor += f.FACTOR;
        } else {
            if (!f.overridden()) {
                taxGil += RoundCents(f.TXB_PTAX);
                zeroTaxableCheck();
            } else {
                zeroOverrideCheck();
            }
            ++actYGil;
            actGil += RoundCents(f.ACT_PTAX);
        }
    }

    item.ACT_Y = actY;
    item.ACT_Y_GIL = actYGil;
    item.ACT_N = actN;
    item.ACT_N_GIL = actNGil;
    item.TAX = capAt(tax, kTaxableCap);
    item.TAX_GIL = capAt(taxGil, kTaxableCap);
    item.ACT = capAt(act, kTaxableCap);
    item.ACT_GIL = capAt(actGil, kTaxableCap);
    item.TOT_FACTOR = capAt(totFactor, kFactorCap);
    // Unlike the other sums, TOT_OVER is not capped.
    item.TOT_OVER = totOver;

    double net = 0, fee = 0, levy = 0, netGil = 0, feeGil = 0, levyGil = 0;
    for (CalcFolio& f : folios) {
        if (!f.active()) {
            // Inactive folios end with zero amounts; they are marked changed only if they held
            // something else.
            f.setAmounts(0, 0, 0);
            continue;
        }
        double t, c;
        if (!f.overridden()) {
            bool missed = false;
            // The empty INACTIVE text never takes CalculateFolioTax's inactive shortcut, since
            // inactive folios were handled above.
            t = CalculateFolioTax(item, FolioTaxInput{QString(), f.TXB_PTAX, f.FACTOR}, bands,
                                  &missed);
            if (missed && noBand) noBand();
            c = CalculateCollectionFee(t, rate);
        } else {
            // An overridden folio keeps its own NET and FEE; only LEVY is recomputed as their sum.
            t = f.NET;
            c = f.FEE;
        }
        f.setAmounts(t, c, t + c);
        if (!f.grantInLieu()) {
            net += t;
            fee += c;
            levy += t + c;
        } else {
            netGil += t;
            feeGil += c;
            levyGil += t + c;
        }
    }
    // Each sum is rounded to cents once, after all the folios are added, and then capped.
    item.NET = capAt(RoundCents(net), kLevyCap);
    item.FEE = capAt(RoundCents(fee), kLevyCap);
    item.TOTAL_LEVY = capAt(RoundCents(levy), kLevyCap);
    item.NET_GIL = capAt(RoundCents(netGil), kLevyCap);
    item.FEE_GIL = capAt(RoundCents(feeGil), kLevyCap);
    item.TOTAL_GIL = capAt(RoundCents(levyGil), kLevyCap);
    return out;
}

// Ordered as the state's folio order, so the zero report and the current folio fall on the first
// folio in that order. Column 11 is true when any of NET, FEE or LEVY is NULL.
QList<CalcFolio> loadFolios(DE& de, const QString& key, FolioOrder order) {
    BulkStatement q(
        de, QStringLiteral("SELECT id, INACTIVE IS 'INACTIVE', "
                           "EXEMPT_IND IS NULL OR trim(EXEMPT_IND, ' ') <> '', "
                           "EXEMPT_IND IS 'Y', OVERRIDE IS 'Y', TXB_PTAX, ACT_PTAX, FACTOR, "
                           "NET, FEE, LEVY, NET IS NULL OR FEE IS NULL OR LEVY IS NULL "
                           "FROM Detail WHERE DISTRICT = ? ") +
                DE::orderBy(order));
    q.bind(0, key);
    QList<CalcFolio> out;
    while (q.next()) {
        CalcFolio f;
        f.id = q.integer(0);
        f.inactive = q.integer(1);
        f.activeGrant = q.integer(2);
        f.inactiveGrant = q.integer(3);
        f.overriddenFlag = q.integer(4);
        f.TXB_PTAX = q.number(5);
        f.ACT_PTAX = q.number(6);
        f.FACTOR = q.number(7);
        f.NET = q.number(8);
        f.FEE = q.number(9);
        f.LEVY = q.number(10);
        // A missing amount is stored as 0 from now on.
        f.changed = q.integer(11);
        out.push_back(f);
    }
    return out;
}

void store(DE& de, const DistrictRow& item, const QList<CalcFolio>& folios) {
    // The item and every changed folio are written, and the commit comes after all of the updates.
    DE::Transaction t(de);
    de.exec(
        QStringLiteral("UPDATE District SET ACT_Y = ?, ACT_Y_GIL = ?, ACT_N = ?, ACT_N_GIL = ?, "
                       "TAX = ?, TAX_GIL = ?, ACT = ?, ACT_GIL = ?, TOT_FACTOR = ?, TOT_OVER = ?, "
                       "NET = ?, FEE = ?, TOTAL_LEVY = ?, NET_GIL = ?, FEE_GIL = ?, "
                       "TOTAL_GIL = ? WHERE id = ?"),
        {item.ACT_Y, item.ACT_Y_GIL, item.ACT_N, item.ACT_N_GIL, item.TAX, item.TAX_GIL, item.ACT,
         item.ACT_GIL, item.TOT_FACTOR, item.TOT_OVER, item.NET, item.FEE, item.TOTAL_LEVY,
         item.NET_GIL, item.FEE_GIL, item.TOTAL_GIL, item.id});
    BulkStatement q(
        de, QStringLiteral("UPDATE Detail SET NET = ?1, FEE = ?2, LEVY = ?3, "
                           "OVERRIDE = CASE WHEN ?4 THEN 'N' ELSE OVERRIDE END WHERE id = ?5"));
    for (const CalcFolio& f : folios) {
        if (!f.changed) continue;
        q.bind(0, f.NET);
        q.bind(1, f.FEE);
        q.bind(2, f.LEVY);
        q.bind(3, qint64(f.overrideDropped));
        q.bind(4, f.id);
        q.exec();
    }
    t.commit();
}

// Whether every amount the calculation would store can be saved: a total beyond the
// range of a double, or so near it that its written digits read back beyond it,
// would make every later save of the data file fail.
bool allWritable(const DistrictRow& item, const QList<CalcFolio>& folios) {
    for (const double v : {item.TAX, item.TAX_GIL, item.ACT, item.ACT_GIL, item.TOT_FACTOR,
                           item.TOT_OVER, item.NET, item.FEE, item.TOTAL_LEVY, item.NET_GIL,
                           item.FEE_GIL, item.TOTAL_GIL})
        if (!TextReadsBack(v)) return false;
    for (const CalcFolio& f : folios)
        if (!TextReadsBack(f.NET) || !TextReadsBack(f.FEE) || !TextReadsBack(f.LEVY)) return false;
    return true;
}

QString folioDisp(DE& de, qint64 id) {
    const QVariant v =
        de.scalar(QStringLiteral("SELECT FOLIO_DISP FROM Detail WHERE id = ?"), {id});
    // A NULL FOLIO_DISP gives empty text.
    return v.isNull() ? QString() : v.toString();
}

void reportFailure(Context& ctx, const DbError& e) {
    ctx.prompt.critical(
        QStringLiteral("The tax item could not be recalculated; nothing was changed.\r\n"
                       "Unexpected error #") +
        NumberTextTrimmed(e.number()) + QStringLiteral(" occurred: ") + e.description());
}

} // namespace

// Example: 2.3 acres gives n = 3, while 0 or a negative acreage gives 1. The first band with Base
// < n <= Cealing sets the tax; for Base 0, BaseTax 50 and OverBase 2, that is 50 + 3 * 2 = 56.
std::optional<double> AcreageRateTax(double acres, const QList<AcreageRateRow>& bands) {
    // Whole acres, rounded up, at least 1. Kept in 64 bits so that an acreage
    // beyond every band falls in none instead of wrapping into one.
    if (acres >= 9.0e18) return std::nullopt;
    qint64 n = 1;
    const double whole = std::floor(acres);
    if (whole > 0) n = qint64(whole) + (acres > whole ? 1 : 0);
    for (const AcreageRateRow& b : bands) {
        if (b.Base < n && n <= b.Cealing) return b.BaseTax + double(n - b.Base) * b.OverBase;
    }
    return std::nullopt;
}

double CalculateFolioTax(const DistrictRow& item, const FolioTaxInput& folio,
                         const QList<AcreageRateRow>& bands, bool* noBand) {
    if (noBand) *noBand = false;
    if (folio.INACTIVE == kInactive) return 0;
    const QString type = item.TAX_TYPE.toUpper();
    double r = 0;
    if (type == u"A") {
        // With a PARQ_AMT of zero, the tax is 0 and the bands are not read.
        if (item.PARQ_AMT != 0) {
            const std::optional<double> t = AcreageRateTax(folio.TXB_PTAX, bands);
            if (t)
                r = *t;
            else if (noBand)
                *noBand = true;
        }
    } else if (type == u"F" || type == u"H") {
        if (item.TAX > 0) {
            // Example: TAX 1000, folio 250, PARQ_AMT 10000 and TOT_OVER 2000 give 0.25 * 8000 =
            // 2000. When the overrides exceed the requisition, the negative result becomes 0.
            const double share = folio.TXB_PTAX / item.TAX;
            r = RoundCents(share * (item.PARQ_AMT - item.TOT_OVER));
            if (r < 0) r = 0;
        }
    } else if (type == u"P") {
        // Factors adding up to 0 leave nothing to share out.
        if (item.ACT_Y > 0 && item.TOT_FACTOR != 0) {
            const double perFactor = item.PARQ_AMT / item.TOT_FACTOR;
            r = RoundCents(perFactor * folio.FACTOR);
            // A NaN from the division or the product becomes 0.
            if (std::isnan(r)) r = 0;
        }
    }
    return r > kFolioAmountCeiling ? kFolioAmountCeiling : r;
}

double CalculateFolioTax(Context& ctx, const DistrictRow& item, const DetailRow& folio) {
    bool noBand = false;
    // Bands are read only for type A; a missed band is reported once the tax has been computed.
    const QList<AcreageRateRow> bands =
        item.TAX_TYPE.toUpper() == u"A" ? ctx.de.acreageRates() : QList<AcreageRateRow>();
    const double tax = CalculateFolioTax(item, folio, bands, &noBand);
    if (noBand) ReportRateError(ctx);
    return tax;
}

double CalculateCollectionFee(double tax, double rate) {
    // A tax above the ceiling gets no fee. Otherwise the fee is cut so that tax plus fee stays at
    // the ceiling; for example, tax 100 at rate 0.05 gives a fee of 5.
    if (tax > kFolioAmountCeiling) return 0;
    double fee = RoundCents(tax * rate);
    if (tax + fee > kFolioAmountCeiling) fee = kFolioAmountCeiling - tax;
    return fee;
}

TaxItemCalcResult CalculateTaxItem(Context& ctx, qint64 districtId, qint64 currentFolioId) {
    // When the District row is missing, the result goes back unchanged: recalcNeeded false and the
    // same folio.
    TaxItemCalcResult result{false, currentFolioId};
    std::optional<DistrictRow> found;
    QList<CalcFolio> folios;
    QList<AcreageRateRow> bands;
    try {
        found = ctx.de.byId<DistrictRow>(districtId);
        if (!found) return result;
        folios = loadFolios(ctx.de, found->key(), ctx.state.folioOrder);
        if (found->TAX_TYPE.toUpper() == u"A") bands = ctx.de.acreageRates();
    } catch (const DbError& e) {
        reportFailure(ctx, e);
        result.recalcNeeded = true;
        return result;
    }
    DistrictRow& item = *found;

    // Computed before anything is written, so that a rate error that ends the
    // program leaves no transaction open and nothing half stored.
    const CalcOutcome out =
        calculate(item, folios, bands, ctx.state.CollectionFeeRate, [&] { ReportRateError(ctx); });
    // An amount that cannot be written is reported as a DbError carrying the NumberOverflow
    // number; nothing is stored, and the item stays in need of recalculation.
    if (!allWritable(item, folios)) {
        reportFailure(ctx, DbError(NumberOverflow::kNumber, NumberOverflow::description()));
        result.recalcNeeded = true;
        return result;
    }
    const int reported = out.zeroTaxable >= 0 ? out.zeroTaxable : out.zeroOverride;
    QString reportedFolio;
    try {
        store(ctx.de, item, folios);
        // FOLIO_DISP is read only after the store, inside the same try, so a read failure is
        // reported like a store failure.
        if (reported >= 0) reportedFolio = TrimBlanks(folioDisp(ctx.de, folios[reported].id));
    } catch (const DbError& e) {
        reportFailure(ctx, e);
        result.recalcNeeded = true;
        return result;
    }

    if (item.TOT_OVER > item.PARQ_AMT)
        ctx.prompt.information(
            QStringLiteral("WARNING Override totals greater than requisition amount"));
    if (out.zeroTaxable >= 0)
        ctx.prompt.information(
            QStringLiteral("Found Taxable Frontage or Acreage that is zero. Folio = ") +
            reportedFolio);
    else if (out.zeroOverride >= 0)
        ctx.prompt.information(QStringLiteral("Found Overridden item that is zero. Folio = ") +
                               reportedFolio);
    // The flag stays set while a zero folio remains, and the current folio moves to that folio, or
    // else to the first folio in order.
    result.recalcNeeded = reported >= 0;
    if (reported >= 0)
        result.currentFolioId = folios[reported].id;
    else if (!folios.isEmpty())
        result.currentFolioId = folios.front().id;
    return result;
}

} // namespace lumo
