#pragma once
// Whether a typed text is a number, and its value: the test that entry boxes
// apply before they take an amount.
#include <QStringView>

#include <optional>

namespace lumo {

// The value of a typed number: blanks around it, an optional sign, digits (commas
// may group the integer part), an optional "." and fraction, an optional exponent
// (E or D). Anything else, an empty text, or a value out of the double range
// gives none; so does a value whose 15-digit form (as a mask shows it) would be.
std::optional<double> NumericText(QStringView text);

inline bool IsNumericText(QStringView text) { return NumericText(text).has_value(); }

} // namespace lumo
