/*
 * Edits the current folio in place, without a separate save step. Each bound box is registered in
 * bindings_ with its column name, its kind and the text last shown. When a box is left with a
 * valid, changed entry, its column is written at once. The Grant and Override ticks write their
 * flag columns in a transaction. A net tax typed while Override is ticked is stored together with
 * the derived fee and levy. A 400 ms timer keeps the amounts' visibility, the captions and the net
 * box lock in step with the recalculation flag and the row. Previous and Next check the focused
 * box first, then move through the active folios in list order.
 */
#include "screens/foliochange.h"

#include "core/ui/widgets.h"
#include "core/folioentry.h"
#include "core/numbers.h"
#include "core/system.h"
#include "core/ui/busy.h"
#include "core/ui/leavecheck.h"
#include "core/ui/steadylayout.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace lumo {

namespace {

// Visits every column and copies the one whose name matches; an unknown name gives an invalid
// QVariant. The const_cast is there only because visitColumns takes a non-const row; nothing is
// written.
QVariant columnValue(const DetailRow& row, const char* column) {
    QVariant out;
    DetailRow::visitColumns(const_cast<DetailRow&>(row), [&](const char* n, auto& m) {
        if (qstrcmp(n, column) == 0) out = detail::toVariant(m);
    });
    return out;
}

// An unknown column name leaves the row unchanged.
void setColumn(DetailRow& row, const char* column, const QVariant& value) {
    DetailRow::visitColumns(row, [&](const char* n, auto& m) {
        if (qstrcmp(n, column) == 0) detail::fromVariant(value, m);
    });
}


QCheckBox* makeCheck(QWidget* owner, const char* name, const QString& text) {
    auto* c = new QCheckBox(text, owner);
    c->setObjectName(QLatin1String(name));
    QFont f = c->font();
    f.setBold(true);
    c->setFont(f);
    return c;
}

} // namespace

// bind needs checks_ to exist. All bindings must be in place before Form_Load, because showFolio
// fills only the boxes found in bindings_.
TaxItem_Detail_Change::TaxItem_Detail_Change(Context& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("TaxItem_Detail_Change"));
    setWindowTitle(kAppTitle);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColourBGR(0xC0FFFF));
    setPalette(pal);
    setAutoFillBackground(true);
    resize(DesignUnits::windowSize(this, 7380, 5895));

    // Created in tab order.
    Label1 = new QLabel(QStringLiteral("Change Detail"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont title = Label1->font();
    title.setBold(true);
    title.setPointSize(12);
    Label1->setFont(title);
    SetTextColour(Label1, ColourBGR(0xFF0000));
    Check_Grant = makeCheck(this, "Check_Grant", QStringLiteral("Grant"));
    auto* Label2 = new QLabel(QStringLiteral("Folio Number:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    txtFOLIO_DISP = new QLineEdit(this);
    txtFOLIO_DISP->setObjectName(QStringLiteral("txtFOLIO_DISP"));
    // The folio number is locked and cannot be reached with Tab. It is not bound, so it is only
    // ever shown, never stored.
    SetBoxLocked(txtFOLIO_DISP, true);
    txtFOLIO_DISP->setFocusPolicy(Qt::ClickFocus);
    HoldFolioNumber(txtFOLIO_DISP);

    auto* grid = new QGridLayout;
    grid->addWidget(Label2, 0, 0);
    grid->addWidget(txtFOLIO_DISP, 0, 1);
    f_.build(this, grid, 1, true);

    const char* amountLabels[3] = {"Net Tax:", "Collection Fee:", "Levy:"};
    for (int i = 0; i < 3; ++i) {
        lblFieldLabel[i] = new QLabel(QString::fromLatin1(amountLabels[i]), this);
        lblFieldLabel[i]->setObjectName(QStringLiteral("lblFieldLabel_%1").arg(i));
    }
    txtNET = new QLineEdit(this);
    txtNET->setObjectName(QStringLiteral("txtNET"));
    txtNET->setAlignment(Qt::AlignRight);
    // The net tax starts locked; Timer1_Timer unlocks it only while Override is ticked.
    SetBoxLocked(txtNET, true);
    Check_Overridden = makeCheck(this, "Check_Overridden", QStringLiteral("Override Tax Amount"));
    SetTextColour(Check_Overridden, ColourBGR(0xC00000));
    Label_Overridden = new QLabel(QStringLiteral("OVERRIDDEN"), this);
    Label_Overridden->setObjectName(QStringLiteral("Label_Overridden"));
    SetTextColour(Label_Overridden, ColourBGR(0xFF0000));
    txtFEE = new QLineEdit(this);
    txtFEE->setObjectName(QStringLiteral("txtFEE"));
    txtLEVY = new QLineEdit(this);
    txtLEVY->setObjectName(QStringLiteral("txtLEVY"));
    for (QLineEdit* b : {txtFEE, txtLEVY}) {
        b->setAlignment(Qt::AlignRight);
        SetBoxLocked(b, true);
    }
    Line1 = new QFrame(this);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameShape(QFrame::HLine);
    Label_Recalc = new QLabel(QStringLiteral("Recalculation is needed!"), this);
    Label_Recalc->setObjectName(QStringLiteral("Label_Recalc"));
    SetTextColour(Label_Recalc, ColourBGR(0xC000C0));

    // The amounts take grid rows 11 to 14, with the separator line in row 13 between the fee and
    // the levy.
    const int r = 11;
    grid->addWidget(lblFieldLabel[0], r, 0);
    grid->addWidget(txtNET, r, 1);
    grid->addWidget(Check_Overridden, r, 2, 1, 2);
    grid->addWidget(Label_Overridden, r, 4);
    grid->addWidget(lblFieldLabel[1], r + 1, 0);
    grid->addWidget(txtFEE, r + 1, 1);
    grid->addWidget(Line1, r + 2, 1);
    grid->addWidget(lblFieldLabel[2], r + 3, 0);
    grid->addWidget(txtLEVY, r + 3, 1);
    grid->addWidget(Label_Recalc, r + 3, 2, 1, 3);

    Command_Previous =
        MakeButton(this, "Command_Previous", QStringLiteral("&Previous Detail"),
                   QStringLiteral("Save current detail change and go to the previous active record"));
    Command_Next =
        MakeButton(this, "Command_Next", QStringLiteral("&Next Detail"),
                   QStringLiteral("Save current detail change and go to the next active record"));
    Command_OK = MakeButton(this, "Command_OK", QStringLiteral("&Close"),
                            QStringLiteral("OK to save the changes to this detail, then exit"));
    Command_OK->setDefault(true);
    f_.buildMessageLine(this,
                        QStringLiteral("Please make the changes and press the \"Close\" button."));

    auto* top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addStretch();
    top->addWidget(Check_Grant);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command_Previous);
    buttons->addWidget(Command_Next);
    buttons->addStretch();
    buttons->addWidget(Command_OK);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addWidget(f_.Text_Msg);
    // The timer shows and hides the amounts and marks and changes two captions,
    // the override box the net tax label's weight: none of it moves the rest.
    KeepRoomWhenHidden({lblFieldLabel[1], lblFieldLabel[2], Line1, txtFEE, txtLEVY, Label_Overridden,
                        Label_Recalc});
    HoldCaptions(lblFieldLabel[0], {lblFieldLabel[0]->text()}, true);
    HoldCaptions(lblFieldLabel[2], {QStringLiteral("Levy:"), QStringLiteral("Grant:")});
    HoldCaptions(Check_Grant, {QStringLiteral("Grant"), QStringLiteral("GRANT")});
    HoldLayout(this);

    f_.selectAllOnFocus();
    SelectAllOnFocus(txtNET);

    // Every box and button checks the box being left.
    checks_ = new LeaveChecks(this);
    // Unlike the add dialog, the check does not reformat the box itself: store redisplays it
    // through showBox after a successful write.
    auto amount = [this](QLineEdit* box, AmountEntry which) {
        return [this, box, which] {
            if (const EntryRefusal no = CheckAmountEntry(which, box->text())) return refuse(box, *no);
            f_.Text_Msg->setText(QString());
            store(box);
            return true;
        };
    };
    bind(f_.txtFACTOR, "FACTOR", Kind::Factor, amount(f_.txtFACTOR, AmountEntry::Factor));
    bind(f_.txtACT_PTAX, "ACT_PTAX", Kind::Amount, amount(f_.txtACT_PTAX, AmountEntry::Actual));
    bind(f_.txtTXB_PTAX, "TXB_PTAX", Kind::Amount, [this] {
        QLineEdit* box = f_.txtTXB_PTAX;
        if (const EntryRefusal no =
                CheckTaxableEntry(item_.TAX_TYPE, item_.MIN_AMT, item_.MAX_AMT, box->text()))
            return refuse(box, *no);
        f_.Text_Msg->setText(QString());
        store(box);
        return true;
    });
    // While the net box is locked, leaving it stores nothing. When unlocked, the value goes
    // through txtNET_LostFocus instead of store, so the fee and levy are derived with it.
    bind(txtNET, "NET", Kind::Amount, [this] {
        if (txtNET->isReadOnly()) return true;
        if (const EntryRefusal no = CheckAmountEntry(AmountEntry::NetTax, txtNET->text()))
            return refuse(txtNET, *no);
        f_.Text_Msg->setText(QString());
        txtNET_LostFocus();
        return true;
    });
    // The name is stored only after it passes. The rewritten text is put back in the box either
    // way.
    bind(f_.txtCLNT1_NM, "CLNT1_NM", Kind::Text, [this] {
        QString text = f_.txtCLNT1_NM->text();
        const EntryRefusal no = CheckClientNameEntry(&text);
        f_.txtCLNT1_NM->setText(text);
        if (no) return refuse(f_.txtCLNT1_NM, *no);
        store(f_.txtCLNT1_NM);
        return true;
    });
    auto upper = [this](QLineEdit* box) {
        return [this, box] {
            box->setText(UpperCaseEntry(box->text()));
            store(box);
            return true;
        };
    };
    const char* addrColumns[5] = {"ADDR1", "ADDR2", "ADDR3", "ADDR4", "ADDR5"};
    for (int i = 0; i < 5; ++i) bind(f_.txtADDR[i], addrColumns[i], Kind::Text, upper(f_.txtADDR[i]));
    bind(f_.txtLEGAL_DESC, "LEGAL_DESC", Kind::Text, upper(f_.txtLEGAL_DESC));
    // The fee and levy are bound without a check, so they are filled from the row but never
    // written from their boxes.
    bind(txtFEE, "FEE", Kind::Amount, nullptr);
    bind(txtLEVY, "LEVY", Kind::Amount, nullptr);

    // setChecked in SetupFieldsForTaxType also fires this slot. Because Check_Grant_Click stores
    // only when the tick differs from the row, loading a folio writes no grant flags.
    connect(Check_Grant, &QCheckBox::toggled, this, &TaxItem_Detail_Change::Check_Grant_Click);
    connect(Check_Overridden, &QCheckBox::toggled, this,
            &TaxItem_Detail_Change::Check_Overridden_Click);
    connect(Command_Next, &QPushButton::clicked, this, &TaxItem_Detail_Change::Command_Next_Click);
    connect(Command_Previous, &QPushButton::clicked, this,
            &TaxItem_Detail_Change::Command_Previous_Click);
    connect(Command_OK, &QPushButton::clicked, this, &TaxItem_Detail_Change::Command_OK_Click);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(400);
    connect(Timer1, &QTimer::timeout, this, &TaxItem_Detail_Change::Timer1_Timer);
    Timer1->start();

    Form_Load();
    FitLaidOutWindow(this);
}

// The shown text starts empty and is set by showBox. A null check binds the box for display only.
void TaxItem_Detail_Change::bind(QLineEdit* box, const char* column, Kind kind,
                                 std::function<bool()> check) {
    bindings_.insert(box, Binding{column, kind, QString()});
    if (check) checks_->add(box, std::move(check));
}

void TaxItem_Detail_Change::reportDbError(const DbError& e) {
    ctx_.prompt.critical(e.reason());
}

// IsLoaded stays false while loading, so trackChange cannot raise the recalculation flag. After a
// read error, loading goes on with whatever was read before the error.
void TaxItem_Detail_Change::Form_Load() {
    IsLoaded = false;
    try {
        if (auto item = ctx_.de.byId<DistrictRow>(ctx_.state.currentDistrictId)) item_ = *item;
        if (auto folio = ctx_.de.byId<DetailRow>(ctx_.state.currentDetailId)) folio_ = *folio;
        listOrder_ = FolioIdsInListOrder(ctx_.de, item_.key(), ctx_.state.folioOrder);
    } catch (const DbError& e) {
        reportDbError(e);
    }
    f_.txtMIN_AMT->setText(FormatMask(item_.MIN_AMT, u"#,##0.00"));
    f_.txtMAX_AMT->setText(FormatMask(item_.MAX_AMT, u"#,##0.00"));
    if (folio_.id == 0) {
        // No folio to change: only Close is left.
        for (QWidget* w : findChildren<QWidget*>())
            if (w != Command_OK && w != f_.Text_Msg && !qobject_cast<QLabel*>(w)) w->setEnabled(false);
        return;
    }
    showFolio();
    // These are the starting values that trackChange compares against.
    RememberedFactor = folio_.FACTOR;
    RememberedActual = folio_.ACT_PTAX;
    RememberedTaxable = folio_.TXB_PTAX;
    SetupFieldsForTaxType();
    IsLoaded = true;
}

void TaxItem_Detail_Change::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!activated_) {
        activated_ = true;
        QTimer::singleShot(0, this, &TaxItem_Detail_Change::Form_Activate);
    }
}

// For type F the three tests run in order and each overwrites the previous message. For example, a
// taxable amount of -5 with a minimum of 0 ends with the below-minimum message. For types A and H
// a negative amount only moves the focus, with no message.
void TaxItem_Detail_Change::Form_Activate() {
    BusyCursor::set(false);
    QCoreApplication::processEvents();
    if (folio_.id == 0) return;
    const QString type = item_.TAX_TYPE.toUpper();
    const double taxable = folio_.TXB_PTAX;
    QLineEdit* box = f_.txtTXB_PTAX;
    if (type == u"F") {
        if (taxable < 0) {
            box->setFocus();
            f_.Text_Msg->setText(QStringLiteral("Please Correct The Negative Taxable Amount!"));
        }
        if (taxable < item_.MIN_AMT) {
            box->setFocus();
            f_.Text_Msg->setText(
                QStringLiteral("Please Correct The Taxable Amount (Below Minimum Amount)!"));
        }
        if (taxable > item_.MAX_AMT) {
            box->setFocus();
            f_.Text_Msg->setText(
                QStringLiteral("Please Correct The Taxable Amount (Higher than Maximum Amount)!"));
        }
    } else if ((type == u"A" || type == u"H") && taxable < 0) {
        box->setFocus();
    }
}

// Records the formatted text so that store can tell an untouched box from an edited one. For
// example, a factor of 1.5 shows as "1.5000".
void TaxItem_Detail_Change::showBox(QLineEdit* box) {
    Binding& b = bindings_[box];
    const QVariant v = columnValue(folio_, b.column);
    switch (b.kind) {
    case Kind::Factor: b.shown = FormatMask(v.toDouble(), u"#,##0.0000"); break;
    case Kind::Amount: b.shown = FormatMask(v.toDouble(), u"#,##0.00"); break;
    case Kind::Text: b.shown = v.toString(); break;
    }
    box->setText(b.shown);
}

// Redisplays every bound box, fee and levy included, and so resets every shown text.
void TaxItem_Detail_Change::showFolio() {
    txtFOLIO_DISP->setText(folio_.FOLIO_DISP);
    for (auto it = bindings_.begin(); it != bindings_.end(); ++it) showBox(it.key());
}

// An unparsable number stores nothing, and the box keeps its text. The column name in the UPDATE
// comes only from the binding table. After a failed write the row is read again, so the boxes show
// what is actually stored.
void TaxItem_Detail_Change::store(QLineEdit* box) {
    const Binding& b = bindings_[box];
    // An untouched box keeps the stored value exactly, however it is shown.
    if (folio_.id == 0 || box->text() == b.shown) return;
    QVariant value = box->text();
    if (b.kind != Kind::Text) {
        const std::optional<double> v = EntryNumber(box->text());
        if (!v) return;
        value = *v;
    }
    try {
        ctx_.de.exec(QStringLiteral("UPDATE Detail SET \"%1\" = ? WHERE id = ?")
                         .arg(QLatin1String(b.column)),
                     {value, folio_.id});
    } catch (const DbError& e) {
        reportDbError(e);
        reloadFolio();
        return;
    }
    // Typing "1.5" over a shown "1.5000" still writes 1.5, but trackChange then sees the same
    // value and leaves the recalculation flag alone.
    setColumn(folio_, b.column, value);
    showBox(box);
    if (b.kind != Kind::Text) trackChange(b.column, value.toDouble());
}

void TaxItem_Detail_Change::trackChange(const char* column, double value) {
    if (!IsLoaded) return;
    double* remembered = qstrcmp(column, "FACTOR") == 0     ? &RememberedFactor
                         : qstrcmp(column, "ACT_PTAX") == 0 ? &RememberedActual
                         : qstrcmp(column, "TXB_PTAX") == 0 ? &RememberedTaxable
                                                             : nullptr;
    if (!remembered || *remembered == value) return;
    *remembered = value;
    ctx_.state.setRecalcNeeded(true);
}

// Returns early when the box is locked, when there is no folio, or when the box is untouched.
// StoreTypedNetTax uses the collection fee rate and returns the stored net, fee and levy; all
// three are redisplayed.
void TaxItem_Detail_Change::txtNET_LostFocus() {
    if (txtNET->isReadOnly() || folio_.id == 0 || txtNET->text() == bindings_[txtNET].shown) return;
    const std::optional<double> net = EntryNumber(txtNET->text());
    if (!net) return;
    TypedNetTax stored;
    try {
        stored = StoreTypedNetTax(ctx_.de, folio_.id, *net, ctx_.state.CollectionFeeRate);
    } catch (const DbError& e) {
        reportDbError(e);
        reloadFolio();
        return;
    }
    // The other folios' shares and the totals depend on it.
    if (*net != folio_.NET) ctx_.state.setRecalcNeeded(true);
    folio_.NET = stored.NET;
    folio_.FEE = stored.FEE;
    folio_.LEVY = stored.LEVY;
    for (QLineEdit* b : {txtNET, txtFEE, txtLEVY}) showBox(b);
}

// Always returns false so that a check can end with "return refuse(...)". It puts the message on
// the message line and beeps.
bool TaxItem_Detail_Change::refuse(QLineEdit* box, const QString& message) {
    f_.Text_Msg->setText(message);
    ctx_.prompt.beep();
    Q_UNUSED(box); // the leave checks keep the focus in it
    return false;
}

// If the read fails, folio_ is kept as it was, but the boxes are still redisplayed from it, which
// undoes unsaved typing.
void TaxItem_Detail_Change::reloadFolio() {
    try {
        if (auto folio = ctx_.de.byId<DetailRow>(folio_.id)) folio_ = *folio;
    } catch (const DbError& e) {
        reportDbError(e);
    }
    showFolio();
}

// Type P hides the override and unticks it. Other types take the tick from OVERRIDE being "Y".
// Either way Label_Overridden then follows the tick through the timer.
void TaxItem_Detail_Change::SetupFieldsForTaxType() {
    if (folio_.id == 0) return;
    Check_Grant->setChecked(folio_.GRANT == u"GRANT");
    f_.showForTaxType(item_.TAX_TYPE);
    if (item_.TAX_TYPE.toUpper() == u"P") {
        Check_Overridden->setChecked(false);
        Check_Overridden->setVisible(false);
        Label_Overridden->setVisible(false);
    } else {
        Check_Overridden->setVisible(true);
        Check_Overridden->setChecked(folio_.OVERRIDE == u"Y");
    }
}

// The amounts are shown when no recalculation is needed or when the tax is overridden. For
// example, when a recalculation is needed and the tax is not overridden, the fee and levy are
// hidden and the recalculation notice is shown. The Grant caption follows the stored row, not the
// tick.
void TaxItem_Detail_Change::Timer1_Timer() {
    const bool recalc = ctx_.state.RecalcNeeded();
    const bool overridden = Check_Overridden->isChecked();
    const bool amounts = !recalc || overridden;
    for (QWidget* w : {static_cast<QWidget*>(lblFieldLabel[1]), static_cast<QWidget*>(lblFieldLabel[2]),
                       static_cast<QWidget*>(Line1), static_cast<QWidget*>(txtFEE),
                       static_cast<QWidget*>(txtLEVY)})
        w->setVisible(amounts);
    Label_Overridden->setVisible(overridden);
    Label_Recalc->setVisible(recalc);

    if (folio_.GRANT == u"GRANT") {
        Check_Grant->setText(QStringLiteral("GRANT"));
        SetTextColour(Check_Grant, ColourBGR(0xFF0000));
        lblFieldLabel[2]->setText(QStringLiteral("Grant:"));
    } else {
        Check_Grant->setText(QStringLiteral("Grant"));
        SetTextColour(Check_Grant, QPalette().color(QPalette::ButtonText));
        lblFieldLabel[2]->setText(QStringLiteral("Levy:"));
    }

    // The lock changes only when it disagrees with the tick, so repeated ticks do not re-lock the
    // box.
    if (overridden == txtNET->isReadOnly()) SetBoxLocked(txtNET, !overridden);
}

// columns and values are paired by index, so both lists must be the same length. For example, the
// grant columns give SET "GRANT" = ?, "FOLIO_STAT_CD" = ?, "EXEMPT_IND" = ?, followed by the id.
// The commit is reached only if the UPDATE succeeds, and folio_ and the recalculation flag change
// only after it.
void TaxItem_Detail_Change::storeFlags(const QStringList& columns, const QStringList& values) {
    QStringList sets;
    QVariantList binds;
    for (const QString& c : columns) sets << u'"' + c + QStringLiteral("\" = ?");
    for (const QString& v : values) binds << v;
    binds << folio_.id;
    try {
        DE::Transaction t(ctx_.de);
        ctx_.de.exec(QStringLiteral("UPDATE Detail SET %1 WHERE id = ?").arg(sets.join(u", ")), binds);
        t.commit();
    } catch (const DbError& e) {
        reportDbError(e);
        reloadFolio();
        return;
    }
    for (int i = 0; i < columns.size(); ++i)
        setColumn(folio_, columns[i].toLatin1().constData(), values[i]);
    ctx_.state.setRecalcNeeded(true);
}

// Stores only when the tick and the row disagree. The tick is then reset from the row with its
// signals blocked, so the reset does not call this slot again.
void TaxItem_Detail_Change::Check_Grant_Click() {
    if (folio_.id == 0) return;
    const bool granted = folio_.GRANT == u"GRANT";
    const QStringList columns = {QStringLiteral("GRANT"), QStringLiteral("FOLIO_STAT_CD"),
                                 QStringLiteral("EXEMPT_IND")};
    if (Check_Grant->isChecked() && !granted)
        storeFlags(columns, {QStringLiteral("GRANT"), QStringLiteral("3"), QStringLiteral("Y")});
    else if (!Check_Grant->isChecked() && granted)
        storeFlags(columns, {QStringLiteral(" "), QStringLiteral("1"), QStringLiteral(" ")});
    // A failed store shows the row as it is.
    const QSignalBlocker block(Check_Grant);
    Check_Grant->setChecked(folio_.GRANT == u"GRANT");
}

// The net label's bold and colour follow the tick, and processEvents repaints them at once.
void TaxItem_Detail_Change::Check_Overridden_Click() {
    if (folio_.id == 0) return;
    const bool ticked = Check_Overridden->isChecked();
    if (ticked && folio_.OVERRIDE != u"Y")
        storeFlags({QStringLiteral("OVERRIDE")}, {QStringLiteral("Y")});
    else if (!ticked && folio_.OVERRIDE == u"Y")
        storeFlags({QStringLiteral("OVERRIDE")}, {QStringLiteral(" ")});
    QFont font = lblFieldLabel[0]->font();
    font.setBold(ticked);
    lblFieldLabel[0]->setFont(font);
    SetTextColour(lblFieldLabel[0],
                  ticked ? ColourBGR(0xC00000) : QPalette().color(QPalette::ButtonText));
    QCoreApplication::processEvents();
}

// Resetting the baseline values stops the new folio's own amounts from counting as changes.
// IsLoaded keeps its value.
void TaxItem_Detail_Change::moveTo(const DetailRow& row) {
    folio_ = row;
    ctx_.state.currentDetailId = row.id;
    showFolio();
    SetupFieldsForTaxType();
    RememberedFactor = folio_.FACTOR;
    RememberedActual = folio_.ACT_PTAX;
    RememberedTaxable = folio_.TXB_PTAX;
}

// Checking the focused box first stores any pending edit before moving, or stays put if the edit
// is refused. NotListed leaves the message line blank.
void TaxItem_Detail_Change::step(bool forward) {
    if (!checks_->checkFocused()) return;
    f_.Text_Msg->setText(QString());
    if (folio_.id == 0) return;
    try {
        const FolioStepResult r =
            StepToActiveFolio(ctx_.de, item_.key(), listOrder_, folio_.id, forward);
        switch (r.step) {
        case FolioStep::Moved:
            if (auto row = ctx_.de.byId<DetailRow>(r.folioId)) moveTo(*row);
            f_.Text_Msg->setText(forward ? QStringLiteral("Positioned to the next active Detail")
                                         : QStringLiteral("Positioned to the previous Active Detail"));
            break;
        case FolioStep::EndOfDetails: f_.Text_Msg->setText(QStringLiteral("End of Details")); break;
        case FolioStep::EndOfDetailList:
            f_.Text_Msg->setText(QStringLiteral("End of Detail List"));
            break;
        case FolioStep::BeginningOfList:
            f_.Text_Msg->setText(QStringLiteral("Begining of Detail List"));
            break;
        case FolioStep::NotListed: break;
        }
    } catch (const DbError& e) {
        reportDbError(e);
    }
}

void TaxItem_Detail_Change::Command_Next_Click() { step(true); }

void TaxItem_Detail_Change::Command_Previous_Click() { step(false); }

// Every other edit has already been stored when its box was left, so only the focused box needs
// checking before the dialog closes.
void TaxItem_Detail_Change::Command_OK_Click() {
    if (!checks_->checkFocused()) return;
    accept();
}

} // namespace lumo
