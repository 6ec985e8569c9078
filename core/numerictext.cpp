/*
 * Checks a typed text against a strict number form while copying what it accepts into a plain
 * string that std::from_chars can read: no blanks, no commas, no plus sign, and 'e' for any
 * exponent mark. The parsed value must then be finite and pass TextReadsBack.
 */
#include "core/numerictext.h"

#include "core/numbers.h"

#include <charconv>
#include <cmath>
#include <string>

namespace lumo {

std::optional<double> NumericText(QStringView text) {
    qsizetype i = 0, n = text.size();
    while (i < n && text[i] == u' ') ++i;
    while (n > i && text[n - 1] == u' ') --n;
    // A plus sign is dropped, because from_chars takes a leading minus only.
    std::string clean;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-') clean += '-';
        ++i;
    }
    auto isDigit = [&](qsizetype k) { return k < n && text[k] >= u'0' && text[k] <= u'9'; };
    bool digits = false;
    // Integer part: digits, with commas allowed between them.
    while (i < n && (isDigit(i) || (text[i] == u',' && digits))) {
        // A comma counts only after a digit: "1,234.5" becomes "1234.5", while ",5" is refused.
        if (text[i] != u',') clean += char(text[i].unicode());
        digits = true;
        ++i;
    }
    if (i < n && text[i] == u'.') {
        clean += '.';
        ++i;
        while (isDigit(i)) {
            clean += char(text[i++].unicode());
            digits = true;
        }
    }
    // With no digit on either side of the point, as in "-" or ".", the result is none.
    if (!digits) return std::nullopt;
    if (i < n && (text[i] == u'E' || text[i] == u'e' || text[i] == u'D' || text[i] == u'd')) {
        // D marks an exponent as well: "1.5D3" becomes "1.5e3", which is 1500.
        clean += 'e';
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) clean += char(text[i++].unicode());
        if (!isDigit(i)) return std::nullopt;
        while (isDigit(i)) clean += char(text[i++].unicode());
    }
    // Anything left over, such as the inner blank in "1 2", refuses the whole text.
    if (i != n) return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(clean.data(), clean.data() + clean.size(), v);
    if (r.ec != std::errc() || r.ptr != clean.data() + clean.size() || !std::isfinite(v))
        return std::nullopt;
    // Just below the limit, the 15 digits a box shows round past it and could not
    // be read back.
    if (!TextReadsBack(v)) return std::nullopt;
    return v;
}

} // namespace lumo
