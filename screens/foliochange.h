#pragma once
// The change folio dialog: edits the current folio (AppState::currentDetailId) of
// the current tax item in place. Each box is checked when the focus leaves it and
// stores its column only when its text was changed; the grant and override boxes
// store at once; Next and Previous step through the tax item's active folios in
// the list's order and leave the folio shown as the current one.
#include "core/context.h"
#include "core/rows.h"
#include "screens/folioform.h"

#include <QDialog>
#include <QHash>

#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace lumo {

class LeaveChecks;

class TaxItem_Detail_Change : public QDialog {
    Q_OBJECT
public:
    explicit TaxItem_Detail_Change(Context& ctx, QWidget* parent = nullptr);

    LeaveChecks& leaveChecks() const { return *checks_; }
    QLineEdit* messageLine() const { return f_.Text_Msg; }
    const DetailRow& folio() const { return folio_; }

    double RememberedFactor = 0;
    double RememberedActual = 0;
    double RememberedTaxable = 0;
    bool IsLoaded = false;

public slots:
    void Form_Load();
    void Form_Activate();
    void Timer1_Timer();
    void Check_Grant_Click();
    void Check_Overridden_Click();
    void Command_Next_Click();
    void Command_Previous_Click();
    void Command_OK_Click();
    void SetupFieldsForTaxType();

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Kind { Factor, Amount, Text };
    struct Binding {
        const char* column;
        Kind kind;
        QString shown; // the text the box was filled with
    };
    void bind(QLineEdit* box, const char* column, Kind kind, std::function<bool()> check);
    void showFolio();
    void showBox(QLineEdit* box);
    // A box left with a passed check: stores its column when its text changed.
    void store(QLineEdit* box);
    void txtNET_LostFocus();
    void trackChange(const char* column, double value);
    bool refuse(QLineEdit* box, const QString& message);
    void storeFlags(const QStringList& columns, const QStringList& values);
    void moveTo(const DetailRow& row);
    void step(bool forward);
    void reloadFolio();
    void reportDbError(const DbError& e);

    Context& ctx_;
    DistrictRow item_;
    DetailRow folio_;
    FolioForm f_;
    LeaveChecks* checks_ = nullptr;
    QHash<QLineEdit*, Binding> bindings_;
    QList<qint64> listOrder_; // the list's folios as they stood when the dialog opened
    bool activated_ = false;

    QLabel* Label1 = nullptr;
    QCheckBox* Check_Grant = nullptr;
    QLineEdit* txtFOLIO_DISP = nullptr;
    QLabel* lblFieldLabel[3] = {}; // net tax, collection fee, levy
    QLineEdit* txtNET = nullptr;
    QCheckBox* Check_Overridden = nullptr;
    QLabel* Label_Overridden = nullptr;
    QLineEdit* txtFEE = nullptr;
    QLineEdit* txtLEVY = nullptr;
    QFrame* Line1 = nullptr;
    QLabel* Label_Recalc = nullptr;
    QPushButton* Command_Previous = nullptr;
    QPushButton* Command_Next = nullptr;
    QPushButton* Command_OK = nullptr;
    QTimer* Timer1 = nullptr;
};

} // namespace lumo
