#pragma once
// The parcel tax: one folio's net tax and collection fee (pure functions over
// plain values), and the recalculation of a whole tax item.
#include "core/rows.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumo {

struct Context;

// No folio amount goes above this; a folio's tax plus its fee stays at or below it.
inline constexpr double kFolioAmountCeiling = 9999999.99;

// The folio columns the tax needs.
struct FolioTaxInput {
    QString INACTIVE;
    double TXB_PTAX = 0;
    double FACTOR = 0;
};
inline FolioTaxInput folioTaxInput(const DetailRow& f) {
    return {f.INACTIVE, f.TXB_PTAX, f.FACTOR};
}

// Tax of the first band (bands in Base order) holding the acreage rounded up to
// whole acres (at least 1): BaseTax + (acres - Base) * OverBase. None when no
// band holds it.
std::optional<double> AcreageRateTax(double acres, const QList<AcreageRateRow>& bands);

// Net tax of one folio under its tax item's type and stored totals (TAX,
// TOT_OVER, ACT_Y, TOT_FACTOR), at most the ceiling. When an acreage folio falls
// in no band the tax is 0 and *noBand is set.
double CalculateFolioTax(const DistrictRow& item, const FolioTaxInput& folio,
                         const QList<AcreageRateRow>& bands, bool* noBand = nullptr);
inline double CalculateFolioTax(const DistrictRow& item, const DetailRow& folio,
                                const QList<AcreageRateRow>& bands, bool* noBand = nullptr) {
    return CalculateFolioTax(item, folioTaxInput(folio), bands, noBand);
}

// The same over the stored acreage bands; an unusable band table is reported
// through ReportRateError (which may end the program).
double CalculateFolioTax(Context& ctx, const DistrictRow& item, const DetailRow& folio);

// Collection fee of a net tax at a rate: 0 above the ceiling, otherwise the
// rounded fee, lowered so that tax + fee stays at the ceiling.
double CalculateCollectionFee(double tax, double rate);

struct TaxItemCalcResult {
    // True when a folio with a zero taxable base or a zero overridden amount was
    // reported: the item still needs attention.
    bool recalcNeeded = false;
    // The folio to make current: the reported one, else the first of the item,
    // else the one passed in (the item has no folios).
    qint64 currentFolioId = 0;
};

// Recalculates one tax item from its own folios (selected by its key, in the
// order of state.folioOrder): counts, totals, every folio's NET, FEE and LEVY
// (OVERRIDE "Y" becomes "N" in a parcel-type item). Everything is written in one
// transaction; on failure nothing is changed, a critical message is shown and
// recalcNeeded is true. Warnings go through the prompt. The caller shows the busy
// pointer and stores recalcNeeded in AppState.
TaxItemCalcResult CalculateTaxItem(Context& ctx, qint64 districtId, qint64 currentFolioId = 0);

} // namespace lumo
