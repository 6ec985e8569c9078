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
#include "tests/support/fixture.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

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

} // namespace

TEST(RequisitionRun, PickLoadWorkSaveAndReturn) {
    DbFixture f{2012};
    QByteArray original;
    ASSERT_TRUE(readFileBytes(dataFile("run2012.csv"), original));
    const QString path = f.writeFile("LumoData2012.csv", original);

    UserServices services(f.ctx);
    LumoRequisition w(f.ctx, services);
    QSignalSpy ended(&w, &LumoRequisition::programEnded);
    w.show();
    ASSERT_TRUE(w.findChild<FolderList*>("Dir")->setPath(f.dir()));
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
