#pragma once
// The tax item properties window: parcel type, amounts and contact of the
// current tax item, its identification and last totals, and the acreage rates.
#include "core/context.h"
#include "core/endprogram.h"
#include "core/ui/windowprint.h"
#include "screens/logic/taxitemproperties.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lumo {

class DataGrid;
class GridModel;
class LeaveChecks;

class TaxItem_Property : public QDialog {
    Q_OBJECT
public:
    TaxItem_Property(Context& ctx, qint64 districtId, QWidget* parent = nullptr);

    // False when the tax item could not be read (already reported): do not show.
    bool loaded() const { return loaded_; }
    LeaveChecks& leaveChecks() const { return *checks_; }
    TaxItemPropertyEditor& editor() { return editor_; }
    // By default Print goes to the default printer where one is configured when
    // it is pressed, else to a PDF file; tests may ask for the file.
    void setPrintTarget(PrintTarget t) { printTarget_ = t; }
    // The PDF file used when printing to a file.
    QString pdfFileName() const;

    // Closing by the close box or Escape saves and recalculates as OK does.
    void reject() override;

    // Set when the recalculation asked to end the program: the window has closed
    // and whoever showed it passes the request on.
    std::optional<EndProgram> endRequested() const { return endRequested_; }

public slots:
    void Form_Activate();
    void Option_Acreage_Click();
    void Option_Frontage_Click();
    void Option_Hectares_Click();
    void Option_Parcel_Click();
    void Check_AcreageRates_Click();
    void Command_Close_Click();
    void Command_Print_Click();
    bool txtMIN_AMT_Validate();
    bool txtMAX_AMT_Validate();
    bool txtTAX_EST_Validate();
    bool txtACT_EST_Validate();
    bool txtPARQ_AMT_Validate();
    void ApplyParcelTypeFieldStates();

protected:
    void changeEvent(QEvent* event) override;

private:
    bool Form_Load();
    void buildControls();
    void showRow();
    void chooseParcelType(QChar type);
    bool checkAmount(QLineEdit* box, AmountBox which, double& column);
    void commitContact();
    bool closeSaving();
    QChar selectedParcelType() const;

    Context& ctx_;
    TaxItemPropertyEditor editor_;
    LeaveChecks* checks_ = nullptr;
    PrintTarget printTarget_ = PrintTarget::DefaultPrinter;
    bool loaded_ = false;
    bool closing_ = false;
    std::optional<EndProgram> endRequested_;

    QLineEdit *txtGROUP, *txtREG_NM, *txtREG_DIST, *txtJUR_NM, *txtJUR_DIST, *txtPARQ_NM,
        *txtJUR_CAT_CD, *txtJUR_ITEM, *txtFOLIO_MASK, *txtCREATE_DT, *txtCONT_NM, *txtCONT_PH;
    QLineEdit *txtMIN_AMT, *txtMAX_AMT, *txtTAX_EST, *txtACT_EST, *txtPARQ_AMT, *txtTAX_TYPE;
    QLineEdit *txtACT_Y, *txtACT_N, *txtTAX, *txtACT, *txtNET, *txtFEE, *txtTOTAL_LEVY;
    QLineEdit *txtACT_Y_GIL, *txtACT_N_GIL, *txtTAX_GIL, *txtACT_GIL, *txtNET_GIL, *txtFEE_GIL,
        *txtTOTAL_GIL;
    QLineEdit *Text_COLFEE, *Text_COLFEE2, *Text_Msg;
    QLabel *LabelMIN_AMT, *LabelMAX_AMT, *LabelTAX_EST, *LabelACT_EST, *LabelPARQ_AMT;
    QGroupBox *Frame1, *Frame2, *Frame3, *Frame4;
    QRadioButton *Option_Acreage, *Option_Frontage, *Option_Hectares, *Option_Parcel;
    QCheckBox* Check_AcreageRates;
    DataGrid* TDBGrid_AcreageRate;
    GridModel* acreageModel_;
    QPushButton *Command_Print, *Command_Close;
};

// Shows the properties of the current tax item modally (the main window's and
// the folio list's "Change"). Throws EndProgram, after the window has closed,
// when the recalculation asked to end the program.
void ShowTaxItemProperty(Context& ctx, QWidget* parent);

} // namespace lumo
