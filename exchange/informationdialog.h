#pragma once
// A modal dialog with a title, a long text in a fixed-width font and an
// information or critical sign, read from AppState's InfoDialog texts, which it
// clears again when it closes.
#include "core/appstate.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace lumo {

class Form_InformationDialog : public QDialog {
    Q_OBJECT
public:
    explicit Form_InformationDialog(AppState& state, QWidget* parent = nullptr);
    ~Form_InformationDialog() override;

    QLabel* titleLabel() const { return Label_Title; }
    QPlainTextEdit* textBox() const { return Text_Msg; }

public slots:
    void Form_Load();
    void Form_Activate();
    void OKButton_Click();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public:
    void done(int result) override;

private:
    void Form_Unload();

    AppState& state_;
    bool PointerAtLoad = false; // the hourglass was up when the dialog loaded
    bool unloaded_ = false;
    QLabel* Label_Title = nullptr;
    QPlainTextEdit* Text_Msg = nullptr;
    QPushButton* OKButton = nullptr;
    QLabel* Picture_Informational = nullptr;
    QLabel* Picture_Critical = nullptr;
};

// Shows the dialog modally; tests replace it with one that inspects and closes it.
using InformationDialogRunner = std::function<void(Form_InformationDialog&)>;
void execInformationDialog(Form_InformationDialog& dialog);

enum class ExchangeHelp { Export, Import };

// Sets the dialog's kind, title and text for one help text and shows it. The
// import help names the folder of Exchange.txt.
void showExchangeHelp(AppState& state, ExchangeHelp which, const QString& exchangeFolder,
                      QWidget* parent, const InformationDialogRunner& run = execInformationDialog);

} // namespace lumo
