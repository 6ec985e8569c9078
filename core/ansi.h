#pragma once
// Single-byte (Windows-1252) text files, read and written byte for byte.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lumo {

// Decodes Windows-1252; the five unassigned bytes map to the C1 controls of the
// same value so that a decode followed by an encode gives the bytes back.
QString fromAnsi(const QByteArray& bytes);

// Encodes to Windows-1252. A character with no single-byte form becomes "?" and
// clears *lossless when given.
QByteArray toAnsi(const QString& text, bool* lossless = nullptr);

// Splits text into lines at CR LF, CR or LF. A final line end does not start
// another (empty) line.
QStringList splitLines(const QString& text);

// Reads a whole file; false (with a reason) when it cannot be read.
bool readFileBytes(const QString& path, QByteArray& out, QString* error = nullptr);

// Writes a whole file through a temporary file renamed into place, so that a
// failed write leaves the previous file whole.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Joins lines as Windows-1252 text, every line (the last included) ending in CR LF.
QByteArray ansiLines(const QStringList& lines, bool* lossless = nullptr);

} // namespace lumo
