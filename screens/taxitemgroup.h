#pragma once
// The main window of a requisition run: every tax item in a grid, and the entries
// that open the windows working on the current one.
#include "core/context.h"
#include "core/endprogram.h"
#include "core/ui/datagrid.h"

#include <QDialog>

#include <functional>
#include <optional>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lumo {

class TaxItem_Group;

// What the window's entries open. Each action runs modally and returns when its
// window closes; the current tax item is AppState::currentDistrictId. An entry
// whose action is unset is shown disabled.
struct TaxItemGroupActions {
    std::function<void(TaxItem_Group&)> Command_AgencyInformation; // tax item properties
    std::function<void(TaxItem_Group&)> Command_Details;           // folio list
    std::function<void(TaxItem_Group&)> Command_Export;            // exchange export
    std::function<void(TaxItem_Group&)> Command_Exp_Help;          // export help text
    std::function<void(TaxItem_Group&)> Command_Import;            // import window
    std::function<void(TaxItem_Group&)> Command_Imp_Help;          // import help text
};

// The actions of the program's windows, as far as they exist.
TaxItemGroupActions defaultTaxItemGroupActions(Context& ctx);

class TaxItem_Group : public QDialog {
    Q_OBJECT
public:
    TaxItem_Group(Context& ctx, TaxItemGroupActions actions, QWidget* parent = nullptr);

    Context& context() { return ctx_; }
    DataGrid* grid() const { return grid_; }
    QLineEdit* messageLine() const { return Text_Msg; }
    // The grid's column captions and District columns, left to right.
    static QList<GridColumn> gridColumns();

    // Reads the tax items again, keeping (or taking from AppState) the current one.
    void refreshGrid();

    // Set when a window opened from here asked to end the program: the window has
    // closed, and whoever showed it ends the program with this code.
    std::optional<EndProgram> endRequested() const { return endRequested_; }

public slots:
    void Form_Load();
    void Form_Activate();
    void Command_AgencyInformation_Click();
    void Command_Details_Click();
    void Command_Close_Click();
    void Command_Export_Click();
    void Command_Exp_Help_Click();
    void Command_Import_Click();
    void Command_Imp_Help_Click();
    void TDBGrid_ActivateRow();
    void TDBGrid_CurrentRowChanged();

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void runAction(const std::function<void(TaxItem_Group&)>& action, bool lockButtons);
    void setMainButtonsEnabled(bool enabled);
    void reportDbError(const DbError& e);

    Context& ctx_;
    TaxItemGroupActions actions_;
    std::optional<EndProgram> endRequested_;
    DataGrid* grid_ = nullptr;
    GridModel* model_ = nullptr;
    QLineEdit* Text_Msg = nullptr;
    QPushButton* Command_AgencyInformation = nullptr;
    QPushButton* Command_Details = nullptr;
    QPushButton* Command_Close = nullptr;
    QGroupBox* FrameExpImp = nullptr;
};

} // namespace lumo
