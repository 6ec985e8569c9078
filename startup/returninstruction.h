#pragma once
// The last window of a run: how to return the data file, and its copy to the
// return diskette.
#include "core/context.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumo {

class LumoReturnInstruction : public QDialog {
    Q_OBJECT
public:
    explicit LumoReturnInstruction(Context& ctx, QWidget* parent = nullptr);

    QString dataFilePath() const { return path_; }
    QLineEdit* messageLine() const { return Text_Msg; }
    // The address the data file is mailed to (LUMO_RETURN_EMAIL, else a default).
    static QString returnAddress();

public slots:
    void Form_Load();
    void Command_DriveA_Click();
    void Command_DriveB_Click();
    void Command_Exit_Click();

private:
    void copyTo(char drive);
    void holdCopyMessages();
    QString sourcePath() const;
    void setButtonsEnabled(bool enabled);

    Context& ctx_;
    QString path_;
    QLabel* Label_FileName = nullptr;
    QLabel* Label_FileName2 = nullptr;
    QLineEdit* Text_Msg = nullptr;
    QPushButton* Command_DriveA = nullptr;
    QPushButton* Command_DriveB = nullptr;
    QPushButton* Command_Exit = nullptr;
};

} // namespace lumo
