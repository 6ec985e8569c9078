/*
 * Holds the one table of the 23 Exchange.txt fields and builds, reads and classifies lines from
 * it. Export goes through buildExchangeLine, which walks a row's columns in order and turns each
 * value into exactly its field's width with exchangeFieldBytes. Import cuts a line by position
 * with readExchangeFields and uses ExchangeLineShape, which checks the quotes, commas and line
 * ends, to tell where a record ends. The table is checked at compile time, so a start or width
 * that no longer tiles the line stops the build.
 */
#include "exchange/exchangelayout.h"

#include "core/ansi.h"
#include "core/numbers.h"

#include <cmath>

namespace lumo {

namespace {
// Each mask is as long as the width of the fields that use it: 8, 8 and 14 characters.
constexpr const char* kFactorMask = "##0.0000";
constexpr const char* kBaseMask = "####0.00";
constexpr const char* kAmountMask = "##########0.00";

// buildExchangeLine indexes this table by the order in which ExchangeRow::visitColumns hands over
// values, so the entries must stay in the row's column order. A non-null mask is what makes a
// field a number field.
constexpr std::array<ExchangeField, kExchangeFieldCount> kFields{{
    {"RegionalDistrictCode", "Regional District Code", 2, 2, nullptr},
    {"JurisdictionCode", "Jurisdiction Code", 7, 3, nullptr},
    {"JurisdictionCatalogueCode", "Jurisdiction Catalogue Code", 13, 2, nullptr},
    {"JurisdictionItem", "Jurisdiction Item", 18, 1, nullptr},
    {"FolioNumber", "Folio Number", 22, 18, nullptr},
    {"FolioStatusCode", "Folio Status Code", 43, 1, nullptr},
    {"FolioSourceCode", "Folio Source Code", 47, 1, nullptr},
    {"FolioNumberDispledWithFolioMask", "Folio Number Displed With Folio Mask", 51, 20, nullptr},
    {"InactiveFolio", "Inactive Folio", 74, 8, nullptr},
    {"ProrateFactor", "Prorate Factor", 85, 8, kFactorMask},
    {"ActualBaseAmount", "Actual Base Amount", 96, 8, kBaseMask},
    {"TaxableBaseAmount", "Taxable Base Amount", 107, 8, kBaseMask},
    {"ClientName", "Client Name", 118, 70, nullptr},
    {"ClientAddressLine1", "Client Address Line 1", 191, 30, nullptr},
    {"ClientAddressLine2", "Client Address Line 2", 224, 30, nullptr},
    {"ClientAddressLine3", "Client Address Line 3", 257, 30, nullptr},
    {"ClientAddressLine4", "Client Address Line 4", 290, 30, nullptr},
    {"ClientAddressLine5", "Client Address Line 5", 323, 30, nullptr},
    {"LegalDescription", "Legal Description", 356, 32, nullptr},
    {"NetTaxAmount", "Net Tax Amount", 391, 14, kAmountMask},
    {"CollectionFee", "Collection Fee", 408, 14, kAmountMask},
    {"LevyAmount", "Levy Amount", 425, 14, kAmountMask},
    {"TaxCalculationOverridden", "Tax Calculation Overridden", 442, 1, nullptr},
}};

// Each field starts after the closing quote, comma and opening quote of the one
// before, and the last closing quote ends the line.
constexpr bool positionsAgree() {
    // Worked example: the first field starts at 2, after the opening quote; 2 + width 2 + 3 gives
    // 7, the start of JurisdictionCode. The last field starts at 442 with width 1, so pos ends at
    // 446, and 446 - 3 = 443.
    int pos = 2;
    for (const ExchangeField& f : kFields) {
        if (f.start != pos) return false;
        pos = f.start + f.width + 3;
    }
    return pos - 3 == kExchangeLineLength;
}
// A start or width that leaves a gap, an overlap or a different line length fails the build
// instead of shifting fields at run time.
static_assert(positionsAgree(), "exchange field positions must tile the line");

// The free texts: the client name, its five address lines and the legal description.
constexpr int kClientNameField = 12, kLegalDescriptionField = 18;
// ExchangeLineShape treats indices 12 to 18 as the free texts, so this guards those two indices
// against a reordered table.
static_assert(kFields[kClientNameField].start == 118 && kFields[kLegalDescriptionField].start == 356);
} // namespace

const std::array<ExchangeField, kExchangeFieldCount>& exchangeFields() { return kFields; }

// Used where the Exchange columns must be named in the same order as the fields.
QStringList exchangeColumnNames() {
    QStringList names;
    for (const ExchangeField& f : kFields) names << QLatin1String(f.column);
    return names;
}

std::optional<QByteArray> exchangeFieldBytes(const ExchangeField& field, const QString& text) {
    if (field.isNumber()) {
        // Only a null text becomes blanks. An empty but non-null text goes to ValInRange like any
        // other text.
        if (text.isNull()) return QByteArray(field.width, ' ');
        const std::optional<double> number = ValInRange(text);
        if (!number) return std::nullopt; // no field holds it
        return exchangeFieldBytes(field, *number);
    }
    // A line break inside a value would split the line and shift every later field.
    QString value = text;
    value.replace(u'\r', u' ').replace(u'\n', u' ');
    QByteArray bytes = toAnsi(TrimBlanks(value));
    // A text that is too long is cut silently, while a number that is too long gives nullopt.
    if (bytes.size() > field.width) bytes.truncate(field.width);
    return bytes.leftJustified(field.width, ' ');
}

std::optional<QByteArray> exchangeFieldBytes(const ExchangeField& field, double number) {
    // A double meant for a text field is turned into trimmed text and takes the text path.
    if (!field.isNumber()) return exchangeFieldBytes(field, NumberTextTrimmed(number));
    // NaN and infinities give nullopt, so buildExchangeLine reports them as a field that does not
    // fit.
    if (!std::isfinite(number)) return std::nullopt;
    const QByteArray bytes = toAnsi(FormatMask(number, QString::fromLatin1(field.mask)));
    // A number is refused rather than cut, because cutting it would drop its leading digits.
    if (bytes.size() > field.width) return std::nullopt;
    return bytes.rightJustified(field.width, ' ');
}

// The line is the opening quote, then each field followed by "," between fields and by a single
// closing quote after the last, which gives 443 bytes.
ExchangeLine buildExchangeLine(const ExchangeRow& row) {
    ExchangeLine line;
    line.bytes.reserve(kExchangeLineLength);
    line.bytes += '"';
    int index = 0;
    ExchangeRow::visitColumns(row, [&](const char*, const auto& value) {
        // After the first field that does not fit, every later value is skipped, so overflowField
        // keeps the first failing index.
        if (!line.ok()) return;
        const std::optional<QByteArray> field = exchangeFieldBytes(kFields[index], value);
        if (!field) {
            line.overflowField = index;
            return;
        }
        line.bytes += *field;
        line.bytes += index + 1 < kExchangeFieldCount ? "\",\"" : "\"";
        ++index;
    });
    // A failed line is emptied so that no part of it can be written.
    if (!line.ok()) line.bytes.clear();
    return line;
}

std::array<QString, kExchangeFieldCount> readExchangeFields(const QString& line) {
    std::array<QString, kExchangeFieldCount> out;
    // Worked example: a 100-character line reads as 443 characters with 343 trailing blanks, so
    // its later fields come back all blanks rather than missing.
    const QString padded = line.left(kExchangeLineLength).leftJustified(kExchangeLineLength, u' ');
    for (int i = 0; i < kExchangeFieldCount; ++i)
        out[i] = padded.mid(kFields[i].start - 1, kFields[i].width);
    return out;
}

std::array<QString, kExchangeFieldCount> readExchangeFields(const QByteArray& line) {
    // One byte is one character in the file's code page, so positions carry over.
    return readExchangeFields(fromAnsi(line.left(kExchangeLineLength)));
}

// Only spaces count as blank, not tabs or line ends. An empty line is blank.
bool IsBlankExchangeLine(QByteArrayView line) {
    for (const char c : line)
        if (c != ' ') return false;
    return true;
}

LineShape ExchangeLineShape(QByteArrayView line) {
    if (IsBlankExchangeLine(line)) return LineShape::Empty;
    if (line.size() != kExchangeLineLength || line.front() != '"' || line.back() != '"')
        return LineShape::Broken;
    for (int i = 0; i < kExchangeFieldCount; ++i) {
        const ExchangeField& f = kFields[i];
        // f.start - 4 is the 0-based place of the previous field's closing quote. Worked example:
        // for JurisdictionCode (start 7) the slice covers positions 4 to 6, just after
        // RegionalDistrictCode, which ends at 3.
        if (i > 0 && line.sliced(f.start - 4, 3) != "\",\"") return LineShape::Broken;
        // Only a name, an address or the legal description may hold a line end.
        const bool freeText = i >= kClientNameField && i <= kLegalDescriptionField;
        if (!freeText && HoldsLineEnd(line.sliced(f.start - 1, f.width))) return LineShape::Broken;
    }
    return LineShape::Whole;
}

} // namespace lumo
