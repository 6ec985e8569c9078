// The requisition run's roads, driven with a scripted prompt, a stand-in start-up
// window and stand-in services over a real database and real files.
#include "core/endprogram.h"
#include "core/system.h"
#include "startup/datafile.h"
#include "startup/run.h"
#include "tests/support/dbtrouble.h"
#include "tests/support/fixture.h"
#include "tests/support/stuckfolder.h"
#include "tests/support/unreadable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

using namespace lumo;
using namespace lumo::test;
using namespace std::chrono_literals;

// Readable failures for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

struct FakeView : RunView {
    QString drive = "/", folder, file;
    bool currentYearOnly = true;
    QStringList messages;
    bool buttonsEnabled = true, inUse = true, savingShown = false, busy = false;
    QList<Scheme> schemes;

    QString selectedDrive() const override { return drive; }
    QString folderPath() const override { return folder; }
    QString selectedFileName() const override { return file; }
    bool useOnlyCurrentYear() const override { return currentYearOnly; }
    void setMessage(const QString& t) override { messages << t; }
    void setRunButtonsEnabled(bool e) override { buttonsEnabled = e; }
    void setScheme(Scheme s) override { schemes << s; }
    void setBusy(bool b) override { busy = b; }
    void yieldEvents() override {}
    void setInUse(bool u) override { inUse = u; }
    void showSavingDisplay() override { savingShown = true; }
    QString message() const { return messages.isEmpty() ? QString() : messages.back(); }
};

// Loads by setting the year the file "holds"; saves the way the writer does:
// keeps the old file under the backup name, removes it, then writes (or fails).
struct FakeServices : RunServices {
    explicit FakeServices(DbFixture& f) : f(f) {}
    DbFixture& f;
    bool loadResult = true;
    QString fileYear = "2026";
    QString yearAtLoad;
    int loads = 0, rateUpdates = 0, mainWindows = 0, returnInstructions = 0;
    bool endInRateUpdate = false;
    QList<int> saveResults; // next results; -1 once they run out
    int failEarly = 0;      // attempts that fail before anything is written
    struct Save { QString year, path, backup; };
    QList<Save> saves;
    std::function<void()> whenLoading, whenShown, whenSaving; // what happens meanwhile

    bool loadRequisitionFile(const QString&) override {
        ++loads;
        if (whenLoading) whenLoading();
        yearAtLoad = f.de->lumoSystem()->Year;
        LumoSystemRow row = *f.de->lumoSystem();
        row.Year = fileYear;
        f.de->update(row);
        return loadResult;
    }
    void rateUpdate() override {
        ++rateUpdates;
        if (endInRateUpdate) throw EndProgram{3};
    }
    void showMainWindow() override {
        ++mainWindows;
        if (whenShown) whenShown();
    }
    int saveRequisitionFile(const QString& year, const QString& path, const QString& backup) override {
        saves << Save{year, path, backup};
        if (whenSaving) whenSaving();
        if (failEarly > 0) { // e.g. the backup could not be written: nothing touched
            --failEarly;
            return 0;
        }
        if (FileExists(backup)) QFile::remove(backup);
        if (FileExists(path)) QFile::copy(path, backup);
        QFile::remove(path);
        const int r = saveResults.isEmpty() ? -1 : saveResults.takeFirst();
        if (r != 0) {
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly)) return 0;
            out.write("NEW");
        }
        return r;
    }
    void showReturnInstructions() override { ++returnInstructions; }
};

struct RunFixture : ::testing::Test {
    DbFixture f{2026};
    FakeView view;
    FakeServices services{f};
    RunDriver driver{f.ctx, view, services};
    QString dataPath;

    void SetUp() override {
        dataPath = f.writeFile("Lumo2026.csv", "OLD");
        view.folder = f.dir();
        view.file = "Lumo2026.csv";
        driver.emergencyFolder = f.file("home");
        QDir().mkpath(driver.emergencyFolder);
    }
    void expectIdle() {
        EXPECT_TRUE(view.buttonsEnabled);
        ASSERT_FALSE(view.schemes.isEmpty());
        EXPECT_EQ(view.schemes.back(), Scheme::Idle);
        EXPECT_EQ(services.mainWindows, 0);
        EXPECT_TRUE(services.saves.isEmpty());
    }
    // The first save fails early; the user tries the same name again, and that
    // save keeps the earlier content under the backup name.
    void expectARetryUnderTheSameNameMakesTheBackup() {
        services.failEarly = 1;
        f.prompt.answerInput(dataPath);
        EXPECT_TRUE(driver.Command_OK_Click().ended);
        ASSERT_EQ(services.saves.size(), 2);
        EXPECT_EQ(services.saves[1].backup, f.file("Lumo2026.bak"));
        EXPECT_EQ(f.readFile("Lumo2026.bak"), "OLD"); // the original is kept beside the new file
        EXPECT_EQ(f.readFile("Lumo2026.csv"), "NEW");
    }
};

} // namespace

TEST(RunBackupName, ReplacesACsvExtensionElseAppends) {
    EXPECT_EQ(BackupNameFor("/d/X.CSV"), "/d/X.bak");
    EXPECT_EQ(BackupNameFor("/d/x.Csv"), "/d/x.bak");
    EXPECT_EQ(BackupNameFor("/d/x.txt"), "/d/x.txt.BAK");
    EXPECT_EQ(BackupNameFor("/d/x"), "/d/x.BAK");
    EXPECT_EQ(BackupNameFor("/d.csv/x"), "/d.csv/x.BAK");
}

TEST_F(RunFixture, NothingSelectedOnlySaysSo) {
    view.file.clear();
    EXPECT_FALSE(driver.Command_OK_Click().ended);
    EXPECT_EQ(view.messages, QStringList{"Plese select the Lumodata2026.csv file"});
    EXPECT_FALSE(f.de->lumoSystem().has_value());
    EXPECT_EQ(services.loads, 0);
    expectIdle();
}

TEST_F(RunFixture, AnEmptyOrMissingFileIsNotFound) {
    // A byte-order mark, ^Z and line ends alone stand for an empty file, whatever
    // its size.
    const QByteArray mark = "\xEF\xBB\xBF";
    f.writeFile("empty.csv", "");
    f.writeFile("mark.csv", mark);
    f.writeFile("eof.csv", "\x1A");
    f.writeFile("ten.csv", mark + "\x1A" + QByteArray("\r\n").repeated(10));
    f.writeFile("hundred.csv", mark + QByteArray("\r\n").repeated(100) + "\x1A");
    f.writeFile("feeds.csv", QByteArray(50, '\n'));
    f.writeFile("mixed.csv", "\r\n\x1A\r\r\n\n");
    f.writeFile("long.csv", QByteArray("\r\n").repeated(300000));
    for (const char* name : {"empty.csv", "mark.csv", "eof.csv", "ten.csv", "hundred.csv",
                             "feeds.csv", "mixed.csv", "long.csv", "missing.csv"}) {
        SCOPED_TRACE(name);
        view.file = name;
        EXPECT_FALSE(driver.Command_OK_Click().ended);
        EXPECT_EQ(view.message(), f.dir() + "/" + name + " file not found");
        EXPECT_EQ(services.loads, 0);
        expectIdle();
    }
}

// A file there that cannot be read is no missing one: the loader says why it
// could not read it.
TEST_F(RunFixture, AFileThatCannotBeReadIsNotCalledNotFound) {
    struct Loading : FakeServices {
        using FakeServices::FakeServices;
        bool loadRequisitionFile(const QString& path) override {
            ++loads;
            return LoadRequisitionFile(f.ctx, path);
        }
    } loading{f};
    RunDriver run{f.ctx, view, loading};
    // The whole run goes as the other user, who writes the database's journal beside it.
    QFile::setPermissions(f.dir(), QFile::permissions(f.dir()) | QFileDevice::ReadOther |
                                       QFileDevice::WriteOther | QFileDevice::ExeOther);
    {
        Unreadable unreadable(dataPath);
        EXPECT_FALSE(run.Command_OK_Click().ended);
    }
    EXPECT_EQ(loading.loads, 1);
    EXPECT_EQ(f.prompt.texts(),
              QStringList({"Unexpected error # 75 Debug (  1-19) occurred: The data file " + dataPath +
                               " could not be read: " + Unreadable::reason(),
                           "LUMO Data Load FAILED"}));
    EXPECT_EQ(view.message(), "LUMO Data Load FAILED");
    EXPECT_EQ(loading.mainWindows, 0);
    EXPECT_EQ(f.readFile("Lumo2026.csv"), "OLD");
    expectIdle();
}

TEST_F(RunFixture, TextAnywhereAmongLineEndsIsLoaded) {
    const QByteArray ends = QByteArray("\r\n").repeated(300000);
    f.writeFile("first.csv", QByteArray("\xEF\xBB\xBF") + "L\r\n");
    f.writeFile("last.csv", ends + "L");
    f.writeFile("mark.csv", ends + "\xEF\xBB\xBF");
    int loads = 0;
    for (const char* name : {"first.csv", "last.csv", "mark.csv"}) {
        SCOPED_TRACE(name);
        view.file = name;
        services.loadResult = false;
        driver.Command_OK_Click();
        EXPECT_EQ(services.loads, ++loads);
        EXPECT_EQ(view.message(), "LUMO Data Load FAILED");
    }
}

// The data file's folder or the start folder, where the rate file is looked for,
// on a share that stopped answering: named, and nothing has changed.
TEST_F(RunFixture, AFolderThatDoesNotAnswerIsNamedBeforeAnythingChanges) {
    const QString rateText = " LUMO looks there for the rate file RATE.CSV.";
    const struct {
        const char* name;
        bool dataFolderStuck, startFolderStuck, sameFolder;
    } cases[] = {
        {"data folder", true, false, false},
        {"start folder", false, true, false},
        {"both", true, true, false},
        {"both the same", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString data = f.file(QStringLiteral("%1/data").arg(c.name));
        const QString start = c.sameFolder ? data : f.file(QStringLiteral("%1/start").arg(c.name));
        QDir().mkpath(data);
        QDir().mkpath(start);
        f.writeFile(QStringLiteral("%1/data/Lumo2026.csv").arg(c.name), "OLD");
        view.folder = data;
        f.work.setDir(start);
        std::optional<StuckFolder> stuckData, stuckStart;
        if (c.dataFolderStuck) stuckData.emplace(data);
        if (c.startFolderStuck && !c.sameFolder) stuckStart.emplace(start);
        QString expected = c.dataFolderStuck ? FolderNotAnsweringText(data) : QString();
        if (c.startFolderStuck && !c.sameFolder)
            expected += (expected.isEmpty() ? "" : " ") + FolderNotAnsweringText(start) + rateText;
        // It never answers: every OK is refused alike.
        for (int ok = 1; ok <= 3; ++ok) {
            SCOPED_TRACE(ok);
            view.messages.clear();
            EXPECT_FALSE(driver.Command_OK_Click().ended);
            EXPECT_EQ(view.messages, QStringList{expected});
            EXPECT_FALSE(f.de->lumoSystem().has_value());
            EXPECT_EQ(services.loads, 0);
            expectIdle();
        }
    }
}

// A start folder that stops answering while the file loads stops the run before
// the rate update would wait on it: back to the start-up window, nothing written.
TEST_F(RunFixture, AStartFolderThatStopsAnsweringDuringTheLoadStopsTheRunBeforeTheRates) {
    QDir().mkpath(f.file("start"));
    f.work.setDir(f.file("start"));
    std::optional<StuckFolder> stuck;
    services.whenLoading = [&] { stuck.emplace(f.file("start")); };
    EXPECT_FALSE(driver.Command_OK_Click().ended);
    EXPECT_EQ(services.loads, 1);
    EXPECT_EQ(services.rateUpdates, 0);
    EXPECT_EQ(view.message(), FolderNotAnsweringText(f.file("start")) +
                                  " LUMO looks there for the rate file RATE.CSV.");
    EXPECT_TRUE(view.inUse);
    expectIdle();
    EXPECT_EQ(f.readFile("Lumo2026.csv"), "OLD");
}

namespace {

const QString kRateText = " LUMO looks there for the rate file RATE.CSV.";

// A share that answers, only slower than the deadline: a look waits until the
// test lets the share answer, and answers from then on until it is held again.
struct SlowShare {
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool open = false;
    };
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    ~SlowShare() { answer(); } // no look is left waiting

    void hold() {
        std::lock_guard lock(gate->m);
        gate->open = false;
    }
    void answer() {
        std::lock_guard lock(gate->m);
        gate->open = true;
        gate->cv.notify_all();
    }
    template <class R>
    std::function<R(const QString&)> slowed(std::function<R(const QString&)> look) const {
        return [g = gate, look = std::move(look)](const QString& path) {
            {
                std::unique_lock lock(g->m);
                g->cv.wait(lock, [&] { return g->open; });
            }
            return look(path);
        };
    }
};

// One run whose data folder, start folder or both lie on a slow share.
struct SlowRun {
    DbFixture g{2026};
    FakeView v;
    FakeServices s{g};
    RunDriver d{g.ctx, v, s};
    QString data = g.file("data"), start = g.file("start");
    SlowShare dataShare, startShare;

    SlowRun(bool slowData, bool slowStart, bool oneFolder = false) {
        if (oneFolder) start = data;
        QDir().mkpath(data);
        QDir().mkpath(start);
        g.writeFile("data/Lumo2026.csv", "OLD");
        v.folder = data;
        v.file = "Lumo2026.csv";
        g.work.setDir(start);
        if (slowData) d.looks.checkDataFile = dataShare.slowed(d.looks.checkDataFile);
        if (slowStart) d.looks.findRateFile = (oneFolder ? dataShare : startShare).slowed(d.looks.findRateFile);
    }
    // OK is refused, naming `named`, and nothing has changed.
    void expectRefused(const QString& named) {
        const int loads = s.loads;
        const auto settings = [this] {
            const auto row = g.de->lumoSystem();
            return row ? QStringList{row->Dir, row->File, row->Year} : QStringList{};
        };
        const QStringList before = settings();
        v.messages.clear();
        EXPECT_FALSE(d.Command_OK_Click().ended);
        EXPECT_EQ(v.messages, QStringList{named});
        EXPECT_EQ(s.loads, loads);
        EXPECT_EQ(settings(), before);
        EXPECT_TRUE(v.buttonsEnabled);
        EXPECT_EQ(v.schemes.back(), Scheme::Idle);
        EXPECT_EQ(g.readFile("data/Lumo2026.csv"), "OLD");
    }
    // OK runs through to the save.
    void expectRuns() {
        EXPECT_TRUE(d.Command_OK_Click().ended) << qPrintable(v.messages.join("\n"));
        EXPECT_EQ(s.loads, 1);
        EXPECT_EQ(s.rateUpdates, 1);
        EXPECT_EQ(s.saves.size(), 1);
        EXPECT_EQ(g.readFile("data/Lumo2026.csv"), "NEW");
    }
};

} // namespace

// A data folder or start folder on a share that answers, only slower than the
// deadline: the first OK names it and changes nothing; once its late answer has
// come, the next OK goes on with it, and so does the second look before the
// rate update.
TEST(RunOnASlowShare, TheFirstOKNamesTheFolderAndTheNextRunsOnceTheLateAnswerCame) {
    const struct {
        const char* name;
        bool slowData, slowStart, oneFolder;
        // The second look is asked and late, rather than not asked while OK's look is out.
        bool startAnswersDuringTheLoad;
    } cases[] = {
        {"data folder", true, false, false, false},
        {"start folder", false, true, false, false},
        {"start folder, answering during the load", false, true, false, true},
        {"both in one folder", true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SlowRun r(c.slowData, c.slowStart, c.oneFolder);
        QString named = c.slowData ? FolderNotAnsweringText(r.data) : QString();
        if (c.slowStart && !c.oneFolder)
            named += (named.isEmpty() ? "" : " ") + FolderNotAnsweringText(r.start) + kRateText;
        r.expectRefused(named);

        r.dataShare.answer();
        r.startShare.answer();
        ASSERT_TRUE(AnswersAgain(r.data, 10000)) << qPrintable(r.data);
        ASSERT_TRUE(AnswersAgain(r.start, 10000)) << qPrintable(r.start);
        r.dataShare.hold();
        r.startShare.hold();
        if (c.startAnswersDuringTheLoad) {
            r.s.whenLoading = [&r] {
                r.startShare.answer();
                ASSERT_TRUE(AnswersAgain(r.start, 10000)) << qPrintable(r.start);
                r.startShare.hold();
            };
        }
        r.expectRuns();
    }
    // A share that never answers leaves nothing to go on with.
    SlowRun dead(true, true);
    for (int ok = 1; ok <= 3; ++ok) {
        SCOPED_TRACE(ok);
        dead.expectRefused(FolderNotAnsweringText(dead.data) + " " + FolderNotAnsweringText(dead.start) + kRateText);
    }
}

// What came late stands in for a look that is late too: not once its time is
// over, not for another file, and never for an answer in time.
TEST(RunOnASlowShare, AKeptAnswerStandsInOnlyWithinItsTimeForItsOwnQuestion) {
    const struct {
        const char* name;
        bool slowData, slowStart;
    } shares[] = {
        {"data folder", true, false},
        {"start folder", false, true},
    };
    for (const auto& share : shares) {
        SCOPED_TRACE(share.name);
        const auto named = [&](const SlowRun& r) {
            return share.slowData ? FolderNotAnsweringText(r.data) : FolderNotAnsweringText(r.start) + kRateText;
        };
        // A late answer that came, to be used by the next OK.
        const auto cameLate = [&](SlowRun& r) {
            r.expectRefused(named(r));
            r.dataShare.answer();
            r.startShare.answer();
            ASSERT_TRUE(AnswersAgain(r.data, 10000)) << qPrintable(r.data);
            ASSERT_TRUE(AnswersAgain(r.start, 10000)) << qPrintable(r.start);
        };
        const auto holdAgain = [](SlowRun& r) {
            r.dataShare.hold();
            r.startShare.hold();
        };
        {
            SCOPED_TRACE("kept for less than the deadline");
            SlowRun r(share.slowData, share.slowStart);
            r.d.lateAnswerKept = 100ms;
            cameLate(r);
            holdAgain(r);
            r.expectRefused(named(r));
        }
        {
            SCOPED_TRACE("an answer in time");
            SlowRun r(share.slowData, share.slowStart);
            cameLate(r);
            // What has changed since shows: the file emptied, or the run going on.
            if (share.slowData) {
                r.g.writeFile("data/Lumo2026.csv", "");
                r.v.messages.clear();
                EXPECT_FALSE(r.d.Command_OK_Click().ended);
                EXPECT_EQ(r.v.message(), r.data + "/Lumo2026.csv file not found");
                EXPECT_EQ(r.s.loads, 0);
                r.g.writeFile("data/Lumo2026.csv", "OLD");
            } else {
                r.s.fileYear = "2027"; // a future year stops the run after the load, before the rates
                EXPECT_FALSE(r.d.Command_OK_Click().ended);
                EXPECT_EQ(r.s.loads, 1);
                EXPECT_EQ(r.v.message(), "The Lumodata.csv data contain FUTURE/UNKNOWN year payments\?\?\?! = 2027");
            }
            // What was kept went with it.
            holdAgain(r);
            r.expectRefused(named(r));
        }
        if (share.slowData) {
            SCOPED_TRACE("another file in the folder");
            SlowRun r(share.slowData, share.slowStart);
            r.g.writeFile("data/other.csv", "OLD");
            cameLate(r);
            holdAgain(r);
            r.v.file = "other.csv";
            r.expectRefused(named(r));
        }
    }
}

TEST_F(RunFixture, AReadOnlyFileAnsweredNoEndsWithoutTouchingAnything) {
    QFile::setPermissions(dataPath, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    f.prompt.answerNo();
    const RunOutcome out = driver.Command_OK_Click();
    EXPECT_TRUE(out.ended);
    EXPECT_EQ(out.exitCode, 0);
    ASSERT_EQ(f.prompt.shown.size(), 1);
    EXPECT_EQ(f.prompt.shown[0].title, "LUMO data File is READONLY");
    EXPECT_EQ(f.prompt.shown[0].text,
              "CAUTION This program found that the file attribute of " + dataPath +
                  " is READONLY. You can Stop now and change the file property (The file "
                  "attributes must NOT be READONLY). You can continue and loose all data changes. "
                  "Do you want to continue ?");
    EXPECT_FALSE(f.de->lumoSystem().has_value());
    EXPECT_EQ(services.loads, 0);
}

TEST_F(RunFixture, AReadOnlyFileAnsweredYesIsWorkedOnButNeverReplaced) {
    QFile::setPermissions(dataPath, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    f.prompt.answerYes();
    f.prompt.answerInput(f.file("copy.csv")); // the save under the chosen name fails
    const RunOutcome out = driver.Command_OK_Click();
    EXPECT_TRUE(out.ended);
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_EQ(services.mainWindows, 1);
    ASSERT_EQ(services.saves.size(), 1); // only the typed name reached the writer
    // The refusal says why before the user is asked for another name.
    ASSERT_EQ(f.prompt.shown.size(), 3);
    EXPECT_EQ(f.prompt.shown[1].text,
              "The LUMO data file " + dataPath + " is read-only and was not replaced.");
    EXPECT_EQ(f.prompt.shown[1].icon, PromptIcon::Critical);
    EXPECT_EQ(f.prompt.shown[1].title, "LUMO Data Save");
    EXPECT_EQ(f.prompt.shown[2].kind, ScriptedPrompt::Shown::Input);
    EXPECT_EQ(services.saves[0].path, f.file("copy.csv"));
    EXPECT_EQ(services.saves[0].backup, f.file("copy.bak"));
    EXPECT_EQ(f.readFile("Lumo2026.csv"), "OLD");
    EXPECT_EQ(f.readFile("copy.csv"), "NEW");
    EXPECT_EQ(services.returnInstructions, 0); // saved under a typed name
}

TEST_F(RunFixture, AFirstRunCreatesTheSettingsRowAndRecordsTheChoiceBeforeLoading) {
    view.folder = f.dir() + "/"; // a folder that ends in a separator gets no second one
    f.state.CollectionFeeRate = 0.07;
    driver.Command_OK_Click();
    EXPECT_EQ(driver.DataFilePath, f.dir() + "/Lumo2026.csv");
    EXPECT_EQ(services.yearAtLoad, "");
    const LumoSystemRow row = *f.de->lumoSystem();
    EXPECT_EQ(row.Drive, "/");
    EXPECT_EQ(row.Dir, f.dir() + "/");
    EXPECT_EQ(row.File, "Lumo2026.csv");
    EXPECT_DOUBLE_EQ(row.CollectionFee, 0.0525);
    EXPECT_EQ(row.CollectionFeeKey, 54);
    EXPECT_DOUBLE_EQ(f.state.CollectionFeeRate, 0.0525);
}

TEST_F(RunFixture, ADatabaseErrorWhileRecordingTheChoiceGoesBackToIdle) {
    f.de->exec("DROP TABLE LumoSystem");
    EXPECT_FALSE(driver.Command_OK_Click().ended);
    ASSERT_EQ(f.prompt.shown.size(), 1);
    EXPECT_EQ(f.prompt.shown[0].icon, PromptIcon::Critical);
    EXPECT_EQ(services.loads, 0);
    expectIdle();
}

TEST_F(RunFixture, AFailedLoadSaysSoAndWaits) {
    services.loadResult = false;
    EXPECT_FALSE(driver.Command_OK_Click().ended);
    ASSERT_EQ(f.prompt.shown.size(), 1);
    EXPECT_EQ(f.prompt.shown[0].text, "LUMO Data Load FAILED");
    EXPECT_EQ(f.prompt.shown[0].title, "LUMO Data");
    EXPECT_EQ(f.prompt.shown[0].icon, PromptIcon::Critical);
    EXPECT_EQ(view.message(), "LUMO Data Load FAILED");
    EXPECT_FALSE(view.busy);
    expectIdle();
}

TEST_F(RunFixture, AYearThatCannotBeReadAfterTheLoadGoesNoFurther) {
    // Another program takes the database as the load ends: the year the file
    // holds is unknown, and neither the file nor its year may be blamed or guessed.
    struct HeldAfterLoad : FakeServices {
        using FakeServices::FakeServices;
        std::optional<OtherProgram> other;
        bool loadRequisitionFile(const QString& path) override {
            const bool r = FakeServices::loadRequisitionFile(path);
            other.emplace(f.de->path(), "BEGIN EXCLUSIVE");
            return r;
        }
    };
    for (const bool currentOnly : {true, false}) {
        SCOPED_TRACE(currentOnly ? "current year only" : "any year");
        DbFixture g{2026};
        g.de->exec("PRAGMA busy_timeout = 100");
        FakeView v;
        v.folder = g.dir();
        v.file = "L.csv";
        v.currentYearOnly = currentOnly;
        g.writeFile("L.csv", "OLD");
        HeldAfterLoad s{g};
        s.fileYear = "2012";
        RunDriver d{g.ctx, v, s};
        EXPECT_FALSE(d.Command_OK_Click().ended);
        s.other.reset();
        ASSERT_EQ(g.prompt.shown.size(), 1) << qPrintable(g.prompt.texts().join("\n"));
        EXPECT_EQ(g.prompt.shown[0].text,
                  "LUMO Data Load FAILED: Unexpected error #5 occurred: The database " +
                      g.de->path() + " is in use by another program and could not be read.");
        EXPECT_EQ(g.prompt.shown[0].icon, PromptIcon::Critical);
        EXPECT_EQ(v.message(), g.prompt.shown[0].text);
        EXPECT_EQ(s.mainWindows, 0);
        EXPECT_TRUE(s.saves.isEmpty());
        EXPECT_TRUE(v.buttonsEnabled);
        EXPECT_EQ(v.schemes.back(), Scheme::Idle);
    }
}

TEST_F(RunFixture, TheYearCheck) {
    struct Case {
        QString year;
        bool currentOnly;
        bool worked;
        QString fragment;
    } cases[] = {
        {"2026", true, true, ""},
        {"2026", false, true, ""},
        {"2027", false, false, "file contain FUTURE/UNKNOWN year payments\?\?\?!\r\nYear = 2027"},
        {"?", false, false, "file contain FUTURE/UNKNOWN year payments\?\?\?!\r\nYear = ?"},
        {"2025", true, false,
         "file does not contain the current years payments!\r\nYear in the file = 2025\r\n"
         "This Year = 2026\r\n\r\nIf you want to view the historical LUMO data then under the "
         "'Use Only Current Year Data' select the NO option"},
        {"2025", false, true, ""},
    };
    for (const Case& c : cases) {
        DbFixture g{2026};
        FakeView v;
        v.folder = g.dir();
        v.file = "L.csv";
        v.currentYearOnly = c.currentOnly;
        g.writeFile("L.csv", "OLD");
        FakeServices s{g};
        s.fileYear = c.year;
        RunDriver d{g.ctx, v, s};
        const RunOutcome out = d.Command_OK_Click();
        SCOPED_TRACE(c.year.toStdString() + (c.currentOnly ? " yes" : " no"));
        EXPECT_EQ(out.ended, c.worked);
        EXPECT_EQ(s.mainWindows, c.worked ? 1 : 0);
        EXPECT_EQ(d.DataYear, c.year);
        if (!c.worked) {
            ASSERT_EQ(g.prompt.shown.size(), 1);
            EXPECT_TRUE(g.prompt.shown[0].text.endsWith(c.fragment)) << qPrintable(g.prompt.shown[0].text);
            EXPECT_EQ(g.prompt.shown[0].title, "LUMO Data");
            EXPECT_TRUE(v.buttonsEnabled);
            EXPECT_EQ(v.schemes.back(), Scheme::Idle);
        }
    }
}

TEST_F(RunFixture, TheMainRoadSavesWithABackupAndShowsTheReturnInstructions) {
    const RunOutcome out = driver.Command_OK_Click();
    EXPECT_TRUE(out.ended);
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_EQ(services.rateUpdates, 1);
    EXPECT_EQ(services.mainWindows, 1);
    ASSERT_EQ(services.saves.size(), 1);
    EXPECT_EQ(services.saves[0].year, "2026");
    EXPECT_EQ(services.saves[0].path, dataPath);
    EXPECT_EQ(services.saves[0].backup, f.file("Lumo2026.bak"));
    EXPECT_EQ(driver.BackupFilePath, f.file("Lumo2026.bak"));
    EXPECT_EQ(f.readFile("Lumo2026.bak"), "OLD");
    EXPECT_EQ(f.readFile("Lumo2026.csv"), "NEW");
    EXPECT_TRUE(view.savingShown);
    EXPECT_EQ(services.returnInstructions, 1);
    EXPECT_TRUE(f.prompt.shown.isEmpty());
}

TEST_F(RunFixture, HistoricalDataKeepTheWorkingColoursThroughTheSave) {
    services.fileYear = "2024";
    view.currentYearOnly = false;
    driver.Command_OK_Click();
    EXPECT_EQ(view.schemes, QList<Scheme>{Scheme::Working});
    EXPECT_EQ(services.returnInstructions, 1);
}

TEST_F(RunFixture, ARetryUnderTheSameNameKeepsTheBackupOfTheOriginal) {
    services.saveResults = {0, 0};
    f.prompt.answerInput(dataPath); // the proposed name, confirmed twice
    f.prompt.answerInput(" " + dataPath + " ");
    const RunOutcome out = driver.Command_OK_Click();
    EXPECT_TRUE(out.ended);
    EXPECT_EQ(out.exitCode, 0);
    ASSERT_EQ(services.saves.size(), 3);
    EXPECT_EQ(services.saves[0].backup, f.file("Lumo2026.bak"));
    EXPECT_NE(services.saves[1].backup, f.file("Lumo2026.bak"));
    EXPECT_NE(services.saves[2].backup, f.file("Lumo2026.bak"));
    EXPECT_EQ(services.saves[2].path, dataPath);
    EXPECT_EQ(f.readFile("Lumo2026.bak"), "OLD");
    EXPECT_EQ(f.readFile("Lumo2026.csv"), "NEW");
    ASSERT_EQ(f.prompt.shown.size(), 2);
    EXPECT_EQ(f.prompt.shown[0].text,
              "File Save failed. Do you want to try to save to a different file name");
    EXPECT_EQ(f.prompt.shown[0].title, "File Save FAILED");
    EXPECT_EQ(services.returnInstructions, 0); // any typed answer counts as a typed name
}

TEST_F(RunFixture, ARetryAfterAnAttemptThatMadeNoBackupStillMakesIt) {
    f.writeFile("Lumo2026.bak", "LAST YEAR'S BACKUP");
    expectARetryUnderTheSameNameMakesTheBackup();
}

TEST_F(RunFixture, ARetryAfterTheFileCouldNotBeReadStillMakesTheBackup) {
    // The user may not read the file when the first save begins, and is given the
    // right before trying the same name again.
    f.writeFile("Lumo2026.bak", "LAST YEAR'S BACKUP");
    QFile::setPermissions(f.dir(), QFile::permissions(f.dir()) | QFileDevice::ExeOther);
    std::optional<Unreadable> unreadable;
    services.whenShown = [&] { unreadable.emplace(dataPath); };
    services.whenSaving = [&] { unreadable.reset(); };
    expectARetryUnderTheSameNameMakesTheBackup(); // the writer could not read it either
}

TEST_F(RunFixture, ARetryAfterAFailureWithABackupNameLeadingToTheFileStillMakesTheBackup) {
    // The backup name is a link to the data file: it reads as the earlier content
    // and yet keeps nothing once the file is replaced.
    ASSERT_TRUE(QFile::link(dataPath, f.file("Lumo2026.bak")));
    expectARetryUnderTheSameNameMakesTheBackup();
}

TEST_F(RunFixture, ATypedNameGetsItsOwnBackupAndAnExistingFileIsReplacedOnlyOnYes) {
    f.writeFile("other.csv", "UNRELATED");
    f.writeFile("third.CSV", "THIRD");
    services.saveResults = {0, 0};
    f.prompt.answerInput("other.csv"); // relative: in the working folder
    f.prompt.answerNo();               // do not replace it
    f.prompt.answerInput("third.CSV");
    f.prompt.answerYes(); // replace it; fails
    f.prompt.answerInput(f.file("fourth.csv"));
    const RunOutcome out = driver.Command_OK_Click();
    EXPECT_TRUE(out.ended);
    EXPECT_EQ(f.readFile("other.csv"), "UNRELATED");
    ASSERT_EQ(services.saves.size(), 3);
    EXPECT_EQ(services.saves[1].path, f.file("third.CSV"));
    EXPECT_EQ(services.saves[1].backup, f.file("third.bak"));
    EXPECT_EQ(services.saves[2].path, f.file("fourth.csv"));
    EXPECT_EQ(services.saves[2].backup, f.file("fourth.bak"));
    EXPECT_EQ(f.readFile("Lumo2026.bak"), "OLD");
    EXPECT_EQ(f.readFile("third.bak"), "THIRD");
    EXPECT_EQ(f.readFile("fourth.csv"), "NEW");
    EXPECT_TRUE(f.prompt.sawText("other.csv already exists. Do you want to replace it?"));
    EXPECT_EQ(f.prompt.pendingAnswers(), 0);
    EXPECT_EQ(driver.DataFilePath, f.file("fourth.csv"));
    EXPECT_EQ(f.de->lumoSystem()->File, "Lumo2026.csv"); // the settings still name the chosen file
    EXPECT_EQ(services.returnInstructions, 0);
}

TEST_F(RunFixture, GivingUpWritesAnEmergencyCopyAndEnds) {
    for (bool historical : {false, true}) {
        DbFixture g{2026};
        FakeView v;
        v.folder = g.dir();
        v.file = "L.csv";
        v.currentYearOnly = false;
        g.writeFile("L.csv", "OLD");
        FakeServices s{g};
        s.fileYear = historical ? "2020" : "2026";
        s.saveResults = {0};
        g.prompt.answerInput("   "); // blank: give up
        RunDriver d{g.ctx, v, s};
        d.emergencyFolder = g.file("home");
        QDir().mkpath(d.emergencyFolder);
        const RunOutcome out = d.Command_OK_Click();
        EXPECT_TRUE(out.ended);
        EXPECT_EQ(out.exitCode, 1);
        const QStringList copies = QDir(d.emergencyFolder).entryList(QDir::Files);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_TRUE(copies[0].startsWith(historical ? "LUMODATA2020-save-FAILED-"
                                                    : "LUMODATA2026-save-FAILED-"));
        const auto& last = g.prompt.shown.back();
        EXPECT_EQ(last.title, "LUMO Data Save");
        EXPECT_EQ(last.icon, PromptIcon::Critical);
        EXPECT_TRUE(last.text.startsWith(historical ? "LUMO data Save FAILED\r\n"
                                                    : "LUMO data save FAILED\r\n"));
        EXPECT_TRUE(last.text.contains(QDir(d.emergencyFolder).filePath(copies[0])));
        EXPECT_EQ(g.readFile("L.bak"), "OLD");
        EXPECT_EQ(s.returnInstructions, 0);
    }
}

TEST_F(RunFixture, TheEmergencyCopyTakesTheClocksYearWhenTheFileHoldsNoYear) {
    services.fileYear = "20/4"; // sorts before the digits: taken as an earlier year
    view.currentYearOnly = false;
    services.saveResults = {0};
    f.prompt.answerInput("");
    EXPECT_EQ(driver.Command_OK_Click().exitCode, 1);
    const QStringList copies = QDir(driver.emergencyFolder).entryList(QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(copies[0].startsWith("LUMODATA2026-save-FAILED-"));
}

TEST_F(RunFixture, AnEndInTheRateUpdateEndsTheRunWithItsCode) {
    services.endInRateUpdate = true;
    const RunOutcome out = driver.Command_OK_Click();
    EXPECT_TRUE(out.ended);
    EXPECT_EQ(out.exitCode, 3);
    EXPECT_EQ(services.mainWindows, 0);
    EXPECT_TRUE(services.saves.isEmpty());
}
