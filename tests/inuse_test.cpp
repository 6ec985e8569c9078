// A database that another program holds: every write of many rows fails at its
// start, within the busy timeout, says the database is in use and changes nothing;
// once the other program lets go, the same write goes through. Reads go on.
#include "core/calc.h"
#include "core/folioentry.h"
#include "core/rate.h"
#include "core/schema.h"
#include "core/sqlitestatement.h"
#include "exchange/csvexport.h"
#include "exchange/exchangeexport.h"
#include "exchange/exchangeimport.h"
#include "report/detailreport.h"
#include "startup/datafile.h"
#include "tests/support/dbtrouble.h"
#include "tests/support/fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

using namespace lumo;
using namespace lumo::test;

namespace {

// Export view that shows nothing: it keeps every message in order, and message() returns the
// latest one, or an empty string before the first, so a case can search everything the export
// said.
struct QuietExportView : ExchangeExportView {
    void setExporting(bool) override {}
    void setMessage(const QString& t) override { messages << t; }
    QString message() const override { return messages.isEmpty() ? QString() : messages.back(); }
    void yieldEvents() override {}
    QStringList messages;
};

// Import view that shows nothing and keeps every message it is given, so the in-use text can be
// found among them.
struct QuietImportView : ImportView {
    void setMessage(const QString& t) override { messages << t; }
    void setProgressVisible(bool) override {}
    void setProgressWidth(int) override {}
    void yieldEvents() override {}
    QStringList messages;
};

// The statements that change rows, while it lives.
class WriteRecorder {
public:
    // The QSQLITE driver's handle() is a QVariant that holds the sqlite3 pointer, so constData()
    // is read as a pointer to it; the handle is borrowed, not owned. The trace is registered with
    // this object as its context.
    explicit WriteRecorder(DE& de)
        : db_(*static_cast<sqlite3* const*>(de.db().driver()->handle().constData())) {
        sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &WriteRecorder::seen, this);
    }
    // A mask of zero removes the callback, so statements run after this object is gone never reach
    // seen() with a dangling pointer.
    ~WriteRecorder() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    QStringList writes;

private:
    // Called by SQLite as each statement starts to run. Only statements that can change the file
    // are kept, by their prepared SQL text; reads such as snapshot()'s are never recorded.
    static int seen(unsigned, void* self, void* stmt, void*) {
        auto* s = static_cast<sqlite3_stmt*>(stmt);
        const QString sql = QString::fromUtf8(sqlite3_sql(s));
        // An exclusive BEGIN counts as a write of its own.
        if (!sqlite3_stmt_readonly(s) && !sql.startsWith(QStringLiteral("BEGIN")))
            static_cast<WriteRecorder*>(self)->writes << sql;
        return 0;
    }
    sqlite3* db_;
};

// Every row of every table, as text.
QStringList snapshot(DE& de) {
    // One line per row, "table|value|value…". Rows are ordered by id, so two snapshots are equal
    // only when every table holds the same rows with the same values; an empty table adds no line.
    QStringList out;
    for (const QString& table : tableNames()) {
        QSqlQuery q = de.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY id").arg(table));
        while (q.next()) {
            QStringList cols{table};
            for (int i = 0; i < q.record().count(); ++i) cols << q.value(i).toString();
            out << cols.join(u'|');
        }
    }
    return out;
}

// A rate file of two CRLF lines, a collection fee and one acreage band, each closed by the check
// code the program computes for it, so the update accepts the file rather than rejecting it.
QByteArray rateFile() {
    const AcreageRateLine band{0, 99999, 1, 50, 2.5};
    return "\"COLL FEE\",0.05500," + QByteArray::number(CollectionFeeCheckCode(0.055)) +
           "\r\n\"ACR RATE\",0,99999,1,50,2.5," +
           QByteArray::number(AcreageRateCheckCode(band)) + "\r\n";
}

// A loaded requisition, exported once, so that every write has rows to work on;
// unless told to keep the program's own wait, the database waits only briefly for
// another program.
struct Loaded : DbFixture {
    // The busy timeout of 100 ms lets blocked cases fail quickly. The one-second hold test passes
    // false so that the program's own wait is kept and can outlast the hold. Prompts from the
    // setup are cleared, so a case sees only its own.
    explicit Loaded(bool briefWait = true) {
        EXPECT_TRUE(LoadRequisitionFile(ctx, writeFile("LUMODATA.csv", bytesOf("requisition.csv"))));
        // The import takes back no negative net tax.
        de->exec(QStringLiteral("UPDATE Detail SET NET = 0, LEVY = FEE WHERE NET < 0"));
        QuietExportView view;
        EXPECT_TRUE(ExchangeExport(ctx, view).run().ok);
        if (briefWait) de->exec(QStringLiteral("PRAGMA busy_timeout = 100"));
        prompt.shown.clear();
    }
    // Reads a test data file; when it cannot be opened the failure is recorded and the empty bytes
    // read are returned.
    static QByteArray bytesOf(const char* name) {
        QFile f(dataFile(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // A tax item with folios.
    DistrictRow firstItem() {
        // The folio with the lowest id picks the tax item: the district whose key matches. When
        // none matches, a default row is returned after the failure is recorded.
        const DetailRow folio = *de->selectOne<DetailRow>(QStringLiteral("ORDER BY id"));
        for (const DistrictRow& d : de->districts())
            if (d.key() == folio.DISTRICT) return d;
        ADD_FAILURE() << "no tax item has folios";
        return {};
    }
};

// What a write came to: whether it went through, and everything it said.
struct Outcome {
    // Starts false, so a case counts as a success only when it says so.
    bool ok = false;
    QStringList said;
};

struct WriteCase {
    const char* name;
    // Each case may run twice on one fixture, once while blocked and once after release, so it
    // must succeed from the state a blocked run leaves behind.
    std::function<Outcome(Loaded&)> run;
};

// Built once on first use. The hold test copies the list and appends the save step.
const QList<WriteCase>& largeWrites() {
    static const QList<WriteCase> cases{
        {"load", [](Loaded& f) {
             const bool ok = LoadRequisitionFile(f.ctx, f.file("LUMODATA.csv"));
             return Outcome{ok, f.prompt.texts()};
         }},
        {"calculation", [](Loaded& f) {
             CalculateTaxItem(f.ctx, f.firstItem().id);
             // The calculation reports only through prompts, so success is the absence of its
             // failure text.
             return Outcome{!f.prompt.sawText("could not be recalculated"), f.prompt.texts()};
         }},
        {"exchange export", [](Loaded& f) {
             QuietExportView view;
             const bool ok = ExchangeExport(f.ctx, view).run().ok;
             // Prompts and view messages are joined, so the in-use text is found wherever the
             // export put it.
             return Outcome{ok, f.prompt.texts() + view.messages};
         }},
        {"exchange load", [](Loaded& f) {
             QuietImportView view;
             const ExchangeLoadResult r = LoadExchangeText(f.ctx, view);
             return Outcome{r.ok(), f.prompt.texts() << r.message};
         }},
        {"import", [](Loaded& f) {
             QuietImportView view;
             const ImportResult r = ImportExchangeRows(f.ctx, view, ImportOption::Replace);
             return Outcome{r.status == ImportResult::Status::Completed,
                            f.prompt.texts() << r.message};
         }},
        {"rate update", [](Loaded& f) {
             // The rate file is written afresh on each run. The update counts as applied when the
             // file has been taken away.
             f.writeFile("RATE.CSV", rateFile());
             RateUpdate(f.ctx);
             return Outcome{!QFile::exists(f.file("RATE.CSV")), f.prompt.texts()};
         }},
        {"report table", [](Loaded& f) {
             // The report and the folio insert report failure only by throwing DbError; its
             // description carries the in-use text.
             try {
                 FillDetailReport(*f.de, f.firstItem(), FolioOrder::FolioNumber, true);
             } catch (const DbError& e) {
                 return Outcome{false, {e.description()}};
             }
             return Outcome{true, {}};
         }},
        {"folio add", [](Loaded& f) {
             DetailRow folio = *f.de->selectOne<DetailRow>(QStringLiteral("ORDER BY id"));
             folio.FOLIO_NUM = QStringLiteral("000000000987654321");
             try {
                 InsertNewFolio(*f.de, folio);
             } catch (const DbError& e) {
                 return Outcome{false, {e.description()}};
             }
             return Outcome{true, {}};
         }},
    };
    return cases;
}

// Each case gets a fresh fixture, so a case never sees rows changed by an earlier one.
TEST(DatabaseInUse, EveryWriteFailsAtOnceSaysSoAndChangesNothing) {
    for (const WriteCase& c : largeWrites()) {
        SCOPED_TRACE(c.name);
        Loaded f;
        const QString inUse = "The database " + f.de->path() +
                              " is in use by another program and could not be changed.";
        const QStringList before = snapshot(*f.de);
        const QByteArray exchangeBefore = f.readFile("Exchange.txt");
        const double rateBefore = f.state.CollectionFeeRate;
        const bool rate = QByteArray(c.name) == "rate update";
        // The copy of the last rate file applied.
        if (rate) f.writeFile("RATE.BAK", "old\r\n");

        OtherProgram other(f.de->path());
        Outcome blocked;
        {
            // The write stops before its first change, not at its commit.
            WriteRecorder recorder(*f.de);
            // The recorder's scope ends right after the case, so the checks that follow are never
            // traced.
            blocked = c.run(f);
            EXPECT_EQ(recorder.writes, QStringList());
        }
        EXPECT_FALSE(blocked.ok);
        EXPECT_TRUE(blocked.said.join(u'\n').contains(inUse)) << blocked.said.join(u'\n').toStdString();
        // Nothing changed: every row, the exchange file and, for the rate update, the rate in
        // memory match what was taken before the hold.
        EXPECT_EQ(snapshot(*f.de), before);
        EXPECT_EQ(f.readFile("Exchange.txt"), exchangeBefore);
        if (rate) {
            EXPECT_EQ(f.readFile("RATE.CSV"), rateFile());
            EXPECT_EQ(f.readFile("RATE.BAK"), "old\r\n");
            EXPECT_EQ(f.state.CollectionFeeRate, rateBefore);
        }

        // Once the other program lets go, the same write goes through.
        other.release();
        // Cleared because the calculation case judges success by prompt text, and the blocked
        // run's message would otherwise make the second run look failed too.
        f.prompt.shown.clear();
        const Outcome done = c.run(f);
        EXPECT_TRUE(done.ok) << done.said.join(u'\n').toStdString();
        if (rate) {
            EXPECT_EQ(f.readFile("RATE.BAK"), rateFile());
        }
    }
}

TEST(DatabaseInUse, AHoldOfAboutASecondIsWaitedOutByEveryStep) {
    using namespace std::chrono_literals;
    QList<WriteCase> steps = largeWrites();
    steps << WriteCase{"save", [](Loaded& f) {
        const int r = SaveRequisitionFile(f.ctx, "2024", f.file("LUMODATA.csv"), f.file("LUMODATA.bak"));
        return Outcome{r != 0, f.prompt.texts()};
    }};
    for (const WriteCase& c : steps) {
        SCOPED_TRACE(c.name);
        // The program's own busy timeout is kept, so the step waits out the one-second hold
        // instead of failing.
        Loaded f(false);
        QElapsedTimer waited;
        Outcome done;
        {
            // Another program that writes keeps reads and changes out for a second.
            BriefHold other(f.de->path(), 1000ms);
            // The timer starts once the hold is in place, so the elapsed time measures only the
            // step.
            waited.start();
            try {
                done = c.run(f);
            } catch (const DbError& e) { // a read of the case itself gave up
                done = Outcome{false, {e.description()}};
            }
        }
        EXPECT_TRUE(done.ok) << done.said.join(u'\n').toStdString();
        // At least 800 ms shows that the step actually waited on the hold rather than finishing
        // before it began.
        EXPECT_GE(waited.elapsed(), 800) << "the step did not meet the other program";
        EXPECT_FALSE(f.prompt.sawText("in use by another program"));
    }
}

TEST(DatabaseInUse, ASaveThatCannotReadKeepsTheDataFileAndThePreviousBackup) {
    Loaded f;
    const QByteArray data = f.readFile("LUMODATA.csv");
    f.writeFile("LUMODATA.bak", "LAST BACKUP");
    {
        // Held only within this block; the second save below runs after the hold is gone.
        OtherProgram writing(f.de->path(), "BEGIN EXCLUSIVE");
        // The save returns 0 when it fails and -1 when it succeeds, as the later save and the read
        // test show.
        EXPECT_EQ(SaveRequisitionFile(f.ctx, "2024", f.file("LUMODATA.csv"), f.file("LUMODATA.bak")),
                  0);
    }
    EXPECT_TRUE(f.prompt.lastText().endsWith("The database " + f.de->path() +
                                             " is in use by another program and could not be read."))
        << f.prompt.lastText().toStdString();
    EXPECT_EQ(f.readFile("LUMODATA.csv"), data);
    EXPECT_EQ(f.readFile("LUMODATA.bak"), "LAST BACKUP");
    // QDir::Hidden counts dot-named temporary files too, so exactly two entries means only the
    // data file and its backup exist.
    EXPECT_EQ(QDir(f.dir()).entryList({"LUMODATA*"}, QDir::Files | QDir::Hidden).size(), 2)
        << "no temporary file is left behind";

    // Once the other program lets go, the backup keeps the file as it was.
    EXPECT_EQ(SaveRequisitionFile(f.ctx, "2024", f.file("LUMODATA.csv"), f.file("LUMODATA.bak")), -1);
    EXPECT_EQ(f.readFile("LUMODATA.bak"), data);
}

TEST(DatabaseInUse, TheExchangeLoadingAndTheImportReportADatabaseTheyCannotRead) {
    Loaded f;
    const QString cannotRead =
        "The database " + f.de->path() + " is in use by another program and could not be read.";
    const QStringList before = snapshot(*f.de);
    OtherProgram writing(f.de->path(), "BEGIN EXCLUSIVE");
    QuietImportView view;
    ExchangeLoadResult loaded;
    EXPECT_NO_THROW(loaded = LoadExchangeText(f.ctx, view));
    EXPECT_EQ(loaded.status, ExchangeLoadResult::Status::Failed);
    // Error number 5 is SQLite's busy code. The load reports in its result and shows no prompt,
    // while the import below shows exactly one.
    EXPECT_EQ(loaded.message, "Loading Exchange.txt FAILED: Database error #5 occurred: " +
                                  cannotRead + " The Exchange table was left as it was.");
    EXPECT_TRUE(f.prompt.shown.isEmpty());

    ImportResult imported;
    EXPECT_NO_THROW(imported = ImportExchangeRows(f.ctx, view, ImportOption::Append));
    EXPECT_EQ(imported.status, ImportResult::Status::Failed);
    ASSERT_EQ(f.prompt.shown.size(), 1);
    EXPECT_TRUE(f.prompt.lastText().endsWith(cannotRead)) << f.prompt.lastText().toStdString();
    // Released before the snapshot, because an exclusive hold would keep snapshot()'s own reads
    // out.
    writing.release();
    EXPECT_EQ(snapshot(*f.de), before);
}

TEST(DatabaseInUse, ReadsGoOnWhileAnotherProgramReads) {
    Loaded f;
    // Held for the whole test: the save (-1 is success) and the CSV export must both read through
    // it without any prompt.
    OtherProgram other(f.de->path());
    EXPECT_EQ(SaveRequisitionFile(f.ctx, "2024", f.file("LUMODATA.csv"), f.file("LUMODATA.bak")),
              -1);
    QString why;
    EXPECT_TRUE(WriteExportCsv(f.ctx, f.firstItem().id, &why)) << why.toStdString();
    EXPECT_TRUE(f.prompt.shown.isEmpty()) << f.prompt.texts().join(u'\n').toStdString();
    EXPECT_TRUE(f.readFile("LUMODATA.csv").startsWith("LUMO DATA FOR YEAR "));
    EXPECT_FALSE(f.readFile("Export.csv").isEmpty());
}

TEST(DatabaseInUse, TheTransactionAndEachStatementNameTheDatabase) {
    Loaded f;
    const QString stem = "The database " + f.de->path() + " is in use by another program and ";
    const QStringList before = snapshot(*f.de);
    {
        OtherProgram reading(f.de->path());
        try {
            DE::Transaction t(*f.de);
            ADD_FAILURE() << "the transaction began";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.inUse());
            // Only the low byte is compared, so an extended busy code still matches the primary
            // code 5.
            EXPECT_EQ(e.number() & 0xff, 5);
            EXPECT_EQ(e.description(), stem + "could not be changed.");
        }
        // A single change outside a transaction waits for its commit alike.
        try {
            f.de->exec(QStringLiteral("DELETE FROM Exchange"));
            ADD_FAILURE() << "the change went through";
        } catch (const DbError& e) {
            EXPECT_EQ(e.description(), stem + "could not be changed.");
        }
    }
    {
        // Another program that writes keeps even the reads out.
        OtherProgram writing(f.de->path(), "BEGIN EXCLUSIVE");
        try {
            f.de->districts();
            ADD_FAILURE() << "the read went through";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.inUse());
            EXPECT_EQ(e.description(), stem + "could not be read.");
        }
        try {
            // Construction or the first next() may throw; either one lands in the catch, and both
            // must name the database as unreadable.
            BulkStatement q(*f.de, QStringLiteral("SELECT id FROM Detail"));
            q.next();
            ADD_FAILURE() << "the read went through";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.inUse());
            EXPECT_EQ(e.description(), stem + "could not be read.");
        }
    }
    // Taken after both holds have ended; neither the refused transaction nor the refused
    // statements changed any row.
    EXPECT_EQ(snapshot(*f.de), before);
}

} // namespace
