#pragma once
// The start-up window: picks the year's requisition data file and runs it from
// loading to saving. Closing it ends the program.
#include "core/context.h"
#include "startup/run.h"

#include <QMainWindow>

#include <functional>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lumo {

class FileList;
class FolderList;

class LumoRequisition : public QMainWindow, private RunView {
    Q_OBJECT
public:
    LumoRequisition(Context& ctx, RunServices& services, QWidget* parent = nullptr);
    ~LumoRequisition() override;

    RunDriver& driver() { return driver_; }
    bool runInProgress() const { return running_; }
    bool hasEnded() const { return ended_; }
    int exitCode() const { return exitCode_; }

    // Progress of the loader and the writer on the message line.
    void showProgress(const QString& text);

    // Opens the About window modally; tests replace it.
    std::function<void(QWidget* owner)> showAbout;

public slots:
    void Form_Load();
    void Drive_Change();
    void Dir_Change();
    void File_Click();
    void Command_OK_Click();
    void Command_Exit_Click();
    void mnuFileExit_Click();
    void mnuHelpAbout_Click();
    void SetYellowScheme();
    void SetBlueScheme();

signals:
    // The window is gone: the program ends with this code.
    void programEnded(int exitCode);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // RunView
    QString selectedDrive() const override;
    QString folderPath() const override;
    QString selectedFileName() const override;
    bool useOnlyCurrentYear() const override;
    void setMessage(const QString& text) override;
    void setRunButtonsEnabled(bool enabled) override;
    void setScheme(Scheme scheme) override;
    void setBusy(bool busy) override;
    void yieldEvents() override;
    void setInUse(bool inUse) override;
    void showSavingDisplay() override;

    void setFolderTrouble(const QString& trouble) override;

    void applyScheme(const QColor& back, const QColor& message);
    void endProgram(int code);

    Context& ctx_;
    RunDriver driver_;
    bool running_ = false;
    bool ended_ = false;
    bool endReported_ = false;
    int exitCode_ = 0;
    // The drive whose folder the lists were last moved to.
    QString listedDrive_;
    // What the message line says of a folder that could not be listed, while it says it.
    QString folderTrouble_;

    QLabel* Label_SelectTheLumoFileLocation = nullptr;
    QLabel* Label_Disk = nullptr;
    QLabel* Label_Directory = nullptr;
    QLabel* Label_Files = nullptr;
    QComboBox* Drive = nullptr;
    FolderList* Dir = nullptr;
    FileList* File = nullptr;
    QGroupBox* Frame_UseOnlyCurrentYearData = nullptr;
    QRadioButton* Option_Yes = nullptr;
    QRadioButton* OptionNo = nullptr;
    QPushButton* Command_OK = nullptr;
    QPushButton* Command_Exit = nullptr;
    QLineEdit* Text_Msg = nullptr;
    QLabel* Label_PleaseWait = nullptr;
    QAction* mnuFileExit = nullptr;
};

} // namespace lumo
