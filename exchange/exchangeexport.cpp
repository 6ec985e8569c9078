/*
 * Runs the Exchange export. Every folio of every tax item becomes an ExchangeRow, which is
 * inserted into the emptied Exchange table inside one transaction and also written as a CR LF
 * line, built by buildExchangeLine, into the Exchange file through a SaveFile. The `step` string
 * records how far run got. Failures are thrown as FileFailure, FieldOverflow or DbError and caught
 * at the end of run, where failed() or the overflow branch reports them on the view and through a
 * critical prompt. The file is flushed before the transaction commits and committed after it, so
 * only a failed rename leaves a new table beside the old file.
 */
#include "exchange/exchangeexport.h"

#include "core/numbers.h"
#include "core/savefile.h"
#include "exchange/exchangelayout.h"

#include <QSqlError>
#include <QSqlQuery>

namespace lumo {

namespace {

// A failure of the file; reported like a database failure, by its step.
struct FileFailure {
    // The file's errorString at the call that failed.
    QString reason;
};

// A value too wide for its field: the export is refused rather than written
// with its leading digits dropped.
struct FieldOverflow {
    // The whole folio is kept so that the message can name the folio and its tax item and rebuild
    // the value; `field` indexes exchangeFields().
    DetailRow folio;
    int field;
};

// The native code is read with toInt, which gives 0 when the driver's code is not a number.
DbError dbFailure(const QSqlQuery& q) {
    return DbError(q.lastError().nativeErrorCode().toInt(), q.lastError().text());
}

// Walks the row's columns counting up to `field`. Only a double column gets text, formatted with
// that field's mask, so an overflowing text column gives an empty string.
QString overflowValueText(const ExchangeRow& row, int field) {
    QString text;
    int index = 0;
    ExchangeRow::visitColumns(row, [&](const char*, const auto& value) {
        if (index++ != field) return;
        // if constexpr keeps FormatMask from being compiled for the text columns.
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, double>)
            text = FormatMask(value, QString::fromLatin1(exchangeFields()[field].mask));
    });
    return text;
}

} // namespace

ExchangeRow exchangeRowFromDetail(const DetailRow& d) {
    ExchangeRow e;
    // The district code is split by position: "AB123CD9" gives "AB", "123", "CD" and "9". A
    // shorter code gives short or empty parts, since mid past the end yields an empty string.
    e.RegionalDistrictCode = d.DISTRICT.mid(0, 2);
    e.JurisdictionCode = d.DISTRICT.mid(2, 3);
    e.JurisdictionCatalogueCode = d.DISTRICT.mid(5, 2);
    e.JurisdictionItem = d.DISTRICT.mid(7, 1);
    e.FolioNumber = d.FOLIO_NUM;
    e.FolioStatusCode = d.FOLIO_STAT_CD;
    e.FolioSourceCode = d.FOLIO_SOURCE_CD;
    e.FolioNumberDispledWithFolioMask = d.FOLIO_DISP;
    e.InactiveFolio = d.INACTIVE;
    e.ProrateFactor = d.FACTOR;
    e.ActualBaseAmount = d.ACT_PTAX;
    e.TaxableBaseAmount = d.TXB_PTAX;
    e.ClientName = d.CLNT1_NM;
    e.ClientAddressLine1 = d.ADDR1;
    e.ClientAddressLine2 = d.ADDR2;
    e.ClientAddressLine3 = d.ADDR3;
    e.ClientAddressLine4 = d.ADDR4;
    e.ClientAddressLine5 = d.ADDR5;
    e.LegalDescription = d.LEGAL_DESC;
    e.NetTaxAmount = d.NET;
    e.CollectionFee = d.FEE;
    e.LevyAmount = d.LEVY;
    e.TaxCalculationOverridden = d.OVERRIDE;
    return e;
}

// Builds two forms of the report: a one-line text for the message line and a CR LF text for the
// dialog. The file reason and the database reason are each appended only when not empty. The view
// then leaves its exporting state.
void ExchangeExport::failed(ExchangeExportResult& result, const QString& step,
                            const QString& fileReason, const QString& dbReason) {
    // A database or file failure: nothing is replaced. Either is named with its
    // reason: the system's for the file, the database's (a full disk, another
    // program holding it) for the table.
    result.debugStep = step;
    QString line = QStringLiteral("Unexpected error occurred (") + step +
                   QStringLiteral("). Ensure that the Lumo.mdb is not open. Check diskspace... "
                                  "then try again");
    QString text = QStringLiteral("Unexpected error occurred: (") + step +
                   QStringLiteral(")\r\nEnsure that the Lumo.mdb is not open.\r\n"
                                  "Check diskspace... then try again");
    if (!fileReason.isEmpty()) {
        line += QStringLiteral(" (") + fileReason + u')';
        text += QStringLiteral("\r\n\r\n") + ctx_.work.path(kExchangeFileName) +
                QStringLiteral(" could not be written: ") + fileReason;
    }
    if (!dbReason.isEmpty()) {
        line += QStringLiteral(" (") + dbReason + u')';
        text += QStringLiteral("\r\n\r\n") + dbReason;
    }
    view_.setMessage(line);
    ctx_.prompt.critical(text);
    view_.setExporting(false);
    view_.yieldEvents();
}

ExchangeExportResult ExchangeExport::run() {
    ExchangeExportResult result;
    QString step = QStringLiteral("1");
    view_.setExporting(true);
    view_.setMessage(kStartMessage);
    // Read back from the view so that the progress counts are appended to exactly what it shows.
    const QString prefix = view_.message();
    view_.yieldEvents();

    try {
        step = QStringLiteral("2");
        // The previous file stays whole until the new one is complete.
        SaveFile file(ctx_.work.path(kExchangeFileName));
        // Thrown before the transaction starts, so a file that cannot be opened leaves the table
        // untouched.
        if (!file.open()) throw FileFailure{file.errorString()};
        int counter = 0;

        step = QStringLiteral("23");
        DE::Transaction tx(ctx_.de);
        // The old rows are deleted inside the same transaction as the inserts that replace them.
        ctx_.de.deleteAll(QStringLiteral("Exchange"));
        step = QStringLiteral("30");
        view_.yieldEvents();

        // Every folio of every tax item, in the order the folio list last used.
        step = QStringLiteral("32");
        // Not limited to one district: every folio, in the folio list's current order.
        const QList<DetailRow> folios = ctx_.de.select<DetailRow>(DE::orderBy(ctx_.state.folioOrder));
        const int total = int(folios.size());
        // One statement prepared for every row: preparing it anew each time
        // costs more than the insert itself.
        QSqlQuery insert(ctx_.de.db());
        {
            QStringList marks;
            // One placeholder for each of kExchangeFieldCount columns; the list must match the
            // column list and the number of values visitColumns binds.
            for (int i = 0; i < kExchangeFieldCount; ++i) marks << QStringLiteral("?");
            if (!insert.prepare(QStringLiteral("INSERT INTO Exchange (%1) VALUES (%2)")
                                    .arg(DE::columnList<ExchangeRow>(), marks.join(u", "))))
                throw dbFailure(insert);
        }
        step = QStringLiteral("34");
        for (const DetailRow& folio : folios) {
            ++counter;
            // Only every kProgressEvery-th row updates the message and yields, which reads, for
            // example, "… (1000/4321)".
            if (counter % kProgressEvery == 0) {
                view_.setMessage(prefix + QStringLiteral(" (") + QString::number(counter) + u'/' +
                                 QString::number(total) + u')');
                view_.yieldEvents();
            }
            step = QStringLiteral("36");
            ExchangeRow row = exchangeRowFromDetail(folio);
            step = QStringLiteral("61");
            int bind = 0;
            // Positions are bound in visitColumns' order, which must be the order of
            // DE::columnList<ExchangeRow>() in the prepared statement.
            ExchangeRow::visitColumns(row, [&](const char*, const auto& value) {
                insert.bindValue(bind++, detail::toVariant(value));
            });
            if (!insert.exec()) throw dbFailure(insert);
            const ExchangeLine line = buildExchangeLine(row);
            // The row is already inserted when its line turns out too wide; the throw leaves it
            // uncommitted along with the rest.
            if (!line.ok()) throw FieldOverflow{folio, line.overflowField};
            if (!file.write(line.bytes + "\r\n")) throw FileFailure{file.errorString()};
            step = QStringLiteral("63");
        }

        step = QStringLiteral("67");
        // Every line is on the disk before the table is committed, and the file is
        // put in place only after it: a failure up to the commit replaces neither.
        if (!file.flush()) throw FileFailure{file.errorString()};
        tx.commit();
        if (!file.commit()) {
            // Only the renaming failed: the table is new, the file is not.
            const QString path = ctx_.work.path(kExchangeFileName);
            view_.setMessage(QStringLiteral("Export to the Exchange table complete (") +
                             QString::number(counter) + QStringLiteral(" Records), but ") + path +
                             QStringLiteral(" could not be replaced: ") + file.errorString());
            ctx_.prompt.critical(QStringLiteral("The Exchange table in Lumo.mdb now holds the ") +
                                 QString::number(counter) +
                                 QStringLiteral(" exported records, but they could not be "
                                                "written to ") +
                                 path + QStringLiteral(": ") + file.errorString() +
                                 QStringLiteral("\r\nThat file was left as it was. Export again "
                                                "once the problem is solved."));
            // ok stays false; tableOnly and the count tell the caller that only the table was
            // replaced.
            result.exported = counter;
            result.tableOnly = true;
            view_.setExporting(false);
            view_.yieldEvents();
            return result;
        }

        step = QStringLiteral("68");
        view_.setMessage(QStringLiteral("Export to the Exchange table in the Lumo.mdb SQLite file "
                                        "complete. ") +
                         QString::number(counter) + QStringLiteral(" Records exported"));
        result.ok = true;
        result.exported = counter;
    } catch (const FieldOverflow& o) {
        const ExchangeField& f = exchangeFields()[o.field];
        // The folio is named by its display form, or by its number when that form is blank.
        const QString folioName = TrimBlanks(o.folio.FOLIO_DISP).isEmpty()
                                      ? TrimBlanks(o.folio.FOLIO_NUM)
                                      : TrimBlanks(o.folio.FOLIO_DISP);
        const QString text =
            QStringLiteral("Export refused: the %1 %2 of folio %3 of tax item %4 does not fit its "
                           "%5-character field in Exchange.txt. Nothing was exported; correct the "
                           "folio, then try again.")
                .arg(QLatin1String(f.label),
                     overflowValueText(exchangeRowFromDetail(o.folio), o.field), folioName,
                     o.folio.DISTRICT, QString::number(f.width));
        // Nothing was committed or renamed; refused tells this case apart from a database or file
        // failure.
        result.refused = true;
        view_.setMessage(text);
        ctx_.prompt.critical(text);
        view_.setExporting(false);
        view_.yieldEvents();
        return result;
    } catch (const FileFailure& f) {
        failed(result, step, f.reason);
        return result;
    } catch (const DbError& e) {
        // A database held by another program is reported with the error's own description;
        // otherwise with the driver's reason.
        failed(result, step, QString(),
               e.inUse() ? e.description()
                         : e.reason());
        return result;
    } catch (...) {
        // Any other exception is reported by its step alone.
        failed(result, step, QString());
        return result;
    }

    // Reached only after a full success; every failure branch has already cleared the exporting
    // state and returned.
    view_.setExporting(false);
    step = QStringLiteral("90");
    view_.yieldEvents();
    return result;
}

} // namespace lumo
