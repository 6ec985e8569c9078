#include "core/ansi.h"

#include "core/savefile.h"

#include <QFile>

#include <cstring>

namespace lumo {

namespace {
// Unicode code points of bytes 0x80..0x9F in Windows-1252.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
} // namespace

QString fromAnsi(const QByteArray& bytes) {
    QString out;
    out.resize(bytes.size());
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        d[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(char16_t(b));
    }
    return out;
}

QByteArray toAnsi(const QString& text, bool* lossless) {
    QByteArray out;
    out.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        char b = '?';
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            b = static_cast<char>(c);
        } else {
            bool found = false;
            for (int k = 0; k < 32; ++k) {
                if (kHigh[k] == c) {
                    b = static_cast<char>(0x80 + k);
                    found = true;
                    break;
                }
            }
            if (!found && lossless) *lossless = false;
        }
        out[i] = b;
    }
    return out;
}

namespace {

// Whether the text's lines end at carriage returns rather than at line feeds
// alone: the kind of end it uses most tells, so that a stray character of the
// other kind, even in the first line, does not decide how the whole file is split.
template <class Ch> bool endsAtCarriageReturn(const Ch* d, qsizetype n) {
    qsizetype returns = 0, loneFeeds = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (d[i] == Ch('\r')) ++returns;
        else if (d[i] == Ch('\n') && (i == 0 || d[i - 1] != Ch('\r'))) ++loneFeeds;
    }
    return returns >= loneFeeds;
}

template <class Ch> qsizetype find(const Ch* d, qsizetype from, qsizetype n, Ch c) {
    if constexpr (sizeof(Ch) == 1) {
        const void* p = std::memchr(d + from, c, size_t(n - from));
        return p ? static_cast<const Ch*>(p) - d : n;
    } else {
        while (from < n && d[from] != c) ++from;
        return from;
    }
}

// The line that starts at `pos`: where its text begins and how long it is, with
// `pos` moved past its end. A stray line end of the other kind that touches the
// line's own end (CR LF LF, LF CR LF) belongs to that end, not to a value: kept,
// it would make an empty line a folio or hide a section header or a flag.
template <class Ch>
qsizetype takeLine(const Ch* d, qsizetype n, qsizetype& pos, bool carriageReturns,
                   qsizetype& begin) {
    begin = pos;
    qsizetype end;
    Ch stray;
    if (carriageReturns) {
        end = find(d, begin, n, Ch('\r'));
        pos = end + (end + 1 < n && d[end + 1] == Ch('\n') ? 2 : 1);
        stray = Ch('\n');
    } else {
        end = find(d, begin, n, Ch('\n'));
        pos = end + 1;
        stray = Ch('\r');
    }
    while (begin < end && d[begin] == stray) ++begin;
    while (end > begin && d[end - 1] == stray) --end;
    return end - begin;
}

} // namespace

TextLines::TextLines(QByteArrayView text)
    : text_(text), carriageReturns_(endsAtCarriageReturn(text.data(), text.size())) {}

QByteArrayView TextLines::next() {
    if (atEnd()) return {};
    qsizetype begin = 0;
    const qsizetype length = takeLine(text_.data(), text_.size(), pos_, carriageReturns_, begin);
    return text_.sliced(begin, length);
}

QStringList splitLines(const QString& text) {
    const char16_t* d = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    const bool carriageReturns = endsAtCarriageReturn(d, n);
    QStringList lines;
    qsizetype pos = 0;
    while (pos < n) {
        qsizetype begin = 0;
        const qsizetype length = takeLine(d, n, pos, carriageReturns, begin);
        lines << text.mid(begin, length);
    }
    return lines;
}

bool readFileBytes(const QString& path, QByteArray& out, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    out = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    SaveFile f(path);
    if (f.open() && f.write(bytes) && f.commit()) return true;
    if (error) *error = f.errorString();
    return false;
}

QByteArray ansiLines(const QStringList& lines, bool* lossless) {
    QByteArray out;
    for (const QString& l : lines) {
        out += toAnsi(l, lossless);
        out += "\r\n";
    }
    return out;
}

} // namespace lumo
