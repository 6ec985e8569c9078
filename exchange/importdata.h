/*
 * Declares the import window, which is both a QDialog and the ImportView that the loading and
 * import routines report through. Its slots call those routines, and its busy_ flag makes the
 * buttons, reject and close refuse to act while a routine runs. The accessors expose the grid, the
 * message line and the last progress width for callers outside the window.
 */
#pragma once
// The import window: shows the Exchange rows, loads them from Exchange.txt and
// imports them into the folios. The work itself is in exchangeimport.h.
#include "core/context.h"
#include "core/ui/datagrid.h"
#include "core/ui/designunits.h"
#include "exchange/exchangeimport.h"

#include <QDialog>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lumo {

class ImportData : public QDialog, public ImportView {
    Q_OBJECT
public:
    explicit ImportData(Context& ctx, QWidget* parent = nullptr);

    // Built from the field table alone, so it needs no window.
    static QList<GridColumn> gridColumns();

    DataGrid* grid() const { return TDBGrid1; }
    QLineEdit* messageLine() const { return Text_Msg; }
    // Starts at the full bar width, 8745 twips.
    int progressWidth() const { return progressTwips_; }

    // ImportView
    void setMessage(const QString& text) override;
    void setProgressVisible(bool visible) override;
    void setProgressWidth(int twips) override;
    void yieldEvents() override;

public slots:
    void Form_Load();
    void CommandExchangeIn_Click();
    void Command_OK_Click();
    void Command_Cancel_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void setButtonsEnabled(bool enabled);
    void rebindGrid();

    Context& ctx_;
    const DesignUnits units_;
    // True while a load or import runs; every handler, reject and closeEvent checks it first.
    bool busy_ = false;
    int progressTwips_ = 8745;
    GridModel* model_ = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* CommandExchangeIn = nullptr;
    QGroupBox* Frame1 = nullptr;
    DataGrid* TDBGrid1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QRadioButton* OptionReplace = nullptr;
    QRadioButton* OptionAppend = nullptr;
    QPushButton* Command_OK = nullptr;
    QPushButton* Command_Cancel = nullptr;
    QFrame* FrameProgress = nullptr;
    QFrame* ImageProgress = nullptr;
    QLabel* Label_Problems = nullptr;
    QLineEdit* Text_Msg = nullptr;
};

} // namespace lumo
