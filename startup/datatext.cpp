/*
 * Helpers that clean value text for the writer and split a line into comma-separated fields for
 * the reader. Each cleaner trims blanks through TrimBlanks before its own step.
 */
#include "startup/datatext.h"

#include "core/numbers.h"

namespace lumo {

QString CollapseSpaces(const QString& text) {
    const QString t = TrimBlanks(text);
    QString out;
    out.reserve(t.size());
    QChar prev;
    for (const QChar c : t) {
        if (c == u' ' && prev == u' ') continue;
        out += c;
        prev = c;
    }
    return out;
}

// "007" gives "7" and "0.5" gives ".5".
QString StripLeadingZeros(const QString& text) {
    const QString t = TrimBlanks(text);
    qsizetype i = 0;
    while (i < t.size() && t[i] == u'0') ++i;
    return t.mid(i);
}

QString StripTrailingZeros(const QString& text) {
    const QString t = TrimBlanks(text);
    // The zeros of an exponent ("1.5E+20") are not trailing decimals.
    bool point = false;
    for (const QChar c : t) {
        if (c == u'E' || c == u'e') return t;
        point = point || c == u'.';
    }
    if (!point) return t;
    qsizetype n = t.size();
    while (n > 0 && t[n - 1] == u'0') --n;
    // "12.500" gives "12.5" and "3.000" gives "3", while ".0" gives "".
    if (n > 0 && t[n - 1] == u'.') --n;
    return t.left(n);
}

QString StripTrailingCommas(const QString& text) {
    const QString t = TrimBlanks(text);
    qsizetype n = t.size();
    while (n > 0 && t[n - 1] == u',') --n;
    return t.left(n);
}

bool LineHasData(QStringView line, bool flag) {
    if (!flag) return false;
    for (const QChar c : line)
        if (c != u',' && c != u' ') return true;
    return false;
}

bool TakeNextField(QStringView& rest, QStringView& field) {
    const qsizetype p = rest.indexOf(u',') + 1; // 1-based, 0 for none
    // Positions are 16-bit: the comma, and the character after it, must be addressable.
    if (p >= 32768 || (p == 32767 && rest.size() > p))
        throw DataFileError(kOverflowError, QStringLiteral("Overflow"));
    // With no comma left, the rest of the line is the last field.
    if (p == 0) {
        if (rest.isEmpty()) return false;
        field = rest;
        rest = QStringView();
        return true;
    }
    // "a,b" gives field "a", rest "b" and true, while ",b" gives an empty field, rest "b" and
    // false.
    field = rest.left(p - 1);
    rest = rest.mid(p);
    return p > 1;
}

} // namespace lumo
