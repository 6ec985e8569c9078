#pragma once
// The entry checks of the folio dialogs, widget-free: the numbers a folio's boxes
// take, the client name and address texts, and the folio number typed under the
// tax item's folio mask. Each check returns the message of a refusal, or nothing.
#include "core/rows.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace lumo {

class DE;
enum class FolioOrder;

using EntryRefusal = std::optional<QString>;

// The value a box shows: blanks around it, an optional sign, digits that commas
// may group, an optional "." and fraction, an optional exponent. None for an
// empty or blank text and for anything else.
std::optional<double> EntryNumber(QStringView text);

// The number at the start of a box's text with its grouping commas ignored; 0 when
// the text does not begin with a number. What the add dialog stores. Throws
// NumberOverflow for a number too large for a double, which no box that passed
// its check holds.
double EntryValue(const QString& text);

// Factor, actual base and net tax: a number at or above the lowest accepted value.
enum class AmountEntry { Factor, Actual, NetTax };
EntryRefusal CheckAmountEntry(AmountEntry which, QStringView text);

// Taxable base under the tax item's parcel type: acreage above zero, frontage
// within the minimum and maximum, hectares not negative, parcel unchecked.
EntryRefusal CheckTaxableEntry(const QString& taxType, double minimum, double maximum,
                               QStringView text);

// Client name: trimmed of blanks and upper-cased (written back into *text); an
// empty result is refused.
EntryRefusal CheckClientNameEntry(QString* text);

// Address lines and legal description: upper case, blanks kept, length kept.
QString UpperCaseEntry(const QString& text);

// An amount box of the add dialog on leaving: "###,###,###,##0.00"; a text that
// is not a number stays as it is.
QString FormatAmountEntry(const QString& text);

// A folio mask as the dialogs use it: trimmed of blanks, and 18 digits when blank.
QString EffectiveFolioMask(const QString& storedMask);

// A typed folio number under a mask: at least one digit, no more digits than the
// mask has "#", no more other characters than the mask has other characters.
// On success `number` is the 18-digit folio number of its digits.
struct FolioNumberEntry {
    EntryRefusal refusal;
    QString number;
};
FolioNumberEntry CheckFolioNumberEntry(const QString& trimmedText, const QString& mask);

// True when the tax item already has a folio with this 18-digit number.
bool FolioNumberExists(DE& de, const QString& districtKey, const QString& folioNumber);

// Stores a new folio unless its tax item already has the number, checked inside
// the same transaction; false for a duplicate. Sets row.id. Throws DbError.
bool InsertNewFolio(DE& de, DetailRow& row);

// A net tax typed by hand is stored with its collection fee at the rate in
// effect and the levy, NET + FEE. Throws DbError.
struct TypedNetTax {
    double NET = 0, FEE = 0, LEVY = 0;
};
TypedNetTax StoreTypedNetTax(DE& de, qint64 folioId, double net, double feeRate);

// Next and Previous through a tax item's active folios in the list's order.
// Next past the last folio gives EndOfDetails, past inactive folios only
// EndOfDetailList; Previous with no active folio before gives BeginningOfList.
// Only Moved names another folio; otherwise the folio stays.
enum class FolioStep { Moved, EndOfDetails, EndOfDetailList, BeginningOfList, NotListed };
struct FolioStepResult {
    FolioStep step = FolioStep::NotListed;
    qint64 folioId = 0;
};
// The ids of a tax item's folios in the list's order. The change dialog steps
// through them as they stood when it opened: a folio it renames keeps its place.
QList<qint64> FolioIdsInListOrder(DE& de, const QString& districtKey, FolioOrder order);
FolioStepResult StepToActiveFolio(DE& de, const QString& districtKey,
                                  const QList<qint64>& listOrder, qint64 fromFolioId, bool forward);

} // namespace lumo
