#pragma once
// Single-byte (Windows-1252) text files, read and written byte for byte.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace lumo {

// Decodes Windows-1252; the five unassigned bytes map to the C1 controls of the
// same value so that a decode followed by an encode gives the bytes back.
QString fromAnsi(const QByteArray& bytes);

// Encodes to Windows-1252. A character with no single-byte form becomes "?" and
// clears *lossless when given.
QByteArray toAnsi(const QString& text, bool* lossless = nullptr);

// The lines of a text file. The kind of line end the file uses most tells how
// all its lines end. In a file of carriage returns (with or without line feeds),
// lines end at CR LF or CR, and a line feed alone stays inside its line. In a
// file of line feeds alone, lines end at LF (a CR just before it belongs to the
// end), and a carriage return alone stays inside its line. A stray character of the other kind at
// either end of a line belongs to the line end (CR LF LF is one end and an empty
// line). A final line end starts no further line.
class TextLines {
public:
    explicit TextLines(QByteArrayView text);
    bool atEnd() const { return pos_ >= text_.size(); }
    // The next line without its end; empty at the end of the text.
    QByteArrayView next();

private:
    QByteArrayView text_;
    qsizetype pos_ = 0;
    bool carriageReturns_ = true;
};

// Splits decoded text into lines by the same rule.
QStringList splitLines(const QString& text);

// Reads a whole file; false (with a reason) when it cannot be read.
bool readFileBytes(const QString& path, QByteArray& out, QString* error = nullptr);

// Writes a whole file through a temporary file renamed into place, so that a
// failed write leaves the previous file whole.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Joins lines as Windows-1252 text, every line (the last included) ending in CR LF.
QByteArray ansiLines(const QStringList& lines, bool* lossless = nullptr);

} // namespace lumo
