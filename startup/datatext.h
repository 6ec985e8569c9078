#pragma once
// Text routines of the requisition data file: value cleaning for the writer, the
// data-line test and the field splitter for the reader. A blank is the space
// character only; a tab is an ordinary character.
#include <QString>
#include <QStringView>

#include <stdexcept>

namespace lumo {

// A failure while a data file is read or written: a number and a description,
// quoted by the loader's and the writer's messages.
class DataFileError : public std::runtime_error {
public:
    DataFileError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), number_(number),
          description_(description) {}
    int number() const { return number_; }
    QString description() const { return description_; }

private:
    int number_;
    QString description_;
};

// Error number of a value outside the range of its column or of a line position.
inline constexpr int kOverflowError = 6;

// Trims, then reduces every run of blanks to one blank.
QString CollapseSpaces(const QString& text);
// Trims, then drops the zeros at the start ("0" and "000" give "").
QString StripLeadingZeros(const QString& text);
// Trims; a number text with a "." loses its trailing fraction zeros and a bare point.
QString StripTrailingZeros(const QString& text);
// Trims, then removes the commas at the end (blanks uncovered stay).
QString StripTrailingCommas(const QString& text);
// False for a line that holds nothing but commas and blanks (or when flag is false).
bool LineHasData(QStringView line, bool flag = true);

// Takes the next comma-separated field of `rest` into `field` and shortens `rest`.
// False when the field is empty or there is none left: the caller then leaves its
// target as it was. Throws DataFileError (overflow) for a comma beyond the line
// positions a field may span (32,767 characters).
bool TakeNextField(QStringView& rest, QStringView& field);

} // namespace lumo
