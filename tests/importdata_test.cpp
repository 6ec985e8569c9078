// The import window over the loading, the check and the import.
#include "exchange/exchangelayout.h"
#include "exchange/importdata.h"
#include "screens/taxitemgroup.h"
#include "tests/support/dbtrouble.h"
#include "tests/support/fixture.h"
#include "tests/support/gridcheck.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace lumo;
using namespace lumo::test;

namespace {

// Looks the object up by name at any depth below the widget. When nothing is found it records a
// non-fatal failure that names the object and still returns the null pointer.
template <class W> W* child(QWidget& w, const char* name) {
    W* c = w.findChild<W*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Every row shares the district keys 12, 345 and AB that Window registers, so only the item, the
// folio and the client name differ between rows. Item "7" matches the registered district and any
// other item, such as "9", matches none.
ExchangeRow exchangeRow(const QString& item, const QString& folio, const QString& name) {
    ExchangeRow x;
    x.RegionalDistrictCode = "12";
    x.JurisdictionCode = "345";
    x.JurisdictionCatalogueCode = "AB";
    x.JurisdictionItem = item;
    x.FolioNumber = folio;
    x.FolioStatusCode = "1";
    x.FolioSourceCode = "S";
    x.ClientName = name;
    x.NetTaxAmount = 10;
    return x;
}

// Each built line gets CRLF after it, including the last one, so the file ends with a line end.
QByteArray fileOf(const QList<ExchangeRow>& rows) {
    QByteArray out;
    for (const ExchangeRow& x : rows) out += buildExchangeLine(x).bytes + "\r\n";
    return out;
}

// The order in the constructor matters. The rate, the district and the file are all in place
// before ImportData is built, because the window reads the file's presence and the Exchange table
// when it is constructed. Tests that change either afterwards build a new window.
struct Window {
    DbFixture fx;
    DistrictRow a;
    std::unique_ptr<ImportData> w;
    // By default the file holds two rows: item 7, which the district knows, and item 9, which it
    // does not. The second row is the one the check and the problem label react to.
    explicit Window(bool withFile = true, bool withTaxItem = true) {
        fx.state.CollectionFeeRate = 0.0525;
        if (withTaxItem) a = fx.addDistrict("12", "345", "AB", "7");
        if (withFile)
            fx.writeFile("Exchange.txt", fileOf({exchangeRow("7", "1", "ONE"),
                                                 exchangeRow("9", "2", "NO SUCH ITEM")}));
        w = std::make_unique<ImportData>(fx.ctx);
    }
    QLabel* problems() { return child<QLabel>(*w, "Label_Problems"); }
    QPushButton* button(const char* name) { return child<QPushButton>(*w, name); }
    QRadioButton* option(const char* name) { return child<QRadioButton>(*w, name); }
    QString message() { return w->messageLine()->text(); }
};

} // namespace

// Both cases must behave alike: an empty-looking file counts as no file at all.
TEST(ImportData, OpensWithTheExchangeRowsAndNamesAMissingFile) {
    // No file, and a file of a byte-order mark and line ends, which is none.
    for (const char* file : {static_cast<const char*>(nullptr), "\xEF\xBB\xBF\r\n\x1A"}) {
        SCOPED_TRACE(file ? "a mark and line ends" : "no file");
        // No file is written here. When the second case writes its file afterwards, the window is
        // rebuilt so that its constructor sees it.
        Window t(false);
        if (file) t.fx.writeFile("Exchange.txt", file);
        ExchangeRow x = exchangeRow("7", "000000000000000001", "KEPT");
        t.fx.de->insert(x);
        // The new window fills its grid from the Exchange table, so the one inserted row is what
        // it shows.
        t.w = std::make_unique<ImportData>(t.fx.ctx);
        EXPECT_EQ(t.w->grid()->model()->columnCount(), 23);
        EXPECT_EQ(t.w->grid()->model()->headerData(7, Qt::Horizontal, Qt::DisplayRole).toString(),
                  "Folio Number Displed With Folio Mask");
        EXPECT_EQ(t.w->grid()->model()->rowCount(), 1);
        // The tip is set when the window opens. A file holding only the mark and line ends still
        // gets the missing-file tip.
        EXPECT_EQ(t.button("CommandExchangeIn")->toolTip(), importmsg::kNoFileTip);
        EXPECT_TRUE(t.option("OptionReplace")->isChecked());
        EXPECT_FALSE(t.problems()->isVisibleTo(t.w.get()));

        // The load fails with a single beep. The row already in the table is left there, and the
        // OK button stays usable.
        t.w->CommandExchangeIn_Click();
        EXPECT_EQ(t.message(), importmsg::kNoFile);
        EXPECT_EQ(t.fx.prompt.beeps, 1);
        EXPECT_EQ(t.fx.de->select<ExchangeRow>().size(), 1);
        EXPECT_TRUE(t.button("Command_OK")->isEnabled());
    }
}

// Both folio fields are filled to full length, 18 digits and the masked form, to check that
// neither one is cut short.
TEST(ImportData, ThePreviewShowsEveryDigitOfBothFolioNumbers) {
    Window t(false);
    ExchangeRow x = exchangeRow("7", "123456789012345678", "LONG");
    x.FolioNumberDispledWithFolioMask = "12-345-678901234-5678";
    t.fx.de->insert(x);
    t.w = std::make_unique<ImportData>(t.fx.ctx);
    const DataGrid& g = *t.w->grid();
    ASSERT_EQ(g.model()->rowCount(), 1);
    // Columns 4 and 7 elide on the left, so a narrowed column drops the leading characters and
    // keeps the trailing digits.
    for (int column : {4, 7}) {
        EXPECT_TRUE(ShowsWholeText(g, 0, column)) << column;
        EXPECT_EQ(ElideModeOf(g, column), Qt::ElideLeft) << column;
    }
    EXPECT_EQ(ElideModeOf(g, 12), Qt::ElideRight); // the client name
}

// The default file loads both rows. The item 9 row makes the problem label appear, and all three
// buttons remain enabled.
TEST(ImportData, LoadShowsTheRowsAndAnUnknownTaxItem) {
    Window t;
    EXPECT_EQ(t.button("CommandExchangeIn")->toolTip(), "");
    t.w->CommandExchangeIn_Click();
    EXPECT_EQ(t.message(), importmsg::kLoaded);
    EXPECT_EQ(t.w->grid()->model()->rowCount(), 2);
    EXPECT_TRUE(t.problems()->isVisibleTo(t.w.get()));
    for (const char* b : {"Command_OK", "Command_Cancel", "CommandExchangeIn"})
        EXPECT_TRUE(t.button(b)->isEnabled()) << b;

    // A file with a broken number: nothing loaded, the line named, no "Completed!".
    QByteArray bad = buildExchangeLine(exchangeRow("7", "1", "X")).bytes;
    // The eight bytes from offset 84 become "  1,0000". The expected message below shows the
    // loader reads this as the Prorate Factor and rejects the comma.
    bad.replace(84, 8, "  1,0000");
    t.fx.writeFile("Exchange.txt", bad + "\r\n");
    // The beep count is still one after this load, so the earlier successful load did not beep.
    // The grid keeps the two rows from that earlier load.
    t.w->CommandExchangeIn_Click();
    EXPECT_EQ(t.message(), "Line 1 of Exchange.txt: the Prorate Factor (1,0000) is not a number. "
                           "Nothing was loaded.");
    EXPECT_EQ(t.fx.prompt.beeps, 1);
    EXPECT_EQ(t.w->grid()->model()->rowCount(), 2);
}

// After loading, Append plus OK runs the check. The check stops at the item 9 row and names its
// four keys, and no detail row is written.
TEST(ImportData, AFailedCheckShowsTheProblemAndTheFailingRow) {
    Window t;
    t.w->CommandExchangeIn_Click();
    t.option("OptionAppend")->setChecked(true);
    t.w->Command_OK_Click();
    EXPECT_EQ(t.message(), "ERROR! Missing requisition group. Please load this years Lumo.csv file "
                           "first! ( 12 345 AB 9 )");
    EXPECT_EQ(t.fx.prompt.beeps, 1);
    EXPECT_TRUE(t.problems()->isVisibleTo(t.w.get()));
    EXPECT_TRUE(t.option("OptionReplace")->isVisibleTo(t.w.get()));
    EXPECT_TRUE(t.option("OptionAppend")->isVisibleTo(t.w.get()));
    for (const char* b : {"Command_OK", "Command_Cancel", "CommandExchangeIn"})
        EXPECT_TRUE(t.button(b)->isEnabled()) << b;
    // The grid's current row moves to the failing row, which is the second row by id.
    EXPECT_EQ(t.w->grid()->currentId(), t.fx.de->select<ExchangeRow>("ORDER BY id")[1].id);
    EXPECT_TRUE(t.fx.de->select<DetailRow>().isEmpty());
    // The first row passed and shows its corrections.
    EXPECT_EQ(t.w->grid()->model()->index(0, 12).data().toString(), "ONE");
}

// Lowercase client names are used here. After the check, row 0's name reads "ONE", so the check
// rewrites names.
TEST(ImportData, ACompletedImportLeavesOnlyClose) {
    Window t;
    t.fx.writeFile("Exchange.txt", fileOf({exchangeRow("7", "1", "one"), exchangeRow("7", "2", "two")}));
    t.w->CommandExchangeIn_Click();
    t.option("OptionAppend")->setChecked(true);
    t.w->Command_OK_Click();
    // After completing, only Close stays usable. OK, loading and Replace are gone, the progress
    // frame is hidden at zero width, and the current district points at the imported district.
    EXPECT_EQ(t.message(), importmsg::kCompleted);
    EXPECT_EQ(t.fx.de->select<DetailRow>().size(), 2);
    EXPECT_EQ(t.button("Command_Cancel")->text(), "Close");
    EXPECT_EQ(t.button("Command_Cancel")->toolTip(), "");
    EXPECT_TRUE(t.button("Command_Cancel")->isEnabled());
    EXPECT_FALSE(t.button("Command_OK")->isEnabled());
    EXPECT_FALSE(t.button("CommandExchangeIn")->isEnabled());
    EXPECT_FALSE(t.option("OptionReplace")->isVisibleTo(t.w.get()));
    EXPECT_TRUE(t.option("OptionAppend")->isVisibleTo(t.w.get()));
    EXPECT_FALSE(t.w->findChild<QWidget*>("FrameProgress")->isVisibleTo(t.w.get()));
    EXPECT_EQ(t.w->progressWidth(), 0);
    EXPECT_EQ(t.fx.state.currentDistrictId, t.a.id);
    t.w->show();
    // Close hides the window.
    t.button("Command_Cancel")->click();
    EXPECT_FALSE(t.w->isVisible());
}

// Replace is the option selected when the window opens. Importing removes the old detail with
// folio 9, which leaves exactly the two imported rows.
TEST(ImportData, AnImportIsCompletedOnceCommittedWhateverFailsAfterIt) {
    Window t;
    t.fx.writeFile("Exchange.txt", fileOf({exchangeRow("7", "1", "one"), exchangeRow("7", "2", "two")}));
    DetailRow old;
    old.DISTRICT = t.a.key();
    old.FOLIO_NUM = "000000000000000009";
    t.fx.de->insert(old);
    // The current detail points at a row that does not exist after the import. The import must
    // reset it to 0 rather than keep a stale id.
    t.fx.state.currentDetailId = old.id + 100; // a folio the replace does not bring back
    t.w->CommandExchangeIn_Click();
    {
        // The failure is injected only for the duration of this scope, and only after the commit.
        // Anything that fails at that point must not produce a "FAILED" or "undone" message.
        FailingAfterCommit failing(*t.fx.de);
        t.w->Command_OK_Click();
    }
    EXPECT_EQ(t.message(), importmsg::kCompleted);
    EXPECT_EQ(t.button("Command_Cancel")->text(), "Close");
    for (const QString& said : t.fx.prompt.texts())
        EXPECT_FALSE(said.contains("FAILED") || said.contains("undone")) << qPrintable(said);
    EXPECT_EQ(t.fx.de->select<DetailRow>().size(), 2);
    EXPECT_EQ(t.fx.state.currentDetailId, 0);
}

// With no district registered, OK stops with kNoTaxItems and one beep. Row 0's name stays as
// loaded, so the check never touched it, and the user can still retry.
TEST(ImportData, WithoutTaxItemsNothingIsChecked) {
    Window t(true, false);
    t.w->CommandExchangeIn_Click();
    const QString before = t.w->grid()->model()->index(0, 12).data().toString();
    t.w->Command_OK_Click();
    EXPECT_EQ(t.message(), importmsg::kNoTaxItems);
    EXPECT_EQ(t.fx.prompt.beeps, 1);
    EXPECT_EQ(t.w->grid()->model()->index(0, 12).data().toString(), before);
    EXPECT_TRUE(t.option("OptionAppend")->isVisibleTo(t.w.get()));
    EXPECT_TRUE(t.button("Command_OK")->isEnabled());
}

TEST(ImportData, ADatabaseAnotherProgramHoldsGivesOneMessageAndChangesNothing) {
    // Another program that reads keeps the changes out; one that writes, the
    // reads as well.
    for (const char* hold : {"BEGIN", "BEGIN EXCLUSIVE"}) {
        for (const bool import : {false, true}) {
            SCOPED_TRACE(std::string(hold) + (import ? ": import" : ": loading"));
            Window t;
            // Waits for a lock end after 100 ms, so a blocked step fails quickly instead of
            // hanging the test.
            t.fx.de->exec("PRAGMA busy_timeout = 100");
            ExchangeRow x = exchangeRow("7", "000000000000000001", "KEPT");
            t.fx.de->insert(x);
            t.w = std::make_unique<ImportData>(t.fx.ctx);
            const QString inUse = "The database " + t.fx.de->path() +
                                  " is in use by another program and could not be ";
            {
                // The other program keeps its transaction open only inside this scope. Leaving the
                // scope releases it before the retry below.
                OtherProgram other(t.fx.de->path(), hold);
                if (import)
                    t.w->Command_OK_Click();
                else
                    t.w->CommandExchangeIn_Click();
            }
            // On a mismatch, every prompt text is printed, which shows any extra messages that
            // appeared.
            ASSERT_EQ(t.fx.prompt.shown.size(), 1) << qPrintable(t.fx.prompt.texts().join("\n"));
            EXPECT_EQ(t.fx.prompt.shown[0].icon, PromptIcon::Critical);
            EXPECT_TRUE(t.fx.prompt.shown[0].text.contains(inUse))
                << qPrintable(t.fx.prompt.shown[0].text);
            // The step must fail with exactly one critical prompt naming the database path, and
            // leave the table, the details and the grid unchanged.
            EXPECT_TRUE(t.message().contains("FAILED")) << qPrintable(t.message());
            for (const char* b : {"Command_OK", "Command_Cancel", "CommandExchangeIn"})
                EXPECT_TRUE(t.button(b)->isEnabled()) << b;
            EXPECT_EQ(t.fx.de->select<ExchangeRow>().size(), 1);
            EXPECT_TRUE(t.fx.de->select<DetailRow>().isEmpty());
            EXPECT_EQ(t.w->grid()->model()->rowCount(), 1);

            // Once the other program lets go, the same step goes through.
            t.fx.prompt.shown.clear();
            // Importing brings the one existing row in as a detail. Loading replaces the grid with
            // the file's two rows rather than adding them to the existing row.
            if (import) {
                t.w->Command_OK_Click();
                EXPECT_EQ(t.message(), importmsg::kCompleted);
                EXPECT_EQ(t.fx.de->select<DetailRow>().size(), 1);
            } else {
                t.w->CommandExchangeIn_Click();
                EXPECT_EQ(t.message(), importmsg::kLoaded);
                EXPECT_EQ(t.w->grid()->model()->rowCount(), 2);
            }
            EXPECT_TRUE(t.fx.prompt.shown.isEmpty()) << qPrintable(t.fx.prompt.texts().join("\n"));
        }
    }
}

TEST(ImportData, TheMainWindowOpensIt) {
    DbFixture fx;
    fx.addDistrict("12", "345", "AB", "7");
    ExchangeRow x = exchangeRow("7", "000000000000000001", "KEPT");
    fx.de->insert(x);
    // This builds the main window with its default actions, so the menu entry under test is the
    // real one.
    TaxItem_Group main(fx.ctx, defaultTaxItemGroupActions(fx.ctx));
    main.show();

    // Whatever runs a modal loop is noted, then closed as the user would close it,
    // so that the test never waits on it.
    struct Opened {
        QString name;
        bool modal = false;
        int rows = -1;
    };
    QList<Opened> opened;
    // Stands in for the user. Every 10 ms it records whichever modal dialog is showing and closes
    // it: through Cancel when that button is enabled, otherwise by rejecting the dialog.
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Skips any tick where no dialog is showing yet, or where it is already hidden.
        if (!dialog || !dialog->isVisible()) return;
        auto* import = qobject_cast<ImportData*>(dialog);
        opened << Opened{dialog->objectName(), dialog->isModal(),
                         import ? import->grid()->model()->rowCount() : -1};
        QPushButton* cancel = dialog->findChild<QPushButton*>("Command_Cancel");
        if (cancel && cancel->isEnabled())
            cancel->click();
        else
            dialog->done(QDialog::Rejected);
    });

    user.start();
    // trigger() returns only after the dialog closes. The timer's ticks are delivered by the modal
    // loop that runs inside it.
    main.findChild<QAction*>("mnuImport")->trigger();
    user.stop();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].name, "ImportData");
    EXPECT_TRUE(opened[0].modal);
    // The grid shows the Exchange table without loading anything, because this fixture writes no
    // file.
    EXPECT_EQ(opened[0].rows, 1); // the Exchange table as it stands
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(main.isVisible());
    // Closing the window through Cancel leaves the Exchange table exactly as it was.
    EXPECT_EQ(fx.de->select<ExchangeRow>().size(), 1);
}
