#pragma once
// The layout of the requisition data file, shared by its reader and its writer:
// line prefixes, the tax item label lines and the parcel fields, each defined once.
#include "core/ansi.h"
#include "core/rows.h"

#include <QByteArrayView>
#include <QString>
#include <array>

namespace lumo::datafile {

inline const QString kHeaderPrefix = QStringLiteral("LUMO DATA FOR YEAR ");
inline const QString kMinistrySection = QStringLiteral("MINISTRY INFORMATION");
inline const QString kDistrictSection = QStringLiteral("DISTRICT INFORMATION");
inline const QString kParcelSection = QStringLiteral("PARCEL DETAIL INFORMATION");
// Prefixes by which the two column header lines are set aside.
inline const QString kParcelHeaderPrefix = QStringLiteral("FOLIO NUMBER,FO");
inline const QString kAcreageHeaderPrefix = QStringLiteral("Acreage Rate,Base,");

inline const QString kCollectionFeeLabel = QStringLiteral("Collection Fee");
inline const QString kAcreageRateLabel = QStringLiteral("Acreage Rate");
inline const QString kAcreageHeader =
    QStringLiteral("Acreage Rate,Base,Cealing,Increment,Base Tax,Over Base,KeyNumber");
// Written when there is no settings row.
inline const QString kDefaultCollectionFeeLine = QStringLiteral("Collection Fee,0.05250,54");

// Ministry line kinds, recognised by their upper-cased start.
inline const QString kMinistryCollectionFee = QStringLiteral("COLLECTION FEE");
inline const QString kMinistryAcreageRate = QStringLiteral("ACREAGE RATE");
inline const QString kMinistryPrintDestination = QStringLiteral("PRINT DESTINATION");
inline const QString kMinistryColorMonitor = QStringLiteral("COLOR MONITOR");

// How a label line's value is written (it is read as text or as a number).
enum class LabelValue {
    Text,      // trimmed, commas removed
    UpperText, // the same, upper-cased
    Money,     // two decimals
    Count,     // whole number
    Factor,    // four decimals
    AsStored,  // trimmed
};

enum class LabelRule { None, PadOneCharacterName, PadRegionalDistrict, PadGroup };

struct LabelDef {
    QString label;  // as written; recognised upper-cased
    QString upper;  // label upper-cased
    LabelValue kind;
    QString marker; // written after the value, never read
    QString DistrictRow::*text;
    double DistrictRow::*number;
    qint32 DistrictRow::*count;
    LabelRule rule;
};

// The 37 label lines of a tax item, in the order in which they are written.
const std::array<LabelDef, 37>& Labels();

// Whether a label's value is one of the four codes that make up the tax item's key.
bool IsKeyCodeLabel(const LabelDef& def);

// The parcel line's fields, in file order.
enum ParcelField {
    FolioNumber,
    FolioStatusCode,
    FolioSourceCode,
    ProrateFactor,
    ActualBaseAmount,
    TaxableBaseAmount,
    ExemptIndicator,
    ClientName,
    ClientAddress1,
    ClientAddress2,
    ClientAddress3,
    ClientAddress4,
    ClientAddress5,
    LegalDescription,
    NetTaxAmount,
    CollectionFee,
    Overridden,
    InactiveFolio,
    kParcelFieldCount
};

// Field names as the parcel column header line lists them.
const std::array<QString, kParcelFieldCount>& ParcelFieldNames();
// The parcel column header line: the field names joined by commas.
const QString& ParcelHeader();

// What a text is as a line of a data file, for telling where its lines end
// (TextLines), strictly as the writers give the lines: quotes and apostrophes
// left out, as the reader leaves them out.
// - Whole: a header or section line with nothing after it but commas and blanks;
//   a column header; a ministry line of numbers; a label line of a known label,
//   its value and its marker (a line end only in a text value other than the
//   codes of the tax item's key); a parcel line of 17 or 18 fields, with a line
//   end only in the name, an address or the legal description, the prorate factor
//   a number and every other amount empty or a number.
// - Empty: nothing but commas and blanks.
// - Broken: anything else.
LineShape DataLineShape(QByteArrayView line);

// Widths to which the reader cuts client name, address and legal description.
inline constexpr int kClientNameWidth = 70;
inline constexpr int kAddressWidth = 30;
inline constexpr int kLegalWidth = 32;

} // namespace lumo::datafile
