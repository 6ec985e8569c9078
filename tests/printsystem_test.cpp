// Handing a finished PDF to the print system through the lp command, and what
// its answer means.
#include "core/ui/printsystem.h"
#include "tests/support/fakeprint.h"
#include "tests/support/filesizelimit.h"

#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QPagedPaintDevice>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

#include <signal.h>

using namespace lumo;
using lumo::test::FakePrintSystem;
using lumo::test::FileSizeLimit;

namespace {

// An lp command that records its arguments, says `out` and `err` and ends with
// `code`, or, when it `hangs`, never ends.
QString fakeLp(const QTemporaryDir& dir, const char* out, const char* err, int code,
               bool hangs = false) {
    const QString path = dir.filePath(QStringLiteral("lp"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '%1'\n"
                           "printf '%2'\nprintf '%3' >&2\n%4exit %5\n")
                .arg(dir.filePath(QStringLiteral("args")), QLatin1String(out), QLatin1String(err),
                     hangs ? QStringLiteral("exec sleep 600\n") : QString())
                .arg(code)
                .toUtf8());
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

} // namespace

TEST(PrintSystem, TheJobIsAcceptedOnlyWhenLpSaysSo) {
    struct Case {
        const char* out;
        const char* err;
        int code;
        bool accepted;
        const char* answer;
        bool hangs = false;
    } cases[] = {
        {"request id is Office-7 (1 file(s))\\n", "", 0, true,
         "request id is Office-7 (1 file(s))"},
        {"", "lp: Destination \"Office\" is not accepting jobs.\\n", 1, false,
         "lp: Destination \"Office\" is not accepting jobs."},
        {"", "lp: The printer or class does not exist.\\n", 1, false,
         "lp: The printer or class does not exist."},
        {"", "", 3, false, "the print command ended with code 3"},
        // Stopped after its time: the queue may or may not have the job.
        {"", "", 0, false, "the print system did not answer in time; the job may still print",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        QTemporaryDir dir;
        CupsPrintSystem cups(fakeLp(dir, c.out, c.err, c.code, c.hangs),
                             c.hangs ? 300 : CupsPrintSystem::kSubmitTimeoutMs);
        const PrintSubmission s =
            cups.submit(QStringLiteral("Office"), QStringLiteral("/tmp/x y.pdf"),
                        QStringLiteral("Detail Report"));
        EXPECT_EQ(s.accepted, c.accepted);
        EXPECT_EQ(s.answer, QLatin1String(c.answer));
        // A busy machine may stop a hung lp before it has noted its arguments.
        if (c.hangs) continue;
        QFile args(dir.filePath(QStringLiteral("args")));
        ASSERT_TRUE(args.open(QIODevice::ReadOnly));
        EXPECT_EQ(args.readAll(), QByteArray("-d\nOffice\n-t\nDetail Report\n/tmp/x y.pdf\n"));
    }
}

TEST(PrintSystem, AHungLpIsStoppedAtTheTimeSet) {
    QTemporaryDir dir;
    // Notes its process id, then never ends.
    const QString lp = dir.filePath(QStringLiteral("lp"));
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    {
        QFile f(lp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 600\n").arg(pidFile).toUtf8());
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    constexpr int timeSet = 1500;
    CupsPrintSystem cups(lp, timeSet);
    QElapsedTimer clock;
    clock.start();
    const PrintSubmission s = cups.submit(QStringLiteral("Office"), QStringLiteral("/tmp/x.pdf"),
                                          QStringLiteral("Detail Report"));
    const qint64 took = clock.elapsed();
    EXPECT_FALSE(s.accepted);
    EXPECT_EQ(s.answer, "the print system did not answer in time; the job may still print");
    // Stopped at the time set: neither before it nor after the two minutes of the default.
    EXPECT_GE(took, timeSet - 50);
    EXPECT_LT(took, 30000);
    // And stopped for good, not left running.
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const pid_t lpProcess = pid_t(pid.readAll().trimmed().toLongLong());
    ASSERT_GT(lpProcess, 0);
    const int gone = ::kill(lpProcess, 0) == -1 ? errno : 0;
    EXPECT_EQ(gone, ESRCH);
}

TEST(PrintSystem, NoPrintCommandIsARefusal) {
    QTemporaryDir dir;
    CupsPrintSystem cups(dir.filePath(QStringLiteral("no-such-lp")));
    const PrintSubmission s = cups.submit(QStringLiteral("Office"), QStringLiteral("/tmp/x.pdf"),
                                          QStringLiteral("Detail Report"));
    EXPECT_FALSE(s.accepted);
    EXPECT_TRUE(s.answer.contains(QStringLiteral("is not installed"))) << s.answer.toStdString();
}

TEST(PrintSystem, AFileCutShortByTheDiskIsReportedAndNeitherPutInPlaceNorPrinted) {
    // No printer configured: the PDF file is the print. A printer: the PDF goes
    // to it through a spool file, which must be whole before it is handed over.
    for (const bool printer : {false, true}) {
        SCOPED_TRACE(printer);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("DetailReport.pdf"));
        FakePrintSystem system;
        if (printer) system.printer = QStringLiteral("Office");
        PrintDocumentJob job;
        job.title = QStringLiteral("Detail Report");
        job.pdfFile = pdf;
        job.page = [](const QString&) {
            return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF());
        };
        job.paint = [](QPainter& p, QPagedPaintDevice& device) {
            for (int page = 0; page < 40; ++page) {
                if (page > 0) device.newPage();
                for (int line = 0; line < 60; ++line)
                    p.drawText(20, 20 + line * 12,
                               QStringLiteral("Line %1 of page %2").arg(line).arg(page));
            }
            return true;
        };
        PrintOutcome r;
        {
            FileSizeLimit limit(4096);
            r = PrintDocument(system, PrintTarget::DefaultPrinter, job);
        }
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.endsWith(FileSizeLimit::reason())) << r.error.toStdString();
        EXPECT_FALSE(QFile::exists(pdf));
        EXPECT_TRUE(system.jobs.isEmpty());

        r = PrintDocument(system, PrintTarget::DefaultPrinter, job);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        if (printer) {
            EXPECT_EQ(r.printer, QStringLiteral("Office"));
            ASSERT_EQ(system.jobs.size(), 1);
            EXPECT_GT(system.jobs[0].pdf.size(), 4096);
            EXPECT_TRUE(system.jobs[0].pdf.endsWith("%%EOF\n"));
            EXPECT_FALSE(QFile::exists(pdf));
        } else {
            EXPECT_EQ(r.pdfFile, pdf);
            EXPECT_GT(QFileInfo(pdf).size(), 4096);
        }
    }
}
