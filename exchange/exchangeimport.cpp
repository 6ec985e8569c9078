/*
 * Loads Exchange.txt into the Exchange table, checks and corrects the Exchange rows, and imports
 * them as Detail folios. LoadExchangeText parses the whole file first and refuses it, without
 * touching the table, if any line fails to parse; only then does it empty Exchange and insert the
 * rows inside one transaction. ImportExchangeRows runs checkRows, which corrects each row through
 * CheckExchangeRow and writes it back by id, and then inserts or updates Detail folios keyed by
 * tax item and folio number. DistrictPosition keeps ctx.state.currentDistrictId in step with its
 * current tax item, and RowWriter prepares one statement to run for a whole loop.
 */
#include "exchange/exchangeimport.h"

#include "core/ansi.h"
#include "core/calc.h"
#include "core/numbers.h"
#include "core/system.h"
#include "exchange/exchangelayout.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>
#include <type_traits>

namespace lumo {

namespace {

// Later comparisons and writes see an empty but non-null text instead of a null one.
QString notNull(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

// Upper case one character at a time, keeping a character whose capital has no
// single-byte form (the data files could not hold it) and never changing the length.
QString upperAnsi(const QString& text) {
    QString out = notNull(text);
    for (QChar& c : out) {
        const QChar u = c.toUpper();
        // A character with no upper-case form, or one already in capitals, is kept unchanged.
        if (u == c) continue;
        // An ASCII capital always has a single-byte form, so it needs no conversion check.
        if (u.unicode() < 0x80) {
            c = u;
            continue;
        }
        bool lossless = true;
        // toAnsi is called only to learn whether the capital converts without loss. Its converted
        // text is thrown away.
        toAnsi(QString(u), &lossless);
        if (lossless) c = u;
    }
    return out;
}

// floor(part / whole * full) without the rounding of a division in doubles.
int barWidth(qint64 part, qint64 whole) {
    // The product is formed in 64 bits before the division. Part 1 of 3 gives kImportBarWidth / 3
    // rounded down, part 3 of 3 gives exactly kImportBarWidth, and a whole of 0 or less gives 0.
    return whole > 0 ? int(part * kImportBarWidth / whole) : 0;
}

// Appended to every check fault except the one for a missing requisition group.
const QString kCancelled = QStringLiteral(" Imported Cancelled!.");

// One insert or update-by-id statement, prepared once and run for many rows:
// preparing it anew for each row costs more than the write itself.
template <class Row> class RowWriter {
public:
    enum Kind { Insert, Update };
    RowWriter(DE& de, Kind kind) : kind_(kind), q_(de.db()) {
        QStringList sets, marks;
        Row r;
        // A default row is visited only to collect column names. Values are later bound by
        // position, so the Insert relies on DE::columnList<Row> naming the columns in the order
        // visitColumns visits them.
        Row::visitColumns(r, [&](const char* n, auto&) {
            sets << quoteId(n) + QStringLiteral(" = ?");
            marks << QStringLiteral("?");
        });
        const QString table = QLatin1String(Row::kTable);
        const QString sql =
            kind == Insert
                ? QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                      .arg(table, DE::columnList<Row>(), marks.join(u", "))
                : QStringLiteral("UPDATE \"%1\" SET %2 WHERE id = ?").arg(table, sets.join(u", "));
        // A statement that will not prepare throws DbError from the constructor, before any row is
        // written.
        if (!q_.prepare(sql)) fail();
    }
    qint64 run(const Row& row) {
        int i = 0;
        // The const_cast is there only because visitColumns takes a non-const row; the lambda only
        // reads each member and binds it at the next position.
        Row::visitColumns(const_cast<Row&>(row),
                          [&](const char*, auto& m) { q_.bindValue(i++, detail::toVariant(m)); });
        // For an Update, the id is bound after the last column, matching the trailing "WHERE id =
        // ?".
        if (kind_ == Update) q_.bindValue(i, row.id);
        if (!q_.exec()) fail();
        // An Insert returns the new row's id and an Update returns the id it was given, so callers
        // can record an id either way.
        return kind_ == Insert ? q_.lastInsertId().toLongLong() : row.id;
    }

private:
    [[noreturn]] void fail() {
        bool ok = false;
        // The native error code becomes the DbError code when it parses as an integer; otherwise
        // the code is -1.
        const int n = q_.lastError().nativeErrorCode().toInt(&ok);
        throw DbError(ok ? n : -1, q_.lastError().text());
    }
    Kind kind_;
    QSqlQuery q_;
};

} // namespace

// ---- the current tax item -------------------------------------------------

DistrictPosition::DistrictPosition(Context& ctx) : ctx_(ctx), rows_(ctx.de.districts()) {
    // Starts on the first tax item, then moves to the row whose id equals currentDistrictId. With
    // no rows, current is -1 and setCurrent stores 0 in the state.
    int index = rows_.isEmpty() ? -1 : 0;
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == ctx_.state.currentDistrictId) index = i;
    setCurrent(index);
}

void DistrictPosition::setCurrent(int index) {
    current_ = index;
    // Every move goes through here, so the shared state names the current row's id, or 0 when
    // there is none.
    ctx_.state.currentDistrictId = index >= 0 ? rows_[index].id : 0;
}

void DistrictPosition::moveFirst() { setCurrent(rows_.isEmpty() ? -1 : 0); }

const DistrictRow* DistrictPosition::current() const {
    // Null only when the District list loaded in the constructor was empty.
    return current_ >= 0 ? &rows_[current_] : nullptr;
}

bool DistrictPosition::PositionToDistrict(const QString& pRegionalDistrictCode,
                                          const QString& pJurisdictionCode,
                                          const QString& pJurisdictionCatalogueCode,
                                          const QString& pJurisdictionItem) {
    auto matches = [&](const DistrictRow& d) {
        return d.REG_DIST == pRegionalDistrictCode && d.JUR_DIST == pJurisdictionCode &&
               d.JUR_CAT_CD == pJurisdictionCatalogueCode && d.JUR_ITEM == pJurisdictionItem;
    };
    // The current row is tried first, so a run of rows for the same tax item needs no search.
    if (current_ >= 0 && matches(rows_[current_])) return true;
    for (int i = 0; i < rows_.size(); ++i) {
        if (matches(rows_[i])) {
            setCurrent(i);
            return true;
        }
    }
    // On no match, the position and the shared state fall back to the first tax item and false is
    // returned. current() then points to that first row, not to a match.
    moveFirst();
    return false;
}

// ---- loading Exchange.txt -------------------------------------------------

std::optional<double> readExchangeNumber(const QString& field) {
    // Accepts an optional sign and digits with at most one point: "5." and ".5" pass, while "."
    // alone, exponents and inner blanks fail. E.g. " -12.50 " trims to "-12.50" and passes.
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    const QString t = TrimBlanks(field);
    // A field of blanks reads as 0, not as an error.
    if (t.isEmpty()) return 0.0;
    if (!number.match(t).hasMatch()) return std::nullopt;
    return ValInRange(t); // none for a number too large for a double
}

std::optional<ExchangeRow> exchangeRowFromLine(const QString& line, int* badField) {
    const std::array<QString, kExchangeFieldCount> fields = readExchangeFields(line);
    ExchangeRow row;
    int index = 0;
    bool ok = true;
    // Columns are visited in field order, so the visit index is the field index. After the first
    // bad number, the remaining visits only advance the index.
    ExchangeRow::visitColumns(row, [&](const char*, auto& member) {
        const int i = index++;
        if (!ok) return;
        const QString& f = fields[i];
        // Only double members are parsed; every other member takes the field's text, with the two
        // exceptions below.
        if constexpr (std::is_same_v<std::decay_t<decltype(member)>, double>) {
            const std::optional<double> v = readExchangeNumber(f);
            if (!v) {
                ok = false;
                // badField is written only on failure; on success it keeps whatever value the
                // caller gave it.
                if (badField) *badField = i;
                return;
            }
            member = *v;
        } else if (i == 4) {
            // A blank folio number stays blank, so that the check reports it missing.
            const QString digits = TrimBlanks(f);
            member = digits.isEmpty() ? QStringLiteral("") : PadFolioNumber(digits);
        } else if (i == 7) {
            member = QStringLiteral(""); // built from the tax item's mask
        } else {
            member = f;
        }
    });
    if (!ok) return std::nullopt;
    return row;
}

// Lines of blanks are no rows: a file of nothing else holds none.
bool ExchangeTextFound(const QString& path) { return FileExists(path) && !FileHoldsNoText(path, true); }

ExchangeLoadResult LoadExchangeText(Context& ctx, ImportView& view) {
    ExchangeLoadResult result;
    const QString path = ctx.work.path(kExchangeTextFile);
    // A missing file is reported as NoFile before anything is read or opened.
    if (!FileExists(path)) {
        result.status = ExchangeLoadResult::Status::NoFile;
        result.message = importmsg::kNoFile;
        return result;
    }

    // The whole file is read and converted before the table is touched.
    QByteArray bytes;
    QString error;
    if (!readFileBytes(path, bytes, &error)) {
        result.message = QStringLiteral("Exchange.txt could not be read (") + error +
                         QStringLiteral("). The Exchange table was left as it was.");
        return result;
    }
    // A byte-order mark, ^Z, line ends and blanks alone stand for an empty file,
    // which must not empty the table.
    if (HoldsNoText(bytes, true)) {
        result.status = ExchangeLoadResult::Status::NoFile;
        result.message = importmsg::kNoFile;
        return result;
    }
    TextLines lines(bytes, ExchangeLineShape);
    // A nonzero line from lineInDoubt refuses the whole file and is reported as failedLine.
    if (const int doubt = lines.lineInDoubt()) {
        result.status = ExchangeLoadResult::Status::Refused;
        result.failedLine = doubt;
        result.message = QStringLiteral("Exchange.txt: ") + MixedLineEndsText(lines) +
                         QStringLiteral(". Nothing was loaded.");
        return result;
    }
    QList<ExchangeRow> rows;
    // Where each row begins: its editor's line is counted only for a message.
    QList<qsizetype> rowBegins;
    while (!lines.atEnd()) {
        const QByteArrayView bytesOfLine = lines.next();
        if (IsBlankExchangeLine(bytesOfLine)) continue; // no row
        const QString line = fromAnsi(bytesOfLine.toByteArray());
        int bad = -1;
        std::optional<ExchangeRow> row = exchangeRowFromLine(line, &bad);
        if (!row) {
            // bad is set here, because exchangeRowFromLine returns nothing only after it has
            // recorded the failing field.
            const ExchangeField& f = exchangeFields()[bad];
            result.status = ExchangeLoadResult::Status::Refused;
            // The line as a text editor counts it, for finding it there.
            result.failedLine = lines.lineNumber();
            result.message = QStringLiteral("Line ") + QString::number(result.failedLine) +
                             QStringLiteral(" of Exchange.txt: the ") + QLatin1String(f.label) +
                             QStringLiteral(" (") + TrimBlanks(readExchangeFields(line)[bad]) +
                             QStringLiteral(") is not a number. Nothing was loaded.");
            return result;
        }
        rows << *row;
        rowBegins << lines.lineBegin();
    }

    // DistrictPosition moves currentDistrictId while it matches rows. A failure restores the saved
    // id; a success leaves the id on the last row's tax item, or on the first tax item if that row
    // did not match.
    const qint64 districtBefore = ctx.state.currentDistrictId;
    int n = 0;
    // The row being stored; 0 outside the rows, where no line is to blame.
    int storing = 0;
    try {
        DistrictPosition districts(ctx);
        DE::Transaction tx(ctx.de);
        view.setMessage(importmsg::kRemoving);
        view.yieldEvents();
        // The table is emptied only after the whole file has parsed, so a refused file never
        // empties it.
        ctx.de.deleteAll(QStringLiteral("Exchange"));
        RowWriter<ExchangeRow> insert(ctx.de, RowWriter<ExchangeRow>::Insert);
        view.setMessage(importmsg::kLoading);
        view.yieldEvents();
        for (ExchangeRow& row : rows) {
            // storing is the 1-based index of the row being written. It is set before the write so
            // that a DbError from insert.run can name that row's line.
            storing = ++n;
            if (districts.PositionToDistrict(row.RegionalDistrictCode, row.JurisdictionCode,
                                             row.JurisdictionCatalogueCode, row.JurisdictionItem)) {
                // A row with a blank folio number gets no masked number.
                if (!row.FolioNumber.isEmpty())
                    row.FolioNumberDispledWithFolioMask =
                        FormatFolioNumber(row.FolioNumber, districts.current()->FOLIO_MASK);
            } else {
                // An unmatched row is still stored; the flag only tells the caller that at least
                // one row had no tax item.
                result.unmatchedTaxItem = true;
            }
            insert.run(row);
            view.setMessage(importmsg::kLoading + QStringLiteral(" (") + QString::number(n) +
                            QStringLiteral(")"));
            view.yieldEvents();
        }
        // Reset before the commit, so a failing commit is blamed on no line.
        storing = 0;
        tx.commit();
    } catch (const DbError& e) {
        ctx.state.currentDistrictId = districtBefore;
        result.status = ExchangeLoadResult::Status::Failed;
        result.failedLine = storing > 0 ? lines.lineNumberAt(rowBegins[storing - 1]) : 0;
        result.unmatchedTaxItem = false;
        result.message = QStringLiteral("Loading Exchange.txt FAILED") +
                         (storing > 0 ? QStringLiteral(" at line ") + QString::number(result.failedLine)
                                      : QString()) +
                         QStringLiteral(": ") + e.reason() +
                         QStringLiteral(" The Exchange table was left as it was.");
        return result;
    }
    result.status = ExchangeLoadResult::Status::Loaded;
    // lines counts stored rows; blank lines are not included.
    result.lines = n;
    result.message = importmsg::kLoaded;
    return result;
}

// ---- the check ------------------------------------------------------------

QString CheckExchangeRow(ExchangeRow& row, DistrictPosition& districts, double collectionFeeRate,
                         qint64 line) {
    const QString reg = TrimBlanks(row.RegionalDistrictCode);
    // A one- or two-character regional code passes, and a single character gets a leading zero, so
    // "7" becomes "07".
    if (reg.size() != 2 && reg.size() != 1)
        return QStringLiteral("ERROR! Missing Regional District Code found.") + kCancelled;
    if (reg.size() == 1) row.RegionalDistrictCode = u'0' + reg;
    if (TrimBlanks(row.JurisdictionCode).size() != 3)
        return QStringLiteral("ERROR! Invalid Jurisdiction Code found.") + kCancelled;
    if (TrimBlanks(row.JurisdictionCatalogueCode).size() != 2)
        return QStringLiteral("ERROR! Invalid Jurisdiction Catalogue Code found.") + kCancelled;
    if (TrimBlanks(row.JurisdictionItem).size() != 1)
        return QStringLiteral("ERROR! Invalid Jurisdiction Item found.") + kCancelled;

    row.RegionalDistrictCode = notNull(row.RegionalDistrictCode);
    row.JurisdictionCode = notNull(row.JurisdictionCode);
    row.JurisdictionCatalogueCode = notNull(row.JurisdictionCatalogueCode);
    row.JurisdictionItem = notNull(row.JurisdictionItem);
    // This moves districts to the matching tax item, whose FOLIO_MASK the masked number below
    // uses.
    if (!districts.PositionToDistrict(row.RegionalDistrictCode, row.JurisdictionCode,
                                      row.JurisdictionCatalogueCode, row.JurisdictionItem))
        return QStringLiteral("ERROR! Missing requisition group. Please load this years Lumo.csv "
                              "file first! ( ") +
               row.RegionalDistrictCode + u' ' + row.JurisdictionCode + u' ' +
               row.JurisdictionCatalogueCode + u' ' + row.JurisdictionItem + QStringLiteral(" )");

    const QString folio = TrimBlanks(row.FolioNumber);
    if (folio.isEmpty()) return QStringLiteral("ERROR! Missing Folio Number found.") + kCancelled;
    for (const QChar c : folio) {
        if (c < u'0' || c > u'9')
            return QStringLiteral("ERROR! Invalid character found (") + c +
                   QStringLiteral(") in the Folio Number (") + folio + QStringLiteral(").") +
                   kCancelled;
    }
    // Cutting a longer number to 18 digits would make it another folio's.
    qsizetype lead = 0;
    while (lead < folio.size() && folio[lead] == u'0') ++lead;
    if (folio.size() - lead > 18)
        return QStringLiteral("ERROR! The Folio Number (") + folio +
               QStringLiteral(") has more than 18 digits.") + kCancelled;
    row.FolioNumber = PadFolioNumber(folio);
    row.FolioNumberDispledWithFolioMask =
        FormatFolioNumber(row.FolioNumber, districts.current()->FOLIO_MASK);

    row.FolioStatusCode = notNull(row.FolioStatusCode);
    // The status code is compared without trimming, so " 1" fails.
    if (row.FolioStatusCode != u"1" && row.FolioStatusCode != u"3")
        return QStringLiteral("ERROR! Invalid Folio Status Code found (") + row.FolioStatusCode +
               QStringLiteral(") Must be a 1 or 3 (1-regular folio, 3-Grant Folio).") + kCancelled;
    row.FolioSourceCode = notNull(row.FolioSourceCode);
    // The size test is needed because an empty code would pass the contains test; only one of A,
    // D, E or S is accepted.
    if (row.FolioSourceCode.size() != 1 || !QStringLiteral("ADES").contains(row.FolioSourceCode))
        return QStringLiteral("ERROR! Invalid Folio Source Code found (") + row.FolioSourceCode +
               QStringLiteral(") Must be A,D,E, or S.") + kCancelled;

    // Exact texts: "inactive" and " INACTIVE" mean an active folio.
    if (row.InactiveFolio != u"INACTIVE") row.InactiveFolio = QStringLiteral(" ");
    // A table filled by another tool may hold an infinite number, which no folio may take.
    const struct {
        const double* value;
        const char* label;
    } numbers[] = {{&row.ProrateFactor, "Prorate Factor"},
                   {&row.ActualBaseAmount, "Actual Base Amount"},
                   {&row.TaxableBaseAmount, "Taxable Base Amount"},
                   {&row.NetTaxAmount, "Net Tax Amount"}};
    for (const auto& n : numbers) {
        if (!std::isfinite(*n.value))
            return QStringLiteral("ERROR! The ") + QLatin1String(n.label) +
                   QStringLiteral(" is not a number.") + kCancelled;
        // So near the limit of a double that the data file could not give it back:
        // stored, it would make every save of the year's work fail.
        if (!TextReadsBack(*n.value))
            return QStringLiteral("ERROR! The ") + QLatin1String(n.label) +
                   QStringLiteral(" on line ") + QString::number(line) + QStringLiteral(" (") +
                   NumberTextTrimmed(*n.value) +
                   QStringLiteral(") is too large for the data file.") + kCancelled;
    }
    // A negative prorate factor or base amount is set to 0, whereas a negative net tax is refused
    // further down.
    for (double* v : {&row.ProrateFactor, &row.ActualBaseAmount, &row.TaxableBaseAmount})
        if (*v < 0) *v = 0;

    // Detail holds no longer texts; cutting them would lose part of a name or address.
    auto fits = [](QString& value, int width, const char* label, QString& fault) {
        // Every text is trimmed and upper-cased in place even after an earlier field has failed.
        // fault keeps only the first overlong field's message.
        value = upperAnsi(TrimBlanks(value));
        if (value.size() > width && fault.isEmpty())
            fault = QStringLiteral("ERROR! The ") + QLatin1String(label) +
                    QStringLiteral(" is longer than ") + QString::number(width) +
                    QStringLiteral(" characters.") + kCancelled;
    };
    QString fault;
    fits(row.ClientName, 70, "Client Name", fault);
    // A missing name is reported ahead of an overlong one; because the name is trimmed first, a
    // name of blanks counts as missing.
    if (row.ClientName.isEmpty()) return QStringLiteral("ERROR! Missing Client Name.") + kCancelled;
    if (!fault.isEmpty()) return fault;
    fits(row.ClientAddressLine1, 30, "Client Address Line 1", fault);
    fits(row.ClientAddressLine2, 30, "Client Address Line 2", fault);
    fits(row.ClientAddressLine3, 30, "Client Address Line 3", fault);
    fits(row.ClientAddressLine4, 30, "Client Address Line 4", fault);
    fits(row.ClientAddressLine5, 30, "Client Address Line 5", fault);
    fits(row.LegalDescription, 32, "Legal Description", fault);
    if (!fault.isEmpty()) return fault;

    if (row.NetTaxAmount < 0)
        return QStringLiteral("ERROR! Invalid Net Tax amount! (Must not be negative).") + kCancelled;
    // The fee comes from the net tax and the year's rate, and the levy is their sum: e.g. a net of
    // 100 and a fee of 2 give a levy of 102.
    row.CollectionFee = CalculateCollectionFee(row.NetTaxAmount, collectionFeeRate);
    row.LevyAmount = row.NetTaxAmount + row.CollectionFee;
    // Any value other than exactly "Y" becomes a single blank.
    if (row.TaxCalculationOverridden != u"Y") row.TaxCalculationOverridden = QStringLiteral(" ");
    // An empty string means the row passed.
    return {};
}

namespace {

ExchangeCheckResult checkRows(Context& ctx, ImportView& view, DistrictPosition& districts,
                              QList<ExchangeRow>& rows) {
    ExchangeCheckResult result;
    // The caller's list is refilled from the table in id order, so it ends up holding the
    // corrected rows.
    rows = ctx.de.select<ExchangeRow>(QStringLiteral("ORDER BY id"));
    if (rows.isEmpty()) {
        result.message = importmsg::kEmptyTable;
        view.setMessage(result.message);
        return result;
    }
    // Each check run starts from the first tax item, whatever an earlier run left current.
    districts.moveFirst();
    const qint64 total = rows.size();
    view.setProgressWidth(0);
    view.setProgressVisible(true);
    RowWriter<ExchangeRow> save(ctx.de, RowWriter<ExchangeRow>::Update);
    for (qint64 counter = 1; counter <= total; ++counter) {
        ExchangeRow& row = rows[counter - 1];
        const QString fault =
            CheckExchangeRow(row, districts, ctx.state.CollectionFeeRate, counter);
        // Stops at the first fault: rows before it were already written back with their
        // corrections, while the failing row and those after it were not.
        if (!fault.isEmpty()) {
            result.message = fault;
            result.failedRowId = row.id;
            view.setMessage(fault);
            view.setProgressVisible(false);
            return result;
        }
        // Each corrected row is written back by id before the next row is checked.
        save.run(row);
        view.setProgressWidth(barWidth(counter, total));
    }
    result.ok = true;
    result.message = importmsg::kPassed;
    view.setMessage(result.message);
    view.setProgressVisible(false);
    return result;
}

// Every mapped column but the tax item key and the folio number.
void copyExchangeRow(const ExchangeRow& x, DetailRow& d) {
    d.FOLIO_SOURCE_CD = x.FolioSourceCode;
    d.FOLIO_DISP = x.FolioNumberDispledWithFolioMask;
    d.INACTIVE = x.InactiveFolio;
    d.FACTOR = x.ProrateFactor;
    d.ACT_PTAX = x.ActualBaseAmount;
    d.TXB_PTAX = x.TaxableBaseAmount;
    d.CLNT1_NM = x.ClientName;
    d.ADDR1 = x.ClientAddressLine1;
    d.ADDR2 = x.ClientAddressLine2;
    d.ADDR3 = x.ClientAddressLine3;
    d.ADDR4 = x.ClientAddressLine4;
    d.ADDR5 = x.ClientAddressLine5;
    d.LEGAL_DESC = x.LegalDescription;
    d.NET = x.NetTaxAmount;
    d.FEE = x.CollectionFee;
    d.LEVY = x.LevyAmount;
    d.OVERRIDE = x.TaxCalculationOverridden;
    d.FOLIO_STAT_CD = x.FolioStatusCode;
    // Status 3 marks a grant folio; GRANT and EXEMPT_IND are derived from the status, not copied.
    const bool grant = x.FolioStatusCode == u"3";
    d.GRANT = grant ? QStringLiteral("GRANT") : QStringLiteral(" ");
    d.EXEMPT_IND = grant ? QStringLiteral("Y") : QStringLiteral(" ");
}

} // namespace

ExchangeCheckResult IsImportDataOK(Context& ctx, ImportView& view, DistrictPosition& districts) {
    QList<ExchangeRow> rows;
    // The corrected rows are dropped here; only the result goes back, though checkRows has already
    // written the corrections to the table.
    return checkRows(ctx, view, districts, rows);
}

// ---- the import -----------------------------------------------------------

ImportResult ImportExchangeRows(Context& ctx, ImportView& view, ImportOption option) {
    ImportResult result;
    try {
        // With no tax items at all, nothing is checked or imported.
        if (ctx.de.scalar(QStringLiteral("SELECT COUNT(*) FROM District")).toLongLong() < 1) {
            result.status = ImportResult::Status::NoTaxItems;
            result.message = importmsg::kNoTaxItems;
            return result;
        }
        view.setMessage(importmsg::kEditing);
        view.yieldEvents();
        DE::Transaction tx(ctx.de);
        DistrictPosition districts(ctx);
        QList<ExchangeRow> rows;
        const ExchangeCheckResult check = checkRows(ctx, view, districts, rows);
        if (!check.ok) {
            // The rows before the failing one keep their corrections; no folio is touched.
            tx.commit();
            result.status = ImportResult::Status::CheckFailed;
            result.message = check.message;
            result.failedRowId = check.failedRowId;
            return result;
        }
        if (option == ImportOption::Replace) {
            view.setMessage(importmsg::kRemovingDetail);
            view.yieldEvents();
            // Replace empties Detail inside the same transaction as the import, so every folio
            // that follows is inserted.
            ctx.de.deleteAll(QStringLiteral("Detail"));
        }
        view.setMessage(importmsg::kImporting);
        view.yieldEvents();
        view.setProgressVisible(true);
        // Folios by tax item and folio number; the first of equal ones is updated.
        QHash<QString, qint64> folios;
        auto folioKey = [](const QString& district, const QString& number) {
            return district + QChar(0x1f) + number;
        };
        {
            QSqlQuery q = ctx.de.exec(
                QStringLiteral("SELECT id, DISTRICT, FOLIO_NUM FROM Detail ORDER BY id"));
            while (q.next()) {
                const QString k = folioKey(q.value(1).toString(), q.value(2).toString());
                // The query is ordered by id, so for equal keys only the lowest id is kept.
                if (!folios.contains(k)) folios.insert(k, q.value(0).toLongLong());
            }
        }
        RowWriter<DetailRow> insert(ctx.de, RowWriter<DetailRow>::Insert);
        RowWriter<DetailRow> update(ctx.de, RowWriter<DetailRow>::Update);
        const qint64 total = rows.size();
        for (qint64 counter = 1; counter <= total; ++counter) {
            const ExchangeRow& x = rows[counter - 1];
            DetailRow folio;
            // The tax item key is the four codes joined, after the check has padded the regional
            // code to two characters.
            folio.DISTRICT = x.RegionalDistrictCode + x.JurisdictionCode +
                             x.JurisdictionCatalogueCode + x.JurisdictionItem;
            folio.FOLIO_NUM = x.FolioNumber;
            copyExchangeRow(x, folio);
            const QString k = folioKey(folio.DISTRICT, folio.FOLIO_NUM);
            const auto found = folios.constFind(k);
            if (found != folios.constEnd()) {
                folio.id = *found;
                update.run(folio);
            } else {
                // A new folio's id joins the map, so a later Exchange row with the same key
                // updates that folio instead of inserting a second one.
                folios.insert(k, insert.run(folio));
            }
            view.setProgressWidth(barWidth(total - counter, total));
        }
        // Looked up before the commit: once the folios are in, nothing read after
        // may turn the import into a failure.
        const bool currentGone = option == ImportOption::Replace &&
                                 ctx.state.currentDetailId != 0 &&
                                 !ctx.de.byId<DetailRow>(ctx.state.currentDetailId);
        tx.commit();
        // The state is cleared only after the commit has returned.
        if (currentGone) ctx.state.currentDetailId = 0;
        // imported counts Exchange rows, whether each one inserted or updated a folio.
        result.imported = int(total);
    } catch (const DbError& e) {
        view.setProgressVisible(false);
        result.status = ImportResult::Status::Failed;
        result.message =
            QStringLiteral("Import FAILED! Nothing was imported and no folio was changed.");
        // The database reason is shown to the user in a message box, in addition to the short
        // message in the result.
        ctx.prompt.critical(QStringLiteral("The import failed and was undone: every folio is as "
                                           "it was before.\r\n") +
                            e.reason());
        return result;
    }
    result.status = ImportResult::Status::Completed;
    result.message = importmsg::kCompleted;
    view.setMessage(result.message);
    view.setProgressVisible(false);
    return result;
}

} // namespace lumo
