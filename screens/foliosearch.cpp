/*
 * Runs a modal dialog that finds a folio of the current tax item. Two check boxes each enable one
 * criterion, folio number or client name. Find checks the criteria, builds a query with
 * FolioSearchQuery limited to the tax item's key, and rebinds the result grid to it. Select, or
 * activating a row, checks again that the chosen folio still belongs to that tax item, stores its
 * id in the state's currentDetailId and accepts. Form_Load must run first, since it reads the key
 * that every search depends on.
 */
#include "screens/foliosearch.h"

#include "core/foliolist.h"
#include "core/ui/widgets.h"
#include "core/numbers.h"
#include "core/system.h"
#include "core/ui/busy.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace lumo {

namespace {
// Background of a criterion box while its check box is off; criterionToggled puts back the
// palette's Base colour when the box is switched on.
const QColor kDisabledBox(224, 224, 224);
const QColor kCriterionBlue(0, 0, 192);


// Changes only the Base role, the background behind the text, on a copy of the box's palette; all
// other roles keep their values.
void setBoxColour(QLineEdit* box, const QColor& colour) {
    QPalette p = box->palette();
    p.setColor(QPalette::Base, colour);
    box->setPalette(p);
}
} // namespace

// Eight columns read from the Detail table, with the folio number first.
QList<GridColumn> TaxItem_Detail_Search::gridColumns() {
    return {
        {QStringLiteral("Folio Number"), QStringLiteral("FOLIO_DISP"), GridFormat::Plain, 1799,
         true},
        {QStringLiteral("Client Name"), QStringLiteral("CLNT1_NM"), GridFormat::Plain, 3572},
        {QStringLiteral("Client Address Line 1"), QStringLiteral("ADDR1"), GridFormat::Plain, 3000},
        {QStringLiteral("Client Address Line 2"), QStringLiteral("ADDR2"), GridFormat::Plain, 3000},
        {QStringLiteral("Client Address Line 3"), QStringLiteral("ADDR3"), GridFormat::Plain, 3000},
        {QStringLiteral("Client Address Line 4"), QStringLiteral("ADDR4"), GridFormat::Plain, 3000},
        {QStringLiteral("Client Address Line 5"), QStringLiteral("ADDR5"), GridFormat::Plain, 3000},
        {QStringLiteral("Legal Description"), QStringLiteral("LEGAL_DESC"), GridFormat::Plain, 3500},
    };
}

TaxItem_Detail_Search::TaxItem_Detail_Search(Context& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("TaxItem_Detail_Search"));
    setWindowTitle(kAppTitle);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kLightYellow);
    setPalette(pal);
    setAutoFillBackground(true);
    resize(DesignUnits::windowSize(this, 9255, 8910));

    auto* Label1 = new QLabel(QStringLiteral("Tax Item Detail Search"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont titleFont = Label1->font();
    titleFont.setBold(true);
    titleFont.setPointSize(12);
    Label1->setFont(titleFont);
    QPalette bluePal = Label1->palette();
    bluePal.setColor(QPalette::WindowText, Qt::blue);
    Label1->setPalette(bluePal);

    auto* Frame1 = new QGroupBox(QStringLiteral("<Search Criteria>"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto makeCheck = [&](const char* name, const QString& text) {
        auto* c = new QCheckBox(text, Frame1);
        c->setObjectName(QLatin1String(name));
        QFont f = c->font();
        f.setBold(true);
        c->setFont(f);
        QPalette p = c->palette();
        p.setColor(QPalette::WindowText, kCriterionBlue);
        c->setPalette(p);
        return c;
    };
    // Each box starts disabled and grey to match its unchecked check box. Installing the filter
    // here is what lets eventFilter act on focus changes for this box.
    auto makeBox = [&](const char* name, int maxLength) {
        auto* t = new QLineEdit(Frame1);
        t->setObjectName(QLatin1String(name));
        // Limits typing: 20 characters for the folio number and 70 for the client name.
        t->setMaxLength(maxLength);
        t->setEnabled(false);
        setBoxColour(t, kDisabledBox);
        t->installEventFilter(this);
        return t;
    };
    Check_FOLIO = makeCheck("Check_FOLIO", QStringLiteral("Folio Number"));
    txtFOLIO_DISP = makeBox("txtFOLIO_DISP", 20);
    Check_NAME = makeCheck("Check_NAME", QStringLiteral("Client Name"));
    txtNAME = makeBox("txtNAME", 70);
    auto* criteria = new QGridLayout(Frame1);
    criteria->addWidget(Check_FOLIO, 0, 0);
    criteria->addWidget(txtFOLIO_DISP, 0, 1);
    criteria->addWidget(Check_NAME, 1, 0);
    criteria->addWidget(txtNAME, 1, 1);
    connect(Check_FOLIO, &QCheckBox::toggled, this, &TaxItem_Detail_Search::Check_FOLIO_Click);
    connect(Check_NAME, &QCheckBox::toggled, this, &TaxItem_Detail_Search::Check_NAME_Click);

    Command_Find = MakeButton(this, "Command_Find", QStringLiteral("&Find"),
                              QStringLiteral("Find Payments matching the search criteria"));
    Command_Find->setDefault(true);

    auto* Frame2 = new QGroupBox(QStringLiteral("<Search Result>"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    // The model reads the Detail table. Its query tail is set only by Form_Load and Command_Find.
    model_ = new GridModel(ctx_.de, QStringLiteral("Detail"), gridColumns(), this);
    grid_ = new DataGrid(Frame2);
    grid_->setObjectName(QStringLiteral("TDBGrid"));
    grid_->bind(model_, 3);
    connect(grid_, &DataGrid::activateRow, this, &TaxItem_Detail_Search::TDBGrid_ActivateRow);
    auto* resultLayout = new QVBoxLayout(Frame2);
    resultLayout->addWidget(grid_);

    Command_Select = MakeButton(this, "Command_Select", QStringLiteral("&Select"),
                                QStringLiteral("View/Update the Selected  Agency's Payment Records"));
    Command_Select->setEnabled(false);
    Command_Close = MakeButton(this, "Command_Close", QStringLiteral("Close"),
                               QStringLiteral("Close this window"));
    connect(Command_Find, &QPushButton::clicked, this, &TaxItem_Detail_Search::Command_Find_Click);
    connect(Command_Select, &QPushButton::clicked, this, &TaxItem_Detail_Search::Command_Select_Click);
    connect(Command_Close, &QPushButton::clicked, this, &TaxItem_Detail_Search::Command_Close_Click);

    // Text_Msg is read-only and takes no focus, so it only ever shows the dialog's own messages.
    Text_Msg = new QLineEdit(
        QStringLiteral("Please set the selection criteria and press the \"Find\" button."), this);
    Text_Msg->setObjectName(QStringLiteral("Text_Msg"));
    Text_Msg->setReadOnly(true);
    KeepMessageStartInView(Text_Msg);
    Text_Msg->setFocusPolicy(Qt::NoFocus);
    QPalette msgPal = Text_Msg->palette();
    msgPal.setColor(QPalette::Text, Qt::blue);
    msgPal.setColor(QPalette::Base, QPalette().color(QPalette::Button));
    Text_Msg->setPalette(msgPal);

    auto* findRow = new QHBoxLayout;
    findRow->addWidget(Frame1, 1);
    findRow->addWidget(Command_Find, 0, Qt::AlignBottom);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command_Select);
    buttons->addWidget(Command_Close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(findRow);
    layout->addWidget(Frame2, 1);
    layout->addLayout(buttons);
    layout->addWidget(Text_Msg);

    setTabOrder(Check_FOLIO, txtFOLIO_DISP);
    setTabOrder(txtFOLIO_DISP, Check_NAME);
    setTabOrder(Check_NAME, txtNAME);
    setTabOrder(txtNAME, Command_Find);
    setTabOrder(Command_Find, grid_);
    setTabOrder(grid_, Command_Select);
    setTabOrder(Command_Select, Command_Close);

    // Form_Load needs the model and grid to exist, because it sets the model's query and rebinds
    // the grid.
    Form_Load();
    FitLaidOutWindow(this);
}

void TaxItem_Detail_Search::reportDbError(const DbError& e) {
    ctx_.prompt.critical(e.reason());
}

void TaxItem_Detail_Search::Form_Load() {
    try {
        // If no tax item is found, districtKey_ is left empty and later searches use that empty
        // key.
        std::optional<DistrictRow> item = ctx_.de.byId<DistrictRow>(ctx_.state.currentDistrictId);
        districtKey_ = item ? item->key() : QString();
        // Nothing is listed until the first Find.
        model_->setQuery(QStringLiteral("WHERE 0"));
        // Rebinding applies the "WHERE 0" tail, so the grid opens with no rows and Select stays
        // disabled.
        grid_->rebind();
    } catch (const DbError& e) {
        reportDbError(e);
    }
}

void TaxItem_Detail_Search::Form_Activate() {
    // Each time the window becomes active, the busy cursor is turned off and pending events are
    // handled before returning.
    BusyCursor::set(false);
    QCoreApplication::processEvents();
}

void TaxItem_Detail_Search::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Losing activation also sends ActivationChange, so the isActiveWindow check lets only gaining
    // it run Form_Activate.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Form_Activate();
}

bool TaxItem_Detail_Search::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    // Only the two criterion boxes are handled, and every event still goes on to QDialog, so
    // nothing is swallowed.
    if (box && (box == txtFOLIO_DISP || box == txtNAME)) {
        // selectAll is queued with a zero-length timer so it runs after the focus event has been
        // handled. Leaving the box trims its blanks.
        if (event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, box, &QLineEdit::selectAll);
        else if (event->type() == QEvent::FocusOut)
            box->setText(TrimBlanks(box->text()));
    }
    return QDialog::eventFilter(watched, event);
}

// Shared by both check boxes. Switching a criterion off keeps its text, but Command_Find ignores
// any box whose check box is off.
void TaxItem_Detail_Search::criterionToggled(QCheckBox* check, QLineEdit* box) {
    const bool on = check->isChecked();
    box->setEnabled(on);
    setBoxColour(box, on ? QPalette().color(QPalette::Base) : kDisabledBox);
    if (on) box->setFocus();
}

void TaxItem_Detail_Search::Check_FOLIO_Click() { criterionToggled(Check_FOLIO, txtFOLIO_DISP); }
void TaxItem_Detail_Search::Check_NAME_Click() { criterionToggled(Check_NAME, txtNAME); }

void TaxItem_Detail_Search::Command_Find_Click() {
    // Find stays disabled while it works and is enabled again on every return path, so a second
    // click cannot start another search meanwhile.
    Command_Find->setEnabled(false);
    const bool byFolio = Check_FOLIO->isChecked();
    const bool byName = Check_NAME->isChecked();
    // The checks run in a fixed order: no criterion, empty folio number, empty name. The first
    // that fails sets the message and returns, leaving the grid as it was.
    if (!byFolio && !byName) {
        Text_Msg->setText(QStringLiteral("No Search criteria has been selected!"));
        Command_Find->setEnabled(true);
        return;
    }
    if (byFolio && txtFOLIO_DISP->text().isEmpty()) {
        Text_Msg->setText(QStringLiteral("Folio Number Search has nothing entered to search on!"));
        Command_Find->setEnabled(true);
        txtFOLIO_DISP->setFocus();
        return;
    }
    if (byName && txtNAME->text().isEmpty()) {
        Text_Msg->setText(QStringLiteral("Client Name Search has nothing entered to search on!"));
        Command_Find->setEnabled(true);
        txtNAME->setFocus();
        return;
    }
    Text_Msg->clear();
    // std::nullopt marks a criterion that is not in use. For example, with only Client Name
    // checked and "ABC" typed, the call is FolioSearchQuery(districtKey_, nullopt, "ABC").
    const FolioQuery q =
        FolioSearchQuery(districtKey_, byFolio ? std::optional(txtFOLIO_DISP->text()) : std::nullopt,
                         byName ? std::optional(txtNAME->text()) : std::nullopt);
    model_->setQuery(q.tail, q.binds);
    // A database error is reported, but the row count below is still read, so the message and
    // Select follow whatever the model holds afterwards.
    try {
        grid_->rebind();
        grid_->moveFirst();
    } catch (const DbError& e) {
        reportDbError(e);
    }
    // Select is enabled only when rows came back. For example, 0 rows gives the no-match message,
    // 1 the found message and 3 the multiple-match message.
    const int found = model_->rowCount();
    Command_Select->setEnabled(found > 0);
    Text_Msg->setText(found == 0   ? QStringLiteral("There a no Tax Item Details matching the search criteria!")
                      : found == 1 ? QStringLiteral("Tax Item Detail Found!")
                                   : QStringLiteral("Multiple Tax item Details found that matched the search!"));
    Command_Find->setEnabled(true);
}

void TaxItem_Detail_Search::Command_Select_Click() {
    // Select is disabled first and stays disabled after a failed choice until a later Find returns
    // rows.
    Command_Select->setEnabled(false);
    // A current id of 0 is taken to mean no row is chosen, and the method returns without a
    // message.
    const qint64 chosen = grid_->currentId();
    if (chosen == 0) return;
    try {
        // The folio must still be one of the tax item's.
        const bool there = ctx_.de
                               .scalar(QStringLiteral("SELECT COUNT(*) FROM Detail WHERE id = ? AND DISTRICT = ?"),
                                       {chosen, districtKey_})
                               .toInt() > 0;
        // A folio that no longer belongs to this tax item ends Select silently, and the dialog
        // stays open.
        if (!there) return;
    } catch (const DbError& e) {
        reportDbError(e);
        return;
    }
    // Setting currentDetailId before accept is how the folio list learns which folio to make
    // current once the dialog closes.
    ctx_.state.currentDetailId = chosen;
    accept();
}

void TaxItem_Detail_Search::TDBGrid_ActivateRow() {
    // Activating a row acts as Select only when the grid has a current row.
    if (!grid_->noCurrentRow()) Command_Select_Click();
}

// Closing through reject leaves currentDetailId unchanged.
void TaxItem_Detail_Search::Command_Close_Click() { reject(); }

} // namespace lumo
