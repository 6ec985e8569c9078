// The start-up window, the return-instructions window and the About window.
#include "core/system.h"
#include "startup/about.h"
#include "startup/diskette.h"
#include "startup/lumorequisition.h"
#include "startup/pickers.h"
#include "startup/returninstruction.h"
#include "tests/support/fixture.h"
#include "tests/support/stuckfolder.h"
#include "tests/support/unreadable.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cerrno>

using namespace lumo;
using namespace lumo::test;

namespace {

// Stands in for the run's services so a start-up window can be driven without real loading or
// saving. It counts each load, save and return-instructions call for the tests to check, and its
// main-window step runs the optional duringMainWindow hook, so a test can act on the window while
// a run is in progress.
struct StubServices : RunServices {
    explicit StubServices(DbFixture& f) : f(f) {}
    DbFixture& f;
    int loads = 0, saves = 0, returnInstructions = 0;
    // When empty, showMainWindow does nothing and the run goes straight on.
    std::function<void()> duringMainWindow;
    bool loadRequisitionFile(const QString&) override {
        ++loads;
        // Dereferences the stored row, so a settings row must exist by the time a load is asked
        // for. The load only writes the clock's current year into that row.
        LumoSystemRow row = *f.de->lumoSystem();
        row.Year = f.clock.currentYearText();
        f.de->update(row);
        return true;
    }
    void rateUpdate() override {}
    void showMainWindow() override {
        if (duringMainWindow) duringMainWindow();
    }
    // Always returns -1; the tests only count how often a save is reached.
    int saveRequisitionFile(const QString&, const QString&, const QString&) override {
        ++saves;
        return -1;
    }
    void showReturnInstructions() override { ++returnInstructions; }
};

// Finds a control by its object name. findChild gives null when no child of that name and type
// exists.
template <class T> T* child(QWidget& w, const char* name) {
    return w.findChild<T*>(QLatin1String(name));
}

// The items top to bottom, so a test can compare a whole listing, including the path and ".." rows
// a folder list shows.
QStringList texts(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// As a user's choice does: the drive becomes the current one and is picked, also
// when it was the current one already.
void pickDrive(LumoRequisition& w, const QString& drive) {
    auto* list = child<QComboBox>(w, "Drive");
    const int i = list->findText(drive);
    // A failed fatal assertion here returns from this helper only; the test goes on after it.
    ASSERT_GE(i, 0) << qPrintable(drive);
    list->setCurrentIndex(i);
    // setCurrentIndex signals nothing when the index is unchanged, while activated is what a
    // user's pick sends each time. This is why picking the current drive again still makes the
    // window ask the folder afresh.
    emit list->activated(i);
}

// Emits itemActivated, as a double-click or Enter would. The name must match exactly one item, so
// ".." and folder names must be unique in the list.
void pickFolder(LumoRequisition& w, const QString& name) {
    auto* list = child<FolderList>(w, "Dir");
    const auto items = list->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << qPrintable(name);
    emit list->itemActivated(items[0]);
}

// The message line's resting text, which comes back once a folder answers.
const QString kSelectLocation = QStringLiteral("Please select the location of the LUMO file.");

// A real mouse click at the centre of the item, so the list's own click handling runs. In these
// tests a click on a file starts a run.
void clickFile(LumoRequisition& w, const QString& name) {
    auto* list = child<FileList>(w, "File");
    const auto items = list->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items[0]).center());
}

} // namespace

// A stored drive, folder and file are shown on opening, with the file selected and the data path
// set, but nothing is loaded until the user acts.
TEST(StartupWindow, RestoresTheLastChoiceWithoutStartingARun) {
    DbFixture f;
    f.writeFile("Lumo2026.csv", "X");
    f.writeFile("other.csv", "Y");
    f.storeLocation("/", f.dir(), "Lumo2026.csv");
    StubServices s(f);
    LumoRequisition w(f.ctx, s);
    EXPECT_EQ(child<FolderList>(w, "Dir")->path(), QDir(f.dir()).absolutePath());
    EXPECT_EQ(child<FileList>(w, "File")->selectedFileName(), "Lumo2026.csv");
    EXPECT_EQ(w.driver().DataFilePath, f.file("Lumo2026.csv"));
    EXPECT_EQ(s.loads, 0);
    EXPECT_EQ(child<QLabel>(w, "Label_SelectTheLumoFileLocation")->text(),
              "Select the LumoData2026.csv file location");
    EXPECT_EQ(child<QLineEdit>(w, "Text_Msg")->text(), "Please select the location of the LUMO file.");
    EXPECT_TRUE(child<QRadioButton>(w, "Option_Yes")->isChecked());
    EXPECT_FALSE(child<QLabel>(w, "Label_PleaseWait")->isVisibleTo(&w));
}

// Without a settings row, the folder list starts at the drive the combo shows, and opening the
// window creates no row.
TEST(StartupWindow, AGoneFileOrNoSettingsOpenAtTheDriveRoot) {
    DbFixture f;
    StubServices s(f);
    {
        LumoRequisition w(f.ctx, s); // no settings row: nothing is written
        EXPECT_EQ(child<FolderList>(w, "Dir")->path(), child<QComboBox>(w, "Drive")->currentText());
        EXPECT_FALSE(f.de->lumoSystem().has_value());
    }
    // The folder still exists but the file does not, so the list opens at the root "/" rather than
    // at the remembered folder.
    f.storeLocation("/", f.dir(), "deleted.csv");
    LumoRequisition w(f.ctx, s);
    EXPECT_EQ(child<FolderList>(w, "Dir")->path(), "/");
    // A location of "?" placeholders opens at the drive shown, as with no row at all.
    f.storeLocation("?", "?", "?");
    LumoRequisition w2(f.ctx, s);
    EXPECT_EQ(child<FolderList>(w2, "Dir")->path(), child<QComboBox>(w2, "Drive")->currentText());
}

// A folder reached through a link, as a share linked into the home folder: the
// link is listed, picked through its name, and left again by the same name.
TEST(StartupWindow, ALinkedFolderIsListedAndPickedThroughItsLink) {
    DbFixture f;
    QDir(f.dir()).mkpath("office/2026");
    f.writeFile("office/Lumo2026.csv", "X");
    QDir(f.dir()).mkpath("home");
    ASSERT_TRUE(QFile::link(f.file("office"), f.file("home/Shared")));
    StubServices s(f);
    LumoRequisition w(f.ctx, s);
    auto* dir = child<FolderList>(w, "Dir");
    // setPath gives an empty string here, where the folder can be listed.
    ASSERT_EQ(dir->setPath(f.file("home")), "");
    // The first row is the folder's path, then "..", then its subfolders. The link is listed like
    // a folder.
    EXPECT_EQ(texts(dir), (QStringList{f.file("home"), "..", "Shared"}));
    pickFolder(w, "Shared");
    // The path keeps the link's name and is not resolved to "office".
    EXPECT_EQ(dir->path(), f.file("home/Shared"));
    EXPECT_EQ(texts(dir), (QStringList{f.file("home/Shared"), "..", "2026"}));
    EXPECT_EQ(texts(child<FileList>(w, "File")), QStringList{"Lumo2026.csv"});
    // ".." leaves through the link's name, back to "home", not to the parent of the link's target.
    pickFolder(w, "..");
    EXPECT_EQ(dir->path(), f.file("home"));
}

// A folder picked that cannot be listed is named with the reason, and the lists
// stay as they were, selection and all; the next folder that answers clears the
// message.
TEST(StartupWindow, AFolderThatCannotBeListedIsNamedAndTheListsStay) {
    DbFixture f;
    f.writeFile("Lumo2026.csv", "X");
    for (const char* sub : {"sub", "removed", "locked", "stuck"}) QDir(f.dir()).mkdir(sub);
    f.writeFile("sub/next.csv", "Y");
    // A link to nothing, expected to be refused with ENOENT.
    ASSERT_TRUE(QFile::link(f.file("gone"), f.file("nowhere")));
    // A link to a file, expected to be refused with ENOTDIR.
    ASSERT_TRUE(QFile::link(f.file("Lumo2026.csv"), f.file("to-file")));
    // Others may pass through, as the unreadable folder's look is made as another user.
    QFile::setPermissions(f.dir(), QFile::permissions(f.dir()) | QFileDevice::ExeOther);
    f.storeLocation("/", f.dir(), "Lumo2026.csv");
    StubServices s(f);
    LumoRequisition w(f.ctx, s);
    auto* dir = child<FolderList>(w, "Dir");
    auto* files = child<FileList>(w, "File");
    auto* msg = child<QLineEdit>(w, "Text_Msg");
    ASSERT_EQ(dir->path(), f.dir());
    const struct {
        const char* name;
        // An error of 0 means the folder should not answer at all, so the expected text is the
        // not-answering one.
        int error; // 0: does not answer
    } cases[] = {
        {"nowhere", ENOENT}, {"to-file", ENOTDIR}, {"locked", EACCES}, {"stuck", 0}, {"removed", ENOENT},
    };
    // Each case starts in f.dir() with the data file selected. It picks the bad folder, checks
    // that the message names it and that nothing else moved, then visits "sub" to see the message
    // cleared, and returns by "..".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = f.file(c.name);
        const QStringList folders = texts(dir), shown = texts(files);
        ASSERT_TRUE(folders.contains(c.name));
        // Coming back by ".." in the previous case may have lost the selection, so it is set
        // again.
        ASSERT_TRUE(files->selectFile("Lumo2026.csv"));
        {
            std::optional<Unreadable> locked;
            std::optional<StuckFolder> stuck;
            const QString name = QString::fromLatin1(c.name);
            if (name == "locked") locked.emplace(path);
            if (name == "stuck") stuck.emplace(path);
            // The folder goes after the listing was snapshotted, so its name is still listed, as
            // when a folder vanishes between listing and pick.
            if (name == "removed") {
                ASSERT_TRUE(QDir(f.dir()).rmdir(name));
            }
            pickFolder(w, name);
        }
        EXPECT_EQ(msg->text(), c.error ? FolderRefusedText(path, c.error) : FolderNotAnsweringText(path));
        EXPECT_EQ(dir->path(), f.dir());
        EXPECT_EQ(texts(dir), folders);
        EXPECT_EQ(texts(files), shown);
        EXPECT_EQ(files->selectedFileName(), "Lumo2026.csv");
        pickFolder(w, "sub");
        EXPECT_EQ(msg->text(), kSelectLocation);
        EXPECT_EQ(texts(files), QStringList{"next.csv"});
        pickFolder(w, "..");
    }
    EXPECT_EQ(FolderRefusedText("/x", EIO), "The folder /x: " + qt_error_string(EIO) + ".");
}

// The remembered folder that cannot be listed is the one named, not its drive,
// and the lists start at the drive.
TEST(StartupWindow, ARememberedFolderThatCannotBeListedIsNamed) {
    DbFixture f;
    QDir(f.dir()).mkdir("stuck");
    f.writeFile("stuck/Lumo2026.csv", "X");
    // The guard lives for the whole loop, so "stuck" never answers. "missing" is never created, so
    // it is refused with ENOENT.
    StuckFolder stuck(f.file("stuck"));
    StubServices s(f);
    for (const char* name : {"stuck", "missing"}) {
        SCOPED_TRACE(name);
        f.storeLocation("/", f.file(name), "Lumo2026.csv");
        LumoRequisition w(f.ctx, s);
        EXPECT_EQ(child<QLineEdit>(w, "Text_Msg")->text(),
                  qstrcmp(name, "stuck") == 0 ? FolderNotAnsweringText(f.file(name))
                                              : FolderRefusedText(f.file(name), ENOENT));
        // The lists start at the stored drive, while the message names the folder.
        EXPECT_EQ(child<FolderList>(w, "Dir")->path(), "/");
        EXPECT_EQ(child<QComboBox>(w, "Drive")->currentText(), "/");
    }
}

// The drive list shows, and the run remembers, only a drive whose folder answered;
// every pick asks, also of the drive shown.
TEST(StartupWindow, ADriveIsRememberedOnlyWithAFolderOfItThatAnswered) {
    DbFixture f;
    f.writeFile("Lumo2026.csv", "X");
    for (const char* sub : {"dead", "driveB"}) QDir(f.dir()).mkdir(sub);
    f.storeLocation("/", f.dir(), "Lumo2026.csv");
    StubServices s(f);
    LumoRequisition w(f.ctx, s);
    auto* drive = child<QComboBox>(w, "Drive");
    auto* dir = child<FolderList>(w, "Dir");
    auto* msg = child<QLineEdit>(w, "Text_Msg");
    // Two more drives: one whose share has gone, one that answers.
    const QString dead = f.file("dead"), driveB = f.file("driveB");
    // Appended after "/", so the root stays the current drive.
    drive->addItems({dead, driveB});
    StuckFolder stuck(dead);
    ASSERT_EQ(drive->currentText(), "/");

    // A drive that does not answer is named, and the combo falls back to the drive last shown; the
    // folder is unchanged.
    pickDrive(w, dead);
    EXPECT_EQ(msg->text(), FolderNotAnsweringText(dead));
    EXPECT_EQ(drive->currentText(), "/");
    EXPECT_EQ(dir->path(), f.dir());

    pickDrive(w, driveB);
    EXPECT_EQ(msg->text(), kSelectLocation);
    EXPECT_EQ(dir->path(), driveB);
    // A file added after the first pick shows up only because the second pick of the same drive
    // lists it again.
    f.writeFile("driveB/new.csv", "N");
    pickDrive(w, driveB);
    EXPECT_EQ(texts(child<FileList>(w, "File")), QStringList{"new.csv"});

    pickDrive(w, dead);
    EXPECT_EQ(msg->text(), FolderNotAnsweringText(dead));
    // The combo now falls back to driveB, the last drive that answered, not to "/".
    EXPECT_EQ(drive->currentText(), driveB);
    // ".." from driveB goes to its parent, f.dir(), where the data file is.
    pickFolder(w, "..");
    clickFile(w, "Lumo2026.csv");
    EXPECT_EQ(s.saves, 1);
    const LumoSystemRow row = *f.de->lumoSystem();
    // The stored drive is driveB, the one that last answered, even though the chosen folder is its
    // parent.
    EXPECT_EQ(row.Drive, driveB);
    EXPECT_EQ(row.Dir, f.dir());
}

// ListDataFiles keeps only visible, writable regular files with a .csv ending in any letter case.
// The expected list shows the order is by name regardless of case: a, B, c.
TEST(StartupWindow, ListsOnlyOrdinaryCsvFiles) {
    DbFixture f;
    for (const char* n : {"a.csv", "B.CSV", "c.Csv", "d.txt", ".hidden.csv", "ro.csv"})
        f.writeFile(n, "x");
    // Only the owner may read it, so it is left out as not writable.
    QFile::setPermissions(f.file("ro.csv"), QFileDevice::ReadOwner);
    QDir(f.dir()).mkdir("sub.csv");
    EXPECT_EQ(ListDataFiles(f.dir()), (QStringList{"a.csv", "B.CSV", "c.Csv"}));
    // A missing folder gives an empty list.
    EXPECT_TRUE(ListDataFiles(f.file("missing")).isEmpty());
}

TEST(StartupWindow, AClickOnAFileRunsToTheEndAndNoCloseBreaksIntoTheRun) {
    DbFixture f;
    f.writeFile("Lumo2026.csv", "X");
    f.storeLocation("/", f.dir(), "Lumo2026.csv");
    StubServices s(f);
    LumoRequisition w(f.ctx, s);
    QSignalSpy ended(&w, &LumoRequisition::programEnded);
    bool exitLockedDuringRun = false;
    // Runs while the run is in its main-window step. It records whether both ways out are
    // disabled, then tries to close the window and to trigger the exit item; neither may end the
    // run or hide the window.
    s.duringMainWindow = [&] {
        exitLockedDuringRun = !child<QPushButton>(w, "Command_Exit")->isEnabled() &&
                              !child<QAction>(w, "mnuFileExit")->isEnabled();
        w.close();
        child<QAction>(w, "mnuFileExit")->trigger();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(ended.count(), 0);
    };
    // Shown, so that the visibility checks mean something and the click reaches the list.
    w.show();
    clickFile(w, "Lumo2026.csv");
    EXPECT_TRUE(exitLockedDuringRun);
    EXPECT_EQ(s.saves, 1);
    EXPECT_EQ(s.returnInstructions, 1);
    // After the run, the please-wait label stays and the OK button is gone.
    EXPECT_TRUE(child<QLabel>(w, "Label_PleaseWait")->isVisibleTo(&w));
    EXPECT_FALSE(child<QPushButton>(w, "Command_OK")->isVisibleTo(&w));
    // The end is signalled exactly once, with code 0, and the window is hidden.
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended[0][0].toInt(), 0);
    EXPECT_FALSE(w.isVisible());
}

TEST(StartupWindow, ARunThatGoesBackToIdleLeavesTheWindowUsableAndYellow) {
    DbFixture f;
    StubServices s(f);
    LumoRequisition w(f.ctx, s);
    w.show();
    // With no file selected, OK only sets a message; OK stays usable and no run ends.
    child<QPushButton>(w, "Command_OK")->click(); // nothing selected
    EXPECT_EQ(child<QLineEdit>(w, "Text_Msg")->text(), "Plese select the Lumodata2026.csv file");
    EXPECT_TRUE(child<QPushButton>(w, "Command_OK")->isEnabled());
    // The yellow scheme is the one a window has until SetBlueScheme is called.
    EXPECT_EQ(child<QLabel>(w, "Label_Disk")->palette().color(QPalette::Window), QColor(255, 255, 192));
    // Each control is filled with the colour of the role it paints its background with.
    const auto fill = [](QWidget* c) { return c->palette().color(c->backgroundRole()); };
    for (const char* name : {"Option_Yes", "OptionNo", "Frame_UseOnlyCurrentYearData", "Label_Files"})
        EXPECT_EQ(fill(child<QWidget>(w, name)), QColor(255, 255, 192)) << name;
    w.SetBlueScheme();
    EXPECT_EQ(child<QLabel>(w, "Label_Disk")->palette().color(QPalette::Window), QColor(192, 192, 255));
    for (const char* name : {"Option_Yes", "OptionNo", "Frame_UseOnlyCurrentYearData"})
        EXPECT_EQ(fill(child<QWidget>(w, name)), QColor(192, 192, 255)) << name;
    // In the blue scheme, the message line's field is bright yellow.
    EXPECT_EQ(child<QLineEdit>(w, "Text_Msg")->palette().color(QPalette::Base), QColor(255, 255, 0));
    EXPECT_FALSE(w.hasEnded());
    int abouts = 0;
    // The hook receives the owning window; the test only counts calls, so the menu item is shown
    // to reach it.
    w.showAbout = [&](QWidget* owner) {
        EXPECT_EQ(owner, &w);
        ++abouts;
    };
    child<QAction>(w, "mnuHelpAbout")->trigger();
    EXPECT_EQ(abouts, 1);
    QSignalSpy ended(&w, &LumoRequisition::programEnded);
    // Exit ends the program with code 0 once no run is in progress.
    child<QPushButton>(w, "Command_Exit")->click();
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended[0][0].toInt(), 0);
}

TEST(AboutWindow, NamesTheVersionAndTheSegmentTurnsAtItsEnds) {
    About a;
    EXPECT_EQ(a.windowTitle(), "About LUMO");
    EXPECT_EQ(child<QLabel>(a, "lblVersion")->text(), "Version 2.1.6");
    auto* disclaimer = child<QLabel>(a, "lblDisclaimer");
    EXPECT_TRUE(disclaimer->isHidden());
    // Each click on the icon toggles the disclaimer.
    child<QToolButton>(a, "picIcon")->click();
    EXPECT_FALSE(disclaimer->isHidden());
    child<QToolButton>(a, "picIcon")->click();
    EXPECT_TRUE(disclaimer->isHidden());

    SlidingSegment s;
    int ticks = 0;
    // The tag stays empty while the segment slides out and is set for the way back. The loop
    // counts the ticks of the outward leg.
    while (s.tag.isEmpty()) {
        EXPECT_EQ(s.color, QColor(0, 255, 0));
        s.tick();
        ++ticks;
    }
    EXPECT_EQ(s.x1, 5105); // the turning tick moves nothing
    EXPECT_EQ(s.x2, 5230);
    EXPECT_EQ(s.color, QColor(255, 0, 255));
    while (!s.tag.isEmpty()) s.tick();
    // When the tag clears, the segment is back at 75 and turns red.
    EXPECT_EQ(s.x1, 75);
    EXPECT_EQ(s.color, QColor(255, 0, 0));
    s.tick();
    // Each tick after that moves it 10 units: 75 becomes 85.
    EXPECT_EQ(s.x1, 85);
    // 510 ticks until the turn, the turning tick included.
    EXPECT_EQ(ticks, 510);
}

// Points the program's drives A and B at folders in the test's tree through environment variables.
// A exists; B is never made, so it behaves as a drive with no diskette. TearDown removes both so
// later tests in the same process see no override.
struct ReturnFixture : ::testing::Test {
    DbFixture f{2026};
    QString driveA, driveB;
    void SetUp() override {
        driveA = f.file("floppyA");
        driveB = f.file("floppyB"); // not there: no diskette
        QDir().mkpath(driveA);
        qputenv("LUMO_DRIVE_A", driveA.toLocal8Bit());
        qputenv("LUMO_DRIVE_B", driveB.toLocal8Bit());
    }
    void TearDown() override {
        qunsetenv("LUMO_DRIVE_A");
        qunsetenv("LUMO_DRIVE_B");
    }
};

TEST_F(ReturnFixture, CopiesTheDataFileToTheDisketteReplacingAnOldCopy) {
    f.writeFile("Lumo2026.csv", "DATA");
    f.storeLocation("/", f.dir(), "Lumo2026.csv");
    // The copy's name on the diskette is upper case; an old file of that name must be overwritten.
    QFile old(driveA + "/LUMODATA2026.CSV");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("OLD COPY");
    old.close();
    LumoReturnInstruction w(f.ctx);
    EXPECT_EQ(child<QLabel>(w, "Label_FileName")->text(), f.file("Lumo2026.csv"));
    EXPECT_EQ(child<QLabel>(w, "Label_FileName2")->text(), f.file("Lumo2026.csv"));
    EXPECT_EQ(w.messageLine()->text(), "If you are not ready to return the data, exit and continue later...");
    // Calls the button's handler directly; the window is never shown.
    w.Command_DriveA_Click();
    EXPECT_EQ(w.messageLine()->text(), "LUMO data file is copied to " + driveA + "/LUMODATA2026.CSV");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "DATA");
    EXPECT_TRUE(child<QPushButton>(w, "Command_Exit")->isEnabled());

    w.Command_DriveB_Click(); // no diskette in B:
    // The folder that stands for the drive is named, and the box says why.
    EXPECT_EQ(w.messageLine()->text(),
              "Unexpected error occurred! Ensure that the LUMO diskette is in Drive B: (" + driveB + ")");
    ASSERT_FALSE(f.prompt.shown.isEmpty());
    // The prompt adds the system's reason, ENOENT here since the folder does not exist.
    EXPECT_EQ(f.prompt.lastText(), "Unexpected error occurred: \r\nEnsure that the LUMO diskette is "
                                   "in Drive B: (" + driveB + ")\r\n" + qt_error_string(ENOENT));
    EXPECT_EQ(f.prompt.shown.back().icon, PromptIcon::Critical);
    // B stays enabled, so the user can put a diskette in and try again.
    EXPECT_TRUE(child<QPushButton>(w, "Command_DriveB")->isEnabled());
    EXPECT_EQ(f.readFile("Lumo2026.csv"), "DATA");
}

TEST_F(ReturnFixture, AFileOpenedFromTheDisketteIsNeverCopiedOntoItself) {
    const QString onDisk = driveA + "/LUMODATA2026.CSV";
    QFile d(onDisk);
    ASSERT_TRUE(d.open(QIODevice::WriteOnly));
    d.write("DATA");
    d.close();
    // Reached through another spelling of the same folder.
    QFile::link(driveA, f.file("a-link"));
    // The link and the trailing slash give another spelling of drive A's folder. The file is still
    // recognised as the copy on the diskette.
    f.storeLocation("/", f.file("a-link") + "/", "LUMODATA2026.CSV");
    LumoReturnInstruction w(f.ctx);
    EXPECT_EQ(w.messageLine()->text(), "Please NOTE that the lumo data is already on the floppy diskette!");
    w.Command_DriveA_Click();
    // The copy is refused, and the file's contents are left as they were.
    EXPECT_EQ(w.messageLine()->text(), "The LUMO data file is already at " + onDisk);
    ASSERT_TRUE(d.open(QIODevice::ReadOnly));
    EXPECT_EQ(d.readAll(), "DATA");
}

TEST_F(ReturnFixture, WithoutASettingsRowThePathIsUnknownAndTheCopyFindsNothing) {
    LumoReturnInstruction w(f.ctx);
    // With no settings row, the file name shown is this placeholder.
    EXPECT_EQ(child<QLabel>(w, "Label_FileName")->text(), "??? UNKNOWN ???");
    w.Command_DriveA_Click();
    // The copy searches for the placeholder as a file name, fails with a single beep, and writes
    // nothing to drive A.
    EXPECT_EQ(w.messageLine()->text(), "File ??? UNKNOWN ??? is NOT found?. Copy FAILED!");
    EXPECT_EQ(f.prompt.beeps, 1);
    EXPECT_TRUE(QDir(driveA).isEmpty());
}
