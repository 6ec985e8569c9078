#pragma once
// The add folio dialog: a new folio of the current tax item, entered in unbound
// boxes. The folio number is typed under the tax item's folio mask and refused
// when the tax item already has it; Save inserts the row in one transaction and
// makes it the current folio (AppState::currentDetailId); Cancel changes nothing.
#include "core/context.h"
#include "core/rows.h"
#include "screens/folioform.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace lumo {

class LeaveChecks;

class TaxItem_Detail_Add : public QDialog {
    Q_OBJECT
public:
    explicit TaxItem_Detail_Add(Context& ctx, QWidget* parent = nullptr);

    LeaveChecks& leaveChecks() const { return *checks_; }
    QLineEdit* messageLine() const { return f_.Text_Msg; }

    int MaskDigitCount = 0;
    int MaskOtherCount = 0;
    QString EnteredFolioNumber;
    // The last folio number that passed, duplicate search included.
    QString AcceptedFolioNumber;

public slots:
    void Form_Load();
    void Form_Activate();
    void Timer1_Timer();
    void Command_OK_Click();
    void Command_Cancel_Click();
    void SetupFieldsForTaxType();
    bool txtFOLIO_DISP_Validate();
    void txtFOLIO_DISP_LostFocus();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool refuse(QLineEdit* box, const QString& message);
    void reportDbError(const DbError& e);

    Context& ctx_;
    DistrictRow item_;
    QString mask_;
    FolioForm f_;
    LeaveChecks* checks_ = nullptr;
    bool activated_ = false;

    QLineEdit* txtFOLIO_DISP = nullptr;
    QLabel* Label_FolioMask = nullptr;
    QPushButton* Command_Cancel = nullptr;
    QPushButton* Command_OK = nullptr;
    QCheckBox* Check_Grant = nullptr;
    QTimer* Timer1 = nullptr;
};

} // namespace lumo
