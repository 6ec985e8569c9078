// A share that stops answering keeps no window from opening: the start-up
// window and the return-instructions window with a dead FUSE share mounted, as
// the remembered folder, as the drive the user picks, as the working folder and
// as diskette drive A:. Each case runs in a process of its own, in a mount
// namespace of its own, so that whatever happens nothing stays mounted.
#include "startup/diskette.h"
#include "startup/lumorequisition.h"
#include "startup/pickers.h"
#include "startup/returninstruction.h"
#include "tests/support/deadshare.h"
#include "tests/support/fixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>

#include <linux/fuse.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace lumo;
using namespace lumo::test;

namespace {

// How long a case may take at most before it is taken to hang.
constexpr int kCaseLimitMs = 30000;

struct NoRunServices : RunServices {
    int loads = 0;
    bool loadRequisitionFile(const QString&) override {
        ++loads;
        return false;
    }
    void rateUpdate() override {}
    void showMainWindow() override {}
    int saveRequisitionFile(const QString&, const QString&, const QString&) override { return -1; }
    void showReturnInstructions() override {}
};

template <class T> T* child(QWidget& w, const char* name) {
    return w.findChild<T*>(QLatin1String(name));
}

QStringList texts(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// As a user's choice does: the drive becomes the current one and is picked.
void pickDrive(QComboBox* list, const QString& drive) {
    const int i = list->findText(drive);
    ASSERT_GE(i, 0) << qPrintable(drive);
    list->setCurrentIndex(i);
    emit list->activated(i);
}

// Inside the namespace: a dead share under a folder of its own, and the time a
// window took to open before it was mounted.
struct DeadShareInside : ::testing::Test {
    QTemporaryDir place;
    DbFixture f;
    // Unmounted before the database's folder goes: a link in it to the share
    // would otherwise be followed as the folder is removed.
    std::unique_ptr<DeadShare> share;
    NoRunServices services;
    qint64 openedBeforeMs = -1;

    void SetUp() override {
        if (!InsideMountNamespaceRun()) GTEST_SKIP() << "runs only in a mount namespace of its own";
        if (const QString why = WhyNoPrivateMounts(); !why.isEmpty()) GTEST_SKIP() << qPrintable(why);
        // The first window of a process loads fonts and styles: that is not what is timed.
        DbFixture first;
        std::unique_ptr<LumoRequisition> w;
        openedBeforeMs = open(w, first);
    }

    void mount(DeadShare::Answers answers = DeadShare::Answers::Handshake) {
        share = std::make_unique<DeadShare>(place.filePath("dead share"), answers);
        if (!share->mounted()) GTEST_SKIP() << qPrintable(share->error());
    }

    // Clicks OK with the file shown selected, and tells how long the window was held.
    qint64 clickOK(LumoRequisition& w) {
        QElapsedTimer t;
        t.start();
        child<QPushButton>(w, "Command_OK")->click();
        return t.elapsed();
    }
    // The window is back, idle, and closes when asked.
    void expectBackAndClosing(LumoRequisition& w) {
        EXPECT_TRUE(child<QPushButton>(w, "Command_OK")->isEnabled());
        EXPECT_FALSE(w.runInProgress());
        QSignalSpy ended(&w, &LumoRequisition::programEnded);
        w.close();
        EXPECT_EQ(ended.count(), 1);
    }

    qint64 open(std::unique_ptr<LumoRequisition>& w, DbFixture& f) {
        QElapsedTimer t;
        t.start();
        w = std::make_unique<LumoRequisition>(f.ctx, services);
        w->show();
        QCoreApplication::processEvents();
        return t.elapsed();
    }

    void report(const char* what, qint64 ms) const {
        std::printf("timing: %s %lld ms (a window before the share was mounted: %lld ms)\n", what,
                    static_cast<long long>(ms), static_cast<long long>(openedBeforeMs));
    }
};

void runInside(const char* test) {
    if (::access("/dev/fuse", F_OK) != 0) GTEST_SKIP() << "no /dev/fuse";
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    const NamespaceRun run = RunInOwnMountNamespace(QStringLiteral("DeadShareInside.") + test, kCaseLimitMs);
    switch (run.outcome) {
    case NamespaceRun::Skipped: GTEST_SKIP() << qPrintable(run.output);
    case NamespaceRun::TimedOut:
        FAIL() << "hung: killed after " << run.ms << " ms\n" << qPrintable(run.output);
    case NamespaceRun::Failed: FAIL() << qPrintable(run.output);
    case NamespaceRun::Passed:
        for (const QString& line : run.output.split(u'\n'))
            if (line.startsWith(QStringLiteral("timing:"))) std::printf("%s\n", qPrintable(line));
        break;
    }
}

} // namespace

TEST(DeadShare, MountedAnywhereItKeepsNoStartWaiting) { runInside("MountedAnywhere"); }
TEST(DeadShare, AsTheRememberedFolderItCostsTheStartOneShortWait) { runInside("RememberedFolder"); }
TEST(DeadShare, PickedAsTheDriveItIsNamedAndTheListsStay) { runInside("PickedDrive"); }
TEST(DeadShare, AsTheWorkingFolderItCostsTheStartOneShortWait) { runInside("WorkingFolder"); }
TEST(DeadShare, GoneOnceTheRememberedFolderIsListedItCostsOneShortWait) { runInside("GoneAfterListing"); }
TEST(DeadShare, AsDriveAItIsNamedAndNothingIsCopied) { runInside("DisketteDrive"); }
TEST(DeadShare, TwoRememberedOnTwoSharesCostOneWaitAndAreBothNamed) { runInside("TwoShares"); }
TEST(DeadShare, ADriveWhoseFolderDidNotAnswerIsNotRemembered) { runInside("DeadDriveLocalFolder"); }
TEST(DeadShare, AShareThatAnswersWithErrorsIsNamedWithTheReason) { runInside("Failing"); }

TEST_F(DeadShareInside, MountedAnywhere) {
    mount();
    if (IsSkipped()) return;
    std::unique_ptr<LumoRequisition> w;
    const qint64 ms = open(w, f);
    report("start-up window with a dead share mounted:", ms);
    EXPECT_LT(ms, 1000);
    auto* drive = child<QComboBox>(*w, "Drive");
    EXPECT_GE(drive->findText(share->path()), 1);
    EXPECT_EQ(child<QLineEdit>(*w, "Text_Msg")->text(), "Please select the location of the LUMO file.");
    // Nothing at all was asked of the share: no statfs, no look at its root.
    EXPECT_EQ(share->takeRequests(), QList<uint32_t>{});
}

TEST_F(DeadShareInside, RememberedFolder) {
    mount();
    if (IsSkipped()) return;
    f.storeLocation(share->path(), share->path() + "/lumo", "Lumo2026.csv");
    std::unique_ptr<LumoRequisition> w;
    const qint64 ms = open(w, f);
    report("start-up window remembering a folder on a dead share:", ms);
    EXPECT_LT(ms, 1000);
    // Each folder asked is named as it was asked for.
    EXPECT_EQ(child<QLineEdit>(*w, "Text_Msg")->text(),
              FolderNotAnsweringText(share->path()) + " " + FolderNotAnsweringText(share->path() + "/lumo"));
    // No folder answered: the lists start at the root.
    EXPECT_EQ(child<FolderList>(*w, "Dir")->path(), "/");
    EXPECT_EQ(child<QComboBox>(*w, "Drive")->currentText(), "/");
    // The drive and the folder were asked about at once, one question each.
    EXPECT_EQ(share->takeRequests().size(), 2);
}

TEST_F(DeadShareInside, TwoShares) {
    mount();
    if (IsSkipped()) return;
    DeadShare other(place.filePath("other share"));
    if (!other.mounted()) GTEST_SKIP() << qPrintable(other.error());
    // A dropped VPN: the remembered drive on one share, the folder on another.
    f.storeLocation(share->path(), other.path() + "/lumo", "Lumo2026.csv");
    std::unique_ptr<LumoRequisition> w;
    const qint64 ms = open(w, f);
    report("start-up window remembering a drive and a folder on two dead shares:", ms);
    EXPECT_LT(ms, 1000);
    EXPECT_EQ(child<QLineEdit>(*w, "Text_Msg")->text(),
              FolderNotAnsweringText(share->path()) + " " + FolderNotAnsweringText(other.path() + "/lumo"));
    EXPECT_EQ(child<FolderList>(*w, "Dir")->path(), "/");
    EXPECT_EQ(child<QComboBox>(*w, "Drive")->currentText(), "/");
    EXPECT_EQ(share->takeRequests().size(), 1);
    EXPECT_EQ(other.takeRequests().size(), 1);
}

TEST_F(DeadShareInside, DeadDriveLocalFolder) {
    mount();
    if (IsSkipped()) return;
    // The remembered folder on a drive of its own, a local disk.
    const QString disk = place.filePath("local disk");
    QDir().mkpath(disk);
    ASSERT_EQ(::mount(QFile::encodeName(f.dir()).constData(), QFile::encodeName(disk).constData(), nullptr,
                      MS_BIND, nullptr), 0);
    f.writeFile("Lumo2026.csv", "X");
    f.storeLocation(share->path(), disk, "Lumo2026.csv");
    std::unique_ptr<LumoRequisition> w;
    EXPECT_LT(open(w, f), 1000);
    EXPECT_EQ(child<QLineEdit>(*w, "Text_Msg")->text(), FolderNotAnsweringText(share->path()));
    EXPECT_EQ(child<FolderList>(*w, "Dir")->path(), disk);
    EXPECT_EQ(child<FileList>(*w, "File")->selectedFileName(), "Lumo2026.csv");
    // The drive shown is the folder's own, and so is the one the run remembers.
    EXPECT_EQ(child<QComboBox>(*w, "Drive")->currentText(), disk);
    clickOK(*w);
    EXPECT_EQ(services.loads, 1);
    EXPECT_EQ(f.de->lumoSystem()->Drive, disk);
    EXPECT_EQ(share->takeRequests().size(), 1);
    w.reset();
    ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
}

TEST_F(DeadShareInside, Failing) {
    mount(DeadShare::Answers::Failing);
    if (IsSkipped()) return;
    const QString reason = qt_error_string(EIO);
    // Remembered: named with the reason, at once.
    f.storeLocation(share->path(), share->path() + "/lumo", "Lumo2026.csv");
    std::unique_ptr<LumoRequisition> w;
    EXPECT_LT(open(w, f), 400);
    auto* msg = child<QLineEdit>(*w, "Text_Msg");
    EXPECT_EQ(msg->text(), FolderRefusedText(share->path(), EIO) + " " +
                               FolderRefusedText(share->path() + "/lumo", EIO));
    EXPECT_EQ(child<FolderList>(*w, "Dir")->path(), "/");
    // Picked: named, and the lists and the drive stay.
    auto* dir = child<FolderList>(*w, "Dir");
    const QStringList shown = texts(dir);
    msg->clear();
    pickDrive(child<QComboBox>(*w, "Drive"), share->path());
    EXPECT_EQ(msg->text(), FolderRefusedText(share->path(), EIO));
    EXPECT_TRUE(msg->text().contains(reason));
    EXPECT_EQ(texts(dir), shown);
    EXPECT_EQ(child<QComboBox>(*w, "Drive")->currentText(), "/");
}

TEST_F(DeadShareInside, PickedDrive) {
    mount();
    if (IsSkipped()) return;
    f.writeFile("Lumo2026.csv", "X");
    QDir(f.dir()).mkpath("other");
    f.writeFile("other/next.csv", "Y");
    // A link to the share in a local folder: listed, and not followed until picked.
    ASSERT_TRUE(QFile::link(share->path(), f.file("other/to-share")));
    f.storeLocation("/", f.dir(), "Lumo2026.csv");
    std::unique_ptr<LumoRequisition> w;
    EXPECT_LT(open(w, f), 1000);
    auto* dir = child<FolderList>(*w, "Dir");
    auto* files = child<FileList>(*w, "File");
    auto* drive = child<QComboBox>(*w, "Drive");
    auto* msg = child<QLineEdit>(*w, "Text_Msg");
    ASSERT_EQ(dir->path(), f.dir());

    QElapsedTimer t;
    t.start();
    pickDrive(drive, share->path());
    const qint64 firstPick = t.elapsed();
    report("picking the dead share in the drive list:", firstPick);
    EXPECT_LT(firstPick, 1200);
    EXPECT_EQ(msg->text(), FolderNotAnsweringText(share->path()));
    EXPECT_EQ(dir->path(), f.dir());
    EXPECT_EQ(files->selectedFileName(), "Lumo2026.csv");
    EXPECT_EQ(drive->currentText(), "/");

    // The window still works: another folder is picked and listed, and the message goes.
    const auto items = dir->findItems("other", Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    t.restart();
    emit dir->itemActivated(items[0]);
    EXPECT_LT(t.elapsed(), 500);
    EXPECT_EQ(dir->path(), f.file("other"));
    EXPECT_EQ(texts(dir), (QStringList{f.file("other"), "..", "to-share"}));
    EXPECT_EQ(texts(files), QStringList{"next.csv"});
    EXPECT_EQ(msg->text(), "Please select the location of the LUMO file.");

    // Picked through the link, the share is asked within the deadline and the link named.
    const auto link = dir->findItems("to-share", Qt::MatchExactly);
    ASSERT_EQ(link.size(), 1);
    t.restart();
    emit dir->itemActivated(link[0]);
    EXPECT_LT(t.elapsed(), 1200);
    EXPECT_EQ(msg->text(), FolderNotAnsweringText(f.file("other/to-share")));
    EXPECT_EQ(dir->path(), f.file("other"));

    // Picked again, the drive is asked again; its look is known to be stuck.
    msg->clear();
    t.restart();
    pickDrive(drive, share->path());
    EXPECT_LT(t.elapsed(), 100);
    EXPECT_EQ(msg->text(), FolderNotAnsweringText(share->path()));
    // The drive's look and the link's: listing the link's folder asked nothing.
    EXPECT_EQ(share->takeRequests().size(), 2);
}

TEST_F(DeadShareInside, GoneAfterListing) {
    mount(DeadShare::Answers::OneListing);
    if (IsSkipped()) return;
    f.storeLocation("/", share->path() + "/lumo", "Lumo2026.csv");
    std::unique_ptr<LumoRequisition> w;
    const qint64 ms = open(w, f);
    report("start-up window whose remembered file's share goes once its folder is listed:", ms);
    EXPECT_LT(ms, 400);
    // The listing told that the file is there: nothing else was asked.
    EXPECT_EQ(child<QLineEdit>(*w, "Text_Msg")->text(), "Please select the location of the LUMO file.");
    EXPECT_EQ(child<FolderList>(*w, "Dir")->path(), share->path() + "/lumo");
    EXPECT_EQ(child<FileList>(*w, "File")->selectedFileName(), "Lumo2026.csv");

    // The share has gone before OK: the check of the file is given up at its
    // deadline, the folder named, and nothing changed.
    const qint64 held = clickOK(*w);
    report("OK on a file whose share has gone:", held);
    EXPECT_LT(held, 1200);
    EXPECT_EQ(child<QLineEdit>(*w, "Text_Msg")->text(), FolderNotAnsweringText(share->path() + "/lumo"));
    EXPECT_EQ(services.loads, 0);
    const LumoSystemRow row = *f.de->lumoSystem();
    EXPECT_EQ(row.Drive, "/");
    EXPECT_EQ(row.Dir, share->path() + "/lumo");
    // It never answers: the next OK is refused alike, with nothing kept to go on with.
    clickOK(*w);
    EXPECT_EQ(child<QLineEdit>(*w, "Text_Msg")->text(), FolderNotAnsweringText(share->path() + "/lumo"));
    EXPECT_EQ(services.loads, 0);
    expectBackAndClosing(*w);
    EXPECT_EQ(share->takeRequests().size(), 1);
}

TEST_F(DeadShareInside, WorkingFolder) {
    mount(DeadShare::Answers::Entering);
    if (IsSkipped()) return;
    ASSERT_EQ(CurrentFolder(), share->path());
    // The remembered folder is elsewhere: the working folder is never looked into.
    f.writeFile("Lumo2026.csv", "X");
    f.storeLocation("/", f.dir(), "Lumo2026.csv");
    std::unique_ptr<LumoRequisition> w;
    const qint64 elsewhere = open(w, f);
    report("start-up window started from a dead share, remembering a folder elsewhere:", elsewhere);
    EXPECT_LT(elsewhere, 400);
    EXPECT_EQ(child<FolderList>(*w, "Dir")->path(), f.dir());
    EXPECT_EQ(share->takeRequests(), QList<uint32_t>{});
    // The run looks there for the rate file: given up at its deadline, the folder
    // named, and the window is back before anything changed.
    f.work.setDir(CurrentFolder());
    const qint64 held = clickOK(*w);
    report("OK on a file elsewhere, started from a dead share:", held);
    EXPECT_LT(held, 1200);
    EXPECT_EQ(child<QLineEdit>(*w, "Text_Msg")->text(),
              FolderNotAnsweringText(share->path()) + " LUMO looks there for the rate file RATE.CSV.");
    EXPECT_EQ(services.loads, 0);
    EXPECT_EQ(f.de->lumoSystem()->Drive, "/");
    clickOK(*w);
    EXPECT_EQ(child<QLineEdit>(*w, "Text_Msg")->text(),
              FolderNotAnsweringText(share->path()) + " LUMO looks there for the rate file RATE.CSV.");
    EXPECT_EQ(services.loads, 0);
    expectBackAndClosing(*w);
    EXPECT_EQ(share->takeRequests().size(), 1);
    w.reset();

    // Nothing remembered: the working folder's drive is the share, which does not answer.
    DbFixture bare;
    const qint64 ms = open(w, bare);
    report("start-up window started from a folder on a dead share:", ms);
    EXPECT_LT(ms, 1000);
    EXPECT_EQ(child<QLineEdit>(*w, "Text_Msg")->text(), FolderNotAnsweringText(share->path()));
    EXPECT_EQ(child<FolderList>(*w, "Dir")->path(), "/");
    EXPECT_EQ(share->takeRequests().size(), 1);
}

TEST_F(DeadShareInside, DisketteDrive) {
    mount();
    if (IsSkipped()) return;
    f.writeFile("Lumo2026.csv", "DATA");
    f.storeLocation("/", f.dir(), "Lumo2026.csv");
    qputenv("LUMO_DRIVE_A", QFile::encodeName(share->path()));
    qputenv("LUMO_DRIVE_B", QFile::encodeName(f.file("floppyB")));
    QElapsedTimer t;
    t.start();
    LumoReturnInstruction w(f.ctx);
    w.show();
    QCoreApplication::processEvents();
    const qint64 ms = t.elapsed();
    report("return-instructions window with drive A: on a dead share:", ms);
    EXPECT_LT(ms, 1000);
    EXPECT_EQ(w.messageLine()->text(), FolderNotAnsweringText(share->path()));

    t.restart();
    w.Command_DriveA_Click();
    EXPECT_LT(t.elapsed(), 100);
    EXPECT_EQ(w.messageLine()->text(), FolderNotAnsweringText(share->path()) + " Copy FAILED!");
    EXPECT_TRUE(f.prompt.shown.isEmpty());
    EXPECT_EQ(f.readFile("Lumo2026.csv"), "DATA");
    // Only the look for an earlier copy reached the share: nothing was written there.
    const QList<uint32_t> asked = share->takeRequests();
    EXPECT_EQ(asked, QList<uint32_t>{FUSE_LOOKUP});

    // Once the share is gone for good its stuck look returns, and the folder is asked again.
    share->breakConnection();
    t.restart();
    bool answered = false;
    while (!answered && t.elapsed() < 3000) {
        answered = FolderAnswers(share->path());
        if (!answered) QThread::msleep(10);
    }
    EXPECT_TRUE(answered);
    qunsetenv("LUMO_DRIVE_A");
    qunsetenv("LUMO_DRIVE_B");
}
