#pragma once
// The entry boxes that the change and add folio dialogs share: factor, actual,
// taxable, the tax item's minimum and maximum, client name, five address lines
// and legal description, with their labels, and the message line.
#include "core/ui/widgets.h"

#include <QColor>
#include <QString>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace lumo {

class LeaveChecks;

void SetTextColour(QWidget* w, const QColor& colour);
void SetBoxBackground(QLineEdit* box, const QColor& colour);
// Locked boxes are read-only, grey and skipped by Tab.
void SetBoxLocked(QLineEdit* box, bool locked);
// Gives a folio number box the width of the longest number a mask lays out.
void HoldFolioNumber(QLineEdit* box);

struct FolioForm {
    QLabel* lblFieldLabel3 = nullptr; // "Factor:"
    QLineEdit* txtFACTOR = nullptr;
    QLabel* Label_Actual = nullptr;
    QLineEdit* txtACT_PTAX = nullptr;
    QLabel* Label_Taxable = nullptr;
    QLineEdit* txtTXB_PTAX = nullptr;
    QLabel* Label_Minimum = nullptr;
    QLineEdit* txtMIN_AMT = nullptr;
    QLabel* Label_Maximum = nullptr;
    QLineEdit* txtMAX_AMT = nullptr;
    QLineEdit* txtCLNT1_NM = nullptr;
    QLineEdit* txtADDR[5] = {};
    QLineEdit* txtLEGAL_DESC = nullptr;
    QLineEdit* Text_Msg = nullptr;

    // Builds the boxes into `grid` from `row` on, in tab order; labels bold when asked.
    void build(QWidget* owner, QGridLayout* grid, int row, bool boldLabels);
    void buildMessageLine(QWidget* owner, const QString& text);
    // Selects the whole text on entry.
    void selectAllOnFocus();
    // Shows the boxes the parcel type uses: factor for parcel (and any unknown
    // type), actual and maximum for frontage and hectares, taxable and minimum
    // for those and acreage.
    void showForTaxType(const QString& taxType);
};

} // namespace lumo
