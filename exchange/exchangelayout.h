#pragma once
// The fixed-width line of Exchange.txt, shared by the export, the import and the
// export help text: 23 quoted fields, comma separated, 443 characters a line.
// Fields are read by position; the quotes and commas are looked at only to tell
// where the lines of a file end.
#include "core/ansi.h"
#include "core/rows.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace lumo {

struct ExchangeField {
    const char* column; // Exchange column name
    const char* label;  // the name the export help text lists
    int start;          // first position in the line, counting from 1
    int width;
    const char* mask;   // number pattern; nullptr for a text field

    bool isNumber() const { return mask != nullptr; }
    int end() const { return start + width - 1; }
};

inline constexpr int kExchangeFieldCount = 23;
inline constexpr int kExchangeLineLength = 443;

// The 23 fields in column order.
const std::array<ExchangeField, kExchangeFieldCount>& exchangeFields();

// The Exchange column names in column order.
QStringList exchangeColumnNames();

// A field's text, cut or padded to its width: a text value trimmed of blanks and
// left-justified (a line break inside it becomes a blank), a number formatted with its mask and right-justified, a null
// text all blanks. Encoded to single-byte text before it is cut or padded, so
// the width counts bytes. nullopt when a number needs more room than the field
// has: writing it would drop leading digits.
std::optional<QByteArray> exchangeFieldBytes(const ExchangeField& field, const QString& text);
std::optional<QByteArray> exchangeFieldBytes(const ExchangeField& field, double number);

// The line for one row, without its line end (443 bytes), or the index of the
// first field that does not fit.
struct ExchangeLine {
    QByteArray bytes;
    int overflowField = -1; // index into exchangeFields(); -1 when the line is whole
    bool ok() const { return overflowField < 0; }
};
ExchangeLine buildExchangeLine(const ExchangeRow& row);

// The raw texts of the 23 fields of a line, by position: a short line reads as
// if padded with blanks, characters past 443 are ignored. Nothing is trimmed.
std::array<QString, kExchangeFieldCount> readExchangeFields(const QString& line);
// The same for a line still in its file's single-byte form.
std::array<QString, kExchangeFieldCount> readExchangeFields(const QByteArray& line);

// Whether a line holds nothing but blanks: the loading passes over it.
bool IsBlankExchangeLine(QByteArrayView line);

// What a text is as a line of Exchange.txt, for telling where its lines end
// (TextLines): whole when it is the writer's line of exactly 443 characters with
// its quotes and commas in their places, holding a line end only in the client
// name, an address line or the legal description; empty when it holds nothing
// but blanks (the loading skips it); broken otherwise.
LineShape ExchangeLineShape(QByteArrayView line);

} // namespace lumo
