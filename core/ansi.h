#pragma once
// Single-byte (Windows-1252) text files, read and written byte for byte.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace lumo {

// Decodes Windows-1252; the five unassigned bytes map to the C1 controls of the
// same value so that a decode followed by an encode gives the bytes back.
QString fromAnsi(const QByteArray& bytes);

// Encodes to Windows-1252. A character with no single-byte form becomes "?" and
// clears *lossless when given.
QByteArray toAnsi(const QString& text, bool* lossless = nullptr);

// What a text is to the reader of its file, for telling where the file's lines
// end: a whole line of a kind the file holds, with the fields its writer gives it;
// a line the reader passes over as holding nothing; or neither.
enum class LineShape { Broken, Whole, Empty };
using LineShapeTest = LineShape (*)(QByteArrayView line);

// The lines of a single-byte text file. A UTF-8 byte-order mark at its start is
// skipped; a ^Z (the old end-of-file mark) followed by nothing but ^Z and line
// ends ends the text. A ^Z anywhere else is an ordinary character.
//
// A file with any CR LF ends its lines at CR LF; one with carriage returns but no
// CR LF ends them at CR; one without carriage returns at LF. Any other line end
// character (a lone CR or LF in a CR LF file, an LF in a CR file) is in doubt: it
// may end a line or stand inside a value. One that touches a line's own end
// belongs to that end (CR LF LF is one end). The others are settled per line,
// with the reader's test, on the line and on its pieces between them, and never
// by a guess:
// - the line is whole and some piece is broken: they stand inside its values;
// - every piece is whole or empty and the line is not whole: they end lines;
// - otherwise (neither reading, or both) the file cannot be read safely, and
//   lineInDoubt() names the line.
// A file without CR LF that is in doubt with CR as its line end is also read with
// LF as its line end (an LF file with a stray CR inside a value); when both
// readings settle every line, they must give the same lines.
class TextLines {
public:
    TextLines(QByteArrayView text, LineShapeTest shape);
    // 0 when every line end is settled; otherwise the line that a line end in
    // doubt ends, counting every CR LF, CR and LF as a line end as a text editor
    // does (in the first line that cannot be settled). The lines are then not to
    // be used.
    int lineInDoubt() const { return doubt_; }
    bool atEnd() const { return settledAll_ ? index_ >= settled_.size() : pos_ >= text_.size(); }
    // The next line without its end; empty at the end of the text.
    QByteArrayView next();
    // Whether the lines end at CR LF, the only line end the program writes. In a
    // file without CR LF a line end inside a value cannot be told from a line's end.
    bool endsAtCrLf() const { return end_ == End::CrLf; }
    // The line of a text editor (as lineInDoubt() counts) on which the line that
    // next() gave last begins: a value holding a line end takes more than one.
    int lineNumber();
    // Where the line that next() gave last begins, for naming its editor's line
    // with lineNumberAt() only if a message needs it: counting costs a pass over
    // every byte before it.
    qsizetype lineBegin() const { return lastBegin_; }
    int lineNumberAt(qsizetype begin) const;

    enum class End { CrLf, Cr, Lf };
    // How the file's lines end: at CR LF when it holds any.
    End lineEnd() const { return end_; }
    // With a line in doubt: the CR or LF alone that ends it in a text editor, and
    // the line end of the other lines (CR LF, or else the other one of CR and LF).
    char endInDoubt() const;
    End otherLinesEnd() const;

private:
    QByteArrayView text_;
    End end_ = End::Lf;
    qsizetype pos_ = 0;
    // With a line end in doubt anywhere: every line, as (start, length), settled at once.
    bool settledAll_ = false;
    std::vector<std::pair<qsizetype, qsizetype>> settled_;
    size_t index_ = 0;
    int doubt_ = 0;
    qsizetype doubtAt_ = -1;
    // Where the last line began, and the editor's lines counted up to `counted_`.
    qsizetype lastBegin_ = 0, counted_ = 0;
    int editorLines_ = 1;
};

// Whether a file holds nothing once its byte-order mark, its ^Z and its line ends
// (and its blanks, with `blanksToo`, for a reader to which a line of blanks is
// no line) are left out: it stands for an empty file, whatever its size.
bool HoldsNoText(QByteArrayView bytes, bool blanksToo = false);
// The same for the file at `path`, read only as far as its first text; false for
// a file that cannot be read.
bool FileHoldsNoText(const QString& path, bool blanksToo = false);

// Whether a text holds a CR or an LF.
inline bool HoldsLineEnd(QByteArrayView text) { return text.contains('\r') || text.contains('\n'); }

// Nothing but commas and blanks: what the readers take for an empty field or line.
bool OnlyCommasAndBlanks(QByteArrayView text);

// One or more digits and nothing else.
bool AllDigits(QByteArrayView text);

// The text without the blanks around it.
QByteArrayView TrimmedOfBlanks(QByteArrayView text);

// "CR LF", "CR" or "LF".
QString LineEndName(TextLines::End end);

// Why a file that TextLines leaves in doubt is not read, and what the user can do
// about the line it names; each reader's message says which file and what was kept.
QString MixedLineEndsText(const TextLines& lines);

// Reads a whole file; false (with a reason) when it cannot be read.
bool readFileBytes(const QString& path, QByteArray& out, QString* error = nullptr);

// True when both names lead to one existing file (links included): a copy kept
// under the one is no copy of the other.
bool SameFile(const QString& a, const QString& b);

// Writes a whole file through a temporary file renamed into place, so that a
// failed write leaves the previous file whole.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Writes the backup copy `bytes` of the file `kept` as writeFileAtomically does,
// with that file's rights and group (see SaveFile::BackupOf).
bool writeBackupCopy(const QString& path, const QString& kept, const QByteArray& bytes,
                     QString* error = nullptr);

// Joins lines as Windows-1252 text, every line (the last included) ending in CR LF.
QByteArray ansiLines(const QStringList& lines, bool* lossless = nullptr);

} // namespace lumo
