/*
 * Shows every District row in a grid ordered by group and codes, and starts the tax item windows
 * from its buttons and menu entries through the injected TaxItemGroupActions. A change of grid row
 * writes the row's id to AppState::currentDistrictId, which is how the actions learn which tax
 * item to open. runAction wraps each action: it locks the main buttons, runs the action modally,
 * reports a DbError, turns an EndProgram into closing this dialog, and then refreshGrid reads the
 * rows again and makes the grid and AppState agree on the current item. Form_Load runs once from
 * the constructor, after all widgets exist.
 */
#include "screens/taxitemgroup.h"

#include "core/numbers.h"
#include "core/ui/widgets.h"
#include "core/system.h"
#include "core/ui/busy.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace lumo {

// Each entry gives caption, District column, format and width; amount columns use the Standard
// format and codes and counts use Plain, and the list order is the grid's column order.
QList<GridColumn> TaxItem_Group::gridColumns() {
    const auto P = GridFormat::Plain;
    const auto S = GridFormat::Standard;
    return {
        {QStringLiteral("Group"), QStringLiteral("GROUP"), P, 1667},
        {QStringLiteral("Regional District Code"), QStringLiteral("REG_DIST"), P, 1244},
        {QStringLiteral("Jurisdiction District Code"), QStringLiteral("JUR_DIST"), P, 1588},
        {QStringLiteral("Jurisdiction Catalogue Code"), QStringLiteral("JUR_CAT_CD"), P, 1508},
        {QStringLiteral("Jurisdiction Item"), QStringLiteral("JUR_ITEM"), P, 1614},
        {QStringLiteral("Parcel Type (A / F / H / P)"), QStringLiteral("TAX_TYPE"), P, 953},
        {QStringLiteral("Regional District Name"), QStringLiteral("REG_NM"), P, 2725},
        {QStringLiteral("Jurisdiction Name"), QStringLiteral("JUR_NM"), P, 2725},
        {QStringLiteral("Electorial Area"), QStringLiteral("PARQ_NM"), P, 4154},
        {QStringLiteral("Contact Name"), QStringLiteral("CONT_NM"), P, 2196},
        {QStringLiteral("Contact Phone Number"), QStringLiteral("CONT_PH"), P, 1561},
        {QStringLiteral("Minimum Amount (Only F/H)"), QStringLiteral("MIN_AMT"), S, 2725},
        {QStringLiteral("Maximum Amount (Only F/H)"), QStringLiteral("MAX_AMT"), S, 1455},
        {QStringLiteral("Taxable Estimate Amount (Only A/F/H)"), QStringLiteral("TAX_EST"), S, 2011},
        {QStringLiteral("Actual Estimate Amount (Only A/F/H)"), QStringLiteral("ACT_EST"), S, 2090},
        {QStringLiteral("Requisition Amount"), QStringLiteral("PARQ_AMT"), S, 2117},
        {QStringLiteral("Active Count"), QStringLiteral("ACT_Y"), P, 1032},
        {QStringLiteral("Inactive Count"), QStringLiteral("ACT_N"), P, 1217},
        {QStringLiteral("Calculated Taxable Amount (Only A/F/H)"), QStringLiteral("TAX"), S, 2196},
        {QStringLiteral("Calculated Actual Amount (Only A/F/H)"), QStringLiteral("ACT"), S, 1773},
        {QStringLiteral("Calculated Net Amount"), QStringLiteral("NET"), S, 2725},
        {QStringLiteral("Calculated Collection Fee Amount"), QStringLiteral("FEE"), S, 2090},
        {QStringLiteral("Calculated Total Levy Amount"), QStringLiteral("TOTAL_LEVY"), S, 2143},
        {QStringLiteral("GIL Active Count"), QStringLiteral("ACT_Y_GIL"), P, 1085},
        {QStringLiteral("GIL Inactive Count"), QStringLiteral("ACT_N_GIL"), P, 1164},
        {QStringLiteral("GIL Calculated Grantable Amount (Only A/F/H)"), QStringLiteral("TAX_GIL"), S, 2223},
        {QStringLiteral("GIL Calculated Actual Amount (Only A/F/H)"), QStringLiteral("ACT_GIL"), S, 1826},
        {QStringLiteral("GIL Calculated Net Amount"), QStringLiteral("NET_GIL"), S, 1984},
        {QStringLiteral("GIL Calculated Collection Fee Amount"), QStringLiteral("FEE_GIL"), S, 2249},
        {QStringLiteral("GIL Calculated Total Grant Amount"), QStringLiteral("TOTAL_GIL"), S, 2143},
        {QStringLiteral("Folio Mask"), QStringLiteral("FOLIO_MASK"), P, 2302},
        {QStringLiteral("Total Factor Count"), QStringLiteral("TOT_FACTOR"), P, 2725},
    };
}

// The widgets are built first, because setMainButtonsEnabled and Form_Load reach through the
// button and grid pointers that stay null until then.
TaxItem_Group::TaxItem_Group(Context& ctx, TaxItemGroupActions actions, QWidget* parent)
    : QDialog(parent), ctx_(ctx), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("TaxItem_Group"));
    setWindowTitle(kAppTitle);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kLightYellow);
    setPalette(pal);
    setAutoFillBackground(true);
    resize(DesignUnits::windowSize(this, 11910, 6285));

    auto* menuBar = new QMenuBar(this);
    // Each menu entry is owned by its menu and is disabled when its action is unset, matching the
    // button states from setMainButtonsEnabled.
    auto addEntry = [&](QWidget* menu, const char* name, const QString& text, bool enabled,
                        void (TaxItem_Group::*slot)()) {
        auto* a = new QAction(text, menu);
        a->setObjectName(QLatin1String(name));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, slot);
        menu->addAction(a);
        return a;
    };
    addEntry(menuBar, "mnuChangeRequisition", QStringLiteral("Change Requisition"),
             bool(actions_.Command_AgencyInformation), &TaxItem_Group::Command_AgencyInformation_Click);
    addEntry(menuBar, "mnuSelectItems", QStringLiteral("Select Tax Item Details"),
             bool(actions_.Command_Details), &TaxItem_Group::Command_Details_Click);
    auto* exchange = new QMenu(QStringLiteral("Data Exchange"), menuBar);
    exchange->menuAction()->setObjectName(QStringLiteral("mnuDataExchange"));
    addEntry(exchange, "mnuExport", QStringLiteral("Export"), bool(actions_.Command_Export),
             &TaxItem_Group::Command_Export_Click);
    addEntry(exchange, "mnuExportHelp", QStringLiteral("Export Help"),
             bool(actions_.Command_Exp_Help), &TaxItem_Group::Command_Exp_Help_Click);
    addEntry(exchange, "mnuImport", QStringLiteral("Import"), bool(actions_.Command_Import),
             &TaxItem_Group::Command_Import_Click);
    addEntry(exchange, "mnuImportHelp", QStringLiteral("Import Help"),
             bool(actions_.Command_Imp_Help), &TaxItem_Group::Command_Imp_Help_Click);
    // The submenu is usable when any of its four actions exists; with none it is shown disabled.
    exchange->menuAction()->setEnabled(actions_.Command_Export || actions_.Command_Exp_Help ||
                                       actions_.Command_Import || actions_.Command_Imp_Help);
    menuBar->addMenu(exchange);
    addEntry(menuBar, "mnuClose", QStringLiteral("Close"), true, &TaxItem_Group::Command_Close_Click);

    auto* title = new QLabel(QStringLiteral("Tax Item"), this);
    title->setObjectName(QStringLiteral("LabelTaxItem"));

    grid_ = new DataGrid(this);
    grid_->setObjectName(QStringLiteral("TDBGrid"));
    model_ = new GridModel(ctx_.de, QStringLiteral("District"), gridColumns(), this);
    // GROUP is quoted because it is an SQL keyword; without the quotes the ordering clause would
    // not parse.
    model_->setQuery(QStringLiteral("ORDER BY \"GROUP\", REG_DIST, JUR_DIST, JUR_CAT_CD, JUR_ITEM"));
    grid_->bind(model_, 5);
    // Activating a row (such as Enter or a double click) opens the details, and a row change only
    // updates the shared current item and the message line.
    connect(grid_, &DataGrid::activateRow, this, &TaxItem_Group::TDBGrid_ActivateRow);
    connect(grid_, &DataGrid::currentRowChanged, this, &TaxItem_Group::TDBGrid_CurrentRowChanged);

    auto* infoFrame = new QGroupBox(QStringLiteral("<Tax Item Information>"), this);
    infoFrame->setObjectName(QStringLiteral("FrameTaxItemInformation"));
    Command_AgencyInformation =
        MakeButton(infoFrame, "Command_AgencyInformation", QStringLiteral("&Change"),
                   QStringLiteral("View/Update the Selected Agency's Information"));
    auto* changeLabel = new QLabel(QStringLiteral("Change Requisition"), infoFrame);
    changeLabel->setObjectName(QStringLiteral("LabelChangeRequisition"));
    changeLabel->setAlignment(Qt::AlignCenter);
    auto* infoLayout = new QVBoxLayout(infoFrame);
    infoLayout->addWidget(Command_AgencyInformation);
    infoLayout->addWidget(changeLabel);

    auto* detailFrame = new QGroupBox(QStringLiteral("<Tax Item Details>"), this);
    detailFrame->setObjectName(QStringLiteral("FrameTaxItemDetail"));
    Command_Details = MakeButton(detailFrame, "Command_Details", QStringLiteral("&Select"),
                                 QStringLiteral("View/Update the Selected  Agency's Payment Records"));
    // The grid takes Enter itself, so the default button acts only when the grid
    // does not have the focus.
    Command_Details->setDefault(true);
    auto* detailLayout = new QVBoxLayout(detailFrame);
    detailLayout->addWidget(Command_Details);

    Command_Close = MakeButton(this, "Command_Close", QStringLiteral("&Close"),
                               QStringLiteral("Close this window"));

    FrameExpImp = new QGroupBox(QStringLiteral("< Data Exchange >"), this);
    FrameExpImp->setObjectName(QStringLiteral("FrameExpImp"));
    auto* expImp = new QHBoxLayout(FrameExpImp);
    expImp->addWidget(MakeButton(FrameExpImp, "Command_Export", QStringLiteral("Export"),
                                 QStringLiteral("Export all LUMO details to an SQLite table "
                                                "that can be exported to many different file formats.")));
    expImp->addWidget(MakeButton(FrameExpImp, "Command_Exp_Help", QStringLiteral("?"),
                                 QStringLiteral("Click for information about the 'Export' process")));
    expImp->addWidget(MakeButton(FrameExpImp, "Command_Import", QStringLiteral("Import"),
                                 QStringLiteral("Import LUMO details from an SQLite table.")));
    expImp->addWidget(MakeButton(FrameExpImp, "Command_Imp_Help", QStringLiteral("?"),
                                 QStringLiteral("Click for information about the 'Import' process")));
    // The frame stays hidden, so export and import are reached only through the Data Exchange
    // menu.
    FrameExpImp->setVisible(false);

    Text_Msg = new QLineEdit(QStringLiteral("Please select the Tax Item and press the desired button."),
                             this);
    Text_Msg->setObjectName(QStringLiteral("Text_Msg"));
    Text_Msg->setReadOnly(true);
    KeepMessageStartInView(Text_Msg);
    QPalette msgPal = Text_Msg->palette();
    msgPal.setColor(QPalette::Text, Qt::blue);
    // The read-only message line takes the button colour as its base, so it reads as a status
    // panel and not as an input box.
    msgPal.setColor(QPalette::Base, QPalette().color(QPalette::Button));
    Text_Msg->setPalette(msgPal);

    connect(Command_AgencyInformation, &QPushButton::clicked, this,
            &TaxItem_Group::Command_AgencyInformation_Click);
    connect(Command_Details, &QPushButton::clicked, this, &TaxItem_Group::Command_Details_Click);
    connect(Command_Close, &QPushButton::clicked, this, &TaxItem_Group::Command_Close_Click);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(infoFrame);
    buttons->addWidget(detailFrame);
    buttons->addStretch();
    buttons->addWidget(FrameExpImp);
    buttons->addWidget(Command_Close, 0, Qt::AlignBottom);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->addWidget(title);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    layout->addWidget(Text_Msg);

    // Called before Form_Load so buttons whose actions are unset start disabled.
    setMainButtonsEnabled(true);
    Form_Load();
    FitLaidOutWindow(this);
}

// Close depends only on the flag; the other two also need their action set, so unlocking after an
// action never enables an entry that has nothing to run.
void TaxItem_Group::setMainButtonsEnabled(bool enabled) {
    Command_AgencyInformation->setEnabled(enabled && bool(actions_.Command_AgencyInformation));
    Command_Close->setEnabled(enabled);
    Command_Details->setEnabled(enabled && bool(actions_.Command_Details));
}

void TaxItem_Group::reportDbError(const DbError& e) {
    ctx_.prompt.critical(e.reason());
}

void TaxItem_Group::Form_Load() {
    // The rate lives in AppState; NaN, 0 or a negative rate becomes 0.0525, while any positive
    // rate already there is kept.
    double& rate = ctx_.state.CollectionFeeRate;
    if (std::isnan(rate) || rate <= 0) rate = 0.0525;
    {
        // Loading is not a move of the user's: the starting message stays.
        const QSignalBlocker quiet(grid_);
        try {
            grid_->rebind();
            grid_->moveFirst();
        } catch (const DbError& e) {
            reportDbError(e);
        }
    }
    // Runs even after a load error, so AppState follows whatever row the grid ended on.
    ctx_.state.currentDistrictId = grid_->currentId();
    // A fresh load starts with no recalculation pending.
    ctx_.state.setRecalcNeeded(false);
}

void TaxItem_Group::refreshGrid() {
    try {
        // A failed reread is reported and the grid keeps what it has; the current row is still
        // settled below.
        grid_->rebind();
    } catch (const DbError& e) {
        reportDbError(e);
    }
    // An action may have changed currentDistrictId (the folio list, for example); the grid is
    // moved to that item, and copying the grid's id back makes AppState follow the grid when that
    // item is no longer listed.
    if (ctx_.state.currentDistrictId != grid_->currentId())
        grid_->setCurrentId(ctx_.state.currentDistrictId);
    ctx_.state.currentDistrictId = grid_->currentId();
}

void TaxItem_Group::Form_Activate() {
    // Windows opened from here can leave the busy pointer on for the caller to clear; regaining
    // activation clears it, and processEvents lets the pointer change show at once.
    BusyCursor::set(false);
    QCoreApplication::processEvents();
}

void TaxItem_Group::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // ActivationChange arrives both when the window gains and when it loses activation;
    // isActiveWindow keeps only the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Form_Activate();
}

void TaxItem_Group::keyPressEvent(QKeyEvent* event) {
    // Closing this window saves the data file and ends the program: only Close, its
    // menu entry and the close box do that, never a stray Escape.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TaxItem_Group::runAction(const std::function<void(TaxItem_Group&)>& action,
                              bool lockButtons) {
    // An unset action does nothing at all: no button lock and no refresh.
    if (!action) return;
    if (lockButtons) setMainButtonsEnabled(false);
    try {
        // The action runs modally inside this call, and the locked buttons keep a second click
        // from starting another window meanwhile.
        action(*this);
    } catch (const DbError& e) {
        reportDbError(e);
    } catch (const EndProgram& end) {
        // Not through the event loop: close, and let the caller end the program.
        endRequested_ = end;
        // The buttons are unlocked again but the grid is not reread, since the dialog is closing.
        if (lockButtons) setMainButtonsEnabled(true);
        done(QDialog::Rejected);
        return;
    }
    if (lockButtons) setMainButtonsEnabled(true);
    // Runs after a reported DbError too, so the grid shows the database as the failed action left
    // it.
    refreshGrid();
}

void TaxItem_Group::Command_AgencyInformation_Click() {
    // The properties window needs a tax item to work on.
    if (grid_->noCurrentRow()) return;
    runAction(actions_.Command_AgencyInformation, true);
}

void TaxItem_Group::Command_Details_Click() {
    // Without a current row there is no tax item for the folio list to show.
    if (grid_->noCurrentRow()) return;
    runAction(actions_.Command_Details, true);
    // The folio list can leave the busy pointer set; it is cleared once the list has closed,
    // whatever happened inside.
    BusyCursor::set(false);
}

// Accepting is the normal way out and leaves endRequested unset.
void TaxItem_Group::Command_Close_Click() { accept(); }

// The exchange entries keep the main buttons enabled while they run but still refresh the grid,
// since an import can change the rows.
void TaxItem_Group::Command_Export_Click() { runAction(actions_.Command_Export, false); }
void TaxItem_Group::Command_Exp_Help_Click() { runAction(actions_.Command_Exp_Help, false); }
void TaxItem_Group::Command_Import_Click() { runAction(actions_.Command_Import, false); }
void TaxItem_Group::Command_Imp_Help_Click() { runAction(actions_.Command_Imp_Help, false); }

void TaxItem_Group::TDBGrid_ActivateRow() {
    // Activation on an empty grid is ignored before the click handler is reached.
    if (!grid_->noCurrentRow()) Command_Details_Click();
}

void TaxItem_Group::TDBGrid_CurrentRowChanged() {
    ctx_.state.currentDistrictId = grid_->currentId();
    // A row moved by the user clears the message line, the starting prompt included.
    Text_Msg->clear();
}

} // namespace lumo
