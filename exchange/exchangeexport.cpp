#include "exchange/exchangeexport.h"

#include "core/numbers.h"
#include "exchange/exchangelayout.h"

#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>

namespace lumo {

namespace {

// A failure of the file; reported like a database failure, by its step.
struct FileFailure {
    QString reason;
};

// A value too wide for its field: the export is refused rather than written
// with its leading digits dropped.
struct FieldOverflow {
    DetailRow folio;
    int field;
};

DbError dbFailure(const QSqlQuery& q) {
    return DbError(q.lastError().nativeErrorCode().toInt(), q.lastError().text());
}

QString overflowValueText(const ExchangeRow& row, int field) {
    QString text;
    int index = 0;
    ExchangeRow::visitColumns(row, [&](const char*, const auto& value) {
        if (index++ != field) return;
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, double>)
            text = FormatMask(value, QString::fromLatin1(exchangeFields()[field].mask));
    });
    return text;
}

} // namespace

ExchangeRow exchangeRowFromDetail(const DetailRow& d) {
    ExchangeRow e;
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

ExchangeExportResult ExchangeExport::run() {
    ExchangeExportResult result;
    QString step = QStringLiteral("1");
    view_.setExporting(true);
    view_.setMessage(kStartMessage);
    const QString prefix = view_.message();
    view_.yieldEvents();

    try {
        step = QStringLiteral("2");
        // The previous file stays whole until the new one is complete.
        QSaveFile file(ctx_.work.path(kExchangeFileName));
        if (!file.open(QIODevice::WriteOnly)) throw FileFailure{file.errorString()};
        int counter = 0;

        step = QStringLiteral("23");
        DE::Transaction tx(ctx_.de);
        ctx_.de.deleteAll(QStringLiteral("Exchange"));
        step = QStringLiteral("30");
        view_.yieldEvents();

        // Every folio of every tax item, in the order the folio list last used.
        step = QStringLiteral("32");
        const QList<DetailRow> folios = ctx_.de.select<DetailRow>(DE::orderBy(ctx_.state.folioOrder));
        const int total = int(folios.size());
        // One statement prepared for every row: preparing it anew each time
        // costs more than the insert itself.
        QSqlQuery insert(ctx_.de.db());
        {
            QStringList marks;
            for (int i = 0; i < kExchangeFieldCount; ++i) marks << QStringLiteral("?");
            if (!insert.prepare(QStringLiteral("INSERT INTO Exchange (%1) VALUES (%2)")
                                    .arg(DE::columnList<ExchangeRow>(), marks.join(u", "))))
                throw dbFailure(insert);
        }
        step = QStringLiteral("34");
        for (const DetailRow& folio : folios) {
            ++counter;
            if (counter % kProgressEvery == 0) {
                view_.setMessage(prefix + QStringLiteral(" (") + QString::number(counter) + u'/' +
                                 QString::number(total) + u')');
                view_.yieldEvents();
            }
            step = QStringLiteral("36");
            ExchangeRow row = exchangeRowFromDetail(folio);
            step = QStringLiteral("61");
            int bind = 0;
            ExchangeRow::visitColumns(row, [&](const char*, const auto& value) {
                insert.bindValue(bind++, detail::toVariant(value));
            });
            if (!insert.exec()) throw dbFailure(insert);
            const ExchangeLine line = buildExchangeLine(row);
            if (!line.ok()) throw FieldOverflow{folio, line.overflowField};
            if (file.write(line.bytes + "\r\n") != line.bytes.size() + 2)
                throw FileFailure{file.errorString()};
            step = QStringLiteral("63");
        }

        step = QStringLiteral("67");
        // The file is put in place first: when that fails, the table rolls back too.
        if (!file.commit()) throw FileFailure{file.errorString()};
        tx.commit();

        step = QStringLiteral("68");
        view_.setMessage(QStringLiteral("Export to the Exchange table in the Lumo.mdb SQLite file "
                                        "complete. ") +
                         QString::number(counter) + QStringLiteral(" Records exported"));
        result.ok = true;
        result.exported = counter;
    } catch (const FieldOverflow& o) {
        const ExchangeField& f = exchangeFields()[o.field];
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
        result.refused = true;
        view_.setMessage(text);
        ctx_.prompt.critical(text);
        view_.setExporting(false);
        view_.yieldEvents();
        return result;
    } catch (...) {
        // A database or file failure: nothing is replaced.
        result.debugStep = step;
        view_.setMessage(QStringLiteral("Unexpected error occurred (") + step +
                         QStringLiteral("). Ensure that the Lumo.mdb is not open. Check "
                                        "diskspace... then try again"));
        ctx_.prompt.critical(QStringLiteral("Unexpected error occurred: (") + step +
                             QStringLiteral(")\r\nEnsure that the Lumo.mdb is not open.\r\n"
                                            "Check diskspace... then try again"));
        view_.setExporting(false);
        view_.yieldEvents();
        return result;
    }

    view_.setExporting(false);
    step = QStringLiteral("90");
    view_.yieldEvents();
    return result;
}

} // namespace lumo
