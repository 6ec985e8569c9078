#pragma once
// The requisition run: one data file from the check of the user's choice, through
// loading, the year check, the rate file and the main window, to the save with
// its backup copy and the return instructions. Written against the start-up
// window and the services it calls, so that every road can be driven from tests.
#include "core/context.h"
#include "core/system.h"
#include "startup/folderprobe.h"

#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QTemporaryDir;

namespace lumo {

enum class Scheme { Idle, Working };

// What the run needs of the start-up window.
class RunView {
public:
    virtual ~RunView() = default;
    virtual QString selectedDrive() const = 0;
    virtual QString folderPath() const = 0;
    // The selected file's name; empty when no file is selected.
    virtual QString selectedFileName() const = 0;
    virtual bool useOnlyCurrentYear() const = 0;
    virtual void setMessage(const QString& text) = 0;
    // The message line's words for a folder that could not be looked into: said
    // until a folder picked later answers.
    virtual void setFolderTrouble(const QString& text) { setMessage(text); }
    virtual void setRunButtonsEnabled(bool enabled) = 0;
    virtual void setScheme(Scheme scheme) = 0; // repaints at once
    virtual void setBusy(bool busy) = 0;
    virtual void yieldEvents() = 0;
    virtual void setInUse(bool inUse) = 0;
    // Hides the pickers and shows the saving notice.
    virtual void showSavingDisplay() = 0;
};

// The loader, the rate update, the main window, the writer and the last window.
class RunServices {
public:
    virtual ~RunServices() = default;
    virtual bool loadRequisitionFile(const QString& path) = 0;
    virtual void rateUpdate() = 0;
    virtual void showMainWindow() = 0;
    // Non-zero when the whole file was written.
    virtual int saveRequisitionFile(const QString& year, const QString& path,
                                    const QString& backupPath) = 0;
    virtual void showReturnInstructions() = 0;
};

// "x.csv" (any case of the extension) gives "x.bak"; any other name gets ".BAK" appended.
QString BackupNameFor(const QString& dataFilePath);

// What the run needs to know of the picked file before it changes anything.
struct DataFileCheck {
    bool found = false; // there, and holding text
    FileAttributeFlags attributes;
};
DataFileCheck CheckDataFile(const QString& path);
// The rate update's own look in the start folder: whether its rate file is
// there, whatever the case of its name.
bool FindsRateFile(const QString& dir);

// What the run asks of folders that may lie on a share, each in a thread of its
// own under the deadline: the picked file's check in its folder, and the look for
// the rate file in the start folder.
struct RunLooks {
    std::function<DataFileCheck(const QString& path)> checkDataFile = CheckDataFile;
    std::function<bool(const QString& dir)> findRateFile = FindsRateFile;
};

// The run's end: back to idle, or the program ends with this code.
struct RunOutcome {
    bool ended = false;
    int exitCode = 0;
};

class RunDriver {
public:
    RunDriver(Context& ctx, RunView& view, RunServices& services);
    ~RunDriver();

    // The whole run, started by the OK button or a click on a file.
    RunOutcome Command_OK_Click();

    QString DataFilePath;
    QString DataYear;
    QString BackupFilePath;
    // Where the data go when no save succeeds and the user gives up.
    QString emergencyFolder;
    RunLooks looks;
    // How long an answer of those looks that came after the deadline stands in
    // for one that is late again.
    std::chrono::milliseconds lateAnswerKept = kLateAnswerKept;

private:
    RunOutcome run();
    void idleAgain();
    bool recordSettings();
    // Whether the start folder answers the look for the rate file in time.
    bool startFolderAnswers() const;
    QString startFolderTrouble() const;
    RunOutcome mainRoad(bool currentYear);
    int attemptSave(const QString& path, const QString& backupPath);
    // A name typed after a failed save; empty when the user gives up.
    QString askForAnotherName();
    QString writeEmergencyCopy();

    Context& ctx_;
    RunView& view_;
    RunServices& services_;
    // Data files whose earlier content this run has kept, and the backups it made:
    // a later attempt must not replace them.
    QSet<QString> backedUpFiles_;
    QSet<QString> madeBackups_;
    std::unique_ptr<QTemporaryDir> scratch_;
    // What the looks answered after the deadline, by data file and by start folder:
    // a share slower than the deadline runs on the OK after its answer came.
    LateAnswers<DataFileCheck> lateChecks_;
    LateAnswers<bool> lateRateLooks_;
};

} // namespace lumo
