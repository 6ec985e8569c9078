/*
 * Helpers for the windows and modules: file checks and attributes read from a file's permissions
 * and name, formatting of folio numbers, names and labels, and two POSIX queries on accounts and
 * sticky folders. Each function works alone; none keeps any state.
 */
#include "core/system.h"

#include "core/numbers.h"

#include <QFileInfo>

#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace lumo {

// An empty name, a folder, or a zero-length file all count as absent.
bool FileExists(const QString& fileName) {
    if (fileName.isEmpty()) return false;
    const QFileInfo fi(fileName);
    return fi.exists() && fi.isFile() && fi.size() > 0;
}

// Worked example: ".cfg" with mode 0444 gets 1 | 2 | 32 = 35, so readOnly and archive are true and
// compressed is false.
FileAttributeFlags GetFileAttributeFlags(const QString& fileName) {
    FileAttributeFlags f;
    if (!FileExists(fileName)) return f;
    const QFileInfo fi(fileName);
    int bits = 0;
    // Read-only means nobody may write it, whoever we run as (root writes anything).
    const auto perms = fi.permissions();
    if (!(perms & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther)))
        bits |= 1;
    if (fi.fileName().startsWith(u'.')) bits |= 2;
    if (!fi.isFile()) bits |= 4;
    bits |= 32; // an ordinary file is one to be archived
    f.attributes = bits;
    f.found = true;
    f.readOnly = bits & 1;
    f.archive = bits & 32;
    f.compressed = bits & 2048;
    return f;
}

// A count of 0 or less gives a null QString.
QString ReplicateString(const QString& text, int count) {
    return count < 1 ? QString() : text.repeated(count);
}

// Worked example: mask "###-##" has 5 '#', folio "1234567" keeps "34567" and gives "345-67". Folio
// "12" gives "12-": a '#' left without a digit writes nothing, yet the characters after it are
// still copied. Only the first 20 mask characters are read.
QString FormatFolioNumber(const QString& folio, const QString& folioMask) {
    QString mask = TrimBlanks(folioMask);
    if (mask.isEmpty()) mask = QStringLiteral("##################");
    const qsizetype k = mask.count(u'#');
    const QString kept = folio.size() > k ? folio.right(k) : folio;
    QString out;
    out.reserve(20);
    qsizetype next = 0;
    for (qsizetype i = 0; i < mask.size() && i < 20; ++i) {
        if (mask[i] == u'#') {
            if (next < kept.size()) out += kept[next++];
        } else {
            out += mask[i];
        }
    }
    return out;
}

// Worked example: "Area B/2" gives "Area_B_2"; a non-ASCII letter such as 'é' also becomes '_'.
QString FileNamePart(const QString& text) {
    QString out;
    for (QChar c : TrimBlanks(text))
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' ? c : QChar(u'_');
    return out;
}

QString RemoveQuotes(const QString& text) {
    QString s = TrimBlanks(text);
    s.remove(u'"');
    s.remove(u'\'');
    return s;
}

// The code is uppercased, then trimmed; a blank or unknown code gives "NOT SET".
QString TaxTypeName(const QString& code, bool upperCase) {
    const QString c = TrimBlanks(code.toUpper());
    QString r = c == u"A"   ? QStringLiteral("Acreage")
                : c == u"F" ? QStringLiteral("Frontage")
                : c == u"P" ? QStringLiteral("Parcel")
                : c == u"H" ? QStringLiteral("Hectares")
                            : QStringLiteral("NOT SET");
    return upperCase ? r.toUpper() : r;
}

// Each label is 16 characters and a colon, so the labels line up in a column.
QString AreaTypeLabel(const QString& code, bool upperCase) {
    const QString c = TrimBlanks(code.toUpper());
    QString r = c == u"BD"                ? QStringLiteral("Defined Area    :")
                : (c == u"BS" || c == u"BV") ? QStringLiteral("Specified Area  :")
                : c == u"BE"              ? QStringLiteral("Electoral Area  :")
                                          : QStringLiteral("                :");
    return upperCase ? r.toUpper() : r;
}

// Worked example: "123" gives "000000000000000123"; more than 18 digits keep the last 18.
QString PadFolioNumber(const QString& digits) {
    return (QStringLiteral("000000000000000000") + digits).right(18);
}

// An entry that needs more than the 16384-byte buffer makes getpwuid_r fail, and the result is
// empty.
QString AccountName(uid_t uid) {
    struct passwd pw, *found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return {};
}

// Running as root (euid 0) is never kept; another user is kept only in a sticky folder, and only
// where that user owns neither the file nor the folder.
bool StickyKeeps(const struct stat& file, const struct stat& folder) {
    const uid_t me = ::geteuid();
    return (folder.st_mode & S_ISVTX) && me != 0 && file.st_uid != me && folder.st_uid != me;
}

} // namespace lumo
