/*
 * Builds Export.csv from one tax item's folios. Each DetailRow becomes one comma-joined line: text
 * fields lose their line breaks and commas, and numbers are formatted through fixed masks.
 * WriteExportCsv gathers those lines in the folio list's order and hands them to
 * writeFileAtomically. Command_Export wraps that in a yes/no question, the hooks' begin and end
 * calls, and messages on the message line, and it reports a database error apart from a file
 * failure.
 */
#include "exchange/csvexport.h"

#include "core/ansi.h"
#include "core/numbers.h"
#include "core/system.h"

#include <QStringList>

#include <cmath>

namespace lumo {

namespace {

// Other tools split on commas and lines, so neither may survive inside a value.
QString textField(const QString& value) {
    QString s = value; // a null column gives an empty field
    // Each CR and LF becomes a blank before trimming, so a value that ends in a line break, such
    // as "12 Main St\r\n", ends up as "12 Main St".
    s.replace(u'\r', u' ');
    s.replace(u'\n', u' ');
    s = TrimBlanks(s);
    // Commas are removed rather than replaced and only after trimming, so "Smith, John" becomes
    // "Smith John" and never shifts the later fields.
    s.remove(u',');
    return s;
}

// The mask decides the digits after the point; the result is trimmed so that the field holds only
// the formatted number.
QString numberField(double value, QStringView mask) { return TrimBlanks(FormatMask(value, mask)); }

// Shared by the four money columns, which are written with two decimals; the prorate factor uses
// its own mask with four.
const QString kAmount = QStringLiteral("##########0.00");

// The field names are listed in the same order as the fields ExportCsvLine writes; the single
// blank entry gives an empty line before the question once the parts are joined with CR LF.
QString confirmationText() {
    return QStringList{
        QStringLiteral("All Records will be exported to a delimited ASCII file Export.csv in the "
                       "current directory. Fields exported are:"),
        QStringLiteral("Folio Number"),
        QStringLiteral("Folio Status Code"),
        QStringLiteral("Parcel Tax Folio Source Code"),
        QStringLiteral("Parcel Tax Prorate Factor"),
        QStringLiteral("Actual Parcel Tax Base Amount"),
        QStringLiteral("Taxable Parcel Tax Base Amount"),
        QStringLiteral("Exempt Indicator"),
        QStringLiteral("Client Name"),
        QStringLiteral("Client Address Line 1"),
        QStringLiteral("Client Address Line 2"),
        QStringLiteral("Client Address Line 3"),
        QStringLiteral("Client Address Line 4"),
        QStringLiteral("Client Address Line 5"),
        QStringLiteral("Free Form Legal Description"),
        QStringLiteral("Net Amount"),
        QStringLiteral("Collection Fee   (LEVY = NET + FEE)"),
        QStringLiteral("Tax Calculation Overridden Y/N"),
        QStringLiteral("Inactive Folio (Y, else blank)"),
        QStringLiteral(" "),
        QStringLiteral("Do you want to create this export file? (yes - continues, no - CANCEL the "
                       "export)"),
    }
        .join(QStringLiteral("\r\n"));
}

} // namespace

// Eighteen fields in a fixed order that matches confirmationText. The inactive flag becomes "Y"
// only for exactly "INACTIVE"; any other value, including an empty one, gives an empty last field.
QString ExportCsvLine(const DetailRow& f) {
    const QStringList fields{
        textField(f.FOLIO_NUM),
        textField(f.FOLIO_STAT_CD),
        textField(f.FOLIO_SOURCE_CD),
        numberField(f.FACTOR, u"####0.0000"),
        numberField(f.ACT_PTAX, kAmount),
        numberField(f.TXB_PTAX, kAmount),
        textField(f.EXEMPT_IND),
        textField(f.CLNT1_NM),
        textField(f.ADDR1),
        textField(f.ADDR2),
        textField(f.ADDR3),
        textField(f.ADDR4),
        textField(f.ADDR5),
        textField(f.LEGAL_DESC),
        numberField(f.NET, kAmount),
        numberField(f.FEE, kAmount),
        textField(f.OVERRIDE),
        f.INACTIVE == u"INACTIVE" ? QStringLiteral("Y") : QString(),
    };
    // RemoveQuotes runs over the whole joined line, commas included, not over each field.
    return RemoveQuotes(fields.join(u','));
}

// An id with no District row yields no lines, and the file is still written, empty.
bool WriteExportCsv(Context& ctx, qint64 districtId, QString* error) {
    QStringList lines;
    if (const auto d = ctx.de.byId<DistrictRow>(districtId)) {
        for (const DetailRow& f : ctx.de.folios(d->key(), ctx.state.folioOrder)) {
            // Such an amount has no digits to write; no file is better than a wrong one.
            for (const double v : {f.FACTOR, f.ACT_PTAX, f.TXB_PTAX, f.NET, f.FEE}) {
                // All five amounts are checked before the line is built. The first one that is not
                // finite stops the whole export, and the error names its folio.
                if (!std::isfinite(v)) {
                    if (error)
                        *error = QStringLiteral("the folio ") + f.FOLIO_NUM +
                                 QStringLiteral(" holds an amount that is not a number");
                    // Returning here skips writeFileAtomically, so an existing Export.csv stays as
                    // it was.
                    return false;
                }
            }
            lines << ExportCsvLine(f);
        }
    }
    return writeFileAtomically(ctx.work.path(kExportCsvFile), ansiLines(lines), error);
}

namespace foliolist {

// begin runs before the question, and both the cancel path and the finished path call end(false,
// true).
bool Command_Export(Context& ctx, qint64 districtId, const Hooks& hooks) {
    hooks.begin(true, true);
    if (!ctx.prompt.askYesNo(confirmationText(), QStringLiteral("LUMO Export Details"))) {
        ctx.prompt.information(QStringLiteral("Export CANCELLED"), QStringLiteral("LUMO Export Data"));
        hooks.message(QStringLiteral("Export CANCELLED"));
        hooks.end(false, true);
        return false;
    }
    hooks.message(QStringLiteral("Please wait while exporting..."));
    QString why;
    QString dbFault; // the database's fault: the file was not touched
    bool ok = false;
    try {
        ok = WriteExportCsv(ctx, districtId, &why);
    } catch (const DbError& e) {
        // A database held by another program is described by the error itself; any other failure
        // names the database's path and the driver's reason.
        dbFault = e.inUse() ? e.description()
                            : QStringLiteral("The folios could not be read from the database ") +
                                  ctx.de.path() + QStringLiteral(": ") + e.reason();
    }
    hooks.end(false, true);
    if (ok) {
        hooks.message(QStringLiteral("Export Complete! (Export.csv)"));
    } else {
        // dbFault empty means WriteExportCsv returned false and `why` holds its reason; otherwise
        // reading failed before any file was written.
        const QString path = ctx.work.path(kExportCsvFile);
        ctx.prompt.critical(
            dbFault.isEmpty()
                ? QStringLiteral("Export FAILED: ") + path + QStringLiteral(" could not be written (") +
                      why +
                      QStringLiteral("). Make sure the file is not open in another program and check "
                                     "the disk space.")
                : QStringLiteral("Export FAILED: ") + dbFault + QStringLiteral(" ") + path +
                      QStringLiteral(" was left as it was."),
            QStringLiteral("LUMO Export Data"));
        hooks.message(QStringLiteral("Export FAILED (Export.csv)"));
    }
    // Reached only after the user said yes, whether the export succeeded or not; the cancel path
    // returns without it.
    if (hooks.enableExport) hooks.enableExport();
    return ok;
}

} // namespace foliolist
} // namespace lumo
