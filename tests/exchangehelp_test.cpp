// The help texts, the information dialog and the main window's data exchange menu.
#include "core/ui/busy.h"
#include "exchange/exchangehelp.h"
#include "exchange/exchangelayout.h"
#include "exchange/informationdialog.h"
#include "screens/exchangeactions.h"
#include "tests/support/fixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace lumo;
using namespace lumo::test;

namespace {

// Finds a dialog child by its object name. The tests call isHidden on the result straight away, so
// both picture names must exist in the dialog.
QWidget* picture(QWidget& d, const char* name) { return d.findChild<QWidget*>(QLatin1String(name)); }

} // namespace

TEST(ExchangeHelp, ExportHelpListsThePositionsAndColumnsOfTheLayout) {
    const QStringList lines = exportHelpLines();
    // Every index used below assumes exactly 71 lines.
    ASSERT_EQ(lines.size(), 71);
    const QStringList positions{
        "Regional District Code                   2 -  3",
        "Jurisdiction Code                        7 -  9",
        "Jurisdiction Catalogue Code             13 - 14",
        "Jurisdiction Item                       18",
        "Folio Number                            22 - 39",
        "Folio Status Code                       43",
        "Folio Source Code                       47",
        "Folio Number Displed With Folio Mask    51 - 70",
        "Inactive Folio                          74 - 81",
        "Prorate Factor                          85 - 92",
        "Actual Base Amount                      96 - 103",
        "Taxable Base Amount                    107 - 114",
        "Client Name                            118 - 187",
        "Client Address Line 1                  191 - 220",
        "Client Address Line 2                  224 - 253",
        "Client Address Line 3                  257 - 286",
        "Client Address Line 4                  290 - 319",
        "Client Address Line 5                  323 - 352",
        "Legal Description                      356 - 387",
        "Net Tax Amount                         391 - 404",
        "Collection Fee                         408 - 421",
        "Levy Amount                            425 - 438",
        "Tax Calculation Overridden             442",
    };
    EXPECT_EQ(lines.mid(7, 23), positions);
    EXPECT_EQ(lines[4], "The Lumo data are stored in fixed width fields in the Exchange.txt file. ");
    EXPECT_EQ(lines[32], "2. All the LUMO detail records are saved to an SQLite table called Exchange "
                         "in the Lumo.mdb file.");
    EXPECT_EQ(lines[38], "The Lumo.mdb table Exchange has the following fields defined:");
    EXPECT_EQ(lines[46], "FolioNumberDispledWithFolioMask");
    EXPECT_EQ(lines[61], "TaxCalculationOverridden");
    EXPECT_TRUE(lines[62].isEmpty() && lines[63].isEmpty() && lines[64].isEmpty());
    EXPECT_EQ(lines[65], "If you require any further help please contact ");
    EXPECT_EQ(lines[67], "Corvane, ");
    // The email line keeps its trailing blank.
    EXPECT_TRUE(lines[69].startsWith("Email: ") && lines[69].endsWith(' '));
    EXPECT_TRUE(lines[70].startsWith("Phone "));
    // No line may name Access; the texts name the SQLite file instead.
    for (const QString& l : lines) EXPECT_FALSE(l.contains("Access")) << l.toStdString();

    // The text is the lines joined by CR LF with no line end after the last, so 71 lines give 70
    // separators.
    EXPECT_EQ(exportHelpText(), lines.join("\r\n"));
    EXPECT_FALSE(exportHelpText().endsWith('\n'));
}

TEST(ExchangeHelp, ImportHelpKeepsItsQuotesAndEndsWithTheContactBlock) {
    const QStringList lines = importHelpLines("/home/clerk/lumo");
    ASSERT_EQ(lines.size(), 37);
    EXPECT_EQ(lines[2], "You can load the Exchange table in the SQLite table");
    // Exchange.txt is read from the folder the program is started from, which it names.
    EXPECT_EQ(lines[9], "Create the Exchange.txt file and place it in the");
    EXPECT_EQ(lines[10], "directory /home/clerk/lumo. Ensure that you are");
    EXPECT_EQ(lines[11], "using the same file layout as the export option into the");
    EXPECT_EQ(lines[14], "From the \"Import LUMO data\" screen select the ");
    EXPECT_EQ(lines[15], "\"Load the Exchange table with data from the Exchange.txt file\" button.");
    EXPECT_EQ(lines[22], "Example # 2 Load data from the Echange table in the Lumo.mdb SQLite file.");
    EXPECT_EQ(lines.mid(31), exportHelpLines().mid(65));
    EXPECT_EQ(importHelpText("/home/clerk/lumo"), lines.join("\r\n"));
    // 37 lines joined give 36 CR LF pairs and no trailing one.
    EXPECT_EQ(importHelpText("/home/clerk/lumo").count("\r\n"), 36);
}

// The kind selects the critical picture only when, trimmed and compared without case, it is
// "critical". Other words, the empty kind and "critical!" all show the informational picture.
TEST(InformationDialog, ShowsTheSignOfItsKind) {
    struct Case {
        const char* kind;
        bool critical;
    } cases[] = {{"Critical", true}, {"  cRiTiCaL ", true}, {"CRITICAL", true},
                 {"", false},        {"Informational", false}, {"critical!", false}};
    for (const Case& c : cases) {
        AppState state;
        state.InfoDialogKind = c.kind;
        Form_InformationDialog d(state);
        // Exactly one of the two pictures is visible for each kind.
        EXPECT_EQ(!picture(d, "Picture_Critical")->isHidden(), c.critical) << c.kind;
        EXPECT_EQ(!picture(d, "Picture_Informational")->isHidden(), !c.critical) << c.kind;
    }
}

TEST(InformationDialog, ClearsItsTextsAndPutsThePointerBackHoweverItCloses) {
    for (bool closeBox : {false, true}) {
        AppState state;
        state.InfoDialogKind = "Informational";
        state.InfoDialogTitle = "A Title";
        state.InfoDialogText = "line one\r\nline two";
        // The pointer is made busy before the dialog is built, so the test can see the dialog
        // clear it and then restore it.
        BusyCursor::set(true);
        Form_InformationDialog d(state);
        EXPECT_EQ(d.titleLabel()->text(), "A Title");
        // CR LF pairs in the state text become single line breaks in the plain text box.
        EXPECT_EQ(d.textBox()->toPlainText(), "line one\nline two");
        d.show();
        d.Form_Activate(); // the normal pointer while it is up
        EXPECT_FALSE(BusyCursor::isBusy());
        // Closing through the close box and through the OK button must have the same effect.
        if (closeBox)
            d.close();
        else
            d.findChild<QPushButton*>("OKButton")->click();
        EXPECT_TRUE(d.isHidden());
        // Closing empties all three AppState fields, so the next dialog starts blank.
        EXPECT_TRUE(state.InfoDialogKind.isEmpty());
        EXPECT_TRUE(state.InfoDialogTitle.isEmpty());
        EXPECT_TRUE(state.InfoDialogText.isEmpty());
        // The busy pointer returns whichever way the dialog was closed.
        EXPECT_TRUE(BusyCursor::isBusy()) << closeBox;
        // BusyCursor is global, so it is reset for the next loop pass and for later tests.
        BusyCursor::set(false);
    }
    // A dialog built from a default AppState shows an empty title and an empty text.
    AppState unset;
    Form_InformationDialog d(unset);
    EXPECT_TRUE(d.titleLabel()->text().isEmpty());
    EXPECT_TRUE(d.textBox()->toPlainText().isEmpty());
}

TEST(ExchangeMenu, HelpEntriesShowTheHelpTextsInTheDialog) {
    DbFixture f;
    f.addDistrict("01", "100", "BE", "1");
    struct Seen {
        QString caption, title, text;
        bool informational = false;
    };
    QList<Seen> seen;
    TaxItemGroupActions actions;
    // The callback stands in for showing the dialog. It records what the dialog holds and then
    // presses OK, which clears the state as a user would.
    addExchangeActions(actions, f.ctx, [&](Form_InformationDialog& d) {
        seen << Seen{d.windowTitle(), d.titleLabel()->text(), d.textBox()->toPlainText(),
                     !picture(d, "Picture_Informational")->isHidden()};
        d.OKButton_Click();
    });
    TaxItem_Group w(f.ctx, actions);
    auto* exportHelp = w.findChild<QAction*>("mnuExportHelp");
    auto* importHelp = w.findChild<QAction*>("mnuImportHelp");
    ASSERT_TRUE(exportHelp && importHelp);
    EXPECT_TRUE(exportHelp->isEnabled() && importHelp->isEnabled());
    exportHelp->trigger();
    importHelp->trigger();
    // Each trigger opens exactly one dialog.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].caption, "LUMO - QUENBY");
    EXPECT_EQ(seen[0].title, "Export Information");
    // The box shows the lines joined by '\n', because the CR LF pairs became plain breaks.
    EXPECT_EQ(seen[0].text, exportHelpLines().join('\n'));
    EXPECT_TRUE(seen[0].informational);
    EXPECT_EQ(seen[1].title, "Import Information");
    // The import help names the fixture's working folder, where Exchange.txt is read from.
    EXPECT_EQ(seen[1].text, importHelpLines(f.work.dir()).join('\n'));
    EXPECT_TRUE(seen[1].text.contains("\ndirectory " + f.work.dir() + ". Ensure that you are\n"));
    // Pressing OK in the callback has emptied the state text again.
    EXPECT_TRUE(f.state.InfoDialogText.isEmpty());
}

TEST(ExchangeMenu, ExportEntryRunsTheExportWithTheWindowLocked) {
    DbFixture f;
    const DistrictRow d = f.addDistrict("01", "100", "BE", "1");
    f.addFolio(d, "1", "OWNER");
    TaxItemGroupActions actions;
    addExchangeActions(actions, f.ctx);
    // Command_Details gets a no-op action, so it has a state to lose and regain.
    // Command_AgencyInformation has none and stays disabled throughout.
    actions.Command_Details = [](TaxItem_Group&) {};
    TaxItem_Group w(f.ctx, actions);
    auto* menuBar = w.findChild<QMenuBar*>();
    auto* details = w.findChild<QPushButton*>("Command_Details");
    auto* change = w.findChild<QPushButton*>("Command_AgencyInformation");
    ASSERT_TRUE(menuBar && details && change);
    EXPECT_FALSE(change->isEnabled()); // no action: disabled before and after

    struct During {
        bool menus, details, close, busy;
        QColor back;
    };
    QList<During> during;
    // Each message change is sampled, which captures the window state in the middle of the export
    // as well as after it.
    QObject::connect(w.messageLine(), &QLineEdit::textChanged, [&] {
        during << During{menuBar->isEnabled(), details->isEnabled(),
                         w.findChild<QPushButton*>("Command_Close")->isEnabled(),
                         BusyCursor::isBusy(), w.palette().color(QPalette::Window)};
    });
    w.findChild<QAction*>("mnuExport")->trigger();

    ASSERT_EQ(during.size(), 2); // the starting and the completion message
    EXPECT_FALSE(during[0].menus);
    EXPECT_FALSE(during[0].details);
    EXPECT_FALSE(during[0].close);
    EXPECT_TRUE(during[0].busy);
    // During the export the window background takes a different colour; the end of the test checks
    // that it goes back to the second colour.
    EXPECT_EQ(during[0].back, QColor(255, 224, 192));
    EXPECT_EQ(w.messageLine()->text(), "Export to the Exchange table in the Lumo.mdb SQLite file "
                                       "complete. 1 Records exported");
    EXPECT_TRUE(menuBar->isEnabled());
    EXPECT_TRUE(details->isEnabled());
    EXPECT_FALSE(change->isEnabled());
    EXPECT_FALSE(BusyCursor::isBusy());
    EXPECT_EQ(w.palette().color(QPalette::Window), QColor(255, 255, 192));
    // One folio gives one fixed-width line plus its CR LF pair.
    EXPECT_EQ(f.readFile("Exchange.txt").size(), kExchangeLineLength + 2);
}

TEST(InformationDialog, LongHelpLinesWrapSoTheTextOnlyScrollsDown) {
    AppState state;
    state.InfoDialogText = importHelpText("/home/clerk/lumo");
    Form_InformationDialog d(state);
    d.show();
    // Events are processed so the layout runs and the scroll bar ranges are set before they are
    // read.
    QCoreApplication::processEvents();
    QPlainTextEdit* text = d.textBox();
    // A horizontal maximum of 0 means long lines wrap instead of widening the text.
    EXPECT_EQ(text->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(text->verticalScrollBar()->maximum(), 0);
    // Every line of the text is still a line of its own.
    EXPECT_EQ(text->document()->blockCount(), importHelpLines("/home/clerk/lumo").size());
    // The text box is still used after the dialog closes, because the dialog object lives until
    // the end of the test.
    d.OKButton_Click();

    // The position lines of the export help fit the box whole, so their columns line up.
    const int room = text->viewport()->width() - 2 * int(text->document()->documentMargin());
    for (const QString& line : exportHelpLines().mid(7, 23))
        EXPECT_LT(text->fontMetrics().horizontalAdvance(line), room) << line.toStdString();
}
