// The exchange export: Exchange table and Exchange.txt from every folio.
#include "core/ansi.h"
#include "core/numbers.h"
#include "exchange/exchangeexport.h"
#include "exchange/exchangelayout.h"
#include "tests/support/dbtrouble.h"
#include "tests/support/disksync.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <optional>

using namespace lumo;
using namespace lumo::test;

namespace {

// Stands in for the export's view and keeps every call it receives, so the tests can check the
// order of messages, how often the export switched its exporting state, and how often it let
// events run.
class RecordingView : public ExchangeExportView {
public:
    // Each call is appended, so a run that switches on once and off once leaves {true, false}; the
    // tests expect exactly that pair on success, on refusal and on every failure.
    void setExporting(bool e) override { exporting << e; }
    void setMessage(const QString& t) override {
        text = t;
        messages << t;
    }
    QString message() const override { return text; }
    // Only counts; SwappingView below overrides this to act on a given count while the export is
    // still running.
    void yieldEvents() override { ++yields; }

    QList<bool> exporting;
    QStringList messages;
    QString text;
    int yields = 0;
};

// Builds a DetailRow from positional values; the address list may be shorter than five, and the
// missing entries become null strings.
DetailRow folio(const QString& district, const QString& num, const QString& disp,
                const QString& stat, const QString& src, const QString& inactive, double factor,
                double act, double txb, const QString& name, QStringList addr,
                const QString& legal, double net, double fee, double levy,
                const QString& override) {
    DetailRow d;
    d.DISTRICT = district;
    d.FOLIO_NUM = num;
    d.FOLIO_DISP = disp;
    d.FOLIO_STAT_CD = stat;
    d.FOLIO_SOURCE_CD = src;
    d.INACTIVE = inactive;
    d.FACTOR = factor;
    d.ACT_PTAX = act;
    d.TXB_PTAX = txb;
    d.CLNT1_NM = name;
    while (addr.size() < 5) addr << QString();
    d.ADDR1 = addr[0];
    d.ADDR2 = addr[1];
    d.ADDR3 = addr[2];
    d.ADDR4 = addr[3];
    d.ADDR5 = addr[4];
    d.LEGAL_DESC = legal;
    d.NET = net;
    d.FEE = fee;
    d.LEVY = levy;
    d.OVERRIDE = override;
    return d;
}

// Folios of two tax items, inserted out of folio order; the golden file holds
// their lines in folio number order.
void addGoldenFolios(DbFixture& f) {
    // An empty but non-null string, unlike the QString() values of the third folio; the golden
    // test later checks that a null status code stays null in the Exchange table.
    const QString e = QStringLiteral("");
    // Folio numbers 99999999, 12345, 100000000 and 42 are listed out of order across tax items
    // 01100BE1 and 12345AB7, so the export must sort them: by folio number the table rows come out
    // as 42, 12345, 99999999, 100000000.
    QList<DetailRow> rows{
        folio("01100BE1", "000000000099999999", "000000000099999999", "1", "S", " ", 999.9999,
              99999.99, 0.005,
              "THE VERY LONG CLIENT NAME OF A NUMBERED COMPANY THAT GOES ON AND ON AND ON.",
              {"  PADDED  ", "\tTAB", e, e, e}, e, 12345678.9, 0.125, 12345679.03, "Y"),
        folio("12345AB7", "000000000000012345", "000-12345", "1", "S", " ", 1, 1500, 1234.567,
              "SMITH, JOHN \"JACK\"", {"12 MAIN ST", e, e, e, e}, "LOT 1 PLAN 4455", 1234.5, 64.81,
              1299.31, " "),
        folio("01100BE1", "000000000100000000", QString(), QString(), QString(), QString(), 0,
              -12.5, 0, QString(), {}, QString(), 0, 0, 0, QString()),
        folio("12345AB7", "000000000000000042", "000-00042", "3", "A", "INACTIVE", 0.5, 0, 0,
              QStringLiteral("LÉVESQUE, ANDRÉ"), {QStringLiteral("C/O “ÉTUDE” 5")}, e, 0, 0, 0,
              "Y"),
    };
    // Inserted one at a time in list order, without a transaction, so the database order matches
    // neither the folio order nor the tax item order.
    for (DetailRow& r : rows) f.de->insert(r);
}

// Adds count folios numbered 1..count to a single tax item built from "01", "100", "BE" and "1",
// which the refusal message names as 01100BE1.
QList<DetailRow> addFolios(DbFixture& f, int count) {
    const DistrictRow d = f.addDistrict("01", "100", "BE", "1");
    // One transaction around all inserts, so a thousand folios are committed once; the rows are
    // returned so a test can change one and write it back.
    DE::Transaction tx(*f.de);
    QList<DetailRow> out;
    for (int i = 1; i <= count; ++i) out << f.addFolio(d, QString::number(i), "OWNER", 10);
    tx.commit();
    return out;
}

} // namespace

TEST(ExchangeExport, WritesTheTableAndAFileMatchingTheGoldenLines) {
    DbFixture f;
    addGoldenFolios(f);
    // A previous file with 4000 trailing bytes is longer than the new export, so an exact match
    // with the golden file shows the old file was replaced whole and not overwritten in place.
    f.writeFile("Exchange.txt", "A FORMER EXPORT THAT IS LONGER THAN THE NEW ONE\r\n" +
                                    QByteArray(4000, 'x'));
    RecordingView view;
    const ExchangeExportResult r = ExchangeExport(f.ctx, view).run();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.exported, 4);

    QByteArray golden;
    ASSERT_TRUE(readFileBytes(dataFile("exchange_golden.txt"), golden));
    const QByteArray written = f.readFile("Exchange.txt");
    EXPECT_EQ(written, golden);
    const QList<QByteArray> lines = written.split('\n');
    // Each line ends in CR LF, so splitting on LF gives the four lines with their CR plus one
    // empty part after the last LF.
    ASSERT_EQ(lines.size(), 5); // four lines and nothing after the last line end
    for (int i = 0; i < 4; ++i) {
        // Every line has the fixed length plus its CR; the LF was removed by the split.
        EXPECT_EQ(lines[i].size(), kExchangeLineLength + 1);
        EXPECT_TRUE(lines[i].endsWith('\r'));
    }
    EXPECT_TRUE(lines[4].isEmpty());

    // The table holds the same rows, in the same order, with the values as stored.
    const QList<ExchangeRow> table = f.de->select<ExchangeRow>(QStringLiteral("ORDER BY id"));
    ASSERT_EQ(table.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(buildExchangeLine(table[i]).bytes + "\r", lines[i]) << i;
    EXPECT_EQ(table[0].JurisdictionCatalogueCode, "AB");
    EXPECT_EQ(table[0].ClientName, QStringLiteral("LÉVESQUE, ANDRÉ"));
    EXPECT_EQ(table[2].ClientName.size(), 75); // the table keeps what the line cuts
    // The taxable base is stored as given, 0.005, not rounded to the precision of its field in the
    // line.
    EXPECT_EQ(table[2].TaxableBaseAmount, 0.005);
    EXPECT_TRUE(table[3].FolioStatusCode.isNull());

    EXPECT_EQ(view.messages.first(), ExchangeExport::kStartMessage);
    EXPECT_EQ(view.messages.last(), "Export to the Exchange table in the Lumo.mdb SQLite file "
                                    "complete. 4 Records exported");
    EXPECT_EQ(view.exporting, (QList<bool>{true, false}));
    // A successful export shows no prompt; only refusals and failures raise one.
    EXPECT_TRUE(f.prompt.shown.isEmpty());
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(f.dir()).entryList({"Exchange*"}, QDir::Files), QStringList{"Exchange.txt"});
}

// Folios of two tax items are added out of name order while the folio list is ordered by client
// name and a current tax item is chosen; the export still writes the folio of the other tax item
// and sorts all three names.
TEST(ExchangeExport, ExportsEveryTaxItemInTheFolioListOrder) {
    DbFixture f;
    const DistrictRow a = f.addDistrict("01", "100", "BE", "1");
    const DistrictRow b = f.addDistrict("02", "200", "BS", "2");
    f.addFolio(a, "3", "CHARLIE");
    f.addFolio(b, "1", "BRAVO");
    f.addFolio(a, "2", "ALPHA");
    f.state.folioOrder = FolioOrder::ClientName;
    f.state.currentDistrictId = a.id;
    RecordingView view;
    ASSERT_TRUE(ExchangeExport(f.ctx, view).run().ok);
    QStringList names;
    for (const QByteArray& line : f.readFile("Exchange.txt").split('\n'))
        if (!line.isEmpty()) names << TrimBlanks(readExchangeFields(line)[12]);
    EXPECT_EQ(names, (QStringList{"ALPHA", "BRAVO", "CHARLIE"}));
}

// With 450 folios, progress appears after rows 200 and 400 but not at 450; with 199 rows no
// progress message appears at all.
TEST(ExchangeExport, ShowsProgressEveryTwoHundredRows) {
    struct Case {
        int folios;
        QStringList progress;
    } cases[] = {
        {450, {"(200/450)", "(400/450)"}},
        {199, {}},
    };
    for (const Case& c : cases) {
        DbFixture f;
        addFolios(f, c.folios);
        RecordingView view;
        ASSERT_TRUE(ExchangeExport(f.ctx, view).run().ok);
        QStringList progress;
        for (const QString& m : view.messages)
            if (m.startsWith(ExchangeExport::kStartMessage + " (")) progress << m.mid(m.indexOf(u'('));
        EXPECT_EQ(progress, c.progress);
        EXPECT_EQ(view.messages.last(),
                  QStringLiteral("Export to the Exchange table in the Lumo.mdb SQLite file complete. "
                                 "%1 Records exported").arg(c.folios));
        // Each line is kExchangeLineLength characters plus CR LF, so the file size is folios ×
        // (length + 2).
        EXPECT_EQ(f.readFile("Exchange.txt").size(), c.folios * (kExchangeLineLength + 2));
    }
}

// With no folios, the old Exchange row is removed and the old file is replaced by an empty one
// that still exists.
TEST(ExchangeExport, EmptyDetailGivesAnEmptyTableAndFile) {
    DbFixture f;
    ExchangeRow old;
    old.ClientName = "FROM BEFORE";
    f.de->insert(old);
    f.writeFile("Exchange.txt", "OLD LINE\r\n");
    RecordingView view;
    const ExchangeExportResult r = ExchangeExport(f.ctx, view).run();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.exported, 0);
    EXPECT_TRUE(QFile::exists(f.file("Exchange.txt")));
    EXPECT_TRUE(f.readFile("Exchange.txt").isEmpty());
    EXPECT_EQ(f.de->scalar("SELECT COUNT(*) FROM Exchange").toInt(), 0);
    EXPECT_TRUE(view.messages.last().endsWith("complete. 0 Records exported"));
}

TEST(ExchangeExport, RefusesAValueTooWideForItsFieldAndKeepsThePreviousExport) {
    DbFixture f;
    QList<DetailRow> rows = addFolios(f, 3);
    // The display number is set to the full number so the refusal message has a known folio to
    // name.
    rows[1].FOLIO_DISP = "000000000000000002";
    // Formatted with two decimals, 123456789012.50 has 15 characters, one more than the
    // 14-character Levy Amount field, so the export refuses it before anything is replaced.
    rows[1].LEVY = 123456789012.5;
    f.de->update(rows[1]);
    ExchangeRow old;
    old.ClientName = "FROM BEFORE";
    f.de->insert(old);
    const QByteArray previous = "THE PREVIOUS EXPORT\r\n";
    f.writeFile("Exchange.txt", previous);

    RecordingView view;
    const ExchangeExportResult r = ExchangeExport(f.ctx, view).run();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.refused);
    const QString want =
        "Export refused: the Levy Amount 123456789012.50 of folio 000000000000000002 of tax item "
        "01100BE1 does not fit its 14-character field in Exchange.txt. Nothing was exported; "
        "correct the folio, then try again.";
    EXPECT_EQ(view.messages.last(), want);
    ASSERT_EQ(f.prompt.shown.size(), 1);
    EXPECT_EQ(f.prompt.shown[0].text, want);
    EXPECT_EQ(f.prompt.shown[0].icon, PromptIcon::Critical);
    EXPECT_EQ(view.exporting, (QList<bool>{true, false}));

    // A refusal leaves both the previous file and the previous table row, and no temporary
    // Exchange file in the folder.
    EXPECT_EQ(f.readFile("Exchange.txt"), previous);
    const QList<ExchangeRow> table = f.de->select<ExchangeRow>();
    ASSERT_EQ(table.size(), 1);
    EXPECT_EQ(table[0].ClientName, "FROM BEFORE");
    EXPECT_EQ(QDir(f.dir()).entryList({"Exchange*"}, QDir::Files), QStringList{"Exchange.txt"});
}

// Each case makes a different step fail and checks that the step code appears in both messages and
// that the previous file and rows stay.
TEST(ExchangeExport, AFailureNamesItsStepAndReplacesNothing) {
    struct Case {
        const char* what;
        const char* step;
        // Turned into text with qt_error_string below and expected at the end of both messages.
        int reason; // the system's reason a file failure adds; 0 for none
    } cases[] = {
        {"file", "2", ENOENT},
        {"table", "23", 0}, // the database's reason: checked below
        // Every line written, but the disk refuses them when asked to keep them:
        // the table is not committed, nor the file put in place.
        {"sync", "67", ENOSPC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray what(c.what);
        DbFixture f;
        addFolios(f, 2);
        ExchangeRow old;
        old.ClientName = "FROM BEFORE";
        f.de->insert(old);
        const QByteArray previous = "THE PREVIOUS EXPORT\r\n";
        f.writeFile("Exchange.txt", previous);
        // A working folder that does not exist means the new file cannot be created, which gives
        // ENOENT.
        if (what == "file")
            f.work.setDir(f.file("no such folder"));
        else if (what == "table")
            f.de->exec("DROP TABLE Exchange");
        RecordingView view;
        ExchangeExportResult r;
        {
            DiskSync disk(what == "sync" ? ENOSPC : 0);
            r = ExchangeExport(f.ctx, view).run();
            if (what == "sync") {
                // Proves the export asked the disk to keep the written file, so the ENOSPC came
                // from that request.
                EXPECT_GE(disk.calls, 1);
            }
        }
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.tableOnly);
        EXPECT_EQ(r.debugStep, c.step);
        const QString reason = c.reason ? qt_error_string(c.reason) : QString();
        // The view gets a single line with the step in parentheses, while the prompt text below
        // breaks the same sentences with CR LF and adds the reason after a blank line.
        const QString line = QStringLiteral("Unexpected error occurred (%1). Ensure that the "
                                            "Lumo.mdb is not open. Check diskspace... then try "
                                            "again").arg(c.step);
        const QString text = QStringLiteral("Unexpected error occurred: (%1)\r\nEnsure that the "
                                            "Lumo.mdb is not open.\r\nCheck diskspace... then try "
                                            "again").arg(c.step);
        ASSERT_EQ(f.prompt.shown.size(), 1);
        if (what == "table") {
            const QString dbReason = "Database error #1 occurred: no such table: Exchange";
            // Only the start is compared, since further text may follow the database reason.
            EXPECT_TRUE(view.messages.last().startsWith(line + " (" + dbReason))
                << view.messages.last().toStdString();
            EXPECT_TRUE(f.prompt.shown[0].text.startsWith(text + "\r\n\r\n" + dbReason))
                << f.prompt.shown[0].text.toStdString();
        } else {
            EXPECT_EQ(view.messages.last(), line + " (" + reason + ")");
            EXPECT_EQ(f.prompt.shown[0].text, text + "\r\n\r\n" + f.work.path("Exchange.txt") +
                                                  " could not be written: " + reason);
        }
        EXPECT_EQ(f.prompt.shown[0].icon, PromptIcon::Critical);
        EXPECT_EQ(view.exporting, (QList<bool>{true, false}));
        EXPECT_EQ(f.readFile("Exchange.txt"), previous);
        // In the table case the table was dropped, so it cannot be read back.
        if (what != "table") {
            const QList<ExchangeRow> table = f.de->select<ExchangeRow>();
            ASSERT_EQ(table.size(), 1);
            EXPECT_EQ(table[0].ClientName, "FROM BEFORE");
        }
        // Hidden is included so that a hidden temporary file left behind would also be counted.
        EXPECT_EQ(QDir(f.dir()).entryList({"Exchange*"}, QDir::Files | QDir::Hidden),
                  QStringList{"Exchange.txt"});
    }
}

TEST(ExchangeExport, AFailedCommitOfTheTableKeepsThePreviousFileAndRows) {
    DbFixture f;
    addFolios(f, 3);
    ExchangeRow old;
    old.ClientName = "FROM BEFORE";
    f.de->insert(old);
    const QByteArray previous = "THE PREVIOUS EXPORT\r\n";
    f.writeFile("Exchange.txt", previous);

    // The database refuses the commit itself.
    sqlite3* handle = *static_cast<sqlite3* const*>(f.de->db().driver()->handle().constData());
    // A commit hook that returns nonzero turns the commit into a rollback, which SQLite reports as
    // error 531, "constraint failed"; the test expects the export to report step 67 with that
    // reason and replace nothing.
    sqlite3_commit_hook(handle, [](void*) { return 1; }, nullptr);
    {
        RecordingView view;
        const ExchangeExportResult r = ExchangeExport(f.ctx, view).run();
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.tableOnly);
        EXPECT_EQ(r.debugStep, "67");
        ASSERT_EQ(f.prompt.shown.size(), 1);
        EXPECT_TRUE(f.prompt.shown[0].text.startsWith(
            "Unexpected error occurred: (67)\r\nEnsure that the Lumo.mdb is not open."));
        // With the database's own reason.
        EXPECT_TRUE(f.prompt.shown[0].text.contains(
            "then try again\r\n\r\nDatabase error #531 occurred: constraint failed"))
            << f.prompt.shown[0].text.toStdString();
        EXPECT_EQ(f.readFile("Exchange.txt"), previous);
        const QList<ExchangeRow> table = f.de->select<ExchangeRow>();
        ASSERT_EQ(table.size(), 1);
        EXPECT_EQ(table[0].ClientName, "FROM BEFORE");
        EXPECT_EQ(QDir(f.dir()).entryList({"Exchange*"}, QDir::Files | QDir::Hidden),
                  QStringList{"Exchange.txt"});
    }
    // Removing the hook lets the next export commit normally on the same database.
    sqlite3_commit_hook(handle, nullptr, nullptr);

    // Once the commit goes through, both are replaced.
    RecordingView view;
    ASSERT_TRUE(ExchangeExport(f.ctx, view).run().ok);
    EXPECT_EQ(f.readFile("Exchange.txt").size(), 3 * (kExchangeLineLength + 2));
    EXPECT_EQ(f.de->scalar("SELECT COUNT(*) FROM Exchange").toInt(), 3);
}

TEST(ExchangeExport, AFileThatCannotBePutInPlaceAfterTheTableIsNewSaysSo) {
    DbFixture f;
    addFolios(f, 3);
    // While the export runs, a folder takes the file's place.
    struct SwappingView : RecordingView {
        DbFixture* f = nullptr;
        void yieldEvents() override {
            // On the second yield a folder is created at the file's path, which stops the new file
            // from being put in place even though the table rows are written.
            if (++yields == 2) {
                QDir(f->dir()).mkpath("Exchange.txt/inside");
            }
        }
    } view;
    view.f = &f;
    const ExchangeExportResult r = ExchangeExport(f.ctx, view).run();
    EXPECT_FALSE(r.ok);
    // tableOnly reports that the three rows reached the table while the file could not be
    // replaced; exported still counts them.
    EXPECT_TRUE(r.tableOnly);
    EXPECT_EQ(r.exported, 3);
    EXPECT_EQ(f.de->scalar("SELECT COUNT(*) FROM Exchange").toInt(), 3);
    const QString path = f.file("Exchange.txt");
    ASSERT_EQ(f.prompt.shown.size(), 1);
    EXPECT_TRUE(f.prompt.shown[0].text.startsWith(
        "The Exchange table in Lumo.mdb now holds the 3 exported records, but they could not be "
        "written to " + path + ": "))
        << f.prompt.shown[0].text.toStdString();
    EXPECT_TRUE(f.prompt.shown[0].text.endsWith(
        "\r\nThat file was left as it was. Export again once the problem is solved."));
    EXPECT_TRUE(view.messages.last().startsWith(
        "Export to the Exchange table complete (3 Records), but " + path +
        " could not be replaced: "));
    // The folder is left where it is; the export does not remove it.
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(view.exporting, (QList<bool>{true, false}));
}

TEST(ExchangeExport, AFullDiskIsReportedWithTheSystemsReasonAndReplacesNothing) {
    DbFixture f;
    addFolios(f, 1000);
    RecordingView first;
    // A first full export grows the database file to hold 1000 Exchange rows, so after the DELETE
    // it has the size of a full export and the new rows fit within the limit.
    ASSERT_TRUE(ExchangeExport(f.ctx, first).run().ok);
    f.de->exec("DELETE FROM Exchange");
    ExchangeRow old;
    old.ClientName = "FROM BEFORE";
    f.de->insert(old);
    const QByteArray previous = "THE PREVIOUS EXPORT\r\n";
    f.writeFile("Exchange.txt", previous);
    // Room for the database to grow, none for the whole text file.
    const qint64 room = QFileInfo(f.de->path()).size() + (64 << 10);
    // Guards the premise: if the database ever grew past the text file's size, the limit would no
    // longer hit the file.
    ASSERT_LT(room, 1000 * (kExchangeLineLength + 2));

    RecordingView view;
    ExchangeExportResult r;
    {
        FileSizeLimit limit(room);
        r = ExchangeExport(f.ctx, view).run();
    }
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.tableOnly);
    EXPECT_TRUE(view.messages.last().endsWith(" (" + FileSizeLimit::reason() + ")"))
        << view.messages.last().toStdString();
    ASSERT_EQ(f.prompt.shown.size(), 1);
    EXPECT_TRUE(f.prompt.shown[0].text.endsWith("\r\n\r\n" + f.file("Exchange.txt") +
                                                " could not be written: " +
                                                FileSizeLimit::reason()));
    EXPECT_EQ(f.readFile("Exchange.txt"), previous);
    const QList<ExchangeRow> table = f.de->select<ExchangeRow>();
    ASSERT_EQ(table.size(), 1);
    EXPECT_EQ(table[0].ClientName, "FROM BEFORE");
}

// Both cases expect a failure at step 61 or 67 with a database reason, and both keep the previous
// file and row.
TEST(ExchangeExport, ADatabaseThatFillsUpIsReportedWithItsReasonAndReplacesNothing) {
    // The database may grow no further, or the disk under it fills up: there is
    // room for the whole text file, not for the rows the table gains.
    for (const bool disk : {false, true}) {
        SCOPED_TRACE(disk ? "disk full" : "database full");
        DbFixture f;
        addFolios(f, 1000);
        // Widens every text field so each Exchange row takes much more room: %1 is 70 N's, %2 is
        // 30 A's used for all five addresses, and %3 is 32 L's.
        f.de->exec(QStringLiteral("UPDATE Detail SET CLNT1_NM = '%1', ADDR1 = '%2', ADDR2 = '%2', "
                                  "ADDR3 = '%2', ADDR4 = '%2', ADDR5 = '%2', LEGAL_DESC = '%3'")
                       .arg(QString(70, u'N'), QString(30, u'A'), QString(32, u'L')));
        ExchangeRow old;
        old.ClientName = "FROM BEFORE";
        f.de->insert(old);
        const QByteArray previous = "THE PREVIOUS EXPORT\r\n";
        f.writeFile("Exchange.txt", previous);
        if (!disk) fillDatabase(*f.de);

        RecordingView view;
        ExchangeExportResult r;
        {
            std::optional<FileSizeLimit> limit;
            // The limit lets the text file of 1000 lines plus 4096 bytes be written, but not the
            // database growth that the larger rows need.
            if (disk) limit.emplace(1000 * (kExchangeLineLength + 2) + 4096);
            r = ExchangeExport(f.ctx, view).run();
        }
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.tableOnly);
        EXPECT_TRUE(r.debugStep == "61" || r.debugStep == "67") << r.debugStep.toStdString();
        ASSERT_EQ(f.prompt.shown.size(), 1);
        const QString text = f.prompt.shown[0].text;
        // The database reason must come after a blank line that follows the fixed sentences.
        const qsizetype why = text.indexOf("then try again\r\n\r\nDatabase error #");
        ASSERT_GE(why, 0) << text.toStdString();
        if (!disk) {
            // Only the database-full case knows its reason for certain: SQLite error 13, "database
            // or disk is full".
            EXPECT_TRUE(text.contains("Database error #13 occurred: database or disk is full"))
                << text.toStdString();
        }
        EXPECT_TRUE(view.messages.last().endsWith(")"));
        EXPECT_TRUE(view.messages.last().contains(" (Database error #"))
            << view.messages.last().toStdString();
        EXPECT_EQ(f.readFile("Exchange.txt"), previous);
        const QList<ExchangeRow> table = f.de->select<ExchangeRow>();
        ASSERT_EQ(table.size(), 1);
        EXPECT_EQ(table[0].ClientName, "FROM BEFORE");
    }
}
