/*
 * Builds the dialog that tells the user how to return the data file: a box of instructions, a mail
 * box showing the file path and the return address, a diskette box with two drive buttons, an Exit
 * button and a read-only message line. The constructor lays the widgets out, then calls Form_Load,
 * which reads the system row to form path_ from its Dir and File, shows the path and checks both
 * drives for an existing copy. holdCopyMessages widens the message line for every copy outcome.
 * Each drive button runs copyTo, which blocks the buttons, copies the file and reports the
 * outcome.
 */
#include "startup/returninstruction.h"

#include "core/ansi.h"
#include "core/numbers.h"
#include "core/ui/widgets.h"
#include "core/system.h"
#include "startup/diskette.h"
#include "startup/folderprobe.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumo {

namespace {
const QColor kLightGreen(192, 255, 192);
// Shown in both path labels when no system row can be read, and used as the copy source then.
const QString kUnknown = QStringLiteral("??? UNKNOWN ???");

// Each widget gets an object name, so it can be looked up with findChild.
QLabel* label(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// Fixed font and mouse selection let the user copy the path or address by hand.
QLabel* pathLabel(QWidget* parent, const char* name) {
    QLabel* l = label(parent, name, QString());
    l->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    l->setPalette(p);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// Where the copy looks for the diskette: the drive and the folder that stands for it.
QString diskettePlace(char drive) {
    // For drive 'A' this gives "... Drive A: (" followed by DisketteFolder('A') and ")".
    return QStringLiteral("Ensure that the LUMO diskette is in Drive ") + QChar::fromLatin1(drive) +
           QStringLiteral(": (") + DisketteFolder(drive) + QStringLiteral(")");
}

// The message line after a copy of `source` to `drive`.
QString copyMessage(DisketteCopy result, char drive, const QString& source, const QString& target) {
    // NotFound names the source, AlreadyThere and Copied name the target, Failed names the drive
    // and its folder, and NoAnswer names only the drive's folder; a value outside the enum gives
    // empty text.
    switch (result) {
    case DisketteCopy::NotFound:
        return QStringLiteral("File ") + source + QStringLiteral(" is NOT found?. Copy FAILED!");
    case DisketteCopy::AlreadyThere: return QStringLiteral("The LUMO data file is already at ") + target;
    case DisketteCopy::Copied: return QStringLiteral("LUMO data file is copied to ") + target;
    case DisketteCopy::Failed: return QStringLiteral("Unexpected error occurred! ") + diskettePlace(drive);
    case DisketteCopy::NoAnswer:
        return FolderNotAnsweringText(DisketteFolder(drive)) + QStringLiteral(" Copy FAILED!");
    }
    return QString();
}

void paint(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    // Without auto-fill the Window colour set above would not paint the box's background.
    w->setAutoFillBackground(true);
}
} // namespace

QString LumoReturnInstruction::returnAddress() {
    // A variable that is set but empty counts as unset and gives the default.
    const QByteArray set = qgetenv("LUMO_RETURN_EMAIL");
    return set.isEmpty() ? QStringLiteral("lumo.returns@halvorn.example")
                         : QString::fromLocal8Bit(set);
}

// Form_Load runs only after every label and the message line exist, since it writes to them;
// FitLaidOutWindow comes after it so the size allows for the texts and for the line's minimum
// width.
LumoReturnInstruction::LumoReturnInstruction(Context& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("LumoReturnInstruction"));
    setWindowTitle(QStringLiteral("LUMO - Quenby"));

    auto* instructions = new QGroupBox(this);
    paint(instructions, kLightYellow);
    auto* il = new QVBoxLayout(instructions);
    QLabel* l2 = label(instructions, "Label2", QStringLiteral("IMPORTANT, before you return the LUMO data to"));
    QFont bold = l2->font();
    bold.setBold(true);
    l2->setFont(bold);
    il->addWidget(l2);
    il->addWidget(label(instructions, "Label3", QStringLiteral("to the Halvorn, Brindle")));
    il->addWidget(label(instructions, "Label1", QStringLiteral("1. Ensure that the parcel tax amounts are correct.")));
    il->addWidget(label(instructions, "Label6", QStringLiteral("2. Return the Data by Email or to the original LUMO diskette")));

    auto* mail = new QGroupBox(QStringLiteral("<Return the LUMO data by Email>"), this);
    paint(mail, kLightGreen);
    auto* ml = new QVBoxLayout(mail);
    ml->addWidget(label(mail, "Label7", QStringLiteral("To return the LUMO data to the Halvorn")));
    ml->addWidget(label(mail, "Label8", QStringLiteral("you need to manually attach the")));
    Label_FileName = pathLabel(mail, "Label_FileName");
    ml->addWidget(Label_FileName);
    ml->addWidget(label(mail, "Label10", QStringLiteral("file to an Email note and send it to:")));
    QLabel* l9 = pathLabel(mail, "Label9");
    l9->setText(returnAddress());
    ml->addWidget(l9);

    auto* disk = new QGroupBox(QStringLiteral("<Return the LUMO data by the original LUMO diskette>"), this);
    paint(disk, kLightYellow);
    auto* dl = new QVBoxLayout(disk);
    dl->addWidget(label(disk, "Label5", QStringLiteral("Copy the LUMO data file")));
    Label_FileName2 = pathLabel(disk, "Label_FileName2");
    dl->addWidget(Label_FileName2);
    auto* drives = new QHBoxLayout;
    drives->addWidget(label(disk, "Label11", QStringLiteral("To")));
    Command_DriveA = new QPushButton(QStringLiteral("Drive &A"), disk);
    Command_DriveA->setObjectName(QStringLiteral("Command_DriveA"));
    Command_DriveA->setToolTip(QStringLiteral("Ensure that the original LUMO diskette is in Drive A:"));
    drives->addWidget(Command_DriveA);
    drives->addWidget(label(disk, "Label12", QStringLiteral("or")));
    Command_DriveB = new QPushButton(QStringLiteral("Drive &B"), disk);
    Command_DriveB->setObjectName(QStringLiteral("Command_DriveB"));
    Command_DriveB->setToolTip(QStringLiteral("Ensure that the original LUMO diskette is in Drive B:"));
    drives->addWidget(Command_DriveB);
    drives->addStretch();
    dl->addLayout(drives);
    dl->addWidget(label(disk, "Label13", QStringLiteral("or you can do the file copy manually!")));

    Command_Exit = new QPushButton(QStringLiteral("E&xit"), this);
    Command_Exit->setObjectName(QStringLiteral("Command_Exit"));
    Command_Exit->setToolTip(QStringLiteral("Exit LUMO program"));

    // This text stays unless Form_Load finds a copy on a diskette or a drive folder that does not
    // answer.
    Text_Msg = new QLineEdit(
        QStringLiteral("If you are not ready to return the data, exit and continue later..."), this);
    Text_Msg->setObjectName(QStringLiteral("Text_Msg"));
    Text_Msg->setReadOnly(true);
    KeepMessageStartInView(Text_Msg);
    QPalette mp = Text_Msg->palette();
    mp.setColor(QPalette::Text, Qt::blue);
    // The button colour makes the read-only line look like a status line rather than an input
    // field.
    mp.setColor(QPalette::Base, QPalette().color(QPalette::Button));
    Text_Msg->setPalette(mp);

    // No button becomes the default that Enter would click, so Enter neither starts a copy nor
    // closes the dialog.
    for (QPushButton* b : {Command_DriveA, Command_DriveB, Command_Exit}) b->setAutoDefault(false);
    connect(Command_DriveA, &QPushButton::clicked, this, &LumoReturnInstruction::Command_DriveA_Click);
    connect(Command_DriveB, &QPushButton::clicked, this, &LumoReturnInstruction::Command_DriveB_Click);
    connect(Command_Exit, &QPushButton::clicked, this, &LumoReturnInstruction::Command_Exit_Click);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(instructions, 1);
    top->addWidget(Command_Exit, 0, Qt::AlignTop);
    layout->addLayout(top);
    layout->addWidget(mail);
    layout->addWidget(disk);
    layout->addWidget(Text_Msg);

    Form_Load();
    FitLaidOutWindow(this);
}

void LumoReturnInstruction::Form_Load() {
    std::optional<LumoSystemRow> row;
    try {
        // A database error is reported here and leaves row empty, so the unknown branch below
        // runs.
        row = ctx_.de.lumoSystem();
    } catch (const DbError& e) {
        ctx_.prompt.critical(QStringLiteral("Unexpected error #") + NumberTextTrimmed(e.number()) +
                             QStringLiteral(" occurred: ") + e.description());
    }
    if (!row) {
        // Clearing path_ makes dataFilePath() empty and sourcePath() give the unknown marker.
        path_.clear();
        Label_FileName->setText(kUnknown);
        Label_FileName2->setText(kUnknown);
        holdCopyMessages();
        return;
    }
    // Dir "/data" or "/data/" with File "x.csv" both give "/data/x.csv".
    path_ = row->Dir.endsWith(u'/') ? row->Dir + row->File : row->Dir + u'/' + row->File;
    ShowPath(Label_FileName, path_);
    ShowPath(Label_FileName2, path_);
    const QString year = ctx_.clock.currentYearText();
    QString silent; // a drive's folder that did not answer
    bool onDiskette = false;
    // Drive A is checked before B and the first drive holding a copy ends the loop; an empty
    // answer means the drive's folder did not answer, and only the first such folder is kept.
    for (char drive : {'A', 'B'}) {
        const std::optional<bool> copy = IsDisketteCopy(path_, drive, year);
        if (!copy && silent.isEmpty()) silent = DisketteFolder(drive);
        if (copy.value_or(false)) {
            onDiskette = true;
            break;
        }
    }
    // A copy found on a diskette outranks a silent folder, even when the silent one was checked
    // first.
    if (onDiskette)
        Text_Msg->setText(QStringLiteral("Please NOTE that the lumo data is already on the floppy diskette!"));
    else if (!silent.isEmpty())
        Text_Msg->setText(FolderNotAnsweringText(silent));
    holdCopyMessages();
}

void LumoReturnInstruction::holdCopyMessages() {
    // The messages name the data file and the drives' folders: the line is made
    // wide enough for the longest of them, as far as the screen allows.
    const QFontMetrics fm = Text_Msg->fontMetrics();
    const QString year = ctx_.clock.currentYearText();
    QString widest = QStringLiteral("Please NOTE that the lumo data is already on the floppy diskette!");
    // Two drives times five outcomes give ten messages; with the diskette note that makes eleven
    // candidates, and the one with the widest pixel advance is kept, so the line need not grow
    // after a copy.
    for (char drive : {'A', 'B'})
        for (DisketteCopy r : {DisketteCopy::NotFound, DisketteCopy::AlreadyThere, DisketteCopy::Copied,
                               DisketteCopy::Failed, DisketteCopy::NoAnswer}) {
            const QString m = copyMessage(r, drive, sourcePath(), DisketteCopyName(drive, year));
            if (fm.horizontalAdvance(m) > fm.horizontalAdvance(widest)) widest = m;
        }
    // The width is capped at the room the window has minus the layout's left and right margins,
    // e.g. room 800 with margins 11 and 11 gives at most 778; empty room means no cap.
    HoldForFont(Text_Msg, [this, widest] {
        int width = LineEditWidthFor(Text_Msg, widest);
        if (const QSize window = WindowRoom(this); !window.isEmpty()) {
            const QMargins m = layout()->contentsMargins();
            width = qMin(width, window.width() - m.left() - m.right());
        }
        Text_Msg->setMinimumWidth(width);
    });
}

QString LumoReturnInstruction::sourcePath() const {
    // The label shows the unknown marker when there is no path: that is no file.
    return path_.isEmpty() ? kUnknown : path_;
}

// Exit is blocked too, so the dialog cannot be closed through it while a copy runs.
void LumoReturnInstruction::setButtonsEnabled(bool enabled) {
    Command_DriveA->setEnabled(enabled);
    Command_DriveB->setEnabled(enabled);
    Command_Exit->setEnabled(enabled);
}

void LumoReturnInstruction::copyTo(char drive) {
    setButtonsEnabled(false);
    Text_Msg->setText(QStringLiteral("Copying File ... "));
    // Lets the message and the disabled buttons paint before the copy blocks the event loop.
    QCoreApplication::processEvents();
    // The target name is recomputed on every click from the drive and the clock's current year.
    const QString target = DisketteCopyName(drive, ctx_.clock.currentYearText());
    const QString source = sourcePath();
    QString why;
    const DisketteCopy result = CopyToDiskette(source, target, &why);
    // Only a missing source beeps.
    if (result == DisketteCopy::NotFound) ctx_.prompt.beep();
    Text_Msg->setText(copyMessage(result, drive, source, target));
    // Only a failure also opens a box, with the system's reason on its own line when one was
    // given.
    if (result == DisketteCopy::Failed) {
        // The drive is a folder here: it is named, and the box gives the system's reason.
        ctx_.prompt.critical(QStringLiteral("Unexpected error occurred: \r\n") + diskettePlace(drive) +
                                 (why.isEmpty() ? QString() : QStringLiteral("\r\n") + why),
                             kAppTitle);
    }
    // Buttons come back after every outcome, so the other drive or another try stays possible.
    setButtonsEnabled(true);
}

void LumoReturnInstruction::Command_DriveA_Click() { copyTo('A'); }
void LumoReturnInstruction::Command_DriveB_Click() { copyTo('B'); }
// Exit accepts the dialog rather than rejecting it.
void LumoReturnInstruction::Command_Exit_Click() { accept(); }

} // namespace lumo
