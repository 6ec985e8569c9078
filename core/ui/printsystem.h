#pragma once
// The one way documents are printed: drawn into a PDF, then handed to the
// default printer's queue, which must accept the job; where no printer is
// configured the PDF is saved as a file instead.
#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QString>

#include <functional>

class QPainter;
class QPagedPaintDevice;

namespace lumo {

// What the print system answered to a job.
struct PrintSubmission {
    bool accepted = false;
    QString answer; // its own words: the job taken, or why it was refused
};

// The machine's print system; tests play one that accepts or refuses.
class PrintSystem {
  public:
    virtual ~PrintSystem() = default;
    // The default printer's name; empty where none is configured.
    virtual QString defaultPrinter() const = 0;
    // The page sizes the printer takes, and the one it uses unless told; empty
    // list and an invalid size where it does not say.
    virtual QList<QPageSize> pageSizes(const QString& printer) const = 0;
    virtual QPageSize defaultPageSize(const QString& printer) const = 0;
    // Hands a PDF file to the printer's queue; accepted only when the queue took the job.
    virtual PrintSubmission submit(const QString& printer, const QString& pdfFile,
                                   const QString& title) = 0;
};

// CUPS: printers as Qt's print support sees them, jobs through the lp command,
// whose exit status says whether the queue took the job. An lp that has not
// ended within `timeoutMs` is stopped and the job counted as not accepted.
class CupsPrintSystem : public PrintSystem {
  public:
    static constexpr int kSubmitTimeoutMs = 120000;

    explicit CupsPrintSystem(QString lpCommand = QStringLiteral("lp"),
                             int timeoutMs = kSubmitTimeoutMs)
        : lp_(std::move(lpCommand)), timeoutMs_(timeoutMs) {}
    QString defaultPrinter() const override;
    QList<QPageSize> pageSizes(const QString& printer) const override;
    QPageSize defaultPageSize(const QString& printer) const override;
    PrintSubmission submit(const QString& printer, const QString& pdfFile,
                           const QString& title) override;

  private:
    QString lp_;
    int timeoutMs_;
};

// A print asked for in a window: the default printer where one is configured
// when the print is asked for, else the PDF file; or the PDF file in any case.
enum class PrintTarget { DefaultPrinter, PdfFile };

struct PrintOutcome {
    bool ok = false;
    QString printer; // the queue that accepted the job
    QString pdfFile; // the file written where no printer took the print
    QString error;   // why nothing was printed
};

struct PrintDocumentJob {
    QString title;   // the job's and the PDF's name
    QString pdfFile; // where the PDF goes when it is not sent to a printer
    // The page for the printer ("" for the PDF file).
    std::function<QPageLayout(const QString& printer)> page;
    // Draws every page on a device the painter has begun; false when it could not.
    std::function<bool(QPainter&, QPagedPaintDevice&)> paint;
};

PrintOutcome PrintDocument(PrintSystem& system, PrintTarget target, const PrintDocumentJob& job);

} // namespace lumo
