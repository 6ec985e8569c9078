#pragma once
// The tax item properties: which parcel type a stored code means, the states
// of the entry fields under each parcel type, the amount checks, and saving the
// edited columns with the recalculation that follows.
#include "core/rows.h"

#include <QChar>
#include <QString>

#include <optional>

namespace lumo {

struct Context;
class DbError;

// "A", "F" or "H" in either case mean acreage, frontage and hectares; any other
// stored code (blank, empty, null included) means parcel.
QChar ParcelTypeLetter(const QString& storedTaxType);

// Colours as &HBBGGRR values; kSystemWindowColour is the system's window background.
namespace PropertyColour {
inline constexpr quint32 Editable = 0xC0FFFF;
inline constexpr quint32 AcreageMinimum = 0xC0FFC0;
inline constexpr quint32 Disabled = 0xE0E0E0;
inline constexpr quint32 Refused = 0x8080FF;
inline constexpr quint32 SystemWindow = 0x80000005;
} // namespace PropertyColour

// An amount box under a parcel type. Unset locking and tab stop are left as they are.
struct AmountBoxState {
    bool enabled = true;
    quint32 back = PropertyColour::Editable;
    std::optional<bool> locked;
    std::optional<bool> tabStop;
    bool operator==(const AmountBoxState&) const = default;
};

struct ParcelTypeFieldStates {
    bool labelMin = true, labelMax = true, labelTaxEst = true, labelActEst = true;
    AmountBoxState min, max, taxEst, actEst;
    bool acreageRatesCheckEnabled = false;
    // The acreage-rate grid shows exactly when this is set and its box is ticked.
    bool acreageRatesMayShow = false;
};

ParcelTypeFieldStates FieldStatesFor(QChar parcelType);

enum class AmountBox { MIN_AMT, MAX_AMT, TAX_EST, ACT_EST, PARQ_AMT };

struct AmountCheck {
    QString text;                // what the box shows afterwards
    std::optional<double> value; // the amount to store; none when refused
    QString message;             // for the message line; empty when accepted
    quint32 back = PropertyColour::Editable;
};

// The check run when an amount box is left: trims blanks, reformats a number
// as "##########0.00", refuses text that is not a number and amounts below 0.
AmountCheck CheckAmount(AmountBox box, const QString& text, QChar parcelType);

// The columns the window edits.
struct TaxItemProperties {
    QString TAX_TYPE, CONT_NM, CONT_PH;
    double MIN_AMT = 0, MAX_AMT = 0, TAX_EST = 0, ACT_EST = 0, PARQ_AMT = 0;
    bool operator==(const TaxItemProperties&) const = default;
};
TaxItemProperties PropertiesOf(const DistrictRow& row);

// Choosing a parcel type: its letter, and a minimum of 0.01 for acreage.
void ChooseParcelType(TaxItemProperties& p, QChar parcelType);
// What closing clears: the maximum of an acreage item; minimum, maximum and both
// estimates of a parcel item.
void ClearUnusedAmounts(TaxItemProperties& p);

// Works on one tax item: keeps its edited columns and stores them. Every save
// runs in one transaction; a failed one is rolled back, reported through the
// prompt and returns false.
class TaxItemPropertyEditor {
public:
    TaxItemPropertyEditor(Context& ctx, qint64 districtId);

    // Reads the tax item; false (reported) when it cannot be read or is gone.
    bool load();
    const DistrictRow& row() const { return row_; }
    qint64 districtId() const { return id_; }
    TaxItemProperties& edits() { return edits_; }
    const TaxItemProperties& edits() const { return edits_; }
    QChar parcelType() const { return ParcelTypeLetter(edits_.TAX_TYPE); }

    // Stores the chosen parcel type with every pending edit.
    bool chooseParcelType(QChar parcelType);
    // Closing: clears the unused amounts, stores, then recalculates the tax item
    // (the result goes to the shared recalculation flag and current folio).
    // Nothing is recalculated when the save failed.
    bool saveAndRecalculate();

private:
    bool save();
    void reportSaveFailure(const DbError& e);

    Context& ctx_;
    qint64 id_;
    DistrictRow row_;
    TaxItemProperties edits_;
};

} // namespace lumo
