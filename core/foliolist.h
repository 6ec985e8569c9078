#pragma once
// What the folio list and its find dialog do to the Detail table, without any
// window: the list's query, activation and inactivation of one folio, and the
// search by part of the displayed number or client name.
#include "core/appstate.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace lumo {

struct Context;
class DE;

// "F" (exactly) lists by folio number; anything else, blank or missing, by name.
FolioOrder FolioOrderFor(const QString& SORTORDER);

// The query tail of one tax item's folios in the given order.
struct FolioQuery {
    QString tail; // follows "SELECT ... FROM Detail"
    QVariantList binds;
};
FolioQuery FolioListQuery(const QString& districtKey, FolioOrder order);

// Zeroes the folio's amounts, clears its hand-entered flag and marks it inactive.
void InactivateFolio(DE& de, qint64 folioId);

// Marks the folio active. Unless its net tax was entered by hand, an acreage
// folio gets its net tax and fee at once (the levy waits for the recalculation);
// for the other parcel types the result tells whether the taxable base is out of
// the tax item's range, so that the folio must be corrected. An amount the data
// file could not hold throws DbError (overflow) with nothing changed.
bool ActivateFolio(Context& ctx, qint64 districtId, qint64 folioId);

// Frontage: below 0, below the minimum or above the maximum (the bounds are in
// range). Parcel: never. Others: below 0. A missing value compares as in range.
bool IsTaxableBaseOutOfRange(const QString& taxType, const QVariant& TXB_PTAX,
                             const QVariant& MIN_AMT, const QVariant& MAX_AMT);

// A LIKE pattern that matches `text` literally anywhere (escape character "\").
QString ContainsPattern(const QString& text);

// The find dialog's query over one tax item: each criterion given is a literal
// contains-match (letter case ignored) on FOLIO_DISP or CLNT1_NM; in folio
// number order.
FolioQuery FolioSearchQuery(const QString& districtKey, const std::optional<QString>& folioPart,
                            const std::optional<QString>& namePart);

} // namespace lumo
