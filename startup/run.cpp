#include "startup/run.h"

#include "core/ansi.h"
#include "core/endprogram.h"
#include "core/numbers.h"
#include "core/rate.h"
#include "core/system.h"
#include "core/workfolder.h"
#include "startup/folderprobe.h"
#include "startup/volumes.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace lumo {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

// Read-only means nobody may write it, whoever we run as (root writes anything).
bool isReadOnlyFile(const QString& path) {
    const QFileInfo fi(path);
    if (!fi.exists()) return false;
    return !(fi.permissions() &
             (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

} // namespace

DataFileCheck CheckDataFile(const QString& path) {
    DataFileCheck c;
    // A file of nothing but a byte-order mark, ^Z and line ends is the empty
    // file it stands for, whatever its size.
    c.found = FileExists(path) && !FileHoldsNoText(path);
    if (c.found) c.attributes = GetFileAttributeFlags(path);
    return c;
}

bool FindsRateFile(const QString& dir) { return FileExists(WorkFolder(dir).find(kRateFileName)); }

QString BackupNameFor(const QString& dataFilePath) {
    if (dataFilePath.right(4).toUpper() == u".CSV")
        return dataFilePath.left(dataFilePath.size() - 3) + QStringLiteral("bak");
    return dataFilePath + QStringLiteral(".BAK");
}

RunDriver::RunDriver(Context& ctx, RunView& view, RunServices& services)
    : emergencyFolder(QDir::homePath()), ctx_(ctx), view_(view), services_(services) {}

RunDriver::~RunDriver() = default;

RunOutcome RunDriver::Command_OK_Click() {
    try {
        return run();
    } catch (const EndProgram& end) {
        view_.setBusy(false);
        return {true, end.exitCode};
    }
}

void RunDriver::idleAgain() {
    view_.setRunButtonsEnabled(true);
    view_.setScheme(Scheme::Idle);
}

RunOutcome RunDriver::run() {
    view_.setRunButtonsEnabled(false);
    view_.setScheme(Scheme::Working);
    backedUpFiles_.clear();
    madeBackups_.clear();

    const QString fileName = view_.selectedFileName();
    if (fileName.isEmpty()) {
        view_.setMessage(QStringLiteral("Plese select the Lumodata") + ctx_.clock.currentYearText() +
                         QStringLiteral(".csv file"));
        idleAgain();
        return {};
    }
    const QString folder = view_.folderPath();
    DataFilePath = folder + (folder.endsWith(u'/') ? QString() : QStringLiteral("/")) + fileName;

    // The data file's folder and the start folder, where the rate file is looked
    // for, may lie on shares that stopped answering: both are asked at once, within
    // one deadline, before anything changes. One merely slower than the deadline
    // goes on with what it answered late, once that came.
    const QString dataFolder = AbsoluteCleanPath(QFileInfo(DataFilePath).absolutePath());
    std::optional<DataFileCheck> check;
    bool startFolderAnswered = false;
    AllAtOnce({[&] {
                   check = lateChecks_.ask(dataFolder, AbsoluteCleanPath(DataFilePath),
                                           [look = looks.checkDataFile, path = DataFilePath] { return look(path); },
                                           kFolderDeadline, lateAnswerKept);
               },
               [&] { startFolderAnswered = startFolderAnswers(); }});
    if (!check || !startFolderAnswered) {
        QStringList troubles;
        if (!check) troubles << FolderNotAnsweringText(dataFolder);
        if (!startFolderAnswered && (check || dataFolder != AbsoluteCleanPath(ctx_.work.dir())))
            troubles << startFolderTrouble();
        view_.setFolderTrouble(troubles.join(u' '));
        idleAgain();
        return {};
    }
    if (!check->found) {
        view_.setMessage(DataFilePath + QStringLiteral(" file not found"));
        idleAgain();
        return {};
    }

    const FileAttributeFlags attrs = check->attributes;
    bool goOn = true;
    if (!attrs.found) {
        goOn = ctx_.prompt.askYesNo(
            QStringLiteral("CAUTION This program could not determine if the file attribute of ") +
                DataFilePath + QStringLiteral(" LUMO data file is READONLY (Error # ") +
                NumberTextTrimmed(attrs.attributes) +
                QStringLiteral("). You can Stop now and check the file properties (The file "
                               "attributes must NOT be READONLY). You can continue and take the "
                               "risk of loosing all the data changes. Do you want to continue ?"),
            QStringLiteral("Checking the LUMO data File Attributes"));
    } else if (attrs.readOnly) {
        goOn = ctx_.prompt.askYesNo(
            QStringLiteral("CAUTION This program found that the file attribute of ") + DataFilePath +
                QStringLiteral(" is READONLY. You can Stop now and change the file property (The "
                               "file attributes must NOT be READONLY). You can continue and loose "
                               "all data changes. Do you want to continue ?"),
            QStringLiteral("LUMO data File is READONLY"));
    }
    if (!goOn) return {true, 0};

    if (!recordSettings()) {
        idleAgain();
        return {};
    }

    view_.setMessage(QStringLiteral("Setting up LUMO data, please wait..."));
    view_.setBusy(true);
    view_.yieldEvents();
    bool loaded = false;
    try {
        loaded = services_.loadRequisitionFile(DataFilePath);
    } catch (const DbError& e) {
        view_.setBusy(false);
        ctx_.prompt.critical(QStringLiteral("Unexpected error #") + NumberTextTrimmed(e.number()) +
                             QStringLiteral(" occurred: ") + e.description());
    }
    view_.setBusy(false);
    if (!loaded) {
        const QString text = QStringLiteral("LUMO Data Load FAILED");
        ctx_.prompt.critical(text, QStringLiteral("LUMO Data"));
        view_.setMessage(text);
        idleAgain();
        return {};
    }

    std::optional<LumoSystemRow> settings;
    try {
        settings = ctx_.de.lumoSystem();
    } catch (const DbError& e) {
        // The year decides the road and goes back into the file with the save: a
        // year that cannot be read is neither the file's fault nor to be guessed.
        const QString text = QStringLiteral("LUMO Data Load FAILED: Unexpected error #") +
                             NumberTextTrimmed(e.number()) + QStringLiteral(" occurred: ") +
                             e.description();
        ctx_.prompt.critical(text, QStringLiteral("LUMO Data"));
        view_.setMessage(text);
        idleAgain();
        return {};
    }
    DataYear = settings && !settings->Year.isNull() ? settings->Year : QString();
    const QString thisYear = ctx_.clock.currentYearText();
    const int order = DataYear.compare(thisYear, Qt::CaseSensitive);
    if (order == 0) return mainRoad(true);
    if (order > 0) {
        ctx_.prompt.critical(QStringLiteral("The ") + DataFilePath +
                                 QStringLiteral(" file contain FUTURE/UNKNOWN year payments\?\?\?!") +
                                 kCrLf + QStringLiteral("Year = ") + DataYear,
                             QStringLiteral("LUMO Data"));
        view_.setMessage(
            QStringLiteral("The Lumodata.csv data contain FUTURE/UNKNOWN year payments\?\?\?! = ") +
            DataYear);
        idleAgain();
        return {};
    }
    if (view_.useOnlyCurrentYear()) {
        ctx_.prompt.critical(
            QStringLiteral("The ") + DataFilePath +
                QStringLiteral(" file does not contain the current years payments!") + kCrLf +
                QStringLiteral("Year in the file = ") + DataYear + kCrLf +
                QStringLiteral("This Year = ") + thisYear + kCrLf + kCrLf +
                QStringLiteral("If you want to view the historical LUMO data then under the 'Use "
                               "Only Current Year Data' select the NO option"),
            QStringLiteral("LUMO Data"));
        view_.setMessage(QStringLiteral("The ") + DataFilePath +
                         QStringLiteral(" file does not contain the current years payments! Year = ") +
                         DataYear);
        idleAgain();
        return {};
    }
    return mainRoad(false);
}

bool RunDriver::startFolderAnswers() const {
    const QString dir = ctx_.work.dir();
    return lateRateLooks_
        .ask(dir, AbsoluteCleanPath(dir), [look = looks.findRateFile, dir] { return look(dir); },
             kFolderDeadline, lateAnswerKept)
        .has_value();
}

QString RunDriver::startFolderTrouble() const {
    return FolderNotAnsweringText(AbsoluteCleanPath(ctx_.work.dir())) +
           QStringLiteral(" LUMO looks there for the rate file ") + kRateFileName + u'.';
}

bool RunDriver::recordSettings() {
    try {
        LumoSystemRow row = ctx_.de.ensureLumoSystem(ctx_.state);
        DE::Transaction t(ctx_.de);
        row.Drive = view_.selectedDrive();
        row.Dir = view_.folderPath();
        row.File = view_.selectedFileName();
        row.Year = QStringLiteral("");
        ctx_.de.update(row);
        t.commit();
        return true;
    } catch (const DbError& e) {
        ctx_.prompt.critical(QStringLiteral("The LUMO file location could not be recorded. "
                                            "Unexpected error #") +
                             NumberTextTrimmed(e.number()) + QStringLiteral(" occurred: ") +
                             e.description());
        view_.setMessage(QStringLiteral("The LUMO file location could not be recorded."));
        return false;
    }
}

RunOutcome RunDriver::mainRoad(bool currentYear) {
    view_.setInUse(false);
    if (currentYear) view_.yieldEvents();
    // Asked again: the start folder may have stopped answering while the file
    // loaded, and the rate update would then wait on it for good. One merely
    // slower than the deadline goes on with its late answer, as at OK.
    if (!startFolderAnswers()) {
        view_.setInUse(true);
        view_.setFolderTrouble(startFolderTrouble());
        idleAgain();
        return {};
    }
    try {
        services_.rateUpdate();
    } catch (const DbError& e) {
        // The loaded data are still whole: report and go on to the main window.
        ctx_.prompt.critical(QStringLiteral("Unexpected error #") + NumberTextTrimmed(e.number()) +
                             QStringLiteral(" occurred: ") + e.description());
    }
    services_.showMainWindow();
    if (currentYear) view_.setScheme(Scheme::Idle);
    view_.setBusy(true);
    view_.yieldEvents();
    view_.showSavingDisplay();
    view_.setInUse(true);
    view_.yieldEvents();

    BackupFilePath = BackupNameFor(DataFilePath);
    QString backup = BackupFilePath;
    bool typedName = false;
    while (attemptSave(DataFilePath, backup) == 0) {
        const QString typed = askForAnotherName();
        if (typed.isEmpty()) {
            const QString copy = writeEmergencyCopy();
            view_.setBusy(false);
            QString text = currentYear ? QStringLiteral("LUMO data save FAILED")
                                       : QStringLiteral("LUMO data Save FAILED");
            text += kCrLf + kCrLf +
                    (copy.isEmpty()
                         ? QStringLiteral("An emergency copy of the data could not be written to ") +
                               emergencyFolder + QStringLiteral(" either.")
                         : QStringLiteral("An emergency copy of the data was written to ") + copy);
            ctx_.prompt.critical(text, QStringLiteral("LUMO Data Save"));
            return {true, 1};
        }
        typedName = true;
        if (absolute(typed) != absolute(DataFilePath)) {
            DataFilePath = typed;
            backup = BackupNameFor(DataFilePath);
        }
    }

    view_.setInUse(false);
    view_.setBusy(false);
    view_.yieldEvents();
    if (!typedName) services_.showReturnInstructions();
    return {true, 0};
}

int RunDriver::attemptSave(const QString& path, const QString& backupPath) {
    const QString key = absolute(path);
    const QString backupKey = absolute(backupPath);
    // The first attempt for a file keeps its earlier content; a later one must not
    // replace that copy, so it hands the writer a scratch name instead.
    const bool fresh = !backedUpFiles_.contains(key) && !madeBackups_.contains(backupKey);
    QString useBackup = backupPath;
    if (!fresh) {
        if (!scratch_) scratch_ = std::make_unique<QTemporaryDir>();
        useBackup = scratch_->filePath(QStringLiteral("previous.bak"));
    }
    // A read-only data file is not replaced, whatever the folder allows.
    if (isReadOnlyFile(path)) {
        ctx_.prompt.critical(QStringLiteral("The LUMO data file ") + path +
                                 QStringLiteral(" is read-only and was not replaced."),
                             QStringLiteral("LUMO Data Save"));
        return 0;
    }
    // An earlier content that cannot be read now is not known to be kept either.
    QByteArray earlier;
    const bool hasEarlier = fresh && FileExists(path);
    const bool readEarlier = hasEarlier && readFileBytes(path, earlier);
    int written = 0;
    try {
        written = services_.saveRequisitionFile(DataYear, path, useBackup);
    } catch (const DbError& e) {
        ctx_.prompt.critical(QStringLiteral("Unexpected error #") + NumberTextTrimmed(e.number()) +
                             QStringLiteral(" occurred: ") + e.description());
        written = 0;
    }
    // An attempt that failed before the backup held the earlier content leaves the
    // next attempt to make it, rather than keep that content only in a scratch copy.
    if (!fresh) return written;
    bool kept = written != 0 || !hasEarlier;
    // A backup name that leads to the data file holds its content but keeps none.
    if (!kept && readEarlier && !SameFile(useBackup, path)) {
        QByteArray backup;
        kept = readFileBytes(useBackup, backup) && backup == earlier;
    }
    if (kept) {
        backedUpFiles_.insert(key);
        madeBackups_.insert(backupKey);
    }
    return written;
}

QString RunDriver::askForAnotherName() {
    for (;;) {
        const QString answer = TrimBlanks(ctx_.prompt.input(
            QStringLiteral("File Save failed. Do you want to try to save to a different file name"),
            QStringLiteral("File Save FAILED"), DataFilePath));
        if (answer.isEmpty()) return {};
        const QString path = ctx_.work.path(answer);
        if (absolute(path) == absolute(DataFilePath) || !QFileInfo::exists(path)) return path;
        // Another file of that name is not the user's data file: replace it only on Yes.
        if (ctx_.prompt.askYesNo(QStringLiteral("The file ") + path +
                                     QStringLiteral(" already exists. Do you want to replace it?"),
                                 QStringLiteral("File Save FAILED")))
            return path;
    }
}

QString RunDriver::writeEmergencyCopy() {
    // The file's year goes into a file name: only four digits will do.
    const QString fileYear = TrimBlanks(DataYear);
    const bool fourDigits = fileYear.size() == 4 &&
                            std::all_of(fileYear.begin(), fileYear.end(), [](QChar c) {
                                return c >= u'0' && c <= u'9';
                            });
    const QString year = fourDigits ? fileYear : ctx_.clock.currentYearText();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QDir dir(emergencyFolder);
    QString path = dir.filePath(QStringLiteral("LUMODATA%1-save-FAILED-%2.csv").arg(year, stamp));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(
            QStringLiteral("LUMODATA%1-save-FAILED-%2-%3.csv").arg(year, stamp).arg(n));
    if (!scratch_) scratch_ = std::make_unique<QTemporaryDir>();
    int written = 0;
    try {
        written = services_.saveRequisitionFile(DataYear, path,
                                                scratch_->filePath(QStringLiteral("emergency.bak")));
    } catch (const DbError&) {
        written = 0;
    }
    return written != 0 && FileExists(path) ? path : QString();
}

} // namespace lumo
