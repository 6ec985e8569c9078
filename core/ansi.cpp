#include "core/ansi.h"

#include "core/savefile.h"

#include <QFile>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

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

using End = TextLines::End;

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

qsizetype findByte(const char* d, qsizetype from, qsizetype n, char c) {
    if (from >= n) return n;
    const void* p = std::memchr(d + from, c, size_t(n - from));
    return p ? static_cast<const char*>(p) - d : n;
}

// The text without a leading byte-order mark and without a trailing ^Z.
QByteArrayView readableText(QByteArrayView text) {
    if (text.startsWith(kByteOrderMark)) text = text.sliced(3);
    qsizetype cut = -1;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const char c = text[i];
        if (c == '\x1A') cut = i;
        else if (c != '\r' && c != '\n') break;
    }
    return cut < 0 ? text : text.first(cut);
}

// The line ends a text editor sees in text[from, to): CR LF, CR and LF alike.
int editorLineEnds(QByteArrayView text, qsizetype from, qsizetype to) {
    int ends = 0;
    for (qsizetype i = from; i < to; ++i) {
        if (text[i] == '\r') {
            ++ends;
            if (i + 1 < to && text[i + 1] == '\n') ++i;
        } else if (text[i] == '\n') {
            ++ends;
        }
    }
    return ends;
}

// The line of a text editor on which the byte at `offset` stands.
int editorLine(QByteArrayView text, qsizetype offset) { return 1 + editorLineEnds(text, 0, offset); }

// Settles every line of a text whose line ends are of kind `end`; false, with the
// place of the line end in doubt, when a line cannot be settled.
bool settleLines(QByteArrayView text, End end, LineShapeTest shape,
                 std::vector<std::pair<qsizetype, qsizetype>>& lines, qsizetype& doubt) {
    const char* d = text.data();
    const qsizetype n = text.size();
    auto inDoubt = [end](char c) {
        switch (end) {
        case End::CrLf: return c == '\r' || c == '\n';
        case End::Cr: return c == '\n';
        case End::Lf: return c == '\r';
        }
        return false;
    };
    lines.clear();
    lines.reserve(size_t(n / 64) + 16);
    std::vector<qsizetype> breaks; // the characters in doubt inside one line
    qsizetype pos = 0;
    while (pos < n) {
        qsizetype e, next;
        if (end == End::CrLf) {
            e = findByte(d, pos, n, '\r');
            while (e < n && (e + 1 >= n || d[e + 1] != '\n')) e = findByte(d, e + 1, n, '\r');
            next = e < n ? e + 2 : n;
        } else {
            e = findByte(d, pos, n, end == End::Cr ? '\r' : '\n');
            next = e < n ? e + 1 : n;
        }
        qsizetype b = pos;
        pos = next;
        // Those that touch the line's own end belong to it.
        while (b < e && inDoubt(d[b])) ++b;
        while (e > b && inDoubt(d[e - 1])) --e;
        if (b == e && e == n) break; // the last line end's own: no further line
        breaks.clear();
        auto collect = [&](char c) {
            for (qsizetype i = findByte(d, b, e, c); i < e; i = findByte(d, i + 1, e, c))
                breaks.push_back(i);
        };
        if (end == End::CrLf) {
            collect('\n');
            const auto feeds = qsizetype(breaks.size());
            collect('\r');
            if (feeds > 0 && qsizetype(breaks.size()) > feeds)
                std::inplace_merge(breaks.begin(), breaks.begin() + feeds, breaks.end());
        } else {
            collect(end == End::Cr ? '\n' : '\r');
        }
        if (breaks.empty()) {
            lines.emplace_back(b, e - b);
            continue;
        }
        const bool lineWhole = shape(text.sliced(b, e - b)) == LineShape::Whole;
        // The first piece that is not whole (nor empty).
        qsizetype broken = -1;
        size_t brokenPiece = 0;
        for (size_t k = 0; k <= breaks.size() && broken < 0; ++k) {
            const qsizetype from = k == 0 ? b : breaks[k - 1] + 1;
            const qsizetype to = k == breaks.size() ? e : breaks[k];
            if (shape(text.sliced(from, to - from)) == LineShape::Broken) {
                broken = from;
                brokenPiece = k;
            }
        }
        if (lineWhole && broken >= 0) {
            lines.emplace_back(b, e - b);
        } else if (!lineWhole && broken < 0) {
            for (size_t k = 0; k <= breaks.size(); ++k) {
                const qsizetype from = k == 0 ? b : breaks[k - 1] + 1;
                const qsizetype to = k == breaks.size() ? e : breaks[k];
                lines.emplace_back(from, to - from);
            }
        } else {
            // The line end after the first broken piece (the last piece has none: the
            // one before it), or with no piece broken the first.
            doubt = breaks[std::min(brokenPiece, breaks.size() - 1)];
            return false;
        }
    }
    return true;
}

bool onlyLineEndsAndEof(QByteArrayView bytes, bool blanksToo) {
    return std::all_of(bytes.begin(), bytes.end(), [blanksToo](char c) {
        return c == '\r' || c == '\n' || c == '\x1A' || (blanksToo && c == ' ');
    });
}
} // namespace

bool HoldsNoText(QByteArrayView bytes, bool blanksToo) {
    if (bytes.startsWith(kByteOrderMark)) bytes = bytes.sliced(3);
    return onlyLineEndsAndEof(bytes, blanksToo);
}

bool FileHoldsNoText(const QString& path, bool blanksToo) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    // A file with text shows it in its first bytes; only a file of line ends is
    // read to its end.
    QByteArray chunk = f.read(3);
    if (!HoldsNoText(chunk, blanksToo)) return false;
    while (!(chunk = f.read(1 << 16)).isEmpty())
        if (!onlyLineEndsAndEof(chunk, blanksToo)) return false;
    return f.error() == QFileDevice::NoError;
}

bool OnlyCommasAndBlanks(QByteArrayView text) {
    for (const char c : text)
        if (c != ' ' && c != ',') return false;
    return true;
}

bool AllDigits(QByteArrayView text) {
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return !text.isEmpty();
}

QByteArrayView TrimmedOfBlanks(QByteArrayView text) {
    while (!text.isEmpty() && text.front() == ' ') text = text.sliced(1);
    while (!text.isEmpty() && text.back() == ' ') text.chop(1);
    return text;
}

TextLines::TextLines(QByteArrayView text, LineShapeTest shape) : text_(readableText(text)) {
    const char* d = text_.data();
    const qsizetype n = text_.size();
    bool crLf = false, loneCr = false, lf = false, loneLf = false;
    for (qsizetype i = findByte(d, 0, n, '\r'); i < n; i = findByte(d, i + 1, n, '\r')) {
        if (i + 1 < n && d[i + 1] == '\n') crLf = true;
        else loneCr = true;
    }
    for (qsizetype i = findByte(d, 0, n, '\n'); i < n && !loneLf; i = findByte(d, i + 1, n, '\n')) {
        lf = true;
        if (i == 0 || d[i - 1] != '\r') loneLf = true;
    }
    bool doubtful;
    if (crLf) {
        end_ = End::CrLf;
        doubtful = loneCr || loneLf;
    } else if (loneCr) {
        end_ = End::Cr;
        doubtful = lf;
    } else {
        end_ = End::Lf;
        doubtful = false;
    }
    if (!doubtful) return; // every line end is of the file's kind: split as we go

    settledAll_ = true;
    qsizetype doubtAt = -1;
    // The line a text editor ends at the character in doubt.
    auto inDoubtAt = [this](qsizetype at) {
        doubtAt_ = at;
        doubt_ = editorLine(text_, at);
    };
    const bool byEnd = settleLines(text_, end_, shape, settled_, doubtAt);
    if (end_ == End::CrLf) {
        if (!byEnd) {
            settled_.clear(); // nothing to read
            inDoubtAt(doubtAt);
        }
        return;
    }
    // Without CR LF either CR or LF may be the file's line end (an LF file may hold
    // a stray CR in a value): a reading is taken when the other cannot be settled,
    // or settles the same lines.
    std::vector<std::pair<qsizetype, qsizetype>> byLf;
    qsizetype lfDoubtAt = -1;
    const bool byLineFeed = settleLines(text_, End::Lf, shape, byLf, lfDoubtAt);
    // Line ends after the last text are empty lines in one reading and the last
    // line's own end in the other: they hold nothing either way.
    auto withText = [](const std::vector<std::pair<qsizetype, qsizetype>>& lines) {
        size_t k = lines.size();
        while (k > 0 && lines[k - 1].second == 0) --k;
        return k;
    };
    const size_t kept = withText(settled_);
    const bool same = kept == withText(byLf) && std::equal(settled_.begin(), settled_.begin() + kept, byLf.begin());
    if (byEnd && byLineFeed && !same) {
        size_t k = 0;
        while (k < byLf.size() && k < settled_.size() && byLf[k] == settled_[k]) ++k;
        const qsizetype from = k < settled_.size() ? settled_[k].first
                               : k < byLf.size()   ? byLf[k].first
                                                   : n;
        // Where the two readings part: the first line end from the line's start on
        // ends it in one reading and stands inside it in the other.
        qsizetype at = from;
        while (at < n && d[at] != '\r' && d[at] != '\n') ++at;
        while (at == n && at > 0 && d[at - 1] != '\r' && d[at - 1] != '\n') --at;
        inDoubtAt(at < n ? at : std::max<qsizetype>(at - 1, 0));
        settled_.clear();
    } else if (!byEnd && byLineFeed) {
        settled_ = std::move(byLf);
        end_ = End::Lf;
    } else if (!byEnd) {
        settled_.clear();
        // Told as the reading of the line end the file holds more of.
        const bool mostlyLf = text_.count('\n') > text_.count('\r');
        inDoubtAt(mostlyLf ? lfDoubtAt : doubtAt);
    }
}

char TextLines::endInDoubt() const { return doubt_ ? text_[doubtAt_] : 0; }

TextLines::End TextLines::otherLinesEnd() const {
    if (end_ == End::CrLf) return End::CrLf;
    return endInDoubt() == '\r' ? End::Lf : End::Cr;
}

QByteArrayView TextLines::next() {
    if (atEnd()) return {};
    if (settledAll_) {
        const auto [begin, length] = settled_[index_++];
        lastBegin_ = begin;
        return text_.sliced(begin, length);
    }
    const char* d = text_.data();
    const qsizetype n = text_.size();
    const qsizetype begin = pos_;
    lastBegin_ = begin;
    const qsizetype end = findByte(d, begin, n, end_ == End::Lf ? '\n' : '\r');
    // Every CR of a CR LF file without lone ends is followed by its LF.
    pos_ = end < n ? end + (end_ == End::CrLf ? 2 : 1) : n;
    return text_.sliced(begin, end - begin);
}

int TextLines::lineNumber() {
    // Lines begin after whole line ends, so no CR LF is split between two counts.
    editorLines_ += editorLineEnds(text_, counted_, lastBegin_);
    counted_ = lastBegin_;
    return editorLines_;
}

int TextLines::lineNumberAt(qsizetype begin) const { return editorLine(text_, begin); }

QString LineEndName(TextLines::End end) {
    switch (end) {
    case TextLines::End::CrLf: return QStringLiteral("CR LF");
    case TextLines::End::Cr: return QStringLiteral("CR");
    case TextLines::End::Lf: return QStringLiteral("LF");
    }
    return {};
}

QString MixedLineEndsText(const TextLines& lines) {
    const QString line = QString::number(lines.lineInDoubt());
    const TextLines::End others = lines.otherLinesEnd();
    const QString usual = LineEndName(others);
    // Converting the whole file would end a value that holds a line end there too.
    return QStringLiteral("line ") + line + QStringLiteral(" ends with ") +
           LineEndName(lines.endInDoubt() == '\r' ? TextLines::End::Cr : TextLines::End::Lf) +
           (others == TextLines::End::CrLf ? QStringLiteral(" alone") : QString()) +
           QStringLiteral(" where other lines end with ") + usual +
           QStringLiteral(", so it is not clear whether it ends the line or cuts a value in two; "
                          "in a text editor, join line ") +
           QString::number(lines.lineInDoubt() + 1) + QStringLiteral(" back onto line ") + line +
           QStringLiteral(" if it cuts a value, and end line ") + line + QStringLiteral(" with ") +
           usual;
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

bool SameFile(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0) return false;
    if (::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    SaveFile f(path);
    if (f.open() && f.write(bytes) && f.commit()) return true;
    if (error) *error = f.errorString();
    return false;
}

bool writeBackupCopy(const QString& path, const QString& kept, const QByteArray& bytes,
                     QString* error) {
    SaveFile f(path, SaveFile::BackupOf{kept});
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
