// Times the tax item calculation: one item of 50,000 folios, and every item of a
// database of 200 items of 1,000 folios each.
#include "core/calc.h"
#include "core/system.h"
#include "tests/support/fixture.h"

#include <QElapsedTimer>
#include <QSqlQuery>

#include <cstdio>
#include <ctime>

using namespace lumo;

namespace {

// Each item gets a district keyed "000", "001", … and a tax type taken from F, H, P, F by i % 4,
// with a requisition of 1234567.89. Its folios are all inserted through one prepared statement
// inside one transaction.
void fill(test::DbFixture& fx, int items, int foliosEach) {
    DE::Transaction t(*fx.de);
    QSqlQuery q(fx.de->db());
    // Ten placeholders, bound in column order: DISTRICT, FOLIO_NUM, FOLIO_DISP, ACT_PTAX,
    // TXB_PTAX, EXEMPT_IND, CLNT1_NM, NET, OVERRIDE and INACTIVE. Status, source, factor 1, grant,
    // FEE and LEVY are fixed in the text. GRANT is quoted because it is an SQL keyword.
    q.prepare(QStringLiteral(
        "INSERT INTO Detail (DISTRICT, FOLIO_NUM, FOLIO_DISP, FOLIO_STAT_CD, FOLIO_SOURCE_CD, "
        "FACTOR, ACT_PTAX, TXB_PTAX, EXEMPT_IND, \"GRANT\", CLNT1_NM, NET, FEE, LEVY, OVERRIDE, "
        "INACTIVE) VALUES (?, ?, ?, '1', 'S', 1, ?, ?, ?, ' ', ?, ?, 0, 0, ?, ?)"));
    for (int i = 0; i < items; ++i) {
        const char* types[] = {"F", "H", "P", "F"};
        DistrictRow d = fx.addDistrict(
            QStringLiteral("01"), QStringLiteral("%1").arg(i, 3, 10, QChar(u'0')),
            QStringLiteral("BS"), QStringLiteral("1"), QString::fromLatin1(types[i % 4]));
        d.PARQ_AMT = 1234567.89;
        fx.de->update(d);
        // The mix repeats by remainder: folio k = 0, 50, 100, … is exempt; k = 1, 101, … is an
        // override with NET 250; k = 3, 43, … is inactive.
        for (int k = 0; k < foliosEach; ++k) {
            const QString num = PadFolioNumber(QString::number(k + 1));
            q.addBindValue(d.key());
            q.addBindValue(num);
            q.addBindValue(num);
            q.addBindValue(100.0 + k % 97);
            // The integer remainder is taken before the division: k = 1 gives 10 + 37 / 7.0 ≈
            // 15.29, and the values range from 10 to about 152.7.
            q.addBindValue(10.0 + (k * 37) % 1000 / 7.0);
            q.addBindValue(k % 50 == 0 ? QStringLiteral("Y") : QStringLiteral(" "));
            q.addBindValue(QStringLiteral("OWNER %1").arg(k % 997));
            q.addBindValue(k % 100 == 1 ? 250.0 : 0.0);
            q.addBindValue(k % 100 == 1 ? QStringLiteral("Y") : QStringLiteral(" "));
            q.addBindValue(k % 40 == 3 ? QStringLiteral("INACTIVE") : QStringLiteral(" "));
            // A failed insert ends the program, so no timing is ever printed for a half-filled
            // database.
            if (!q.exec()) {
                std::fprintf(stderr, "insert failed\n");
                std::exit(1);
            }
        }
    }
    t.commit();
}

// Recalculates every tax item; prints and returns the wall-clock time.
double runAll(test::DbFixture& fx, const char* what) {
    // Wall time comes from QElapsedTimer in nanoseconds and CPU time from std::clock; both are
    // printed in milliseconds.
    QElapsedTimer timer;
    const std::clock_t cpu = std::clock();
    timer.start();
    // Every district is recalculated by id, so each item pays for its own transaction and commit.
    for (const DistrictRow& d : fx.de->districts())
        CalculateTaxItem(fx.ctx, d.id);
    const double wall = timer.nsecsElapsed() / 1e6;
    std::printf("%-58s %8.1f ms wall %8.1f ms cpu\n", what, wall,
                double(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC);
    return wall;
}

} // namespace

// Each block has a database of its own. The first run of each block writes new shares into every
// folio. The next run has the same inputs, so it measures the pass in which nothing changes.
int main() {
    {
        test::DbFixture fx;
        fx.state.CollectionFeeRate = 0.0525;
        fill(fx, 1, 50000);
        runAll(fx, "1 item x 50,000 folios, every folio changes");
        runAll(fx, "1 item x 50,000 folios, nothing changes");
        // Name order changes only the order of the walk, not the totals.
        fx.state.folioOrder = FolioOrder::ClientName;
        runAll(fx, "1 item x 50,000 folios, name order, nothing changes");
    }
    {
        test::DbFixture fx;
        fx.state.CollectionFeeRate = 0.0525;
        fill(fx, 200, 1000);
        runAll(fx, "200 items x 1,000 folios, every folio changes");
        runAll(fx, "200 items x 1,000 folios, nothing changes");
        // The same work in one outer transaction: without the 200 commits, each
        // of which waits for the disk.
        fx.state.CollectionFeeRate = 0.05;
        // The fee rate differs from the 0.0525 used before, so every folio's fee changes again.
        // The commit is timed on its own after the run.
        DE::Transaction all(*fx.de);
        runAll(fx, "200 items x 1,000 folios, every folio changes, one commit");
        QElapsedTimer timer;
        timer.start();
        all.commit();
        std::printf("%-58s %8.1f ms wall\n", "  that commit", timer.nsecsElapsed() / 1e6);
    }
    return 0;
}
