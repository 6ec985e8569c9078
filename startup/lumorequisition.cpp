/*
 * Builds the window for picking the data file's drive, folder and file, then restores the last
 * choice from the database. Form_Load lists the remembered drive and folder at the same time,
 * shows what answered and names what did not on the message line. Drive_Change and Dir_Change keep
 * the file list in step with the folder list. OK, or a click on a file, hands the run to driver_;
 * running_ blocks a second run and any close while it yields. The remaining methods set colours,
 * messages, buttons and visibility.
 */
#include "startup/lumorequisition.h"

#include "core/system.h"
#include "core/ui/busy.h"
#include "core/ui/widgets.h"
#include "startup/about.h"
#include "startup/pickers.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace lumo {

namespace {
// Idle background; SetBlueScheme uses the next two while a run works.
const QColor kIdleBack(255, 255, 192);
const QColor kWorkingBack(192, 192, 255);
const QColor kWorkingMessage(255, 255, 0);
// Shown at the start and put back by setFolderTrouble once a folder's trouble is over, which it
// detects by comparing texts.
const QString kSelectLocation = QStringLiteral("Please select the location of the LUMO file.");

// Each widget gets an object name, so it can be found by name with findChild.
QLabel* label(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// Buttons fill with their Button role, labels and frames with Window: set the one used.
void setBack(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(w->backgroundRole(), c);
    w->setPalette(p);
    // Without auto-fill, a child widget's palette background is not painted.
    w->setAutoFillBackground(true);
}
} // namespace

// Form_Load runs only at the end, once every widget it touches exists.
LumoRequisition::LumoRequisition(Context& ctx, RunServices& services, QWidget* parent)
    : QMainWindow(parent), ctx_(ctx), driver_(ctx, *this, services) {
    setObjectName(QStringLiteral("LumoRequisition"));
    setWindowTitle(QStringLiteral("LUMO - Quenby"));
    // Replaceable; mnuHelpAbout_Click does nothing when it is empty. The box is modal.
    showAbout = [](QWidget* owner) {
        About about(owner);
        about.exec();
    };

    auto* central = new QWidget(this);
    setCentralWidget(central);

    auto* fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    fileMenu->menuAction()->setObjectName(QStringLiteral("mnuFile"));
    mnuFileExit = fileMenu->addAction(QStringLiteral("E&xit"));
    mnuFileExit->setObjectName(QStringLiteral("mnuFileExit"));
    connect(mnuFileExit, &QAction::triggered, this, &LumoRequisition::mnuFileExit_Click);
    auto* helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    helpMenu->menuAction()->setObjectName(QStringLiteral("mnuHelp"));
    QAction* about = helpMenu->addAction(QStringLiteral("&About"));
    about->setObjectName(QStringLiteral("mnuHelpAbout"));
    connect(about, &QAction::triggered, this, &LumoRequisition::mnuHelpAbout_Click);

    // Form_Load replaces this text with one that names the current year.
    Label_SelectTheLumoFileLocation = label(central, "Label_SelectTheLumoFileLocation",
                                            QStringLiteral("Select the LumoDataCCYY.csv file location"));
    QFont selectFont = Label_SelectTheLumoFileLocation->font();
    selectFont.setPointSizeF(12);
    Label_SelectTheLumoFileLocation->setFont(selectFont);
    // Reused for Label_PleaseWait further down.
    QPalette bluePal = Label_SelectTheLumoFileLocation->palette();
    bluePal.setColor(QPalette::WindowText, Qt::blue);
    Label_SelectTheLumoFileLocation->setPalette(bluePal);

    Label_Disk = label(central, "Label_Disk", QStringLiteral("Disk"));
    Label_Directory = label(central, "Label_Directory", QStringLiteral("Directory"));
    Label_Files = label(central, "Label_Files", QStringLiteral("Files"));
    Drive = new QComboBox(central);
    Drive->setObjectName(QStringLiteral("Drive"));
    // The drive of the working folder, by its name: the load shows a folder, so
    // nothing is looked into here.
    const QStringList roots = VolumeRoots();
    Drive->addItems(roots);
    // findText gives -1 when the working folder's root is not among the items; qMax then picks the
    // first item.
    Drive->setCurrentIndex(qMax(0, Drive->findText(VolumeRootOf(CurrentFolder(), roots))));
    Dir = new FolderList(central);
    Dir->setObjectName(QStringLiteral("Dir"));
    File = new FileList(central);
    File->setObjectName(QStringLiteral("File"));

    Frame_UseOnlyCurrentYearData = new QGroupBox(QStringLiteral("<Use Only Current Year Data>"), central);
    Frame_UseOnlyCurrentYearData->setObjectName(QStringLiteral("Frame_UseOnlyCurrentYearData"));
    Option_Yes = new QRadioButton(QStringLiteral("Yes"), Frame_UseOnlyCurrentYearData);
    Option_Yes->setObjectName(QStringLiteral("Option_Yes"));
    // useOnlyCurrentYear reads this; No is the only other choice.
    Option_Yes->setChecked(true);
    OptionNo = new QRadioButton(QStringLiteral("No"), Frame_UseOnlyCurrentYearData);
    OptionNo->setObjectName(QStringLiteral("OptionNo"));
    auto* options = new QHBoxLayout(Frame_UseOnlyCurrentYearData);
    options->addWidget(Option_Yes);
    options->addWidget(OptionNo);

    Command_OK = new QPushButton(QStringLiteral("&OK"), central);
    Command_OK->setObjectName(QStringLiteral("Command_OK"));
    Command_OK->setToolTip(QStringLiteral("Work with the LUMO File Selected"));
    Command_Exit = new QPushButton(QStringLiteral("E&xit"), central);
    Command_Exit->setObjectName(QStringLiteral("Command_Exit"));
    Command_Exit->setToolTip(QStringLiteral("Exit LUMO"));

    Text_Msg = new QLineEdit(kSelectLocation, central);
    Text_Msg->setObjectName(QStringLiteral("Text_Msg"));
    // Every message and folder trouble goes here; the user cannot edit it.
    Text_Msg->setReadOnly(true);
    KeepMessageStartInView(Text_Msg);
    QFont msgFont = Text_Msg->font();
    msgFont.setPointSizeF(9.75);
    Text_Msg->setFont(msgFont);
    QPalette msgPal = Text_Msg->palette();
    msgPal.setColor(QPalette::Text, Qt::blue);
    msgPal.setColor(QPalette::Base, Qt::white);
    Text_Msg->setPalette(msgPal);

    Label_PleaseWait = label(central, "Label_PleaseWait",
                             QStringLiteral("Please Wait While Saving the LUMO data!"));
    QFont waitFont = Label_PleaseWait->font();
    waitFont.setPointSizeF(13.5);
    waitFont.setBold(true);
    Label_PleaseWait->setFont(waitFont);
    Label_PleaseWait->setPalette(bluePal);
    Label_PleaseWait->setAlignment(Qt::AlignCenter);
    // Hidden until showSavingDisplay hides the rest and shows it.
    Label_PleaseWait->setVisible(false);

    auto* grid = new QGridLayout;
    grid->addWidget(Label_Disk, 0, 0);
    grid->addWidget(Drive, 1, 0);
    grid->addWidget(Label_Directory, 2, 0);
    grid->addWidget(Dir, 3, 0);
    grid->addWidget(Label_Files, 0, 1);
    // The file list spans rows 1 to 3 of column 1, beside the drive box, the folder label and the
    // folder list.
    grid->addWidget(File, 1, 1, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Frame_UseOnlyCurrentYearData);
    buttons->addStretch();
    buttons->addWidget(Command_OK);
    buttons->addWidget(Command_Exit);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(Label_SelectTheLumoFileLocation);
    // Stretch 1: the lists take any extra height.
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);
    layout->addWidget(Label_PleaseWait);
    layout->addWidget(Text_Msg);
    // The size it has with text at 96 dots per inch, larger by as much as the
    // platform draws the text larger without scaling the window, within its room.
    resize(QSize(620, 440) * (logicalDpiX() / 96.0));

    // White message base here; SetYellowScheme later uses the Button colour instead.
    applyScheme(kIdleBack, Qt::white);

    // Every pick, also of the drive shown: a drive that did not answer may answer now.
    connect(Drive, &QComboBox::activated, this, &LumoRequisition::Drive_Change);
    connect(Dir, &FolderList::pathChanged, this, &LumoRequisition::Dir_Change);
    // A look by the folder list that met trouble, or that answered, updates the message line.
    connect(Dir, &FolderList::looked, this, &LumoRequisition::setFolderTrouble);
    // Goes through File_Click, which starts a run only while OK is enabled.
    connect(File, &QListWidget::itemClicked, this, &LumoRequisition::File_Click);
    connect(Command_OK, &QPushButton::clicked, this, &LumoRequisition::Command_OK_Click);
    connect(Command_Exit, &QPushButton::clicked, this, &LumoRequisition::Command_Exit_Click);

    Form_Load();
    FitLaidOutWindow(this);
}

LumoRequisition::~LumoRequisition() = default;

void LumoRequisition::Form_Load() {
    Label_SelectTheLumoFileLocation->setText(QStringLiteral("Select the LumoData") +
                                             ctx_.clock.currentYearText() +
                                             QStringLiteral(".csv file location"));
    std::optional<LumoSystemRow> row;
    try {
        // A DbError leaves row empty: no remembered drive, folder or file is restored. Other
        // exceptions pass on.
        row = ctx_.de.lumoSystem();
    } catch (const DbError&) {
        // The window opens all the same.
    }
    // The remembered drive (else the one shown) and the remembered folder are
    // asked at once: on two shares that stopped answering they cost one deadline.
    const int rememberedDrive = row ? Drive->findText(row->Drive) : -1;
    // A remembered drive that is not among the items falls back to the drive shown.
    const QString drive = rememberedDrive >= 0 ? row->Drive : Drive->currentText();
    // Only a path is remembered; anything else ("?" before the first choice) is no folder.
    const QString folder = row && row->Dir.startsWith(u'/') ? row->Dir : QString();
    std::optional<FolderListing> atDrive, atFolder;
    // Both looks write through references; AllAtOnce joins every thread before it returns, so both
    // results are complete when read below.
    AllAtOnce({[&] { atDrive = ListFolderInTime(drive); },
               [&] {
                   if (!folder.isEmpty()) atFolder = ListFolderInTime(folder);
               }});

    // Each step that fails leaves the lists where they are and names the folder.
    QStringList troubles;
    // Empty texts and repeats are dropped, for example when the remembered folder is the drive
    // itself and gives the same words.
    const auto note = [&troubles](const QString& trouble) {
        if (!trouble.isEmpty() && !troubles.contains(trouble)) troubles << trouble;
    };
    const QString driveTrouble = Dir->show(drive, atDrive);
    note(driveTrouble);
    // The drive is selected only when its listing was shown; signals are blocked so the change is
    // not taken as a pick.
    if (driveTrouble.isEmpty()) {
        const QSignalBlocker quiet(Drive);
        Drive->setCurrentIndex(Drive->findText(drive));
    }
    if (row) {
        // Shown after the drive, so an answering folder replaces the drive's listing; one that did
        // not answer leaves the drive's listing in place.
        if (!folder.isEmpty()) note(Dir->show(folder, atFolder));
        // Selecting the file is not a click: restoring the last choice starts no run.
        File->selectFile(row->File);
        const QString chosen = File->selectedFileName();
        // For example, "/" and "X.CSV" give "/X.CSV", while "/data" gives "/data/X.CSV".
        driver_.DataFilePath =
            Dir->path() + (Dir->path().endsWith(u'/') ? QString() : QStringLiteral("/")) + chosen;
        // The listing tells whether the file is there and holds something: nothing more is asked.
        if (chosen.isEmpty() || !Dir->holdsDataFile(chosen)) Dir->show(drive, atDrive);
    }
    {
        // The drive shown is one a folder was listed from, so that no drive is
        // remembered whose folder did not answer. When no folder answered, the
        // lists start at the file system's root, so that there is something to pick from.
        const QSignalBlocker quiet(Drive);
        // Item 0 is the first volume root.
        if (!driveTrouble.isEmpty()) Drive->setCurrentIndex(0);
        // An empty path means no listing was ever shown, so the lists start at the drive now
        // shown.
        if (Dir->path().isEmpty()) {
            Dir->setPath(Drive->currentText());
        } else if (!driveTrouble.isEmpty()) {
            QStringList roots;
            for (int i = 0; i < Drive->count(); ++i) roots << Drive->itemText(i);
            // The drive is set to the root the shown folder lies under, using the combo's own
            // items, or the first item when none matches.
            Drive->setCurrentIndex(qMax(0, Drive->findText(VolumeRootOf(Dir->path(), roots))));
        }
    }
    // Drive_Change goes back to this drive when a later pick does not answer.
    listedDrive_ = Drive->currentText();
    // Joined with spaces; an empty text clears only a trouble that is still on the line.
    setFolderTrouble(troubles.join(u' '));
}

void LumoRequisition::Drive_Change() {
    // setPath returns the trouble's words, and an empty text when the folder was listed.
    const QString trouble = Dir->setPath(Drive->currentText());
    if (trouble.isEmpty()) {
        File->setFolder(Dir->path(), Dir->dataFiles());
        listedDrive_ = Drive->currentText();
    } else {
        // The lists stay where they were, and so does the drive they show.
        const QSignalBlocker quiet(Drive);
        // Falls back to the first item when the remembered drive is no longer among the items.
        Drive->setCurrentIndex(qMax(0, Drive->findText(listedDrive_)));
    }
    setFolderTrouble(trouble);
}

void LumoRequisition::setFolderTrouble(const QString& trouble) {
    // A message the run has put on the line since then is not overwritten: it is cleared only
    // while the line still shows the trouble.
    if (!trouble.isEmpty()) {
        Text_Msg->setText(trouble);
        folderTrouble_ = trouble;
    } else if (!folderTrouble_.isEmpty() && Text_Msg->text() == folderTrouble_) {
        // A folder answered: what was said of one that did not is over.
        Text_Msg->setText(kSelectLocation);
        folderTrouble_.clear();
    }
}

void LumoRequisition::Dir_Change() { File->setFolder(Dir->path(), Dir->dataFiles()); }

void LumoRequisition::File_Click() {
    // While a run has disabled the buttons, clicks on files are dropped.
    if (Command_OK->isEnabled()) Command_OK_Click();
}

void LumoRequisition::Command_OK_Click() {
    // The run yields events, so without this guard a second click during it would start a second
    // run.
    if (running_) return;
    running_ = true;
    const RunOutcome out = driver_.Command_OK_Click();
    running_ = false;
    // Only an outcome marked as ended closes the window; otherwise it stays for another pick.
    if (out.ended) endProgram(out.exitCode);
}

void LumoRequisition::endProgram(int code) {
    // Set before close, so closeEvent reports this code.
    ended_ = true;
    exitCode_ = code;
    // Turned off here so the busy cursor does not outlast the run.
    BusyCursor::set(false);
    close();
}

void LumoRequisition::Command_Exit_Click() { close(); }
void LumoRequisition::mnuFileExit_Click() { close(); }

void LumoRequisition::mnuHelpAbout_Click() {
    if (showAbout) showAbout(this);
}

void LumoRequisition::closeEvent(QCloseEvent* event) {
    // The run may yield while it loads or saves: the program must not end then.
    if (running_) {
        // Exit, the menu and the window's own close all do nothing while the run goes on.
        event->ignore();
        return;
    }
    event->accept();
    // programEnded is emitted once, however many close events arrive.
    if (!endReported_) {
        endReported_ = true;
        ended_ = true;
        emit programEnded(exitCode_);
    }
}

void LumoRequisition::applyScheme(const QColor& back, const QColor& message) {
    setBack(centralWidget(), back);
    // Only these widgets take the background; the lists, drive box and buttons keep their own.
    for (QWidget* w : std::initializer_list<QWidget*>{
             Option_Yes, OptionNo, Frame_UseOnlyCurrentYearData, Label_PleaseWait, Label_Files,
             Label_Directory, Label_Disk, Label_SelectTheLumoFileLocation})
        setBack(w, back);
    QPalette p = Text_Msg->palette();
    p.setColor(QPalette::Base, message);
    Text_Msg->setPalette(p);
}

void LumoRequisition::SetYellowScheme() {
    applyScheme(kIdleBack, QApplication::palette().color(QPalette::Button));
    // Lets the new colours paint before the caller's work goes on.
    QCoreApplication::processEvents();
}

void LumoRequisition::SetBlueScheme() {
    applyScheme(kWorkingBack, kWorkingMessage);
    QCoreApplication::processEvents();
}

QString LumoRequisition::selectedDrive() const { return Drive->currentText(); }
QString LumoRequisition::folderPath() const { return Dir->path(); }
QString LumoRequisition::selectedFileName() const { return File->selectedFileName(); }
bool LumoRequisition::useOnlyCurrentYear() const { return Option_Yes->isChecked(); }
void LumoRequisition::setMessage(const QString& text) { Text_Msg->setText(text); }

// The About menu item stays enabled.
void LumoRequisition::setRunButtonsEnabled(bool enabled) {
    Command_OK->setEnabled(enabled);
    Command_Exit->setEnabled(enabled);
    mnuFileExit->setEnabled(enabled);
}

void LumoRequisition::setScheme(Scheme scheme) {
    if (scheme == Scheme::Idle)
        SetYellowScheme();
    else
        SetBlueScheme();
}

void LumoRequisition::showProgress(const QString& text) {
    Text_Msg->setText(text);
    QCoreApplication::processEvents();
}

void LumoRequisition::setBusy(bool busy) { BusyCursor::set(busy); }
void LumoRequisition::yieldEvents() { QCoreApplication::processEvents(); }
// Children of the central widget and the menus are enabled or disabled along with them.
void LumoRequisition::setInUse(bool inUse) { centralWidget()->setEnabled(inUse); menuBar()->setEnabled(inUse); }

void LumoRequisition::showSavingDisplay() {
    // Nothing in this window shows these widgets again.
    for (QWidget* w : std::initializer_list<QWidget*>{
             Dir, Drive, File, Label_Directory, Label_Disk, Label_Files,
             Frame_UseOnlyCurrentYearData, Label_SelectTheLumoFileLocation, Command_OK,
             Command_Exit, Text_Msg})
        w->setVisible(false);
    Label_PleaseWait->setVisible(true);
}

} // namespace lumo
