/*
 * Tests the rate update, which reads RATE.CSV from the program folder, checks each line's check
 * code, stores the collection fee and the acreage bands, copies the file to RATE.BAK and deletes
 * it. It also tests ReportRateError, which moves a rejected file aside. Each test starts from
 * RateFixture, which seeds one settings row with a fee of 0.05 and one band, so expectUnchanged
 * can show that a refused file left both the database and the rate in effect as they were. feeLine
 * and acrLine build the CRLF-ended lines, and prompt records every message box for the checks.
 */
#include "core/calc.h"
#include "core/endprogram.h"
#include "core/numbers.h"
#include "core/rate.h"
#include "tests/support/asuser.h"
#include "tests/support/dbtrouble.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/fixture.h"
#include "tests/support/unreadable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <optional>

using namespace lumo;
using lumo::test::DbFixture;
using lumo::test::FileSizeLimit;
using lumo::test::RefusedCommits;

namespace {

// The whole text expected for any file that cannot be read as rate lines or breaks a limit;
// FaultyFilesAreReportedAndChangeNothing compares it in full.
const QString kUpdateFault = QStringLiteral(
    "Proceedure RateUpdate\r\nUnexpected error occurred!\r\nCheck RATE.CSV file if problem persis "
    "remove it.");

// The rate is passed as text so a test can write exact digits, or values such as 1E400 that no
// double holds. The code is written as given, so a wrong one can be supplied: feeLine("0.0525",
// 54) gives "COLL FEE",0.0525,54 and CRLF.
QByteArray feeLine(const char* rate, int code) {
    return QByteArray("\"COLL FEE\",") + rate + "," + QByteArray::number(code) + "\r\n";
}

// A code of -1 means the correct check code is computed from the line itself; any other code, even
// a wrong one such as 48, is written unchanged. QByteArray::number writes a double with at most
// six significant digits, so cases that need exact large values build their lines by hand.
QByteArray acrLine(AcreageRateLine l, int code = -1) {
    if (code < 0) code = AcreageRateCheckCode(l);
    return QByteArray("\"ACR RATE\",") + QByteArray::number(l.Base) + "," +
           QByteArray::number(l.Cealing) + "," + QByteArray::number(l.Increment) + "," +
           QByteArray::number(l.BaseTax) + "," + QByteArray::number(l.OverBase) + "," +
           QByteArray::number(code) + "\r\n";
}

// The members de, ctx, state and prompt, and the file helpers, used below come from DbFixture.
class RateFixture : public ::testing::Test, public DbFixture {
  protected:
    RateFixture() {
        LumoSystemRow sys;
        // Single-character path fields; no test in this file reads them back.
        sys.Drive = sys.Dir = sys.File = sys.Year = QStringLiteral("?");
        sys.CollectionFee = 0.05;
        // The key is computed from the same 0.05, so the seeded row passes its own check.
        sys.CollectionFeeKey = CollectionFeeCheckCode(0.05);
        de->insert(sys);
        // The rate in effect is set by hand to match the stored row; expectUnchanged checks both.
        state.CollectionFeeRate = 0.05;
        AcreageRateRow old;
        old.Base = 0;
        // A ceiling of 5 differs from every band the tests write (10 and up), so a replaced band
        // table cannot pass expectUnchanged by chance.
        old.Cealing = 5;
        old.BaseTax = 7;
        old.KeyNumber = 50;
        de->insert(old);
    }
    // Resolves the exact name inside the test folder; the case-insensitive tests rely on RATE.BAK
    // and rate.bak being told apart.
    bool exists(const char* name) const { return QFile::exists(file(QString::fromLatin1(name))); }
    // The ASSERTs here only leave this helper on failure, not the calling test, which goes on to
    // its own checks.
    void expectUnchanged() {
        const auto sys = de->lumoSystem();
        ASSERT_TRUE(sys);
        EXPECT_EQ(sys->CollectionFee, 0.05);
        EXPECT_EQ(state.CollectionFeeRate, 0.05);
        const auto bands = de->acreageRates();
        ASSERT_EQ(bands.size(), 1);
        EXPECT_EQ(bands[0].Cealing, 5);
    }
};

} // namespace

TEST(CheckCodes, MatchTheMinistryExamples) {
    EXPECT_EQ(CheckDigit(QStringLiteral("005250")), u"6");
    // Surrounding spaces do not change the digit.
    EXPECT_EQ(CheckDigit(QStringLiteral("  005250 ")), u"6");
    EXPECT_EQ(CheckDigit(QStringLiteral("000000")), u"0");
    EXPECT_EQ(CollectionFeeCheckCode(0.0525), 54);
    // The single-precision neighbour of 0.0525 gets the same code, 54, as the double.
    EXPECT_EQ(CollectionFeeCheckCode(double(0.0525f)), 54);
    EXPECT_EQ(CollectionFeeCheckCode(0), 48);
    EXPECT_EQ(AcreageRateCheckCode({0, 10, 0, 25, 2.5}), 51);
}

// A missing RATE.CSV is a normal start: no backup, no message.
TEST_F(RateFixture, NoRateFileChangesNothing) {
    RateUpdate(ctx);
    expectUnchanged();
    EXPECT_FALSE(exists("RATE.BAK"));
    EXPECT_TRUE(prompt.shown.isEmpty());
}

TEST_F(RateFixture, GoodFileIsAppliedBackedUpAndDeleted) {
    // A line with an unknown tag sits between the two bands and is skipped without ending the file
    // or adding a band.
    const QByteArray bytes = feeLine("0.0525", 54) + acrLine({0, 10, 0, 100, 0}) +
                             "\"OTHER   \",ignored\r\n" + acrLine({10, 100, 1, 100, 5});
    writeFile(QStringLiteral("RATE.CSV"), bytes);
    RateUpdate(ctx);
    EXPECT_TRUE(prompt.shown.isEmpty());
    EXPECT_FALSE(exists("RATE.CSV"));
    // The backup is the file byte for byte, CRLFs included.
    EXPECT_EQ(readFile(QStringLiteral("RATE.BAK")), bytes);
    const auto sys = de->lumoSystem();
    // The checked five-decimal rate, not its single-precision neighbour.
    EXPECT_EQ(sys->CollectionFee, 0.0525);
    EXPECT_EQ(sys->CollectionFeeKey, 54);
    EXPECT_EQ(state.CollectionFeeRate, 0.0525);
    // 30.00 × 0.0525 is 1.575; the expected 1.58 shows that the stored rate rounds that half up to
    // cents.
    EXPECT_EQ(CalculateCollectionFee(30.00, state.CollectionFeeRate), 1.58);
    const auto bands = de->acreageRates();
    // The seeded band is replaced, not kept, and the file's order is kept: bands[1] is the second
    // ACR RATE line.
    ASSERT_EQ(bands.size(), 2);
    EXPECT_EQ(bands[1].Base, 10);
    EXPECT_EQ(bands[1].Cealing, 100);
    EXPECT_EQ(bands[1].Increment, 1);
    EXPECT_EQ(bands[1].OverBase, 5);
    // The stored key is the check code computed from the band's values.
    EXPECT_EQ(bands[1].KeyNumber, AcreageRateCheckCode({10, 100, 1, 100, 5}));
}

TEST_F(RateFixture, AnyWrongCheckCodeChangesNothingAndIsReported) {
    // One file has a wrong fee code (55 for 54), the other a wrong band code (48).
    for (const QByteArray& bytes : {feeLine("0.0525", 55) + acrLine({0, 10, 0, 100, 0}),
                                    feeLine("0.0525", 54) + acrLine({0, 10, 0, 100, 0}, 48)}) {
        prompt.shown.clear();
        writeFile(QStringLiteral("RATE.CSV"), bytes);
        RateUpdate(ctx);
        expectUnchanged();
        EXPECT_EQ(readFile(QStringLiteral("RATE.CSV")), bytes);
        // A refused file is still copied to RATE.BAK and kept as RATE.CSV, unlike the faulty files
        // below, where RATE.BAK keeps its old contents.
        EXPECT_EQ(readFile(QStringLiteral("RATE.BAK")), bytes);
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown[0].text, u"Error The Update of the rates were not successful. "
                                        u"Please contact Corvane for a new Rate file.");
        EXPECT_EQ(prompt.shown[0].title, u"LUMO Rate Error");
        EXPECT_EQ(prompt.shown[0].icon, PromptIcon::Critical);
    }
}

TEST_F(RateFixture, FaultyFilesAreReportedAndChangeNothing) {
    // Thirty-one bands, one more than the thirty that ThirtyBandsAreApplied shows are accepted.
    QByteArray thirtyOne;
    for (int i = 0; i < 31; ++i)
        thirtyOne += acrLine({i * 10, i * 10 + 10, 0, 1, 1});
    const QByteArray cases[] = {
        feeLine("0.0525", 54) + "\r\n",             // empty last line
        feeLine("0.0525", 54) + "\"ACR RATE\"\r\n", // shorter than 11 characters
        thirtyOne, feeLine("0.0525", 99999),        // code beyond 16 bits
        // Numbers too large for a double, with the check codes of 0.
        feeLine("1E400", CollectionFeeCheckCode(0)),
        QByteArray("\"ACR RATE\",0,10,1D309,100,0,") +
            QByteArray::number(AcreageRateCheckCode({0, 10, 0, 100, 0})) + "\r\n",
        // So near the limit that the digits written back to the data file would be
        // beyond it: the increment, the base tax and the over-base amount.
        QByteArray("\"ACR RATE\",0,10,1.7976931348623157E308,0,0,") +
            QByteArray::number(AcreageRateCheckCode({0, 10, 1.7976931348623157E308, 0, 0})) +
            "\r\n",
        QByteArray("\"ACR RATE\",0,10,0,1.7976931348623157E308,0,") +
            QByteArray::number(AcreageRateCheckCode({0, 10, 0, 1.7976931348623157E308, 0})) +
            "\r\n",
        QByteArray("\"ACR RATE\",0,10,0,0,-1.7976931348623157E308,") +
            QByteArray::number(AcreageRateCheckCode({0, 10, 0, 0, -1.7976931348623157E308})) +
            "\r\n",
    };
    // An older copy proves that no faulty file is ever copied over RATE.BAK.
    writeFile(QStringLiteral("RATE.BAK"), "old\r\n");
    for (const QByteArray& bytes : cases) {
        prompt.shown.clear();
        writeFile(QStringLiteral("RATE.CSV"), bytes);
        RateUpdate(ctx);
        expectUnchanged();
        EXPECT_EQ(readFile(QStringLiteral("RATE.CSV")), bytes);
        EXPECT_EQ(readFile(QStringLiteral("RATE.BAK")), "old\r\n");
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown[0].text, kUpdateFault);
        EXPECT_EQ(prompt.shown[0].icon, PromptIcon::Critical);
    }
}

TEST_F(RateFixture, ThirtyBandsAreApplied) {
    QByteArray bytes;
    for (int i = 0; i < 30; ++i)
        bytes += acrLine({i * 10, i * 10 + 10, 0, 1.25, 0.5});
    writeFile(QStringLiteral("RATE.CSV"), bytes);
    RateUpdate(ctx);
    EXPECT_TRUE(prompt.shown.isEmpty());
    EXPECT_EQ(de->acreageRates().size(), 30);
    // Without a fee line the fee stays as it was.
    EXPECT_EQ(de->lumoSystem()->CollectionFee, 0.05);
    EXPECT_EQ(state.CollectionFeeRate, 0.05);
}

TEST_F(RateFixture, FileWithoutBandsEmptiesTheBands) {
    // With no ACR RATE lines the band table is replaced by nothing: the bands are a whole, not
    // merged.
    writeFile(QStringLiteral("RATE.CSV"), feeLine("0.06", CollectionFeeCheckCode(0.06)));
    RateUpdate(ctx);
    EXPECT_TRUE(de->acreageRates().isEmpty());
    EXPECT_EQ(state.CollectionFeeRate, 0.06);
}

TEST_F(RateFixture, NoSettingsRowLeavesTheRateInEffect) {
    // Without the settings row the fee has nowhere to be stored, yet the file is still consumed.
    de->deleteAll(QStringLiteral("LumoSystem"));
    writeFile(QStringLiteral("RATE.CSV"), feeLine("0.0525", 54));
    RateUpdate(ctx);
    EXPECT_EQ(state.CollectionFeeRate, 0.05);
    EXPECT_FALSE(de->lumoSystem());
    EXPECT_FALSE(exists("RATE.CSV"));
}

// Each case makes the database write fail at a different point, and the test shows the rates, the
// file, the backup and the folder are all left as before.
TEST_F(RateFixture, AFailedWriteRollsBackKeepsTheFileAndGivesTheDatabasesReason) {
    const QByteArray bytes =
        feeLine("0.0525", 54) + acrLine({0, 10, 0, 100, 0}) + acrLine({10, 100, 1, 100, 5});
    const struct {
        const char* what;
        const char* reason; // the database's words, after "occurred: "
        const char* backup; // RATE.BAK before, or none
    } cases[] = {
        {"a refused row", "refused", "old\r\n"},
        // "database or disk is full" or "disk I/O error", by where it strikes
        {"a full disk", "", nullptr},
        {"a refused commit", "constraint failed", "old\r\n"},
        {"a refused commit, no copy yet", "constraint failed", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray what(c.what);
        // Each failure leaves everything as it was for the next.
        prompt.shown.clear();
        writeFile(QStringLiteral("RATE.CSV"), bytes);
        // RATE.BAK is set for each case on its own: removed, then written only when the case has
        // an older copy.
        QFile::remove(file(QStringLiteral("RATE.BAK")));
        if (c.backup) writeFile(QStringLiteral("RATE.BAK"), c.backup);
        // Only the first case has the trigger; dropping it here keeps it out of the others.
        de->exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse"));
        if (what == "a refused row")
            de->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON AcreageRate WHEN "
                                    "NEW.Base = 10 BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        {
            // Room for RATE.BAK, none for the database's changes.
            std::optional<FileSizeLimit> full;
            if (what == "a full disk") full.emplace(1024);
            std::optional<RefusedCommits> refused;
            // The commit itself is refused, once with an older RATE.BAK and once with none.
            if (what.startsWith("a refused commit")) refused.emplace(*de);
            // The limits end with this scope, so the checks below can read files and the database
            // freely.
            RateUpdate(ctx);
        }
        expectUnchanged();
        // The key is unchanged as well as the fee.
        EXPECT_EQ(de->lumoSystem()->CollectionFeeKey, CollectionFeeCheckCode(0.05));
        EXPECT_EQ(readFile(QStringLiteral("RATE.CSV")), bytes);
        // The copy of the last rate file applied stays; the one not applied is no copy.
        if (c.backup)
            EXPECT_EQ(readFile(QStringLiteral("RATE.BAK")), c.backup);
        else
            EXPECT_FALSE(exists("RATE.BAK"));
        // QDir::Hidden also lists dot-files, and the case-sensitive filter keeps every name
        // containing RATE, so a leftover temporary copy would show here.
        EXPECT_EQ(QDir(dir()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("RATE")),
                  c.backup ? QStringList({"RATE.BAK", "RATE.CSV"}) : QStringList({"RATE.CSV"}))
            << "no temporary copy is left behind";
        ASSERT_EQ(prompt.shown.size(), 1);
        const QString text = prompt.shown[0].text;
        const QString stem = "Proceedure RateUpdate\r\nThe rates could not be stored in the database " +
                             de->path() + ": Database error #";
        EXPECT_TRUE(text.startsWith(stem)) << text.toStdString();
        // For the full-disk case the reason is empty, so this only requires " occurred: "; the
        // block below then accepts either of the two messages.
        EXPECT_TRUE(text.contains(QStringLiteral(" occurred: ") + QLatin1String(c.reason)))
            << text.toStdString();
        if (what == "a full disk") {
            EXPECT_TRUE(text.contains(QStringLiteral(" occurred: database or disk is full")) ||
                        text.contains(QStringLiteral(" occurred: disk I/O error")))
                << text.toStdString();
        }
        EXPECT_TRUE(text.endsWith(
            QStringLiteral("\r\nThe rates were not applied; RATE.CSV is kept for the next start.")))
            << text.toStdString();
        // The database failure must not be reported with the generic file-fault text.
        EXPECT_FALSE(text.contains(QStringLiteral("Check RATE.CSV"))) << text.toStdString();
        EXPECT_EQ(prompt.shown[0].icon, PromptIcon::Critical);
    }
}

TEST_F(RateFixture, ABackupCopyThatCannotBeWrittenGivesTheSystemsReason) {
    const QByteArray bytes =
        feeLine("0.0525", 54) + acrLine({0, 10, 0, 100, 0}) + acrLine({10, 100, 1, 100, 5});
    writeFile(QStringLiteral("RATE.CSV"), bytes);
    writeFile(QStringLiteral("RATE.BAK"), "old\r\n");
    {
        // Sixteen bytes is less than the file, so writing the copy fails.
        FileSizeLimit full(16); // the copy is cut short, as on a full disk
        RateUpdate(ctx);
    }
    // The database is untouched, so the backup is written before the rates are stored.
    expectUnchanged();
    EXPECT_EQ(readFile(QStringLiteral("RATE.CSV")), bytes);
    EXPECT_EQ(readFile(QStringLiteral("RATE.BAK")), "old\r\n");
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text,
              QStringLiteral("Proceedure RateUpdate\r\nThe backup copy ") +
                  file(QStringLiteral("RATE.BAK")) + QStringLiteral(" could not be written: ") +
                  FileSizeLimit::reason() +
                  QStringLiteral("\r\nThe rates were not applied; RATE.CSV is kept for the next start."));
    EXPECT_EQ(prompt.shown[0].icon, PromptIcon::Critical);
    // Exactly RATE.CSV and the old RATE.BAK remain.
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("RATE")).size(), 2)
        << "no temporary file is left behind";
}

TEST_F(RateFixture, ABackupCopyThatCannotBePutInPlaceAfterTheRatesAreStoredKeepsRateCsv) {
    const QByteArray bytes = feeLine("0.0525", 54) + acrLine({0, 10, 0, 100, 0});
    writeFile(QStringLiteral("RATE.CSV"), bytes);
    const QString backup = file(QStringLiteral("RATE.BAK"));
    {
        // Another program puts a folder named RATE.BAK in the way while the rates
        // are stored.
        sqlite3* db = lumo::test::handleOf(*de);
        // SQLite calls the hook as each commit begins; a nonzero return turns the commit into a
        // rollback. Here the hook makes the directory RATE.BAK/inside and returns 0, so the rates
        // are committed and only the backup step then meets the directory.
        sqlite3_commit_hook(
            db,
            [](void* path) {
                // The hook has no captures, so it converts to the plain function pointer SQLite
                // takes; the path arrives through the void pointer, hence the const_cast.
                const QString p = *static_cast<const QString*>(path);
                return QDir().mkpath(p + QStringLiteral("/inside")) ? 0 : 1;
            },
            const_cast<QString*>(&backup));
        RateUpdate(ctx);
        // The hook is removed so the second RateUpdate below commits normally.
        sqlite3_commit_hook(db, nullptr, nullptr);
    }
    ASSERT_TRUE(QFileInfo(backup).isDir());
    // The rates were stored even though the backup then failed.
    EXPECT_EQ(de->lumoSystem()->CollectionFee, 0.0525);
    EXPECT_EQ(state.CollectionFeeRate, 0.0525);
    EXPECT_EQ(readFile(QStringLiteral("RATE.CSV")), bytes);
    ASSERT_EQ(prompt.shown.size(), 1);
    const QString text = prompt.shown[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Proceedure RateUpdate\r\nThe rates were applied, "
                                               "but the backup copy ") +
                                backup + QStringLiteral(" could not be written: ")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\nRATE.CSV is kept as the only copy of the rates "
                                             "applied; it is applied again at the next start.")))
        << text.toStdString();
    EXPECT_EQ(prompt.shown[0].icon, PromptIcon::Critical);
    // QDir::Files leaves out the RATE.BAK directory, so only RATE.CSV is listed.
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("RATE")),
              QStringList{"RATE.CSV"})
        << "no temporary copy is left behind";

    // Once the way is clear the same file is applied again and moved aside.
    QDir(backup).removeRecursively();
    prompt.shown.clear();
    // Applying the same file a second time is expected to work and to finish the move that failed
    // before.
    RateUpdate(ctx);
    EXPECT_TRUE(prompt.shown.isEmpty());
    EXPECT_FALSE(exists("RATE.CSV"));
    EXPECT_EQ(readFile(QStringLiteral("RATE.BAK")), bytes);
    EXPECT_EQ(state.CollectionFeeRate, 0.0525);
}

TEST_F(RateFixture, ARateBakThatLeadsToRateCsvNeverCostsRateCsv) {
    // RATE.BAK is a link to RATE.CSV: a copy written under it is RATE.CSV itself,
    // which moving the file aside would delete with its only copy.
    const QByteArray bytes = feeLine("0.0525", 54) + acrLine({0, 10, 0, 100, 0});
    // Both RateUpdate and ReportRateError must notice that RATE.BAK resolves to RATE.CSV before
    // replacing or deleting anything.
    for (const bool update : {true, false}) {
        SCOPED_TRACE(update ? "rate update" : "rate error");
        QFile::remove(file(QStringLiteral("RATE.BAK")));
        prompt.shown.clear();
        const QString csv = writeFile(QStringLiteral("RATE.CSV"), bytes);
        // On Unix QFile::link makes a symbolic link, so a copy written through RATE.BAK would land
        // on RATE.CSV itself.
        ASSERT_TRUE(QFile::link(csv, file(QStringLiteral("RATE.BAK"))));
        if (update)
            RateUpdate(ctx);
        else
            ReportRateError(ctx);
        EXPECT_EQ(readFile(QStringLiteral("RATE.CSV")), bytes);
        expectUnchanged();
        ASSERT_EQ(prompt.shown.size(), 1);
        // Only the update's text is pinned; for the rate error the test checks that one message
        // was shown and the file survived.
        if (update) {
            EXPECT_EQ(prompt.shown[0].text,
                      "Proceedure RateUpdate\r\nThe backup copy " + file(QStringLiteral("RATE.BAK")) +
                          " could not be written: it is " + csv +
                          " itself\r\nThe rates were not applied; RATE.CSV is kept for the next start.");
        }
    }
}

TEST_F(RateFixture, UsersOfASharedFolderUpdateTheRatesInTurn) {
    // Switching to other users needs root, so the test is skipped otherwise.
    if (::getuid() != 0) GTEST_SKIP() << "needs root to start as other users";
    // The program folder as the README sets it up; each user puts the ministry's
    // file there with a umask of 022, or opens it to the group as well.
    ASSERT_TRUE(lumo::test::own(dir(), 0, lumo::test::kSharedGroup, 02775));
    // The database is group-writable so each user can store the rates.
    ASSERT_TRUE(lumo::test::own(file(DE::kDatabaseFile), 0, lumo::test::kSharedGroup, 0664));
    const QString csv = file(QStringLiteral("RATE.CSV")), bak = file(QStringLiteral("RATE.BAK"));
    for (const mode_t mode : {mode_t(0644), mode_t(0664)}) {
        SCOPED_TRACE(mode);
        int turn = 0;
        // User A, then B, then A again, so RATE.BAK from another user is replaced each turn.
        for (const uid_t user : {lumo::test::kUserA, lumo::test::kUserB, lumo::test::kUserA}) {
            SCOPED_TRACE(++turn);
            // turn is incremented just above, so the rates are 0.045, 0.05 and 0.055, written with
            // five decimals and coded from the float value.
            const float rate = 0.04f + 0.005f * float(turn);
            const QByteArray bytes = feeLine(QByteArray::number(rate, 'f', 5).constData(),
                                             CollectionFeeCheckCode(double(rate))) +
                                     acrLine({0, 10, 0, 100, 0});
            prompt.shown.clear();
            {
                // The identity, groups and umask 022 apply only inside this scope.
                const lumo::test::AsUser as(user, {lumo::test::kSharedGroup}, 022);
                ASSERT_TRUE(as.ok());
                writeFile(QStringLiteral("RATE.CSV"), bytes);
                // The umask would strip group write, so the chosen mode is set after writing.
                ASSERT_EQ(::chmod(QFile::encodeName(csv).constData(), mode), 0);
                RateUpdate(ctx);
            }
            EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.lastText().toStdString();
            EXPECT_FALSE(exists("RATE.CSV"));
            EXPECT_EQ(readFile(QStringLiteral("RATE.BAK")), bytes);
            EXPECT_EQ(state.CollectionFeeRate, Val(QString::number(rate, 'f', 5)));
            // RATE.BAK belongs to this turn's user, the shared group and RATE.CSV's mode, so it is
            // a new file each turn rather than the last user's file rewritten.
            const struct stat st = lumo::test::lstatOf(bak);
            EXPECT_EQ(st.st_mode & 07777, mode);
            EXPECT_EQ(st.st_gid, lumo::test::kSharedGroup);
            EXPECT_EQ(st.st_uid, user);
        }
    }
}

TEST_F(RateFixture, RateBakTakesTheRightsOfRateCsvWhateverTheUmask) {
    // Each way RATE.BAK is written: the rates applied, refused for a check code,
    // and the rate error moving the file aside.
    const QByteArray good = feeLine("0.0525", 54) + acrLine({0, 10, 0, 100, 0});
    const QByteArray wrongCode = feeLine("0.0525", 55) + acrLine({0, 10, 0, 100, 0});
    const QString csv = file(QStringLiteral("RATE.CSV")), bak = file(QStringLiteral("RATE.BAK"));
    // With umask 022 a new file would be 0644; each mode tested differs from that, so a match
    // proves the rights come from RATE.CSV.
    const mode_t umaskWas = ::umask(022);
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664)}) {
        for (const int way : {0, 1, 2}) {
            SCOPED_TRACE(QString::number(mode, 8).toStdString() + " way " + std::to_string(way));
            // An older copy of other rights, this user's to write.
            writeFile(QStringLiteral("RATE.BAK"), "OLDER");
            // The older copy is 0644, so keeping its rights would also fail the check.
            ASSERT_EQ(::chmod(QFile::encodeName(bak).constData(), 0644), 0);
            // Way 1 is refused for its check code but still copied to RATE.BAK.
            writeFile(QStringLiteral("RATE.CSV"), way == 1 ? wrongCode : good);
            ASSERT_EQ(::chmod(QFile::encodeName(csv).constData(), mode), 0);
            if (way == 2)
                ReportRateError(ctx);
            else
                RateUpdate(ctx);
            EXPECT_EQ(readFile(QStringLiteral("RATE.BAK")), way == 1 ? wrongCode : good);
            EXPECT_EQ(lumo::test::lstatOf(bak).st_mode & 07777, mode);
            // A refused RATE.CSV stays in place, so it is removed here before the next round.
            QFile::remove(csv);
        }
    }
    ::umask(umaskWas);
}

TEST_F(RateFixture, RateErrorMovesTheFileAside) {
    writeFile(QStringLiteral("RATE.CSV"), "x\r\n");
    writeFile(QStringLiteral("RATE.BAK"), "old\r\n");
    ReportRateError(ctx);
    EXPECT_FALSE(exists("RATE.CSV"));
    EXPECT_EQ(readFile(QStringLiteral("RATE.BAK")), "x\r\n");
    // With no RATE.CSV left, the only copy in RATE.BAK is kept and a different message is shown.
    ReportRateError(ctx);
    EXPECT_EQ(readFile(QStringLiteral("RATE.BAK")), "x\r\n"); // the only copy is kept
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_EQ(prompt.shown[0].text, u"Error The Update of the rates were not successful. Please "
                                    u"contact Corvane for a new Rate file.");
    EXPECT_EQ(prompt.shown[1].text, u"Error The Rates in the LUMO system is invalid. Please "
                                    u"contact Corvane for a new Rate file.");
    for (const auto& s : prompt.shown) {
        EXPECT_EQ(s.title, u"LUMO Rate Error");
        EXPECT_EQ(s.icon, PromptIcon::Critical);
    }
}

// A RATE.CSV that this user may not read is no copy to keep: RATE.BAK is not
// replaced and RATE.CSV is not deleted, in a folder where either could be.
TEST_F(RateFixture, RateErrorKeepsARateFileThatCannotBeRead) {
    // Others may write the folder, so deleting RATE.CSV or replacing RATE.BAK would both succeed;
    // the test shows neither is done.
    ASSERT_TRUE(QFile::setPermissions(dir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                 QFileDevice::WriteOther | QFileDevice::ExeOther));
    // The contents do not matter; the file is only to be kept.
    const QByteArray bytes = feeLine("0.07", 0);
    const QString csv = writeFile(QStringLiteral("RATE.CSV"), bytes);
    writeFile(QStringLiteral("RATE.BAK"), "old\r\n");
    {
        // The file is unreadable only while this scope lasts.
        lumo::test::Unreadable unreadable(csv);
        ReportRateError(ctx);
    }
    EXPECT_EQ(readFile(QStringLiteral("RATE.CSV")), bytes);
    EXPECT_EQ(readFile(QStringLiteral("RATE.BAK")), "old\r\n");
    ASSERT_EQ(prompt.shown.size(), 1);
    // The user sees the same message as when the file is moved aside.
    EXPECT_EQ(prompt.shown[0].text, u"Error The Update of the rates were not successful. Please "
                                    u"contact Corvane for a new Rate file.");
    EXPECT_EQ(prompt.shown[0].title, u"LUMO Rate Error");
}

TEST_F(RateFixture, RateErrorWithMasterFileEndsTheProgram) {
    // With MASTER.CSV present, the rate error ends the program instead of moving the file aside.
    writeFile(QStringLiteral("MASTER.CSV"), "m");
    writeFile(QStringLiteral("RATE.CSV"), "x\r\n");
    EXPECT_THROW(ReportRateError(ctx), EndProgram);
    EXPECT_EQ(prompt.lastText(),
              u"ERROR The Rates file contains errors. Please correct the Rates file.");
    EXPECT_EQ(prompt.shown.back().title, u"LUMO Rate Error");
    // RATE.CSV is left where it is.
    EXPECT_TRUE(exists("RATE.CSV"));
}

TEST_F(RateFixture, RateFilesAreFoundWhateverTheCaseOfTheirNames) {
    const QByteArray good = feeLine("0.06", CollectionFeeCheckCode(0.06));
    const QByteArray bad = feeLine("0.07", 0);
    struct File {
        const char* name;
        QByteArray bytes;
    };
    // In each case the first file listed is the one used, and it must end up as the backup.
    struct Case {
        const char* what;
        QList<File> files;
        double rate;                    // the rate in effect afterwards
        QStringList left;               // the folder's rate files afterwards
        const char* backup;             // the file that holds the copy
        QStringList told;               // the names given when several match
    } cases[] = {
        {"mixed case", {{"Rate.csv", good}}, 0.06, {"RATE.BAK"}, "RATE.BAK", {}},
        {"lower case with a backup", {{"rate.csv", good}, {"rate.bak", "old\r\n"}}, 0.06,
         {"rate.bak"}, "rate.bak", {}},
        {"exact name wins", {{"RATE.CSV", good}, {"rate.csv", bad}}, 0.06,
         {"RATE.BAK", "rate.csv"}, "RATE.BAK", {"RATE.CSV", "rate.csv"}},
        {"no exact name", {{"Rate.csv", good}, {"rate.csv", bad}}, 0.06,
         {"RATE.BAK", "rate.csv"}, "RATE.BAK", {"Rate.csv", "rate.csv"}},
    };
    for (const Case& c : cases) {
        // QDir name filters ignore case unless asked otherwise, so every case of the names is
        // cleared between cases.
        for (const QString& n : QDir(dir()).entryList({"*.csv", "*.bak"}, QDir::Files))
            QFile::remove(file(n));
        prompt.shown.clear();
        // Reset because the previous case changed the rate in effect.
        state.CollectionFeeRate = 0.05;
        for (const File& f : c.files) writeFile(QString::fromLatin1(f.name), f.bytes);
        RateUpdate(ctx);
        EXPECT_EQ(state.CollectionFeeRate, c.rate) << c.what;
        QStringList left = QDir(dir()).entryList({"*.csv", "*.bak"}, QDir::Files);
        // The sort is case-sensitive, so upper-case names come first, as in the expected lists.
        left.sort();
        EXPECT_EQ(left, c.left) << c.what;
        // The backup holds the file that was used, byte for byte.
        EXPECT_EQ(readFile(QString::fromLatin1(c.backup)), c.files[0].bytes) << c.what;
        if (c.told.isEmpty()) {
            EXPECT_TRUE(prompt.shown.isEmpty()) << c.what;
        } else {
            ASSERT_EQ(prompt.shown.size(), 1) << c.what;
            EXPECT_EQ(prompt.shown[0].text, "The folder " + dir() +
                                                " holds several files named RATE.CSV that differ "
                                                "only in the case of their letters: " +
                                                c.told.join(", ") + ". The program uses " +
                                                c.files[0].name + ".");
            // Several matches is a warning: the rates are still applied.
            EXPECT_EQ(prompt.shown[0].icon, PromptIcon::Exclamation);
        }
    }
}

TEST_F(RateFixture, RateErrorFindsTheMarkerAndTheRateFileWhateverTheirCase) {
    writeFile(QStringLiteral("Rate.Csv"), "x\r\n");
    writeFile(QStringLiteral("rate.bak"), "old\r\n");
    ReportRateError(ctx);
    EXPECT_EQ(prompt.lastText(), u"Error The Update of the rates were not successful. Please "
                                 u"contact Corvane for a new Rate file.");
    EXPECT_FALSE(exists("Rate.Csv"));
    EXPECT_EQ(readFile(QStringLiteral("rate.bak")), "x\r\n");
    // The existing lower-case rate.bak is reused; no second backup name appears.
    EXPECT_FALSE(exists("RATE.BAK"));

    // The marker is found in lower case too, and the program still ends.
    writeFile(QStringLiteral("master.csv"), "m");
    EXPECT_THROW(ReportRateError(ctx), EndProgram);
    EXPECT_EQ(prompt.lastText(),
              u"ERROR The Rates file contains errors. Please correct the Rates file.");
}
