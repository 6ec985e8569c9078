// Time of an exchange export of a large requisition (built, not run by CTest).
// EXPORT_TAX_ITEMS sets the number of tax items of 1,000 folios (50 unless set);
// HOLD_READER_MS has another connection hold a read transaction on the database
// for that long while the export runs, and reports how the export ended.
#include "exchange/exchangeexport.h"
#include "tests/support/fixture.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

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

int envOr(const char* name, int fallback) {
    const int v = qEnvironmentVariableIntValue(name);
    return v > 0 ? v : fallback;
}

// Another program that reads the database and keeps its read transaction open.
std::thread holdReader(const QString& path, int ms, std::promise<void>& started) {
    return std::thread([path, ms, &started] {
        const QString name = QStringLiteral("bench reader");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            db.open();
            QSqlQuery q(db);
            q.exec(QStringLiteral("BEGIN"));
            q.exec(QStringLiteral("SELECT COUNT(*) FROM Detail"));
            q.next();
            started.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            q.exec(QStringLiteral("ROLLBACK"));
            q = QSqlQuery();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
}
} // namespace

TEST(ExchangeExportBench, FiftyThousandFolios) {
    const int items = envOr("EXPORT_TAX_ITEMS", 50);
    const int holdMs = qEnvironmentVariableIntValue("HOLD_READER_MS");
    DbFixture f;
    {
        DE::Transaction tx(*f.de);
        for (int t = 0; t < items; ++t) {
            const DistrictRow d = f.addDistrict("01", QString::number(100 + t), "BE", "1");
            for (int i = 1; i <= 1000; ++i)
                f.addFolio(d, QString::number(t * 1000 + i),
                           QStringLiteral("OWNER NUMBER %1 OF A LONG STREET").arg(i), 1234.5);
        }
        tx.commit();
    }
    std::promise<void> started;
    std::thread reader;
    if (holdMs > 0) {
        reader = holdReader(f.de->path(), holdMs, started);
        started.get_future().wait();
    }
    QuietView view;
    QElapsedTimer clock;
    clock.start();
    const ExchangeExportResult r = ExchangeExport(f.ctx, view).run();
    const qint64 ms = clock.elapsed();
    if (reader.joinable()) reader.join();
    if (holdMs > 0) {
        std::printf("exchange export of %d folios, another reader held for %d ms: %s after %lld ms\n"
                    "%s\n",
                    items * 1000, holdMs, r.ok ? "exported" : "failed", static_cast<long long>(ms),
                    qPrintable(view.text));
        return;
    }
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.exported, items * 1000);
    std::printf("exchange export of %d folios: %lld ms\n", items * 1000, static_cast<long long>(ms));
}
