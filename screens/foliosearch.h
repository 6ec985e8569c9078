#pragma once
// The find folio dialog: finds folios of the current tax item by part of the
// displayed folio number, part of the client name or both, and hands the chosen
// one back as AppState::currentDetailId.
#include "core/context.h"
#include "core/ui/datagrid.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace lumo {

class TaxItem_Detail_Search : public QDialog {
    Q_OBJECT
public:
    explicit TaxItem_Detail_Search(Context& ctx, QWidget* parent = nullptr);

    DataGrid* grid() const { return grid_; }
    QLineEdit* messageLine() const { return Text_Msg; }
    static QList<GridColumn> gridColumns();

public slots:
    void Form_Load();
    void Form_Activate();
    void Check_FOLIO_Click();
    void Check_NAME_Click();
    void Command_Find_Click();
    void Command_Select_Click();
    void Command_Close_Click();
    void TDBGrid_ActivateRow();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void criterionToggled(QCheckBox* check, QLineEdit* box);
    void reportDbError(const DbError& e);

    Context& ctx_;
    QString districtKey_;
    DataGrid* grid_ = nullptr;
    GridModel* model_ = nullptr;
    QCheckBox* Check_FOLIO = nullptr;
    QLineEdit* txtFOLIO_DISP = nullptr;
    QCheckBox* Check_NAME = nullptr;
    QLineEdit* txtNAME = nullptr;
    QPushButton* Command_Find = nullptr;
    QPushButton* Command_Select = nullptr;
    QPushButton* Command_Close = nullptr;
    QLineEdit* Text_Msg = nullptr;
};

} // namespace lumo
