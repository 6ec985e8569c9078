/*
 * Adds one new folio to the current tax item. The constructor builds the boxes, gives each box a
 * check that runs when the box is left, and starts a 400 ms timer that restyles the Grant box. It
 * then calls Form_Load, which reads the tax item and its folio mask. A folio number is checked
 * against the mask and looked up for duplicates, but only when it differs from the last number
 * that passed. Save checks the box that has the focus, requires a folio number and a name, builds
 * a DetailRow, and ends the dialog only after the insert succeeds.
 */
#include "screens/folioadd.h"

#include "core/folioentry.h"
#include "core/ui/widgets.h"
#include "core/numbers.h"
#include "core/system.h"
#include "core/ui/busy.h"
#include "core/ui/leavecheck.h"
#include "core/ui/steadylayout.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace lumo {

namespace {

// Both buttons carry the same tip, as designed.
QPushButton* makeButton(QWidget* owner, const char* name, const QString& text) {
    return MakeButton(owner, name, text,
                      QStringLiteral("OK to save the changes to this detail, then exit"));
}

} // namespace

// Form_Load runs near the end because it writes into Label_FolioMask, txtFOLIO_DISP, Command_OK
// and the message line, so all of them must already exist.
TaxItem_Detail_Add::TaxItem_Detail_Add(Context& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("TaxItem_Detail_Add"));
    setWindowTitle(kAppTitle);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColourBGR(0xC0FFC0));
    setPalette(pal);
    setAutoFillBackground(true);
    resize(DesignUnits::windowSize(this, 7350, 4950));

    // Created in tab order.
    auto* Label1 = new QLabel(QStringLiteral("Add Detail"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont title = Label1->font();
    title.setBold(true);
    title.setPointSize(12);
    Label1->setFont(title);
    SetTextColour(Label1, ColourBGR(0xFF0000));
    auto* Label2 = new QLabel(QStringLiteral("Folio Number:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    SetTextColour(Label2, ColourBGR(0xC00000));
    txtFOLIO_DISP = new QLineEdit(this);
    txtFOLIO_DISP->setObjectName(QStringLiteral("txtFOLIO_DISP"));
    // This is only a starting limit; Form_Load widens it to fit the mask.
    txtFOLIO_DISP->setMaxLength(18);
    HoldFolioNumber(txtFOLIO_DISP);
    Label_FolioMask = new QLabel(this);
    Label_FolioMask->setObjectName(QStringLiteral("Label_FolioMask"));
    SetTextColour(Label_FolioMask, ColourBGR(0x8000));

    auto* grid = new QGridLayout;
    grid->addWidget(Label2, 0, 0);
    grid->addWidget(txtFOLIO_DISP, 0, 1);
    grid->addWidget(Label_FolioMask, 0, 2, 1, 2);
    f_.build(this, grid, 1, false);
    f_.lblFieldLabel3->setFont(font());
    // The new folio starts with a factor of 1 and zero taxes; the actual and taxable texts already
    // have the two decimals their checks would add.
    f_.txtFACTOR->setText(QStringLiteral("1.0000"));
    f_.txtACT_PTAX->setText(QStringLiteral("0.00"));
    f_.txtTXB_PTAX->setText(QStringLiteral("0.00"));

    Command_Cancel = makeButton(this, "Command_Cancel", QStringLiteral("&Cancel"));
    Command_OK = makeButton(this, "Command_OK", QStringLiteral("&Save"));
    // As the default button, Save also answers the Enter key.
    Command_OK->setDefault(true);
    f_.buildMessageLine(this, QStringLiteral("Please Enter the new information and press the "
                                             "\"Save\" or \"Cancel\" button."));
    Check_Grant = new QCheckBox(QStringLiteral("Grant"), this);
    Check_Grant->setObjectName(QStringLiteral("Check_Grant"));
    QFont bold = Check_Grant->font();
    bold.setBold(true);
    Check_Grant->setFont(bold);

    auto* top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addStretch();
    top->addWidget(Check_Grant);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command_Cancel);
    buttons->addWidget(Command_OK);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addWidget(f_.Text_Msg);
    // The timer's grant caption moves nothing.
    HoldCaptions(Check_Grant, {QStringLiteral("Grant"), QStringLiteral("GRANT")});
    HoldLayout(this);

    f_.selectAllOnFocus();
    SelectAllOnFocus(txtFOLIO_DISP);

    // Every control but Cancel checks the box being left.
    checks_ = new LeaveChecks(this);
    // A box holding a refused entry therefore never stops the dialog from being cancelled.
    checks_->exempt(Command_Cancel);
    // The number is laid into the mask only after it passes, because txtFOLIO_DISP_LostFocus
    // formats EnteredFolioNumber, which only validation sets.
    checks_->add(txtFOLIO_DISP, [this] {
        if (!txtFOLIO_DISP_Validate()) return false;
        txtFOLIO_DISP_LostFocus();
        return true;
    });
    // This builds one check per amount box. The format flag leaves the factor as it was typed,
    // while the actual amount is rewritten by FormatAmountEntry.
    auto amount = [this](QLineEdit* box, AmountEntry which, bool format) {
        return [this, box, which, format] {
            // A non-empty refusal carries the message; refuse returns false, so the box is not
            // accepted.
            if (const EntryRefusal no = CheckAmountEntry(which, box->text())) return refuse(box, *no);
            f_.Text_Msg->setText(QString());
            if (format) box->setText(FormatAmountEntry(box->text()));
            return true;
        };
    };
    checks_->add(f_.txtFACTOR, amount(f_.txtFACTOR, AmountEntry::Factor, false));
    checks_->add(f_.txtACT_PTAX, amount(f_.txtACT_PTAX, AmountEntry::Actual, true));
    // The taxable amount is checked against the tax item's type and its minimum and maximum, so it
    // depends on item_ as Form_Load loaded it.
    checks_->add(f_.txtTXB_PTAX, [this] {
        QLineEdit* box = f_.txtTXB_PTAX;
        if (const EntryRefusal no =
                CheckTaxableEntry(item_.TAX_TYPE, item_.MIN_AMT, item_.MAX_AMT, box->text()))
            return refuse(box, *no);
        f_.Text_Msg->setText(QString());
        box->setText(FormatAmountEntry(box->text()));
        return true;
    });
    checks_->add(f_.txtCLNT1_NM, [this] {
        QString text = f_.txtCLNT1_NM->text();
        // CheckClientNameEntry may rewrite the text through the pointer, and the rewritten text
        // goes back into the box even when it is refused.
        const EntryRefusal no = CheckClientNameEntry(&text);
        f_.txtCLNT1_NM->setText(text);
        return no ? refuse(f_.txtCLNT1_NM, *no) : true;
    });
    // The address and legal description boxes are never refused; their text is only upper-cased.
    for (QLineEdit* box : {f_.txtADDR[0], f_.txtADDR[1], f_.txtADDR[2], f_.txtADDR[3],
                           f_.txtADDR[4], f_.txtLEGAL_DESC})
        checks_->add(box, [box] {
            box->setText(UpperCaseEntry(box->text()));
            return true;
        });

    connect(Command_OK, &QPushButton::clicked, this, &TaxItem_Detail_Add::Command_OK_Click);
    connect(Command_Cancel, &QPushButton::clicked, this, &TaxItem_Detail_Add::Command_Cancel_Click);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(400);
    connect(Timer1, &QTimer::timeout, this, &TaxItem_Detail_Add::Timer1_Timer);
    Timer1->start();

    Form_Load();
    FitLaidOutWindow(this);
}

void TaxItem_Detail_Add::reportDbError(const DbError& e) {
    ctx_.prompt.critical(e.reason());
}

// Clearing both numbers makes the next folio number entered go through the duplicate lookup. If no
// row comes back or the read fails, item_ stays as it was, and the id check at the end disables
// Save.
void TaxItem_Detail_Add::Form_Load() {
    EnteredFolioNumber.clear();
    AcceptedFolioNumber.clear();
    try {
        if (auto item = ctx_.de.byId<DistrictRow>(ctx_.state.currentDistrictId)) item_ = *item;
    } catch (const DbError& e) {
        reportDbError(e);
    }
    // A blank mask means 18 digits, as everywhere else.
    mask_ = EffectiveFolioMask(item_.FOLIO_MASK);
    Label_FolioMask->setText(mask_);
    // The box must hold the number laid into the mask, which may be longer than
    // the 18 characters an entry takes.
    txtFOLIO_DISP->setMaxLength(std::max(18, int(std::min<qsizetype>(mask_.size(), 20))));
    // For example, the mask "###-###" gives 6 digits and 1 other character.
    MaskDigitCount = int(mask_.count(u'#'));
    MaskOtherCount = int(mask_.size()) - MaskDigitCount;
    f_.txtMIN_AMT->setText(FormatMask(item_.MIN_AMT, u"#,##0.00"));
    f_.txtMAX_AMT->setText(FormatMask(item_.MAX_AMT, u"#,##0.00"));
    SetupFieldsForTaxType();
    if (item_.id == 0) {
        Command_OK->setEnabled(false);
        f_.Text_Msg->setText(QStringLiteral("No Tax Item is selected."));
    }
}

// activated_ makes Form_Activate run on the first show only. The zero-delay timer lets it run
// after the show event has been handled.
void TaxItem_Detail_Add::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!activated_) {
        activated_ = true;
        QTimer::singleShot(0, this, &TaxItem_Detail_Add::Form_Activate);
    }
}

// Turns the busy cursor off, and processEvents lets the pending paints happen.
void TaxItem_Detail_Add::Form_Activate() {
    BusyCursor::set(false);
    QCoreApplication::processEvents();
}

void TaxItem_Detail_Add::SetupFieldsForTaxType() {
    // The Grant box starts unticked for every new folio.
    Check_Grant->setChecked(false);
    f_.showForTaxType(item_.TAX_TYPE);
}

// The caption and colour follow the tick, checked every 400 ms: "GRANT" in the highlight colour
// when ticked, "Grant" in the normal button text colour when not.
void TaxItem_Detail_Add::Timer1_Timer() {
    const bool ticked = Check_Grant->isChecked();
    Check_Grant->setText(ticked ? QStringLiteral("GRANT") : QStringLiteral("Grant"));
    SetTextColour(Check_Grant,
                  ticked ? ColourBGR(0xFF0000) : QPalette().color(QPalette::ButtonText));
}

// Always returns false so that a check can end with "return refuse(...)". It puts the message on
// the message line and beeps.
bool TaxItem_Detail_Add::refuse(QLineEdit* box, const QString& message) {
    f_.Text_Msg->setText(message);
    ctx_.prompt.beep();
    Q_UNUSED(box); // the leave checks keep the focus in it
    return false;
}

// The text is trimmed and written back before the mask check. An unchanged number, compared with
// AcceptedFolioNumber, skips the database lookup, so leaving the box again costs nothing. A read
// error refuses the entry and leaves AcceptedFolioNumber as it was.
bool TaxItem_Detail_Add::txtFOLIO_DISP_Validate() {
    const QString text = TrimBlanks(txtFOLIO_DISP->text());
    txtFOLIO_DISP->setText(text);
    const FolioNumberEntry entry = CheckFolioNumberEntry(text, mask_);
    if (entry.refusal) return refuse(txtFOLIO_DISP, *entry.refusal);
    // EnteredFolioNumber takes the number even when the duplicate lookup then refuses it; only
    // AcceptedFolioNumber records numbers that passed.
    EnteredFolioNumber = entry.number;
    if (EnteredFolioNumber != AcceptedFolioNumber) {
        bool exists = false;
        try {
            exists = FolioNumberExists(ctx_.de, item_.key(), EnteredFolioNumber);
        } catch (const DbError& e) {
            reportDbError(e);
            return false;
        }
        if (exists) return refuse(txtFOLIO_DISP, QStringLiteral("Error this Folio Number already exists"));
    }
    AcceptedFolioNumber = EnteredFolioNumber;
    f_.Text_Msg->setText(QString());
    return true;
}

void TaxItem_Detail_Add::txtFOLIO_DISP_LostFocus() {
    txtFOLIO_DISP->setText(FormatFolioNumber(EnteredFolioNumber, mask_));
}

// checkFocused runs the check of the box being left, so an edit still in progress is validated
// before anything is saved.
void TaxItem_Detail_Add::Command_OK_Click() {
    if (!checks_->checkFocused()) return;
    BusyCursor::set(true);
    f_.Text_Msg->setText(QStringLiteral("Saving, Please Wait..."));
    QCoreApplication::processEvents();
    ctx_.state.setRecalcNeeded(true);
    // Every early stop turns off the busy cursor that was set just above.
    auto stop = [this](QLineEdit* box, const QString& message) {
        // Focus first: leaving the box that had it may clear the message line.
        box->setFocus();
        refuse(box, message);
        BusyCursor::set(false);
    };
    // Both tests are needed: the box can hold text whose number never passed, in which case
    // AcceptedFolioNumber is empty.
    if (TrimBlanks(txtFOLIO_DISP->text()).isEmpty() || AcceptedFolioNumber.isEmpty()) {
        stop(txtFOLIO_DISP, QStringLiteral("You must enter a Folio Number!"));
        return;
    }
    if (TrimBlanks(f_.txtCLNT1_NM->text()).isEmpty()) {
        stop(f_.txtCLNT1_NM, QStringLiteral("You must enter a Name!"));
        return;
    }
    const bool granted = Check_Grant->isChecked();
    DetailRow row;
    row.DISTRICT = item_.key();
    // FOLIO_NUM stores the number accepted without the mask, while FOLIO_DISP stores the box text,
    // which the lost-focus step has already laid into the mask.
    row.FOLIO_NUM = AcceptedFolioNumber;
    row.FOLIO_SOURCE_CD = QStringLiteral("A");
    row.FOLIO_DISP = txtFOLIO_DISP->text();
    row.INACTIVE = QStringLiteral(" ");
    row.FACTOR = EntryValue(f_.txtFACTOR->text());
    row.ACT_PTAX = EntryValue(f_.txtACT_PTAX->text());
    row.TXB_PTAX = EntryValue(f_.txtTXB_PTAX->text());
    row.CLNT1_NM = UpperCaseEntry(TrimBlanks(f_.txtCLNT1_NM->text()));
    // The pointers pair the five address boxes with ADDR1 to ADDR5 in order.
    QString* addr[5] = {&row.ADDR1, &row.ADDR2, &row.ADDR3, &row.ADDR4, &row.ADDR5};
    for (int i = 0; i < 5; ++i) *addr[i] = UpperCaseEntry(f_.txtADDR[i]->text());
    row.LEGAL_DESC = UpperCaseEntry(f_.txtLEGAL_DESC->text());
    row.NET = row.FEE = row.LEVY = 0;
    row.OVERRIDE = QStringLiteral(" ");
    row.GRANT = granted ? QStringLiteral("GRANT") : QStringLiteral(" ");
    // A grant stores "GRANT", "3" and "Y"; no grant stores " ", "1" and " ". These are the same
    // values Check_Grant_Click stores in the change dialog.
    row.FOLIO_STAT_CD = granted ? QStringLiteral("3") : QStringLiteral("1");
    row.EXEMPT_IND = granted ? QStringLiteral("Y") : QStringLiteral(" ");
    try {
        // Checked again here: nothing may store the same folio twice.
        if (!InsertNewFolio(ctx_.de, row)) {
            stop(txtFOLIO_DISP, QStringLiteral("Error this Folio Number already exists"));
            return;
        }
    } catch (const DbError& e) {
        BusyCursor::set(false);
        reportDbError(e);
        f_.Text_Msg->setText(QStringLiteral("The new Detail was not saved."));
        return;
    }
    // The new folio becomes the current one before the dialog ends.
    ctx_.state.currentDetailId = row.id;
    accept();
}

// Cancel is exempt from the leave checks, so it closes the dialog even while a box holds a refused
// entry, and nothing is stored.
void TaxItem_Detail_Add::Command_Cancel_Click() { reject(); }

} // namespace lumo
