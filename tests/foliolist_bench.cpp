// Times the folio list on one tax item of 50,000 folios: opening it (the
// recalculation included) when every amount changes and when none does, a
// change of sort order, an inactivation and "Recalculate".
#include "screens/foliolist.h"
#include "core/system.h"
#include "tests/support/fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace lumo;

namespace {

// The tax item's folio count; the fill and both row-count checks rely on it.
constexpr int kFolios = 50000;

// Sets the tax item's amount to share, bounds, folio-number sort and mask. It then inserts every
// folio through one prepared statement inside one transaction, committed at the end; a failed
// insert aborts the run. Rows go in with NET, FEE and LEVY at zero, so the first opening has every
// amount to write.
DistrictRow fill(test::DbFixture& fx) {
    DistrictRow d = fx.addDistrict("01", "234", "BS", "1", "F");
    d.PARQ_AMT = 1234567.89;
    d.MIN_AMT = 1;
    d.MAX_AMT = 100000;
    d.SORTORDER = "F";
    d.FOLIO_MASK = "###-###-###";
    fx.de->update(d);
    DE::Transaction t(*fx.de);
    QSqlQuery q(fx.de->db());
    q.prepare(QStringLiteral(
        "INSERT INTO Detail (DISTRICT, FOLIO_NUM, FOLIO_DISP, FOLIO_STAT_CD, FOLIO_SOURCE_CD, "
        "FACTOR, ACT_PTAX, TXB_PTAX, EXEMPT_IND, \"GRANT\", CLNT1_NM, ADDR1, ADDR2, ADDR3, ADDR4, "
        "ADDR5, LEGAL_DESC, NET, FEE, LEVY, OVERRIDE, INACTIVE) VALUES (?, ?, ?, '1', 'S', 1, ?, ?, "
        "' ', ' ', ?, ?, 'ADDRESS LINE 2', 'SOMEWHERE BC', ' ', ' ', ?, 0, 0, 0, ' ', ?)"));
    for (int k = 0; k < kFolios; ++k) {
        // k * 7 + 1 gives distinct numbers (1, 8, 15, ...), each padded and then formatted under
        // the mask for its shown form.
        const QString num = PadFolioNumber(QString::number(k * 7 + 1));
        q.addBindValue(d.key());
        q.addBindValue(num);
        q.addBindValue(FormatFolioNumber(num, d.FOLIO_MASK));
        q.addBindValue(100.0 + k % 97);
        // (k * 37) % 1000 runs from 0 to 999, so the taxable value stays between 10 and about
        // 152.7, inside the 1..100000 bounds; no folio is out of range.
        q.addBindValue(10.0 + (k * 37) % 1000 / 7.0);
        q.addBindValue(QStringLiteral("OWNER NUMBER %1").arg((k * 7919) % 50000));
        q.addBindValue(QStringLiteral("%1 MAIN STREET").arg(k));
        q.addBindValue(QStringLiteral("LOT %1 PLAN 12345").arg(k));
        // k % 40 == 3 marks one folio in forty as inactive.
        q.addBindValue(k % 40 == 3 ? QStringLiteral("INACTIVE") : QStringLiteral(" "));
        if (!q.exec()) std::abort();
    }
    t.commit();
    fx.state.currentDistrictId = d.id;
    return d;
}

// Runs the work once, prints its name and time in milliseconds, and returns the time.
double timed(const char* what, const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    const double ms = timer.nsecsElapsed() / 1e6;
    std::printf("%-60s %8.1f ms\n", what, ms);
    return ms;
}

} // namespace

// The first window, destroyed at the end of the block, writes every folio's amounts as it opens;
// the second finds them already right.
TEST(FolioListBench, FiftyThousandFolios) {
    test::DbFixture fx;
    fx.state.CollectionFeeRate = 0.0525;
    fill(fx);
    {
        std::unique_ptr<TaxItem_Details> w;
        timed("open, every folio's amounts written", [&] { w.reset(new TaxItem_Details(fx.ctx, {})); });
        ASSERT_EQ(w->grid()->model()->rowCount(), kFolios);
    }
    std::unique_ptr<TaxItem_Details> w;
    const double open = timed("open, nothing to write", [&] { w.reset(new TaxItem_Details(fx.ctx, {})); });
    ASSERT_EQ(w->grid()->model()->rowCount(), kFolios);
    w->resize(1200, 800);
    w->show();
    timed("first paint", [&] { QCoreApplication::processEvents(); });
    // Makes a middle folio current so each sort change has to find it again.
    w->grid()->setCurrentId(w->grid()->gridModel()->idAt(kFolios / 2));
    timed("sort by name", [&] {
        w->findChild<QRadioButton*>("Option_Sort_Name")->setChecked(true);
    });
    timed("sort by folio number", [&] {
        w->findChild<QRadioButton*>("Option_Sort_FolioNumber")->setChecked(true);
    });
    timed("inactivate the current folio", [&] { w->Command_Inactivate_Click(); });
    timed("recalculate", [&] { w->Command_Calculate_Click(); });
    timed("model reload only", [&] { w->grid()->gridModel()->reload(); });
    timed("grid rebind", [&] { w->grid()->rebind(); });
    // The raised flag makes closing recalculate.
    timed("close with the flag set", [&] {
        fx.state.setRecalcNeeded(true);
        w->Command_Close_Click();
    });
    // Only the second opening is held to a limit, one second.
    EXPECT_LT(open, 1000.0);
}
