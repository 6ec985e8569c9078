// A whole run through the real loader, main window and writer: pick the file in
// the start-up window, see the tax items, close, find the file saved with its
// backup and the return instructions shown.
#include "core/ansi.h"
#include "screens/taxitemgroup.h"
#include "startup/appservices.h"
#include "startup/datafile.h"
#include "startup/lumorequisition.h"
#include "startup/pickers.h"
#include "startup/returninstruction.h"
#include "tests/support/dbtrouble.h"
#include "tests/support/fixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

using namespace lumo;
using namespace lumo::test;

namespace {

// The real services, with the two modal shows replaced by what a user would do.
struct UserServices : AppRunServices {
    using AppRunServices::AppRunServices;
    QStringList listed;
    QString instructionPath;
    int returnInstructions = 0;

    void openMainWindow(TaxItem_Group& w) override {
        w.show();
        const QAbstractItemModel* m = w.grid()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            listed << m->index(r, 1).data().toString() + m->index(r, 2).data().toString() +
                          m->index(r, 3).data().toString() + m->index(r, 4).data().toString();
        w.Command_Close_Click();
    }
    void openReturnInstructions(LumoReturnInstruction& w) override {
        ++returnInstructions;
        w.show();
        instructionPath = w.findChild<QLabel*>("Label_FileName")->text();
        w.Command_Exit_Click();
    }
};

// Another program takes the database as the user closes the main window.
struct HeldAtSaveServices : UserServices {
    using UserServices::UserServices;
    std::optional<OtherProgram> other;
    void openMainWindow(TaxItem_Group& w) override {
        UserServices::openMainWindow(w);
        other.emplace(ctx_.de.path(), "BEGIN EXCLUSIVE");
    }
};

void clickFile(LumoRequisition& w, const QString& folder, const QString& name) {
    ASSERT_EQ(w.findChild<FolderList*>("Dir")->setPath(folder), "");
    auto* files = w.findChild<FileList*>("File");
    const auto items = files->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, files->visualItemRect(items[0]).center());
}

} // namespace

TEST(RequisitionRun, ASaveRefusedOnABusyDatabaseKeepsTheFileAndThePreviousBackup) {
    // The user gives up, or tries again under the same name once the other
    // program has let go.
    for (const bool giveUp : {true, false}) {
        SCOPED_TRACE(giveUp ? "given up" : "tried again");
        DbFixture f{2012};
        f.de->exec("PRAGMA busy_timeout = 100");
        QByteArray original;
        ASSERT_TRUE(readFileBytes(dataFile("run2012.csv"), original));
        const QString path = f.writeFile("LumoData2012.csv", original);
        f.writeFile("LumoData2012.bak", "LAST BACKUP");

        HeldAtSaveServices services(f.ctx);
        f.prompt.answerInput(giveUp ? QString() : path);
        f.prompt.onShown = [&](const ScriptedPrompt::Shown& box) {
            if (box.kind == ScriptedPrompt::Shown::Input && !giveUp) services.other.reset();
        };
        LumoRequisition w(f.ctx, services);
        w.driver().emergencyFolder = f.file("home");
        QDir().mkpath(f.file("home"));
        QSignalSpy ended(&w, &LumoRequisition::programEnded);
        w.show();
        clickFile(w, f.dir(), "LumoData2012.csv");
        services.other.reset();

        ASSERT_GE(f.prompt.shown.size(), 2);
        EXPECT_EQ(f.prompt.shown[0].text,
                  "Unexpected error # 5 Debug (  4) occurred: The database " + f.de->path() +
                      " is in use by another program and could not be read.");
        EXPECT_EQ(f.prompt.shown[1].kind, ScriptedPrompt::Shown::Input);
        ASSERT_EQ(ended.count(), 1);
        if (giveUp) {
            EXPECT_EQ(ended[0][0].toInt(), 1);
            EXPECT_EQ(f.readFile("LumoData2012.csv"), original);
            EXPECT_EQ(f.readFile("LumoData2012.bak"), "LAST BACKUP");
            EXPECT_TRUE(f.prompt.lastText().startsWith("LUMO data save FAILED"));
        } else {
            // The backup the first attempt did not make is made by the second.
            EXPECT_EQ(ended[0][0].toInt(), 0);
            EXPECT_EQ(f.readFile("LumoData2012.bak"), original);
            ASSERT_NE(SaveRequisitionFile(f.ctx, "2012", f.file("again.csv"), f.file("again.bak")),
                      0);
            EXPECT_EQ(f.readFile("LumoData2012.csv"), f.readFile("again.csv"));
            EXPECT_EQ(f.prompt.shown.size(), 2) << qPrintable(f.prompt.texts().join("\n"));
        }
    }
}

TEST(RequisitionRun, PickLoadWorkSaveAndReturn) {
    DbFixture f{2012};
    QByteArray original;
    ASSERT_TRUE(readFileBytes(dataFile("run2012.csv"), original));
    const QString path = f.writeFile("LumoData2012.csv", original);

    UserServices services(f.ctx);
    LumoRequisition w(f.ctx, services);
    QSignalSpy ended(&w, &LumoRequisition::programEnded);
    w.show();
    ASSERT_EQ(w.findChild<FolderList*>("Dir")->setPath(f.dir()), "");
    auto* files = w.findChild<FileList*>("File");
    const auto items = files->findItems("LumoData2012.csv", Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, files->visualItemRect(items[0]).center());

    // Listed by group first, whatever the order in the file.
    EXPECT_EQ(services.listed, (QStringList{"03100BS2", "05200BE1"}));
    EXPECT_EQ(f.readFile("LumoData2012.bak"), original);
    const QByteArray saved = f.readFile("LumoData2012.csv");
    EXPECT_TRUE(saved.startsWith("LUMO DATA FOR YEAR 2012\r\n"));
    // Exactly what the writer makes of the tables.
    ASSERT_NE(SaveRequisitionFile(f.ctx, "2012", f.file("again.csv"), f.file("again.bak")), 0);
    EXPECT_EQ(saved, f.readFile("again.csv"));
    EXPECT_EQ(services.returnInstructions, 1);
    EXPECT_EQ(services.instructionPath, path);
    EXPECT_TRUE(f.prompt.shown.isEmpty()) << qPrintable(f.prompt.texts().join("\n"));
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended[0][0].toInt(), 0);
    EXPECT_EQ(f.de->lumoSystem()->File, "LumoData2012.csv");
}
