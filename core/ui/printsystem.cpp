#include "core/ui/printsystem.h"

#include "core/savefile.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace lumo {

namespace {

// Draws the document into `device` as PDF; an error text, or empty when done.
QString renderPdf(QIODevice& device, const PrintDocumentJob& job, const QPageLayout& page) {
    QPdfWriter pdf(&device);
    pdf.setTitle(job.title);
    pdf.setCreator(QStringLiteral("LUMO"));
    pdf.setPageLayout(page);
    QPainter painter;
    if (!painter.begin(&pdf)) return QStringLiteral("the PDF could not be started");
    const bool drawn = job.paint(painter, pdf);
    if (!painter.end() || !drawn) return QStringLiteral("the pages could not be drawn");
    return {};
}

} // namespace

QString CupsPrintSystem::defaultPrinter() const {
    return QPrinterInfo::defaultPrinter().printerName();
}

QList<QPageSize> CupsPrintSystem::pageSizes(const QString& printer) const {
    return QPrinterInfo::printerInfo(printer).supportedPageSizes();
}

QPageSize CupsPrintSystem::defaultPageSize(const QString& printer) const {
    return QPrinterInfo::printerInfo(printer).defaultPageSize();
}

PrintSubmission CupsPrintSystem::submit(const QString& printer, const QString& pdfFile,
                                        const QString& title) {
    const QString lp = QStandardPaths::findExecutable(lp_);
    if (lp.isEmpty())
        return {
            false,
            QStringLiteral("the print command %1 is not installed (package cups-client)").arg(lp_)};
    QProcess p;
    p.start(lp, {QStringLiteral("-d"), printer, QStringLiteral("-t"), title, pdfFile});
    if (!p.waitForStarted())
        return {false, QStringLiteral("the print command could not be started")};
    // The print system answers within seconds; a hung one must not hang the program.
    if (!p.waitForFinished(timeoutMs_)) {
        p.kill();
        p.waitForFinished();
        return {false,
                QStringLiteral("the print system did not answer in time; the job may still print")};
    }
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return {true, out};
    if (!err.isEmpty()) return {false, err};
    return {false, QStringLiteral("the print command ended with code %1").arg(p.exitCode())};
}

PrintOutcome PrintDocument(PrintSystem& system, PrintTarget target, const PrintDocumentJob& job) {
    PrintOutcome r;
    // Decided now, not when the window opened: printers come and go.
    const QString printer = target == PrintTarget::PdfFile ? QString() : system.defaultPrinter();
    // Drawn in memory first: the PDF writer does not look at what its device
    // answers, so the bytes go to disk afterwards, where a short write is seen.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    r.error = renderPdf(pdf, job, job.page(printer));
    if (!r.error.isEmpty()) return r;

    if (printer.isEmpty()) {
        SaveFile file(job.pdfFile);
        if (!file.open() || !file.write(pdf.data()) || !file.commit()) {
            r.error = QStringLiteral("the file ") + QDir::toNativeSeparators(job.pdfFile) +
                      QStringLiteral(" could not be written: ") + file.errorString();
            return r;
        }
        r.ok = true;
        r.pdfFile = job.pdfFile;
        return r;
    }

    // Written like any other file of the program, so that a short write names the
    // system's reason and is never handed to the queue.
    QTemporaryDir spoolDir(QDir(QDir::tempPath()).filePath(QStringLiteral("lumo-print-XXXXXX")));
    if (!spoolDir.isValid()) {
        r.error = QStringLiteral("no temporary file for the print: ") + spoolDir.errorString();
        return r;
    }
    const QString spool = spoolDir.filePath(QStringLiteral("print.pdf"));
    SaveFile file(spool);
    if (!file.open() || !file.write(pdf.data()) || !file.commit()) {
        r.error = QStringLiteral("the temporary file for the print could not be written: ") +
                  file.errorString();
        return r;
    }
    const PrintSubmission answer = system.submit(printer, spool, job.title);
    if (!answer.accepted) {
        r.error = QStringLiteral("the printer ") + printer +
                  QStringLiteral(" did not accept the job: ") + answer.answer;
        return r;
    }
    r.ok = true;
    r.printer = printer;
    return r;
}

} // namespace lumo
