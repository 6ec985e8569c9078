// Time of loading Exchange.txt and importing it into a large requisition (built,
// not run by CTest).
#include "exchange/exchangeexport.h"
#include "exchange/exchangeimport.h"
#include "tests/support/fixture.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cstdio>

using namespace lumo;
using namespace lumo::test;

namespace {
// Keeps only the last message and ignores every other view call, so the export does no window
// work.
struct QuietExportView : ExchangeExportView {
    void setExporting(bool) override {}
    void setMessage(const QString& t) override { text = t; }
    QString message() const override { return text; }
    void yieldEvents() override {}
    QString text;
};
// Discards every report, so the measured times contain no view work.
struct QuietImportView : ImportView {
    void setMessage(const QString&) override {}
    void setProgressVisible(bool) override {}
    void setProgressWidth(int) override {}
    void yieldEvents() override {}
};
} // namespace

TEST(ExchangeImportBench, FiftyThousandFolios) {
    DbFixture f;
    f.state.CollectionFeeRate = 0.0525;
    {
        // All 50,000 folios are inserted in one transaction and committed once.
        DE::Transaction tx(*f.de);
        // 50 tax items of 1000 folios each. The number t * 1000 + i is unique across them; for
        // example t = 2 and i = 5 give 2005.
        for (int t = 0; t < 50; ++t) {
            const DistrictRow d = f.addDistrict("01", QString::number(100 + t), "BE", "1");
            for (int i = 1; i <= 1000; ++i)
                f.addFolio(d, QString::number(t * 1000 + i),
                           QStringLiteral("OWNER NUMBER %1 OF A LONG STREET").arg(i), 1234.5);
        }
        tx.commit();
    }
    QuietExportView exportView;
    // The export writes the Exchange.txt that the timed loading reads.
    ASSERT_TRUE(ExchangeExport(f.ctx, exportView).run().ok);

    QuietImportView view;
    QElapsedTimer clock;
    clock.start();
    const ExchangeLoadResult loaded = LoadExchangeText(f.ctx, view);
    // restart returns the time since the last start and begins timing the next step.
    const qint64 loadMs = clock.restart();
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.lines, 50000);
    const ImportResult replaced = ImportExchangeRows(f.ctx, view, ImportOption::Replace);
    const qint64 replaceMs = clock.restart();
    ASSERT_EQ(replaced.status, ImportResult::Status::Completed);
    // Append after Replace finds every folio already present, so the count stays at 50,000.
    const ImportResult appended = ImportExchangeRows(f.ctx, view, ImportOption::Append);
    const qint64 appendMs = clock.elapsed();
    ASSERT_EQ(appended.status, ImportResult::Status::Completed);
    EXPECT_EQ(f.de->scalar("SELECT COUNT(*) FROM Detail").toInt(), 50000);
    // The times are printed rather than asserted, since they depend on the machine.
    std::printf("load of 50000 exchange lines: %lld ms\n", static_cast<long long>(loadMs));
    std::printf("check and replace import of 50000 rows: %lld ms\n", static_cast<long long>(replaceMs));
    std::printf("check and update import of 50000 rows: %lld ms\n", static_cast<long long>(appendMs));
}
