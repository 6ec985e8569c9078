/*
 * Creates and shapes the folio entry boxes that the change and add dialogs share. Free helpers
 * recolour widgets and lock boxes. FolioForm::build makes the labels and boxes and places them
 * into the caller's grid from a given row on, keeping the pointers in the struct. The other
 * members only use those pointers, so build must run before selectAllOnFocus and showForTaxType,
 * and before anything that touches the boxes. showForTaxType can run again whenever the tax type
 * changes.
 */
#include "screens/folioform.h"

#include "core/ui/leavecheck.h"
#include "core/ui/widgets.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace lumo {


// Both the WindowText and ButtonText roles are set, so the colour holds whichever of the two the
// widget paints its text with.
void SetTextColour(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::ButtonText, colour);
    w->setPalette(p);
}

// Only the Base role changes, which is the fill behind the text; the text colour is left as it
// was.
void SetBoxBackground(QLineEdit* box, const QColor& colour) {
    QPalette p = box->palette();
    p.setColor(QPalette::Base, colour);
    box->setPalette(p);
}

// Unlocking restores the default palette's Base colour, not a colour set before locking, so a
// background given with SetBoxBackground is lost when the box is unlocked. ClickFocus keeps a
// locked box out of the Tab order but still lets a click put the cursor in it.
void SetBoxLocked(QLineEdit* box, bool locked) {
    box->setReadOnly(locked);
    box->setFocusPolicy(locked ? Qt::ClickFocus : Qt::StrongFocus);
    SetBoxBackground(box, locked ? ColourBGR(0xE0E0E0) : QPalette().color(QPalette::Base));
}

void HoldFolioNumber(QLineEdit* box) { HoldText(box, QString(20, u'0')); }

namespace {

// Every label gets this one colour; callers that want another, as for Minimum, Maximum and
// Required, recolour it after it is made.
QLabel* makeLabel(QWidget* owner, const char* name, const QString& text, bool bold) {
    auto* l = new QLabel(text, owner);
    l->setObjectName(QLatin1String(name));
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    SetTextColour(l, ColourBGR(0xC00000));
    return l;
}

// A maxLength of 0 or less leaves QLineEdit's own limit in place, which is how the numeric boxes
// are made.
QLineEdit* makeBox(QWidget* owner, const char* name, int maxLength, bool rightAligned) {
    auto* b = new QLineEdit(owner);
    b->setObjectName(QLatin1String(name));
    if (maxLength > 0) b->setMaxLength(maxLength);
    if (rightAligned) b->setAlignment(Qt::AlignRight);
    return b;
}

} // namespace

void FolioForm::build(QWidget* owner, QGridLayout* grid, int row, bool boldLabels) {
    // The Factor label is bold whatever boldLabels says.
    lblFieldLabel3 = makeLabel(owner, "lblFieldLabel_3", QStringLiteral("Factor:"), true);
    txtFACTOR = makeBox(owner, "txtFACTOR", 0, true);
    txtFACTOR->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    Label_Actual = makeLabel(owner, "Label_Actual", QStringLiteral("Actual:"), boldLabels);
    txtACT_PTAX = makeBox(owner, "txtACT_PTAX", 0, true);
    Label_Taxable = makeLabel(owner, "Label_Taxable", QStringLiteral("Taxable:"), boldLabels);
    txtTXB_PTAX = makeBox(owner, "txtTXB_PTAX", 0, true);
    Label_Minimum = makeLabel(owner, "Label_Minimum", QStringLiteral("Minimum"), false);
    SetTextColour(Label_Minimum, ColourBGR(0x8000));
    txtMIN_AMT = makeBox(owner, "txtMIN_AMT", 0, true);
    SetBoxLocked(txtMIN_AMT, true);
    // SetBoxLocked has just given this box ClickFocus; NoFocus replaces it, so minimum and maximum
    // take no focus even from a click.
    txtMIN_AMT->setFocusPolicy(Qt::NoFocus);
    Label_Maximum = makeLabel(owner, "Label_Maximum", QStringLiteral("Maximum"), false);
    SetTextColour(Label_Maximum, ColourBGR(0x8000));
    txtMAX_AMT = makeBox(owner, "txtMAX_AMT", 0, true);
    SetBoxLocked(txtMAX_AMT, true);
    txtMAX_AMT->setFocusPolicy(Qt::NoFocus);

    auto* Label5 = makeLabel(owner, "Label5", QStringLiteral("Name:"), boldLabels);
    auto* Label12 = makeLabel(owner, "Label12", QStringLiteral("Required"), false);
    SetTextColour(Label12, ColourBGR(0xFF));
    txtCLNT1_NM = makeBox(owner, "txtCLNT1_NM", 70, false);
    // The address labels are kept only so that the second loop can place them. For example, i = 0
    // makes Label6 and txtADDR1, and i = 4 makes Label10 and txtADDR5.
    QLabel* addrLabels[5];
    for (int i = 0; i < 5; ++i) {
        const QByteArray labelName = "Label" + QByteArray::number(6 + i);
        const QByteArray boxName = "txtADDR" + QByteArray::number(i + 1);
        addrLabels[i] = makeLabel(owner, labelName.constData(),
                                  QStringLiteral("Address Line %1:").arg(i + 1), boldLabels);
        txtADDR[i] = makeBox(owner, boxName.constData(), 30, false);
    }
    auto* Label13 = makeLabel(owner, "Label13", QStringLiteral("Legal Description:"), boldLabels);
    txtLEGAL_DESC = makeBox(owner, "txtLEGAL_DESC", 32, false);

    // Minimum and maximum go in columns 2 and 3 of rows row+1 and row+2, beside actual and
    // taxable. The text boxes span columns 1 to 3, and the Required note sits in column 4. The
    // grid is used from row to row+9.
    grid->addWidget(lblFieldLabel3, row, 0);
    grid->addWidget(txtFACTOR, row, 1);
    grid->addWidget(Label_Actual, row + 1, 0);
    grid->addWidget(txtACT_PTAX, row + 1, 1);
    grid->addWidget(Label_Taxable, row + 2, 0);
    grid->addWidget(txtTXB_PTAX, row + 2, 1);
    grid->addWidget(Label_Minimum, row + 1, 2);
    grid->addWidget(txtMIN_AMT, row + 1, 3);
    grid->addWidget(Label_Maximum, row + 2, 2);
    grid->addWidget(txtMAX_AMT, row + 2, 3);
    grid->addWidget(Label5, row + 3, 0);
    grid->addWidget(txtCLNT1_NM, row + 3, 1, 1, 3);
    grid->addWidget(Label12, row + 3, 4);
    for (int i = 0; i < 5; ++i) {
        grid->addWidget(addrLabels[i], row + 4 + i, 0);
        grid->addWidget(txtADDR[i], row + 4 + i, 1, 1, 3);
    }
    grid->addWidget(Label13, row + 9, 0);
    grid->addWidget(txtLEGAL_DESC, row + 9, 1, 1, 3);
}

// Read-only and NoFocus, so the user can neither edit the message nor tab into it. Base takes the
// palette's Button colour so the line looks like part of the window, not like an entry box.
void FolioForm::buildMessageLine(QWidget* owner, const QString& text) {
    Text_Msg = new QLineEdit(text, owner);
    Text_Msg->setObjectName(QStringLiteral("Text_Msg"));
    Text_Msg->setReadOnly(true);
    KeepMessageStartInView(Text_Msg);
    Text_Msg->setFocusPolicy(Qt::NoFocus);
    QPalette p = Text_Msg->palette();
    p.setColor(QPalette::Text, ColourBGR(0xFF0000));
    p.setColor(QPalette::Base, QPalette().color(QPalette::Button));
    Text_Msg->setPalette(p);
}

// Minimum and maximum are left out, as they never take focus.
void FolioForm::selectAllOnFocus() {
    for (QLineEdit* b : {txtFACTOR, txtACT_PTAX, txtTXB_PTAX, txtCLNT1_NM, txtADDR[0], txtADDR[1],
                         txtADDR[2], txtADDR[3], txtADDR[4], txtLEGAL_DESC})
        SelectAllOnFocus(b);
}

// The code is upper-cased first. For example, "a" gives A, which shows taxable and minimum only;
// "F" or "H" shows actual, taxable, minimum and maximum; any other code, such as P, shows factor
// alone.
void FolioForm::showForTaxType(const QString& taxType) {
    const QString type = taxType.toUpper();
    const bool a = type == u"A", fh = type == u"F" || type == u"H";
    lblFieldLabel3->setVisible(!a && !fh);
    txtFACTOR->setVisible(!a && !fh);
    Label_Actual->setVisible(fh);
    txtACT_PTAX->setVisible(fh);
    for (QWidget* w : {static_cast<QWidget*>(Label_Taxable), static_cast<QWidget*>(txtTXB_PTAX),
                       static_cast<QWidget*>(Label_Minimum), static_cast<QWidget*>(txtMIN_AMT)})
        w->setVisible(a || fh);
    Label_Maximum->setVisible(fh);
    txtMAX_AMT->setVisible(fh);
}

} // namespace lumo
