#pragma once
// Small routines shared by the windows and modules.
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

namespace lumo {

inline const QString kAppTitle = QStringLiteral("LUMO");

// True when the file's length can be read and is not 0.
bool FileExists(const QString& fileName);

struct FileAttributeFlags {
    bool found = false;
    bool readOnly = false;
    bool archive = false;
    bool compressed = false;
    int attributes = -1; // read-only 1, hidden 2, system 4, archive 32, compressed 2048
};

// Reads the attribute bits of a file one by one. found is False for a missing or
// empty file; any combination of bits is understood.
FileAttributeFlags GetFileAttributeFlags(const QString& fileName);

QString ReplicateString(const QString& text, int count);

// Lays the digits of a folio number into a folio mask ("#" takes a digit, any
// other character is copied). A blank mask means 18 digits.
QString FormatFolioNumber(const QString& folio, const QString& folioMask);

// Trims blanks, then removes every double quote and apostrophe.
QString RemoveQuotes(const QString& text);

// A text made safe in a file name on any platform: blanks trimmed, ASCII letters,
// digits and '-' kept, any other character '_'.
QString FileNamePart(const QString& text);

QString TaxTypeName(const QString& code, bool upperCase);
QString AreaTypeLabel(const QString& code, bool upperCase);

// Eighteen-digit folio number: the digits left-padded with zeros.
QString PadFolioNumber(const QString& digits);

// The name of the user `uid`'s account; empty where the system knows none.
QString AccountName(uid_t uid);

// Whether a sticky folder keeps this user from removing or replacing the file
// found there: only the file's owner, the folder's owner or an administrator may.
bool StickyKeeps(const struct stat& file, const struct stat& folder);

} // namespace lumo
