/*
 * Prints a tax item's owner list from the folio list: it refreshes the DetailReport table, lays
 * out and prints the pages, and reports progress and failure through the hooks and the prompt.
 * Database work and printing are separate steps, and printing runs only if the first step left no
 * failure text.
 */
#include "report/foliolistprint.h"

#include "core/numbers.h"
#include "report/reportprint.h"

namespace lumo::foliolist {

// Any DbError from the lookup, the fill or the folio read becomes the failure text. Print errors
// land in the same text, so one critical prompt covers both.
bool PrintDetailReport(Context& ctx, qint64 districtId, bool includeInactive, const Hooks& hooks,
                       const PrintOptions& options) {
    hooks.begin(true, true);
    hooks.message(QStringLiteral("Preparing the Report, Please Wait..."));
    hooks.yield();

    QList<DetailReportRow> rows;
    QMap<QString, QString> captions;
    QString failure;
    QString pdfFile;
    try {
        const auto district = ctx.de.byId<DistrictRow>(districtId);
        if (!district) {
            failure = QStringLiteral("the tax item is no longer in the database");
        } else {
            rows = FillDetailReport(ctx.de, *district, ctx.state.folioOrder, includeInactive);
            captions = DetailReportCaptions(*district);
            pdfFile = ctx.work.path(DetailReportPdfName(district->key(), includeInactive));
            // The list stands on its first folio after a print.
            const QList<DetailRow> folios = ctx.de.folios(district->key(), ctx.state.folioOrder);
            // This runs before printing, so the first folio becomes current even when the print
            // later fails. It reads all folios, inactive ones included.
            if (!folios.isEmpty()) ctx.state.currentDetailId = folios.front().id;
        }
    } catch (const DbError& e) {
        failure = e.reason();
    }

    PrintOutcome printed;
    if (failure.isEmpty()) {
        hooks.message(QStringLiteral("Printing the Report, Please Wait..."));
        hooks.yield();
        const QList<ReportPage> pages =
            LayoutDetailReport(rows, captions, options.stamp.value_or(CurrentReportStamp()));
        printed = PrintReportPages(pages, ctx.print, pdfFile, options.toPdf);
        if (!printed.ok) failure = printed.error;
    }

    // The busy state ends before the prompt and the final message, whichever way the print went.
    hooks.end(false, true);
    if (!failure.isEmpty()) {
        // The failure is read as a sentence after the fixed prefix, so a period is appended unless
        // one is already there.
        if (!failure.endsWith(u'.')) failure += u'.';
        ctx.prompt.critical(QStringLiteral("The report was NOT printed: ") + failure);
        hooks.message(QStringLiteral("Report NOT Printed"));
        return false;
    }
    hooks.message(printed.pdfFile.isEmpty()
                      ? QStringLiteral("Report Printed")
                      : QStringLiteral("Report Printed to ") + printed.pdfFile);
    return true;
}

bool Command_PrintActive(Context& ctx, qint64 districtId, const Hooks& hooks) {
    return PrintDetailReport(ctx, districtId, false, hooks);
}

bool Command_PrintAll(Context& ctx, qint64 districtId, const Hooks& hooks) {
    return PrintDetailReport(ctx, districtId, true, hooks);
}

} // namespace lumo::foliolist
