#pragma once
// Number reading, rounding and formatting shared by every reader, writer and window.
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>
#include <stdexcept>

namespace lumo {

// A number too large for a double, as Val meets it: the run-time's error 6.
class NumberOverflow : public std::overflow_error {
public:
    static constexpr int kNumber = 6;
    NumberOverflow() : std::overflow_error("Overflow") {}
    static QString description() { return QStringLiteral("Overflow"); }
};

// Reads the number at the start of a text the way the data files expect:
// blanks, tabs and line feeds are skipped wherever they stand, "." is always the
// decimal point, E or D starts an exponent, &H and &O read hex and octal digits,
// and reading stops at the first character that cannot continue the number.
// Text without a number gives 0; a number too large for a double (1E400, 400
// nines, &H and 300 F) throws NumberOverflow rather than giving 0 or infinity.
double Val(QStringView text);
// The same reading with an overflow given as none.
std::optional<double> ValInRange(QStringView text);

// Whether a text is one number as a writer gives it: blanks around it aside, an
// optional sign, digits with at most one decimal point, then an optional exponent
// (E or D, an optional sign, digits). A line end or any other character is not.
bool IsNumberText(QByteArrayView text);

// Whether the 15-digit text that a mask or NumberText gives of a number reads back
// as a number: not so for a value that is not finite, nor for the last values
// below the limit of a double, whose 15 digits round past it. The one test of an
// amount that may be stored: the writer refuses what fails it, so every reader,
// box, import and calculation refuses it before it is stored.
bool TextReadsBack(double value);

// Rounds to cents with an exact half going to the even cent (0.125 -> 0.12). An
// amount too large to carry cents (beyond 1E306) is given back as it is.
double RoundCents(double amount);

// Formats with a mask such as "##########0.00", "#,##0.00" or "00000.00":
// halves round away from zero on the value's 15-digit decimal form, "." is the
// decimal point, "," in the mask groups digits by three. A value that is not a
// finite number gives "Infinity", "-Infinity" or "NaN", never digits.
QString FormatMask(double value, QStringView mask);

// Shortest decimal text of a number (15 significant digits), with a leading
// blank when it is not negative: " 12.5", " .5", "-3", " 1E-05"; " Infinity",
// "-Infinity" and " NaN" for a value that is not a finite number.
QString NumberText(double value);

// NumberText without its leading blank.
inline QString NumberTextTrimmed(double value) {
    QString s = NumberText(value);
    return s.startsWith(u' ') ? s.mid(1) : s;
}

// Blanks are spaces only: a tab is an ordinary character.
QString TrimBlanks(const QString& text);
QString LTrimBlanks(const QString& text);
QString RTrimBlanks(const QString& text);

} // namespace lumo
