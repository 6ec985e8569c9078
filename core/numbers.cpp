/*
 * Parses and formats numbers as text. ValInRange skips blanks, tabs and newlines anywhere in the
 * text. It reads either an &H/&O literal or a sign, digits, one point and an optional E or D
 * exponent, then hands the cleaned string to std::from_chars; it reports nothing only when the
 * value is too large. Val turns that into NumberOverflow. FormatMask and NumberText both lay out
 * the 15 significant digits from decimalDigits as an integer part and a fraction. TextReadsBack
 * ties formatting back to parsing.
 */
#include "core/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace lumo {

namespace {

// Other characters, a carriage return for instance, end the number instead of being skipped.
bool isSkipped(QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }

// The value's decimal digits rounded to 15 significant digits, and the power of
// ten of the first digit. Zero gives "0" and 0.
void decimalDigits(double v, std::string& digits, int& exp10) {
    v = std::fabs(v);
    if (v == 0) {
        digits = "0";
        exp10 = 0;
        return;
    }
    char buf[64];
    // Scientific format with precision 14 gives 15 significant digits. For 1234.5 that is
    // "1.23450000000000e+03", so digits is "123450000000000" and exp10 is 3.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    digits.clear();
    const char* p = buf;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    exp10 = 0;
    if (p < r.ptr) {
        ++p;
        if (p < r.ptr && *p == '+') ++p;
        std::from_chars(p, r.ptr, exp10);
    }
    if (digits.empty()) digits = "0"; // not a finite number
}

// The power of ten of the first significant digit of a number text as Val
// cleans it ("-123.4e5" gives 7); only asked of a text with a digit that is not 0.
long long decimalMagnitude(const std::string& clean) {
    const size_t e = clean.find('e');
    const std::string mantissa = clean.substr(0, e);
    long long exponent = 0;
    if (e != std::string::npos) {
        size_t i = e + 1;
        const bool negative = i < clean.size() && clean[i] == '-';
        if (i < clean.size() && (clean[i] == '-' || clean[i] == '+')) ++i;
        for (; i < clean.size(); ++i)
            exponent = std::min(exponent * 10 + (clean[i] - '0'), 1000000000LL);
        if (negative) exponent = -exponent;
    }
    const size_t point = mantissa.find('.');
    const std::string whole = mantissa.substr(0, point);
    long long firstDigit = 0;
    bool found = false;
    long long place = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') continue;
        ++place;
        if (!found && c != '0') {
            found = true;
            firstDigit = place;
        }
    }
    long long magnitude = 0;
    if (found) {
        // For "-123.4e5", whole is "-123" with 3 places and the first non-zero digit at place 1,
        // giving 2, and the exponent adds 5 to give 7. For "0.004" no whole digit is non-zero: the
        // result starts at -1 and loses one more per leading fraction zero, giving -3.
        magnitude = place - firstDigit;
    } else if (point != std::string::npos) {
        magnitude = -1;
        for (size_t i = point + 1; i < mantissa.size() && mantissa[i] == '0'; ++i) --magnitude;
    }
    return magnitude + exponent;
}

} // namespace

std::optional<double> ValInRange(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skip = [&] {
        while (i < n && isSkipped(text[i])) ++i;
    };
    skip();
    // "&" followed by anything other than H or O falls through to the decimal scan, which stops at
    // "&" with no digits and gives 0.
    if (i + 1 < n && text[i] == u'&') {
        const QChar k = text[i + 1].toUpper();
        int base = k == u'H' ? 16 : k == u'O' ? 8 : 0;
        if (base) {
            i += 2;
            double v = 0;
            for (; i < n; ++i) {
                if (isSkipped(text[i])) continue;
                // Only ASCII digits count, plus A–F in hex. "&HFF" gives 255, and "&O19" stops at
                // 9 and gives 1.
                const int d = QChar(text[i]).digitValue() >= 0 && text[i].unicode() < 128
                                  ? text[i].digitValue()
                                  : (base == 16 && text[i].toUpper() >= u'A' && text[i].toUpper() <= u'F'
                                         ? text[i].toUpper().unicode() - 'A' + 10
                                         : -1);
                if (d < 0 || d >= base) break;
                v = v * base + d;
            }
            // A long enough run of hex or octal digits reaches infinity, which is reported as out
            // of range.
            if (std::isinf(v)) return std::nullopt;
            return v;
        }
    }
    std::string clean;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        if (text[i] == u'-') clean += '-';
        ++i;
    }
    bool digits = false, point = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (isSkipped(c)) continue;
        if (c >= u'0' && c <= u'9') {
            clean += char(c.unicode());
            digits = true;
        } else if (c == u'.' && !point) {
            clean += '.';
            point = true;
        } else {
            break;
        }
    }
    // A text with no digit, such as "abc", "." or "-", reads as 0.
    if (!digits) return 0.0;
    // An exponent without digits is dropped, so "12E" reads as 12. D is taken as E.
    if (i < n && (text[i].toUpper() == u'E' || text[i].toUpper() == u'D')) {
        qsizetype j = i + 1;
        std::string ex = "e";
        while (j < n && isSkipped(text[j])) ++j;
        if (j < n && (text[j] == u'-' || text[j] == u'+')) {
            ex += char(text[j].unicode());
            ++j;
        }
        bool expDigits = false;
        for (; j < n; ++j) {
            if (isSkipped(text[j])) continue;
            if (text[j] >= u'0' && text[j] <= u'9') {
                ex += char(text[j].unicode());
                expDigits = true;
            } else {
                break;
            }
        }
        if (expDigits) clean += ex;
    }
    double v = 0;
    const auto r = std::from_chars(clean.data(), clean.data() + clean.size(), v);
    // Out of range is either too small (it reads as 0, as it always has) or too large.
    if (r.ec == std::errc::result_out_of_range && decimalMagnitude(clean) >= 0) return std::nullopt;
    return v;
}

double Val(QStringView text) {
    const std::optional<double> v = ValInRange(text);
    if (!v) throw NumberOverflow();
    return *v;
}

bool TextReadsBack(double value) {
    if (!std::isfinite(value)) return false;
    // Above 1e308, the value is written as a whole number with 15 significant digits and parsed
    // again. The largest double rounds up to 1.79769313486232e308, which no longer fits, so it
    // fails.
    return std::fabs(value) <= 1e308 || ValInRange(FormatMask(value, u"0")).has_value();
}

double RoundCents(double amount) {
    // Beyond 1E306 there are no cents to round, and counting them would overflow.
    const double cents = amount * 100.0;
    // amount * 100 overflows just above about 1.8e306. nearbyint uses the current rounding mode,
    // which by default sends 12.5 cents to 12.
    if (!std::isfinite(cents)) return amount;
    return std::nearbyint(cents) / 100.0;
}

namespace {
QString notFinite(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
}
} // namespace

QString FormatMask(double value, QStringView mask) {
    if (!std::isfinite(value)) return notFinite(value);
    const qsizetype dot = mask.indexOf(u'.');
    const QStringView intPart = dot < 0 ? mask : mask.left(dot);
    const QStringView fracPart = dot < 0 ? QStringView() : mask.mid(dot + 1);
    const bool group = intPart.contains(u',');
    // For "###,###,###,##0.00", grouping is on, minInt is 1, and fracDigits and fracMin are both
    // 2. "#" in the fraction adds a place that may be dropped when it is zero.
    const int minInt = int(intPart.count(u'0'));
    const int fracDigits = int(fracPart.count(u'0') + fracPart.count(u'#'));
    const int fracMin = int(fracPart.count(u'0'));

    std::string digits;
    int e10 = 0;
    decimalDigits(value, digits, e10);
    // Lay the digits out as an integer part and a fraction, then round the
    // fraction to fracDigits places, half away from zero.
    std::string ip, fp;
    if (digits == "0") {
        ip = "0";
    } else if (e10 >= 0) {
        for (int k = 0; k <= e10; ++k) ip += k < int(digits.size()) ? digits[k] : '0';
        if (e10 + 1 < int(digits.size())) fp = digits.substr(e10 + 1);
    } else {
        ip = "0";
        fp = std::string(-e10 - 1, '0') + digits;
    }
    // The rounding works on decimal digits that were already rounded to 15 places. So 2.675,
    // stored just below that value, reads as "2675" and rounds at two places to 2.68.
    if (int(fp.size()) > fracDigits) {
        const bool up = fp[fracDigits] >= '5';
        fp.resize(fracDigits);
        if (up) {
            std::string all = ip + fp;
            int k = int(all.size()) - 1;
            while (k >= 0 && all[k] == '9') all[k--] = '0';
            // A carry through all nines adds a digit: 9.999 at two places turns "999" into "1000",
            // so the result is 10.00.
            if (k < 0)
                all.insert(all.begin(), '1');
            else
                all[k]++;
            ip = all.substr(0, all.size() - fp.size());
            fp = all.substr(all.size() - fp.size());
        }
    }
    while (int(fp.size()) < fracDigits) fp += '0';
    // Optional fraction digits ("#") drop their trailing zeros.
    while (int(fp.size()) > fracMin && !fp.empty() && fp.back() == '0') fp.pop_back();
    size_t nz = 0;
    while (nz + 1 < ip.size() && ip[nz] == '0') ++nz;
    ip = ip.substr(nz);
    // With no "0" before the point, a zero integer part disappears: 0.5 under "#.##" gives ".5".
    if (ip == "0" && minInt == 0) ip.clear();
    while (int(ip.size()) < minInt) ip.insert(ip.begin(), '0');
    // "1234567" becomes "1,234,567". Counting runs from the right so that the first group may be
    // short.
    if (group && ip.size() > 3) {
        std::string g;
        int c = 0;
        for (int k = int(ip.size()) - 1; k >= 0; --k) {
            g.insert(g.begin(), ip[k]);
            if (++c % 3 == 0 && k > 0) g.insert(g.begin(), ',');
        }
        ip = g;
    }
    bool zero = true;
    for (char c : ip + fp)
        if (c >= '1' && c <= '9') zero = false;
    // A value that rounds to zero loses its sign: -0.001 under "0.00" gives "0.00".
    std::string out = (value < 0 && !zero) ? "-" : "";
    out += ip;
    // A mask with a point always writes one, even with no fraction digits left: 5 under "0." gives
    // "5.".
    if (dot >= 0) out += "." + fp;
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString NumberText(double value) {
    // Non-negative values start with a blank where a minus sign would stand.
    if (value == 0) return QStringLiteral(" 0");
    if (!std::isfinite(value)) {
        const QString t = notFinite(value);
        return t.startsWith(u'-') ? t : u' ' + t;
    }
    std::string digits;
    int e10 = 0;
    decimalDigits(value, digits, e10);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = value < 0 ? "-" : " ";
    // 1e15 gives " 1E+15" and 0.00001 gives " 1E-05", but 0.0001 stays plain as " .0001".
    if (e10 >= 15 || e10 < -4) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        char eb[16];
        std::snprintf(eb, sizeof eb, "E%c%02d", e10 < 0 ? '-' : '+', std::abs(e10));
        out += eb;
    } else if (e10 < 0) {
        out += "." + std::string(-e10 - 1, '0') + digits;
    } else {
        std::string ip, fp;
        for (int k = 0; k <= e10; ++k) ip += k < int(digits.size()) ? digits[k] : '0';
        if (e10 + 1 < int(digits.size())) fp = digits.substr(e10 + 1);
        out += ip;
        if (!fp.empty()) out += "." + fp;
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

// Only spaces are trimmed, at least one mantissa digit is needed, an exponent marker must be
// followed by digits, and nothing may be left over. " -.5E3 " passes; "1e" and "." do not.
bool IsNumberText(QByteArrayView t) {
    qsizetype i = 0, n = t.size();
    while (i < n && t[i] == ' ') ++i;
    while (n > i && t[n - 1] == ' ') --n;
    auto digits = [&] {
        const qsizetype from = i;
        while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
        return i - from;
    };
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    qsizetype mantissa = digits();
    if (i < n && t[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < n && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == n;
}

// Only U+0020 is removed; tabs and other whitespace stay.
QString LTrimBlanks(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    return text.mid(i);
}

QString RTrimBlanks(const QString& text) {
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == u' ') --n;
    return text.left(n);
}

QString TrimBlanks(const QString& text) { return LTrimBlanks(RTrimBlanks(text)); }

} // namespace lumo
