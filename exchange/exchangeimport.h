#pragma once
// Folios coming back in: Exchange.txt loaded into the Exchange table, every
// Exchange row checked and corrected in place, and the rows copied into Detail.
// The import window is a thin shell over these routines.
#include "core/context.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumo {

inline const QString kExchangeTextFile = QStringLiteral("Exchange.txt");

// Full width of the import window's progress bar, in twips.
inline constexpr int kImportBarWidth = 8747;

// What the loading, the check and the import need of their window.
class ImportView {
public:
    virtual ~ImportView() = default;
    virtual void setMessage(const QString& text) = 0;
    virtual void setProgressVisible(bool visible) = 0;
    virtual void setProgressWidth(int twips) = 0;
    // Repaints; must not start another action of the window.
    virtual void yieldEvents() = 0;
};

// The tax items in the main window's order with one of them current, which is
// kept in AppState::currentDistrictId.
class DistrictPosition {
public:
    // Reads the tax items; the current one is AppState's, else the first.
    explicit DistrictPosition(Context& ctx);

    // Makes the first tax item with exactly these codes current and returns true;
    // when there is none, the first tax item becomes current and false is returned.
    bool PositionToDistrict(const QString& pRegionalDistrictCode, const QString& pJurisdictionCode,
                            const QString& pJurisdictionCatalogueCode,
                            const QString& pJurisdictionItem);
    void moveFirst();
    const DistrictRow* current() const;
    int count() const { return int(rows_.size()); }

private:
    void setCurrent(int index);
    Context& ctx_;
    QList<DistrictRow> rows_;
    int current_ = -1;
};

// One line of Exchange.txt as an Exchange row: texts as cut (blanks kept), the
// folio number trimmed and left-padded with zeros to 18 digits (a blank one
// stays blank), numbers read with "." as the point and a blank field as 0. The
// masked folio number is left empty. When a number field holds something other
// than a number, nullopt, and *badField is the index of that field.
std::optional<ExchangeRow> exchangeRowFromLine(const QString& line, int* badField = nullptr);

// A number field: blanks, or an optional sign, digits and one decimal point.
std::optional<double> readExchangeNumber(const QString& field);

struct ExchangeLoadResult {
    enum class Status { Loaded, NoFile, Refused, Failed };
    Status status = Status::Failed;
    int lines = 0;                 // rows loaded (0 unless Loaded)
    int failedLine = 0;            // the line that stopped the loading, as a text editor counts it; 0 for none
    bool unmatchedTaxItem = false; // a line names a tax item that does not exist
    QString message;               // for the message line
    bool ok() const { return status == Status::Loaded; }
};

// Whether there is an Exchange.txt to load: a file of nothing but a byte-order
// mark, ^Z, line ends and blanks is none, as an empty one is none.
bool ExchangeTextFound(const QString& path);

// Replaces the whole Exchange table with the lines of Exchange.txt in the work
// folder (a line of nothing but blanks is no row), in one transaction: a file
// that cannot be read, a line that cannot be converted or a database failure
// leaves the table as it was. Moves the current
// tax item to the one of the last line (or the first one when it does not exist).
ExchangeLoadResult LoadExchangeText(Context& ctx, ImportView& view);

namespace importmsg {
inline const QString kNoFile =
    QStringLiteral("There is no Exchange.txt file in the default directory!");
inline const QString kNoFileTip = QStringLiteral("There is no Exchange.txt file to import");
inline const QString kRemoving =
    QStringLiteral("Removing all existing SQLite Table Exchange Records...");
inline const QString kLoading =
    QStringLiteral("Loading the Exchange.txt records into the Exchange table...");
inline const QString kLoaded = QStringLiteral(
    "Completed! Please verify and then press the OK button to import the records");
inline const QString kEmptyTable =
    QStringLiteral("There are no data in the Exchange Table to import. Import Cancelled!");
inline const QString kPassed = QStringLiteral("Data passed edit validations.");
inline const QString kNoTaxItems = QStringLiteral("Please load this years Lumo.csv file first!");
inline const QString kEditing =
    QStringLiteral("Editing the data in the Exchange table prior to import!");
inline const QString kRemovingDetail = QStringLiteral("Removing all existing LUMO Detail Records.");
inline const QString kImporting = QStringLiteral("Importing the data in the Exchange table...");
inline const QString kCompleted = QStringLiteral("Import COMPLETED !");
} // namespace importmsg

// Checks one Exchange row and corrects it in place; returns the fault's message,
// or an empty text when the row passes. Moves `districts` to the row's tax item.
// `line` is the row's place in table order, counted from 1, for the messages that
// name it: its line of Exchange.txt unless a value above it there holds a line end.
QString CheckExchangeRow(ExchangeRow& row, DistrictPosition& districts, double collectionFeeRate,
                         qint64 line);

struct ExchangeCheckResult {
    bool ok = false;
    QString message;
    qint64 failedRowId = 0; // the Exchange row that failed
};

// Checks every Exchange row in table order, saving each passing row's
// corrections, and stops at the first that fails. The caller holds the
// transaction.
ExchangeCheckResult IsImportDataOK(Context& ctx, ImportView& view, DistrictPosition& districts);

enum class ImportOption { Replace, Append };

struct ImportResult {
    enum class Status { NoTaxItems, CheckFailed, Failed, Completed };
    Status status = Status::Failed;
    QString message;        // for the message line
    qint64 failedRowId = 0; // the Exchange row that failed its check
    int imported = 0;       // Exchange rows copied into Detail
};

// Checks the Exchange rows, then (Replace) deletes every folio, then updates the
// folio of each row's tax item and folio number or adds it. Everything runs in
// one transaction: a failed check keeps only the corrections of the rows before
// the failing one; a database failure changes nothing and is reported. Sets no
// recalculation flag and calculates nothing.
ImportResult ImportExchangeRows(Context& ctx, ImportView& view, ImportOption option);

} // namespace lumo
