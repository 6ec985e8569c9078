/*
 * Shows one tax item's heading and its folios in a grid of two splits, and sends the side buttons
 * to actions the caller supplies. The constructor builds the widgets, applies the opening layout
 * and runs Form_Load, which reads the tax item, sets the sort order and query, recalculates and
 * picks a current folio. ctx_.state.currentDetailId is the shared current folio: handlers copy it
 * from the grid before work, and reloadFolios and EndBusy bring the grid back to it afterwards.
 * Most work runs through runBusy, which wraps it in BeginBusy and EndBusy, reports database errors
 * and turns EndProgram into closing through requestEnd.
 */
#include "screens/foliolist.h"

#include "core/calc.h"
#include "core/ui/widgets.h"
#include "core/foliolist.h"
#include "core/numbers.h"
#include "core/system.h"
#include "core/ui/busy.h"
#include "core/ui/framestyle.h"
#include "core/ui/placement.h"
#include "screens/logic/taxitemproperties.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace lumo {

namespace {
const QColor kDarkRed(128, 0, 0);
// Compared with the text in model column 3, the INACTIVE column of gridColumns, to tell an
// inactive folio from an active one.
const QString kInactive = QStringLiteral("INACTIVE");

int px(int twips) { return TwipsToPixels(twips); }


QRadioButton* makeOption(QWidget* parent, const char* name, const QString& text,
                         const QString& tip = QString()) {
    auto* o = new QRadioButton(text, parent);
    o->setObjectName(QLatin1String(name));
    o->setToolTip(tip);
    return o;
}

QGroupBox* makeFrame(QWidget* parent, const char* name, const QString& caption, bool blue = true) {
    auto* f = new QGroupBox(caption, parent);
    f->setObjectName(QLatin1String(name));
    if (blue) DesignFrameStyle::setCaptionColour(f, QColor(0, 0, 0xFF));
    return f;
}

QLineEdit* makeHeaderBox(QWidget* parent, const char* name) {
    auto* t = new QLineEdit(parent);
    t->setObjectName(QLatin1String(name));
    t->setReadOnly(true);
    return t;
}

// Runs `handler` when the option becomes selected, by the user or from code.
void onSelected(QRadioButton* option, QObject* receiver, std::function<void()> handler) {
    // The false toggle of the option being unchecked is ignored, so a change within a group runs
    // only the newly selected option's handler. setChecked from code runs it too, which is why
    // Form_Load and sortBy use IsLoading.
    QObject::connect(option, &QRadioButton::toggled, receiver, [handler](bool on) {
        if (on) handler();
    });
}
} // namespace

// Column order matters. Index 0, the folio number, is the only column shown in the left split, and
// currentFolioInactive reads index 3 by position, so inserting or moving columns ahead of them
// changes both.
QList<GridColumn> TaxItem_Details::gridColumns() {
    const auto P = GridFormat::Plain;
    const auto S = GridFormat::Standard;
    return {
        {QStringLiteral("Folio Number"), QStringLiteral("FOLIO_DISP"), P, 1799, true},
        {QStringLiteral("Folio Status Code"), QStringLiteral("FOLIO_STAT_CD"), P, 926},
        {QStringLiteral("Folio Source Code"), QStringLiteral("FOLIO_SOURCE_CD"), P, 1032},
        {QString(), QStringLiteral("INACTIVE"), P, 1508},
        {QString(), QStringLiteral("GRANT"), P, 1217},
        {QStringLiteral("Tax Calculation Overridden Y/N"), QStringLiteral("OVERRIDE"), P, 1561},
        {QStringLiteral("Net Tax Amount"), QStringLiteral("NET"), S, 1455},
        {QStringLiteral("Collection Fee Amount"), QStringLiteral("FEE"), S, 1429},
        {QStringLiteral("Levy Amount"), QStringLiteral("LEVY"), S, 1455},
        {QStringLiteral("Prorate Factor"), QStringLiteral("FACTOR"), P, 1032},
        {QStringLiteral("Actual Base Amount"), QStringLiteral("ACT_PTAX"), S, 1349},
        {QStringLiteral("Taxable Base Amount"), QStringLiteral("TXB_PTAX"), S, 1349},
        {QStringLiteral("Client Name"), QStringLiteral("CLNT1_NM"), P, 3572},
        {QStringLiteral("Client Address Line 1"), QStringLiteral("ADDR1"), P, 3863},
        {QStringLiteral("Client Address Line 2"), QStringLiteral("ADDR2"), P, 3863},
        {QStringLiteral("Client Address Line 3"), QStringLiteral("ADDR3"), P, 4101},
        {QStringLiteral("Client Address Line 4"), QStringLiteral("ADDR4"), P, 3995},
        {QStringLiteral("Client Address Line 5"), QStringLiteral("ADDR5"), P, 4101},
        {QStringLiteral("Legal Description"), QStringLiteral("LEGAL_DESC"), P, 5450},
    };
}

TaxItem_Details::TaxItem_Details(Context& ctx, TaxItemDetailsActions actions, QWidget* parent)
    : QDialog(parent), ctx_(ctx), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("TaxItem_Details"));
    setWindowTitle(kAppTitle);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kLightYellow);
    setPalette(pal);
    setAutoFillBackground(true);

    // Heading: the tax item's names and codes.
    auto* Label1 = new QLabel(QStringLiteral("Requisition Details"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont titleFont = Label1->font();
    titleFont.setBold(true);
    titleFont.setPointSize(12);
    Label1->setFont(titleFont);
    txtGROUP = makeHeaderBox(this, "txtGROUP");
    txtREG_NM = makeHeaderBox(this, "txtREG_NM");
    txtREG_DIST = makeHeaderBox(this, "txtREG_DIST");
    txtJUR_NM = makeHeaderBox(this, "txtJUR_NM");
    txtJUR_DIST = makeHeaderBox(this, "txtJUR_DIST");
    txtPARQ_NM = makeHeaderBox(this, "txtPARQ_NM");
    txtJUR_CAT_CD = makeHeaderBox(this, "txtJUR_CAT_CD");
    txtJUR_ITEM = makeHeaderBox(this, "txtJUR_ITEM");
    QList<QLabel*> lblFieldLabel;
    const QStringList fieldCaptions{"Group:", "/", "/", "Regional District:", "Jurisdiction:",
                                    "Specified Area:", "/"};
    for (int i = 0; i < fieldCaptions.size(); ++i) {
        auto* l = new QLabel(fieldCaptions[i], this);
        l->setObjectName(QStringLiteral("lblFieldLabel_%1").arg(i));
        lblFieldLabel << l;
    }
    // The four code boxes get a width cap, so the name boxes take the spare width of the heading.
    for (QLineEdit* code : {txtREG_DIST, txtJUR_DIST, txtJUR_CAT_CD, txtJUR_ITEM})
        code->setMaximumWidth(px(700));
    auto* heading = new QGridLayout;
    // Captions are placed by index: 0 is Group, 3 to 5 are the district, jurisdiction and area
    // captions, and 1, 2 and 6 are the "/" separators placed between the codes.
    heading->addWidget(lblFieldLabel[0], 0, 0);
    heading->addWidget(txtGROUP, 0, 1);
    heading->addWidget(lblFieldLabel[3], 1, 0);
    heading->addWidget(txtREG_NM, 1, 1);
    heading->addWidget(txtREG_DIST, 1, 2);
    heading->addWidget(lblFieldLabel[1], 1, 3);
    heading->addWidget(lblFieldLabel[4], 2, 0);
    heading->addWidget(txtJUR_NM, 2, 1);
    heading->addWidget(txtJUR_DIST, 2, 2);
    heading->addWidget(lblFieldLabel[2], 2, 3);
    heading->addWidget(lblFieldLabel[5], 3, 0);
    heading->addWidget(txtPARQ_NM, 3, 1);
    heading->addWidget(txtJUR_CAT_CD, 3, 2);
    heading->addWidget(lblFieldLabel[6], 3, 3);
    heading->addWidget(txtJUR_ITEM, 3, 4);

    auto* Frame2 = makeFrame(this, "Frame2", QStringLiteral("<Tax Item Info>"));
    Command_AgencyInformation = MakeButton(Frame2, "Command_AgencyInformation", QStringLiteral("Change"),
                                           QStringLiteral("View/Update the Selected Agency's Information"));
    auto* Label2 = new QLabel(QStringLiteral("Change Requisition"), Frame2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    auto* frame2Layout = new QVBoxLayout(Frame2);
    frame2Layout->addWidget(Command_AgencyInformation);
    frame2Layout->addWidget(Label2);

    auto* Frame3 = makeFrame(this, "Frame3", QStringLiteral("<Parcel Type>"), false);
    Option_Acreage = makeOption(Frame3, "Option_Acreage", QStringLiteral("(A) Acreage"));
    Option_Frontage = makeOption(Frame3, "Option_Frontage", QStringLiteral("(F) Frontage"));
    Option_Hectares = makeOption(Frame3, "Option_Hectares", QStringLiteral("(H) Hectares"));
    Option_Parcel = makeOption(Frame3, "Option_Parcel", QStringLiteral("(P) Parcel"));
    auto* frame3Layout = new QVBoxLayout(Frame3);
    for (QRadioButton* o : {Option_Acreage, Option_Frontage, Option_Hectares, Option_Parcel})
        frame3Layout->addWidget(o);
    // These are connected while no option is checked, so ShowParcelType's first setChecked reaches
    // them.
    onSelected(Option_Acreage, this, [this] { Option_Acreage_Click(); });
    onSelected(Option_Frontage, this, [this] { Option_Frontage_Click(); });
    onSelected(Option_Hectares, this, [this] { Option_Hectares_Click(); });
    onSelected(Option_Parcel, this, [this] { Option_Parcel_Click(); });

    auto* top = new QHBoxLayout;
    top->addLayout(heading, 1);
    top->addWidget(Frame2);
    top->addWidget(Frame3);

    // The grid in two splits: the folio number stays in view on the left while
    // the other columns scroll sideways; both scroll up and down together.
    model_ = new GridModel(ctx_.de, QStringLiteral("Detail"), gridColumns(), this);
    grid_ = new DataGrid(this);
    grid_->setObjectName(QStringLiteral("TDBGrid"));
    grid_->bind(model_, 3);
    frozen_ = new DataGrid(this);
    frozen_->setObjectName(QStringLiteral("TDBGrid_FolioSplit"));
    frozen_->bind(model_, 3);
    // The left split drops its own selection model and shares the main grid's, so the current row
    // and the selection are one for both splits. The old model is deleted here because
    // setSelectionModel leaves it alive.
    QItemSelectionModel* own = frozen_->selectionModel();
    frozen_->setSelectionModel(grid_->selectionModel());
    delete own;
    // Column 0 is hidden in the main grid and every other column in the left split, so each column
    // shows in exactly one split.
    grid_->setColumnHidden(0, true);
    grid_->verticalHeader()->hide();
    for (int c = 1; c < model_->columnCount(); ++c) frozen_->setColumnHidden(c, true);
    // Both splits always show a horizontal bar, and the left one's is disabled. This keeps the two
    // viewports the same height, so the shared vertical scroll value puts their rows level.
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    frozen_->horizontalScrollBar()->setEnabled(false);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The left split is as wide as the folio number, which widens to the longest one shown.
    const auto fitFrozen = [this] {
        frozen_->setFixedWidth(frozen_->columnWidth(0) + frozen_->verticalHeader()->width() +
                               2 * frozen_->frameWidth());
    };
    fitFrozen();
    // The width is computed again whenever the folio number column is resized.
    connect(frozen_->horizontalHeader(), &QHeaderView::sectionResized, this, fitFrozen);
    // Each bar sets the other. setValue signals only when the value actually changes, so the pair
    // stops after one round.
    connect(grid_->verticalScrollBar(), &QScrollBar::valueChanged, frozen_->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(frozen_->verticalScrollBar(), &QScrollBar::valueChanged, grid_->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(grid_, &DataGrid::activateRow, this, &TaxItem_Details::TDBGrid_ActivateRow);
    connect(frozen_, &DataGrid::activateRow, this, &TaxItem_Details::TDBGrid_ActivateRow);
    // Only the main grid's row changes are connected: since the selection model is shared, a move
    // in the left split changes the same current row and signals here too.
    connect(grid_, &DataGrid::currentRowChanged, this, &TaxItem_Details::TDBGrid_CurrentRowChanged);
    auto* grids = new QHBoxLayout;
    grids->setSpacing(0);
    grids->addWidget(frozen_);
    grids->addWidget(grid_, 1);

    // The folio buttons, top to bottom.
    auto* Frame1 = makeFrame(this, "Frame1", QStringLiteral("<Detail>"));
    Command_AddDetail = MakeButton(Frame1, "Command_AddDetail", QStringLiteral("&Add"),
                                   QStringLiteral("Add a new Detail"));
    Command_ChangeDetail = MakeButton(Frame1, "Command_ChangeDetail", QStringLiteral("&Change"),
                                      QStringLiteral("Change the selected Detail"));
    Command_Inactivate = MakeButton(Frame1, "Command_Inactivate", QStringLiteral("&Inactivate"),
                                    QStringLiteral("Inactivate the selected Active record"));
    Command_Activate = MakeButton(Frame1, "Command_Activate", QStringLiteral("&Activate"),
                                  QStringLiteral("Activate the selected Inactive record"));
    Command_Search = MakeButton(Frame1, "Command_Search", QStringLiteral("&Find"),
                                QStringLiteral("Search for a specific payment"));
    Command_Export = MakeButton(Frame1, "Command_Export", QStringLiteral("&Export"),
                                QStringLiteral("Export the payment list to a comma delimited file"));
    Command_PrintActive = MakeButton(Frame1, "Command_PrintActive", QStringLiteral("&Print (Active)"),
                                     QStringLiteral("Print Active Folios ONLY"));
    Command_PrintAll = MakeButton(Frame1, "Command_PrintAll", QStringLiteral("Print (All)"),
                                  QStringLiteral("Print all folios (Active and Inactive)"));
    Command_Calculate = MakeButton(Frame1, "Command_Calculate", QStringLiteral("Recalculate"),
                                   QStringLiteral("Recalculate the Levy"));
    Label_ReCalculate = new QLabel(QStringLiteral("Recalculate!"), Frame1);
    Label_ReCalculate->setObjectName(QStringLiteral("Label_ReCalculate"));
    Label_ReCalculate->setToolTip(
        QStringLiteral("Indicator that the Tax Items needs to be recalculated!."));
    Label_ReCalculate->setAlignment(Qt::AlignCenter);
    QPalette redPal = Label_ReCalculate->palette();
    redPal.setColor(QPalette::WindowText, kDarkRed);
    Label_ReCalculate->setPalette(redPal);
    Label_ReCalculate->setVisible(false);
    auto* frame1Layout = new QVBoxLayout(Frame1);
    for (QPushButton* b : {Command_AddDetail, Command_ChangeDetail, Command_Inactivate,
                           Command_Activate, Command_Search, Command_Export, Command_PrintActive,
                           Command_PrintAll, Command_Calculate})
        frame1Layout->addWidget(b);
    frame1Layout->addWidget(Label_ReCalculate);

    Frame_Sort = makeFrame(this, "Frame_Sort", QStringLiteral("<Sort Order>"));
    Option_Sort_FolioNumber = makeOption(Frame_Sort, "Option_Sort_FolioNumber",
                                         QStringLiteral("Folio Number"));
    Option_Sort_Name = makeOption(Frame_Sort, "Option_Sort_Name", QStringLiteral("Name"));
    // Checked before onSelected connects it, so constructing the dialog does not run a sort.
    Option_Sort_FolioNumber->setChecked(true);
    auto* sortLayout = new QVBoxLayout(Frame_Sort);
    sortLayout->addWidget(Option_Sort_FolioNumber);
    sortLayout->addWidget(Option_Sort_Name);
    onSelected(Option_Sort_FolioNumber, this, [this] { Option_Sort_FolioNumber_Click(); });
    onSelected(Option_Sort_Name, this, [this] { Option_Sort_Name_Click(); });

    auto* Frame4 = makeFrame(this, "Frame4", QStringLiteral("window/size"));
    auto* large = makeOption(Frame4, "Option_1024x768LargeSizeFont", QString(),
                             QStringLiteral("1024 X 768 Large Sized Fonts (120 DPI) "));
    auto* normal = makeOption(Frame4, "Option_1024x768NormalSizeFont", QString(),
                              QStringLiteral("1024 X 768 Normal Sized Fonts (96 DPI) "));
    auto* option3 = makeOption(Frame4, "Option3", QString(),
                               QStringLiteral("1280 X 1024 Normal Sized Fonts (96 DPI) "));
    auto* option4 = makeOption(Frame4, "Option4", QString(),
                               QStringLiteral("1600 X 1200 Normal Sized Fonts (96 DPI) "));
    // Checked before the handlers are connected, so applyLayout is not called from here; the
    // constructor applies kOpeningLayout itself below.
    normal->setChecked(true);
    auto* sizeLayout = new QHBoxLayout(Frame4);
    for (QRadioButton* o : {large, normal, option3, option4}) sizeLayout->addWidget(o);
    onSelected(large, this, [this] { Option_1024x768LargeSizeFont_Click(); });
    onSelected(normal, this, [this] { Option_1024x768NormalSizeFont_Click(); });
    onSelected(option3, this, [this] { Option3_Click(); });
    onSelected(option4, this, [this] { Option4_Click(); });

    Command_Close = MakeButton(this, "Command_Close", QStringLiteral("Close"),
                               QStringLiteral("Close this window"));

    // The indicator blinks and busy work hides the sort frame: both keep their
    // place, so that the frames below and the grid do not jump.
    for (QWidget* w : {static_cast<QWidget*>(Label_ReCalculate), static_cast<QWidget*>(Frame_Sort)}) {
        QSizePolicy keep = w->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        w->setSizePolicy(keep);
    }

    auto* side = new QVBoxLayout;
    side->addWidget(Frame1);
    side->addWidget(Frame_Sort);
    side->addWidget(Frame4);
    side->addStretch();
    side->addWidget(Command_Close);

    // The buttons stand beside the heading and the grid both, so that the window
    // is no taller than the longer of the two.
    auto* main = new QVBoxLayout;
    main->addWidget(Label1);
    main->addLayout(top);
    main->addLayout(grids, 1);
    auto* body = new QHBoxLayout;
    body->addLayout(main, 1);
    body->addLayout(side);

    Text_Msg = new QLineEdit(this);
    Text_Msg->setObjectName(QStringLiteral("Text_Msg"));
    Text_Msg->setReadOnly(true);
    KeepMessageStartInView(Text_Msg);
    QPalette msgPal = Text_Msg->palette();
    msgPal.setColor(QPalette::Text, Qt::blue);
    msgPal.setColor(QPalette::Base, QPalette().color(QPalette::Button));
    Text_Msg->setPalette(msgPal);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(Text_Msg);

    connect(Command_AddDetail, &QPushButton::clicked, this, &TaxItem_Details::Command_AddDetail_Click);
    connect(Command_ChangeDetail, &QPushButton::clicked, this,
            &TaxItem_Details::Command_ChangeDetail_Click);
    connect(Command_Inactivate, &QPushButton::clicked, this,
            &TaxItem_Details::Command_Inactivate_Click);
    connect(Command_Activate, &QPushButton::clicked, this, &TaxItem_Details::Command_Activate_Click);
    connect(Command_Search, &QPushButton::clicked, this, &TaxItem_Details::Command_Search_Click);
    connect(Command_Export, &QPushButton::clicked, this, &TaxItem_Details::Command_Export_Click);
    connect(Command_PrintActive, &QPushButton::clicked, this,
            &TaxItem_Details::Command_PrintActive_Click);
    connect(Command_PrintAll, &QPushButton::clicked, this, &TaxItem_Details::Command_PrintAll_Click);
    connect(Command_Calculate, &QPushButton::clicked, this, &TaxItem_Details::Command_Calculate_Click);
    connect(Command_AgencyInformation, &QPushButton::clicked, this,
            &TaxItem_Details::Command_AgencyInformation_Click);
    connect(Command_Close, &QPushButton::clicked, this, &TaxItem_Details::Command_Close_Click);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TaxItem_Details::Timer1_Timer);
    // Each tick shows or hides the Recalculate indicator from the shared flag; see Timer1_Timer.
    Timer1->start();

    applyLayout(kOpeningLayout);
    // Form_Load runs inside the constructor, so the tax item and folios are read and recalculated
    // before the dialog is shown.
    Form_Load();
    FitLaidOutWindow(this);
}

void TaxItem_Details::setMessage(const QString& text) { Text_Msg->setText(text); }

void TaxItem_Details::reportDbError(const DbError& e) {
    ctx_.prompt.critical(e.reason());
}

// setButton consults this. A button whose action was not supplied stays disabled, while buttons
// with no entry here, such as Inactivate, Activate, Calculate and Close, always count as
// available.
bool TaxItem_Details::available(QAbstractButton* b) const {
    if (b == Command_AgencyInformation) return bool(actions_.Command_AgencyInformation);
    if (b == Command_AddDetail) return bool(actions_.Command_AddDetail);
    if (b == Command_ChangeDetail) return bool(actions_.Command_ChangeDetail);
    if (b == Command_Search) return bool(actions_.Command_Search);
    if (b == Command_Export) return bool(actions_.Command_Export);
    if (b == Command_PrintActive) return bool(actions_.Command_PrintActive);
    if (b == Command_PrintAll) return bool(actions_.Command_PrintAll);
    return true;
}

void TaxItem_Details::setButton(QAbstractButton* b, bool enabled) {
    b->setEnabled(enabled && available(b));
}

// A row of -1, meaning no current folio, counts as active.
bool TaxItem_Details::currentFolioInactive() const {
    const int row = model_->rowOfId(grid_->currentId());
    return row >= 0 && model_->valueAt(row, 3).toString() == kInactive;
}

void TaxItem_Details::loadTaxItem() {
    std::optional<DistrictRow> d = ctx_.de.byId<DistrictRow>(ctx_.state.currentDistrictId);
    // When no tax item has the current id, a default DistrictRow fills the heading and
    // districtId_, districtKey_ and taxType_.
    const DistrictRow item = d ? *d : DistrictRow{};
    districtId_ = item.id;
    districtKey_ = item.key();
    taxType_ = item.TAX_TYPE;
    txtGROUP->setText(item.GROUP);
    txtREG_NM->setText(item.REG_NM);
    txtREG_DIST->setText(item.REG_DIST);
    txtJUR_NM->setText(item.JUR_NM);
    txtJUR_DIST->setText(item.JUR_DIST);
    txtPARQ_NM->setText(item.PARQ_NM);
    txtJUR_CAT_CD->setText(item.JUR_CAT_CD);
    txtJUR_ITEM->setText(item.JUR_ITEM);
    // The heading shares the window's width with the buttons: each box keeps the
    // room its name or code needs, and the window is drawn smaller where it must.
    for (QLineEdit* box : {txtGROUP, txtREG_NM, txtREG_DIST, txtJUR_NM, txtJUR_DIST, txtPARQ_NM,
                           txtJUR_CAT_CD, txtJUR_ITEM})
        HoldText(box, box->text());
}

void TaxItem_Details::Form_Load() {
    IsLoading = true;
    std::optional<DistrictRow> item;
    // If reading fails, item stays empty, and the sort order is what FolioOrderFor returns when no
    // stored order is given.
    try {
        loadTaxItem();
        item = ctx_.de.byId<DistrictRow>(districtId_);
    } catch (const DbError& e) {
        reportDbError(e);
    }
    const FolioOrder order = FolioOrderFor(item ? item->SORTORDER : QString());
    (order == FolioOrder::FolioNumber ? Option_Sort_FolioNumber : Option_Sort_Name)->setChecked(true);
    ctx_.state.folioOrder = order;
    const FolioQuery q = FolioListQuery(districtKey_, order);
    model_->setQuery(q.tail, q.binds);
    IsLoading = false;

    // The calculation runs before the rows are read, so that they are read once.
    ctx_.state.currentDetailId = 0;
    // If recalculation ends the program, the dialog closes through requestEnd and the rest of
    // loading is skipped.
    try {
        recalculate();
    } catch (const EndProgram& end) {
        requestEnd(end);
        return;
    }
    reloadFolios();
    ShowParcelType();
    // The row buttons follow the current folio from the start.
    applyRowRules();
    // Called once now so that the indicator is right at once, not after the timer's first second.
    Timer1_Timer();
}

void TaxItem_Details::recalculate() {
    BusyCursor::set(true);
    // processEvents lets the busy cursor show before the calculation blocks the event loop. The
    // folio the calculation returns replaces the current folio.
    QCoreApplication::processEvents();
    const TaxItemCalcResult r = CalculateTaxItem(ctx_, districtId_, ctx_.state.currentDetailId);
    ctx_.state.setRecalcNeeded(r.recalcNeeded);
    ctx_.state.currentDetailId = r.currentFolioId;
    BusyCursor::set(false);
}

void TaxItem_Details::reloadFolios() {
    // The wanted id is read before rebind, because rebinding moves the grid's current row and
    // TDBGrid_CurrentRowChanged would overwrite the shared id. When that folio is no longer
    // listed, the first row becomes current.
    const qint64 wanted = ctx_.state.currentDetailId;
    try {
        grid_->rebind();
    } catch (const DbError& e) {
        reportDbError(e);
    }
    if (!grid_->setCurrentId(wanted)) grid_->moveFirst();
    ctx_.state.currentDetailId = grid_->currentId();
}

void TaxItem_Details::Form_Activate() {
    BusyCursor::set(false);
    // The window manager's frame is known once the window is shown: the layout it
    // opened with then gets the room that choosing it again would give.
    if (!framed_) {
        framed_ = true;
        ResizeWithinScreen(this, layoutClient_);
    }
    PlaceFrameTopLeft(this);
    QCoreApplication::processEvents();
}

void TaxItem_Details::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Form_Activate();
}

// Buttons are disabled directly rather than through setButton. The sort frame is hidden so the
// order cannot change mid-work, and busy_ makes reject and row activation refuse until EndBusy.
void TaxItem_Details::BeginBusy(bool ClearMessage, bool Hourglass) {
    busy_ = true;
    if (ClearMessage) Text_Msg->clear();
    if (Hourglass) BusyCursor::set(true);
    for (QPushButton* b : {Command_AddDetail, Command_ChangeDetail, Command_Inactivate,
                           Command_Activate, Command_Search, Command_Export, Command_PrintAll,
                           Command_PrintActive, Command_Calculate})
        b->setEnabled(false);
    Frame_Sort->setVisible(false);
    Command_AgencyInformation->setEnabled(false);
    Command_Close->setEnabled(false);
    // Lets the disabled buttons and hidden frame paint before the work starts.
    QCoreApplication::processEvents();
}

// First enables each button as far as available() allows, then narrows by the current row. With no
// row only Add, agency information and Close stay usable; an inactive folio loses Inactivate and
// Change; an active one loses Activate.
void TaxItem_Details::applyRowRules() {
    for (QPushButton* b : {Command_AddDetail, Command_ChangeDetail, Command_Inactivate,
                           Command_Activate, Command_Search, Command_Export, Command_PrintActive,
                           Command_PrintAll, Command_Calculate})
        setButton(b, true);
    Frame_Sort->setVisible(true);
    setButton(Command_AgencyInformation, true);
    setButton(Command_Close, true);
    if (grid_->noCurrentRow()) {
        for (QPushButton* b : {Command_ChangeDetail, Command_Inactivate, Command_Activate,
                               Command_Search, Command_Export, Command_PrintActive,
                               Command_PrintAll, Command_Calculate})
            b->setEnabled(false);
    } else if (currentFolioInactive()) {
        Command_Inactivate->setEnabled(false);
        Command_ChangeDetail->setEnabled(false);
    } else {
        Command_Activate->setEnabled(false);
    }
}

void TaxItem_Details::EndBusy(bool ClearMessage, bool ResetPointer) {
    // The work may have changed the shared id, for example to a folio a dialog stepped to, so the
    // grid follows it. If that folio is not listed, the id then takes whatever row the grid holds.
    if (ctx_.state.currentDetailId != grid_->currentId())
        grid_->setCurrentId(ctx_.state.currentDetailId);
    ctx_.state.currentDetailId = grid_->currentId();
    applyRowRules();
    if (ClearMessage) Text_Msg->clear();
    if (ResetPointer) BusyCursor::set(false);
    // busy_ is cleared last, so a row change raised by setCurrentId above only records the id, and
    // applyRowRules sets the buttons once.
    busy_ = false;
    QCoreApplication::processEvents();
}

foliolist::Hooks TaxItem_Details::hooks() {
    foliolist::Hooks h;
    h.setMessage = [this](const QString& text) { setMessage(text); };
    h.beginBusy = [this](bool clearMessage, bool hourglass) { BeginBusy(clearMessage, hourglass); };
    h.endBusy = [this](bool clearMessage, bool resetPointer) { EndBusy(clearMessage, resetPointer); };
    h.processEvents = [] { QCoreApplication::processEvents(); };
    // Goes through setButton, so Export is still refused when no export action was supplied.
    h.enableExport = [this] { setButton(Command_Export, true); };
    return h;
}

void TaxItem_Details::requestEnd(const EndProgram& end) {
    // An exception may not cross the event loop: close, and let the caller end.
    endRequested_ = end;
    busy_ = false;
    closing_ = true;
    done(QDialog::Rejected);
}

// Export and print keep their own busy state and closing message.
void TaxItem_Details::runAction(const std::function<void(TaxItem_Details&)>& action) {
    // Only EndProgram is caught, and no BeginBusy or EndBusy is wrapped around the action.
    if (!action) return;
    try {
        action(*this);
    } catch (const EndProgram& end) {
        requestEnd(end);
    }
}

void TaxItem_Details::runBusy(const std::function<void()>& work) {
    BeginBusy(true, true);
    try {
        work();
    } catch (const DbError& e) {
        reportDbError(e);
    } catch (const EndProgram& end) {
        requestEnd(end);
        return;
    }
    EndBusy(true, true);
}

void TaxItem_Details::openDialog(const std::function<void(TaxItem_Details&)>& action) {
    if (!action) return;
    runBusy([&] {
        // The action is given the selected folio through the shared id. reloadFolios afterwards
        // shows its edits and returns the grid to whichever folio the action left current.
        ctx_.state.currentDetailId = grid_->currentId();
        action(*this);
        reloadFolios();
    });
}

void TaxItem_Details::TDBGrid_CurrentRowChanged() {
    // The shared id follows the grid even while busy; only the button rules wait.
    ctx_.state.currentDetailId = grid_->currentId();
    // While busy the rules wait for EndBusy.
    if (busy_) return;
    Text_Msg->clear();
    const bool none = grid_->noCurrentRow();
    const bool inactive = currentFolioInactive();
    setButton(Command_Inactivate, !none && !inactive);
    setButton(Command_Activate, !none && inactive);
    setButton(Command_ChangeDetail, !none && !inactive);
}

void TaxItem_Details::Command_AddDetail_Click() { openDialog(actions_.Command_AddDetail); }

void TaxItem_Details::Command_ChangeDetail_Click() {
    // An inactive folio is activated, not changed.
    if (grid_->noCurrentRow() || currentFolioInactive()) return;
    openDialog(actions_.Command_ChangeDetail);
}

void TaxItem_Details::TDBGrid_ActivateRow() {
    // Nothing happens while busy or while Change is disabled, so inactive rows and a missing
    // change action are ignored.
    if (busy_ || !Command_ChangeDetail->isEnabled()) return;
    Command_ChangeDetail_Click();
}

void TaxItem_Details::Command_Search_Click() { openDialog(actions_.Command_Search); }

void TaxItem_Details::Command_Export_Click() { runAction(actions_.Command_Export); }

void TaxItem_Details::Command_PrintActive_Click() { runAction(actions_.Command_PrintActive); }

void TaxItem_Details::Command_PrintAll_Click() { runAction(actions_.Command_PrintAll); }

void TaxItem_Details::Command_Inactivate_Click() {
    const qint64 folio = grid_->currentId();
    // An id of 0 is taken as no current folio.
    if (folio == 0 || currentFolioInactive()) return;
    runBusy([&] {
        // The recalculation flag is set before the database change, so it stays set even when the
        // change throws.
        ctx_.state.setRecalcNeeded(true);
        InactivateFolio(ctx_.de, folio);
        // Only this folio's row is read again, so the grid keeps its position.
        model_->refreshRow(folio);
    });
}

void TaxItem_Details::Command_Activate_Click() {
    const qint64 folio = grid_->currentId();
    if (folio == 0 || !currentFolioInactive()) return;
    runBusy([&] {
        ctx_.state.setRecalcNeeded(true);
        const bool outOfRange = ActivateFolio(ctx_, districtId_, folio);
        model_->refreshRow(folio);
        // When ActivateFolio reports the folio out of range, the change dialog opens straight away
        // on it, still the current folio, so that it can be corrected.
        if (outOfRange && actions_.Command_ChangeDetail) {
            actions_.Command_ChangeDetail(*this);
            reloadFolios();
        }
    });
}

void TaxItem_Details::Command_AgencyInformation_Click() {
    if (!actions_.Command_AgencyInformation) return;
    runBusy([&] {
        // The tax item is recalculated before the action, then read again after it, since the
        // action may change its names, codes and tax type; ShowParcelType then updates the parcel
        // options.
        recalculate();
        actions_.Command_AgencyInformation(*this);
        loadTaxItem();
        ShowParcelType();
        reloadFolios();
    });
}

void TaxItem_Details::Command_Calculate_Click() {
    runBusy([&] {
        recalculate();
        reloadFolios();
    });
}

void TaxItem_Details::Command_Close_Click() {
    // closing_ makes a second Close, or the close box after requestEnd, do nothing.
    if (closing_) return;
    BusyCursor::set(true);
    // When the folios need recalculating, that is done before the window closes, so they are
    // current when the caller resumes. If it ends the program, requestEnd closes the dialog
    // instead.
    if (!ctx_.state.RecalcNeeded()) {
        Text_Msg->setText(QStringLiteral("Closing form..."));
        QCoreApplication::processEvents();
    } else {
        Text_Msg->setText(
            QStringLiteral("Closing form... Please Wait while recalculating Tax Item Details!"));
        QCoreApplication::processEvents();
        try {
            recalculate();
        } catch (const EndProgram& end) {
            requestEnd(end);
            return;
        }
    }
    closing_ = true;
    QDialog::accept();
}

void TaxItem_Details::reject() {
    // The close box is "Close", and like it is refused while the window is busy.
    if (busy_ || closing_) return;
    Command_Close_Click();
}

void TaxItem_Details::sortBy(FolioOrder order) {
    if (IsLoading) return;
    runBusy([&] {
        // The order is stored in the shared state as well as used for the query.
        ctx_.state.folioOrder = order;
        const FolioQuery q = FolioListQuery(districtKey_, order);
        model_->setQuery(q.tail, q.binds);
        reloadFolios();
    });
}

void TaxItem_Details::Option_Sort_FolioNumber_Click() { sortBy(FolioOrder::FolioNumber); }
void TaxItem_Details::Option_Sort_Name_Click() { sortBy(FolioOrder::ClientName); }

void TaxItem_Details::applyLayout(const Layout& l) {
    // The grid and the message line follow the window's layout, so the window's
    // size carries the choice; no choice makes it larger than the screen can show.
    // A choice's sizes are the whole window, frame and title bar included, of the
    // design, whose client area (15270 x 9930 for the window as it opens) sits in
    // a frame of 66 x 450. The design is scaled in the client area; the frame here
    // is the window manager's, and the screen's room is shared accordingly.
    layoutClient_ = QSize(px(l.windowWidth - 66), px(l.windowHeight - 450));
    PlaceFrameTopLeft(this);
    ResizeWithinScreen(this, layoutClient_);
}

// For example, {8730, 11836} leaves a client area of 8664 x 11386 twips before px converts it to
// pixels.
void TaxItem_Details::Option_1024x768LargeSizeFont_Click() { applyLayout({8730, 11836}); }
void TaxItem_Details::Option_1024x768NormalSizeFont_Click() { applyLayout(kOpeningLayout); }
void TaxItem_Details::Option3_Click() { applyLayout({13680, 18836}); }
void TaxItem_Details::Option4_Click() { applyLayout({16980, 22336}); }

void TaxItem_Details::ShowParcelType() {
    // A lower-case code in the data file means the same parcel type.
    const QChar type = ParcelTypeLetter(taxType_);
    QRadioButton* o = type == u'A'   ? Option_Acreage
                      : type == u'F' ? Option_Frontage
                      : type == u'H' ? Option_Hectares
                                     : Option_Parcel;
    o->setChecked(true);
}

// The selected option is put back to the tax item's own type, and the message points to Change
// Requisition, the button whose action can change the type, after which ShowParcelType runs again.
void TaxItem_Details::parcelTypeRefused() {
    ShowParcelType();
    Text_Msg->setText(
        QStringLiteral("Can not set the Parcel Type from this screen (use Change Requisition Button)"));
    ctx_.prompt.beep();
}

void TaxItem_Details::Option_Acreage_Click() { parcelTypeRefused(); }
void TaxItem_Details::Option_Frontage_Click() { parcelTypeRefused(); }
void TaxItem_Details::Option_Hectares_Click() { parcelTypeRefused(); }
void TaxItem_Details::Option_Parcel_Click() { parcelTypeRefused(); }

// The indicator keeps its space when hidden, so showing and hiding it each second does not move
// the layout.
void TaxItem_Details::Timer1_Timer() { Label_ReCalculate->setVisible(ctx_.state.RecalcNeeded()); }

} // namespace lumo
