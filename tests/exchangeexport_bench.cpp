// Time of an exchange export of a large requisition (built, not run by CTest).
#include "exchange/exchangeexport.h"
#include "tests/support/fixture.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cstdio>

using namespace lumo;
using namespace lumo::test;

namespace {
class QuietView : public ExchangeExportView {
public:
    void setExporting(bool) override {}
    void setMessage(const QString& t) override { text = t; }
    QString message() const override { return text; }
    void yieldEvents() override {}
    QString text;
};
} // namespace

TEST(ExchangeExportBench, FiftyThousandFolios) {
    DbFixture f;
    {
        DE::Transaction tx(*f.de);
        for (int t = 0; t < 50; ++t) {
            const DistrictRow d = f.addDistrict("01", QString::number(100 + t), "BE", "1");
            for (int i = 1; i <= 1000; ++i)
                f.addFolio(d, QString::number(t * 1000 + i),
                           QStringLiteral("OWNER NUMBER %1 OF A LONG STREET").arg(i), 1234.5);
        }
        tx.commit();
    }
    QuietView view;
    QElapsedTimer clock;
    clock.start();
    const ExchangeExportResult r = ExchangeExport(f.ctx, view).run();
    const qint64 ms = clock.elapsed();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.exported, 50000);
    std::printf("exchange export of 50000 folios: %lld ms\n", static_cast<long long>(ms));
}
