#pragma once
// The folio list of the current tax item: its folios in a grid, the busy state
// every long operation goes through, activation and inactivation, recalculation,
// and the entries that open the folio dialogs and the tax item's properties.
#include "core/context.h"
#include "core/endprogram.h"
#include "core/foliolisthooks.h"
#include "core/ui/datagrid.h"

#include <QDialog>
#include <QSize>

#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace lumo {

class TaxItem_Details;

// What the folio list's entries open or run. Each returns when its work is done;
// the current tax item and folio are AppState::currentDistrictId and
// currentDetailId. After a dialog the list reads its rows again and makes
// currentDetailId current (a dialog that adds or finds a folio sets it). An entry
// whose action is unset is shown disabled.
struct TaxItemDetailsActions {
    // Modal windows, opened between BeginBusy and EndBusy.
    std::function<void(TaxItem_Details&)> Command_AgencyInformation; // tax item properties
    std::function<void(TaxItem_Details&)> Command_AddDetail;         // add folio dialog
    // Change folio dialog: "&Change", grid activation of an active folio, and a
    // re-activated folio whose taxable base is out of range.
    std::function<void(TaxItem_Details&)> Command_ChangeDetail;
    std::function<void(TaxItem_Details&)> Command_Search; // find folio dialog
    // Whole operations that call BeginBusy/EndBusy themselves.
    std::function<void(TaxItem_Details&)> Command_Export;     // comma-separated export
    std::function<void(TaxItem_Details&)> Command_PrintActive; // owner list, active folios
    std::function<void(TaxItem_Details&)> Command_PrintAll;    // owner list, all folios
};

// The actions of the program's windows, as far as they exist.
TaxItemDetailsActions defaultTaxItemDetailsActions(Context& ctx);

class TaxItem_Details : public QDialog {
    Q_OBJECT
public:
    TaxItem_Details(Context& ctx, TaxItemDetailsActions actions, QWidget* parent = nullptr);

    Context& context() { return ctx_; }
    DataGrid* grid() const { return grid_; }
    QLineEdit* messageLine() const { return Text_Msg; }
    void setMessage(const QString& text);
    // The tax item's row id and key, and the folio order the list shows.
    qint64 districtId() const { return districtId_; }
    QString districtKey() const { return districtKey_; }
    FolioOrder folioOrder() const { return ctx_.state.folioOrder; }
    bool isBusy() const { return busy_; }
    // Set when an operation asked to end the program: the window has closed (or
    // never opened), and whoever showed it ends the program with this code.
    std::optional<EndProgram> endRequested() const { return endRequested_; }
    static QList<GridColumn> gridColumns();

    // Long operations run between these (also the export and the printing, which
    // end with EndBusy(false, true) so that their last message stays). EndBusy
    // makes AppState::currentDetailId the grid's current folio when it moved.
    void BeginBusy(bool ClearMessage, bool Hourglass);
    void EndBusy(bool ClearMessage, bool ResetPointer);
    void ShowParcelType();
    // The window's message line and busy state, for the export and the printing.
    foliolist::Hooks hooks();
    // Reads the folios again and makes AppState::currentDetailId current (the
    // first folio when it is gone).
    void reloadFolios();

public slots:
    void Form_Load();
    void Form_Activate();
    void Command_AddDetail_Click();
    void Command_ChangeDetail_Click();
    void Command_Inactivate_Click();
    void Command_Activate_Click();
    void Command_Search_Click();
    void Command_Export_Click();
    void Command_PrintActive_Click();
    void Command_PrintAll_Click();
    void Command_AgencyInformation_Click();
    void Command_Calculate_Click();
    void Command_Close_Click();
    void Option_Sort_FolioNumber_Click();
    void Option_Sort_Name_Click();
    void Option_1024x768LargeSizeFont_Click();
    void Option_1024x768NormalSizeFont_Click();
    void Option3_Click();
    void Option4_Click();
    void Option_Acreage_Click();
    void Option_Frontage_Click();
    void Option_Hectares_Click();
    void Option_Parcel_Click();
    void Timer1_Timer();
    void TDBGrid_ActivateRow();
    void TDBGrid_CurrentRowChanged();

    // The close box and Escape close the window as "Close" does.
    void reject() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Layout {
        int windowHeight, windowWidth; // twips
    };
    // The window opens with the layout of its option selected at design.
    static constexpr Layout kOpeningLayout{10380, 15336};
    bool available(QAbstractButton* b) const;
    void setButton(QAbstractButton* b, bool enabled);
    void applyRowRules();
    void runBusy(const std::function<void()>& work);
    // Closes the window at once, without the closing recalculation.
    void requestEnd(const EndProgram& end);
    void openDialog(const std::function<void(TaxItem_Details&)>& action);
    void runAction(const std::function<void(TaxItem_Details&)>& action);
    void recalculate();
    void loadTaxItem();
    void sortBy(FolioOrder order);
    void applyLayout(const Layout& l);
    void parcelTypeRefused();
    bool currentFolioInactive() const;
    void reportDbError(const DbError& e);

    Context& ctx_;
    TaxItemDetailsActions actions_;
    qint64 districtId_ = 0;
    QString districtKey_;
    QString taxType_;
    bool IsLoading = false;
    bool busy_ = false;
    bool closing_ = false;
    std::optional<EndProgram> endRequested_;
    QSize layoutClient_;  // the client area the chosen layout asks for
    bool framed_ = false; // the layout has had the window manager's frame taken into account

    DataGrid* grid_ = nullptr;
    DataGrid* frozen_ = nullptr; // left split: the folio number only
    GridModel* model_ = nullptr;
    QLineEdit* Text_Msg = nullptr;
    QLineEdit *txtREG_NM = nullptr, *txtREG_DIST = nullptr, *txtJUR_NM = nullptr,
              *txtJUR_DIST = nullptr, *txtPARQ_NM = nullptr, *txtJUR_CAT_CD = nullptr,
              *txtJUR_ITEM = nullptr, *txtGROUP = nullptr;
    QPushButton* Command_AgencyInformation = nullptr;
    QRadioButton *Option_Acreage = nullptr, *Option_Frontage = nullptr,
                 *Option_Hectares = nullptr, *Option_Parcel = nullptr;
    QPushButton *Command_AddDetail = nullptr, *Command_ChangeDetail = nullptr,
                *Command_Inactivate = nullptr, *Command_Activate = nullptr,
                *Command_Search = nullptr, *Command_Export = nullptr,
                *Command_PrintActive = nullptr, *Command_PrintAll = nullptr,
                *Command_Calculate = nullptr, *Command_Close = nullptr;
    QLabel* Label_ReCalculate = nullptr;
    QGroupBox* Frame_Sort = nullptr;
    QRadioButton *Option_Sort_FolioNumber = nullptr, *Option_Sort_Name = nullptr;
    QTimer* Timer1 = nullptr;
};

} // namespace lumo
