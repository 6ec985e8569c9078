#pragma once
// A print system that tests configure: no printer, or one that accepts or
// refuses every job, keeping what it was handed.
#include "core/ui/printsystem.h"

#include <QByteArray>

namespace lumo::test {

class FakePrintSystem : public PrintSystem {
  public:
    QString printer;        // the default printer; empty: none configured
    QList<QPageSize> sizes; // what it takes
    QPageSize pageSize;     // what it uses unless told
    PrintSubmission answer{true, QStringLiteral("request id is fake-1 (1 file(s))")};

    struct Job {
        QString printer, title;
        QByteArray pdf; // the file's bytes when it was handed over
    };
    QList<Job> jobs; // every job handed over, accepted or not

    QString defaultPrinter() const override { return printer; }
    QList<QPageSize> pageSizes(const QString&) const override { return sizes; }
    QPageSize defaultPageSize(const QString&) const override { return pageSize; }
    PrintSubmission submit(const QString& to, const QString& pdfFile,
                           const QString& title) override;

    // Plays a queue that refuses jobs, as CUPS does after cupsreject.
    void refuse() {
        answer = {false,
                  QStringLiteral("lp: Destination \"%1\" is not accepting jobs.").arg(printer)};
    }
};

} // namespace lumo::test
