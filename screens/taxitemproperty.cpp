/*
 * Edits one tax item's contact, parcel type and amounts, and shows its codes and last calculated
 * totals. The constructor lays out a fixed-size window from twip design coordinates, then
 * Form_Load reads the row through TaxItemPropertyEditor and fills the boxes. Edits go into the
 * editor's pending columns: contact text through commitContact, amounts through the LeaveChecks
 * validators when a box is left, and the parcel type through the option buttons, which store it at
 * once. OK and the close box both go through closeSaving, which saves and recalculates; closing_
 * keeps a window that is already closing from saving again, and an EndProgram request is kept for
 * ShowTaxItemProperty to rethrow.
 */
#include "screens/taxitemproperty.h"

#include "core/numbers.h"
#include "core/ui/widgets.h"
#include "core/system.h"
#include "core/ui/busy.h"
#include "core/ui/datagrid.h"
#include "core/ui/leavecheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include <cmath>
#include <utility>

namespace lumo {

namespace {

// Colours in the same &HBBGGRR form as PropertyColour, turned into QColor by ColourBGR.
const quint32 kWindowBack = 0xFFFFC0;
const quint32 kDetailsBack = 0xC0FFC0;
const quint32 kCaptionText = 0xC00000;
const quint32 kMessageText = 0xFF0000;
const quint32 kMenuColour = 0x80000004;

// Design sizes are in twips, for a window of 11835 by 8745.
DesignUnits unitsOf(QWidget* window) { return DesignUnits::forWindow(window, 11835, 8745); }

// Base and Window are set for all three colour groups, so a disabled box keeps its assigned colour
// (such as the Disabled grey) instead of the style's; line edits paint their own base, so only
// other widgets need auto-fill.
void setBack(QWidget* w, quint32 v) {
    QPalette p = w->palette();
    for (auto g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Base, ColourBGR(v));
        p.setColor(g, QPalette::Window, ColourBGR(v));
    }
    w->setPalette(p);
    if (!qobject_cast<QLineEdit*>(w)) w->setAutoFillBackground(true);
}

// The disabled group is left alone, so a disabled caption or option still shows the style's greyed
// text.
void setText(QWidget* w, quint32 v) {
    QPalette p = w->palette();
    for (auto g : {QPalette::Active, QPalette::Inactive})
        for (auto r : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            p.setColor(g, r, ColourBGR(v));
    w->setPalette(p);
}

// Pixels between a caption and the box it names, and between a caption in a
// frame and the frame's border line.
constexpr int kGap = 4;
// Keeps captions clear of the frame's left border line; the caption helper applies it only when
// the parent is a group box.
constexpr int kFrameInset = 6;

// The rows a frame's etched border line leaves free for what it holds: from the
// first row clear below its top line to the last above its bottom line.
std::pair<int, int> insideFrameLines(const QGroupBox* frame) {
    // The option is filled as the group box fills it for painting, so the frame rectangle found
    // here matches the line on screen.
    QStyleOptionGroupBox opt;
    opt.initFrom(frame);
    opt.text = frame->title();
    opt.lineWidth = 1;
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect line =
        frame->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxFrame, frame);
    // Each line is two rows deep, and a row is kept clear beside it.
    return {line.top() + 3, line.bottom() - 3};
}

// Amounts are shown with thousands grouping and two decimals, counts with grouping and no
// decimals.
QString amountText(double v) { return FormatMask(v, u"#,##0.00"); }
QString countText(double v) { return FormatMask(v, u"#,##0"); }

} // namespace

TaxItem_Property::TaxItem_Property(Context& ctx, qint64 districtId, QWidget* parent)
    : QDialog(parent), ctx_(ctx), editor_(ctx, districtId) {
    setObjectName(QStringLiteral("TaxItem_Property"));
    setWindowTitle(kAppTitle);
    // Design size 11835 by 8745 twips, scaled by DesignUnits; the window cannot be resized.
    setFixedSize(unitsOf(this).size(11835, 8745));
    setBack(this, kWindowBack);
    // Created before buildControls, which registers the amount checks with it.
    checks_ = new LeaveChecks(this);
    buildControls();
    // A failed load leaves loaded_ false, and ShowTaxItemProperty then never shows the window.
    loaded_ = Form_Load();
}

void TaxItem_Property::buildControls() {
    const DesignUnits units = unitsOf(this);
    const auto px = [&units](int twips) { return units.px(twips); };
    // 285 twips is the standard box height, used wherever no height is given.
    const auto tw = [&units](int l, int t, int w, int h = 285) { return units.rect(l, t, w, h); };
    auto box = [](QWidget* parent, const char* name, QRect at, quint32 back, bool tabStop) {
        auto* b = new QLineEdit(parent);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(at);
        setBack(b, back);
        // ClickFocus removes the box from the tab order but still lets a click focus it.
        b->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
        return b;
    };
    // Locked display boxes: not tab stops, but a click still gives them the focus.
    auto shown = [&](QWidget* parent, const char* name, QRect at, bool right = false,
                     quint32 back = kWindowBack) {
        QLineEdit* b = box(parent, name, at, back, false);
        b->setReadOnly(true);
        if (right) b->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return b;
    };
    // A caption right-aligned against the box it names.
    auto caption = [](QWidget* parent, const QString& text, QRect box,
                      const char* name = "lblFieldLabel", int maxWidth = QWIDGETSIZE_MAX) {
        auto* l = new QLabel(text, parent);
        l->setObjectName(QLatin1String(name));
        // A long caption may close the gap to its box rather than lose a letter.
        const int inset = qobject_cast<QGroupBox*>(parent) ? kFrameInset : 0;
        // With the box at 200 px and no inset, a caption wanting 190 px keeps the full 4 px gap,
        // one wanting 198 px gets 2 px, and one wanting 220 px gets 0.
        const int gap = qBound(0, box.left() - inset - l->sizeHint().width(), kGap);
        const int width = qMin(box.left() - inset - gap, maxWidth);
        // The caption spans from the left inset to gap pixels before the box, unless maxWidth is
        // smaller, and is right-aligned so its text ends next to the box.
        l->setGeometry(box.left() - gap - width, box.top(), width, box.height());
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto slash = [&](QWidget* parent, int leftTwips, int topTwips, int widthTwips) {
        auto* l = new QLabel(QStringLiteral("/"), parent);
        l->setObjectName(QStringLiteral("lblFieldLabel"));
        l->setGeometry(tw(leftTwips, topTwips, widthTwips));
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    auto bold = [](QLabel* l) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        setText(l, kCaptionText);
        return l;
    };

    // Identification and contact.
    txtREG_NM = shown(this, "txtREG_NM", tw(2760, 30, 3375));
    caption(this, QStringLiteral("Regional District:"), txtREG_NM->geometry());
    slash(this, 6135, 30, 165);
    txtREG_DIST = shown(this, "txtREG_DIST", tw(6300, 30, 330));
    txtJUR_NM = shown(this, "txtJUR_NM", tw(2760, 345, 3375));
    caption(this, QStringLiteral("Jurisdiction:"), txtJUR_NM->geometry());
    slash(this, 6135, 345, 165);
    txtJUR_DIST = shown(this, "txtJUR_DIST", tw(6300, 345, 495));
    txtPARQ_NM = shown(this, "txtPARQ_NM", tw(2760, 675, 3375));
    caption(this, QStringLiteral("Specified Area:"), txtPARQ_NM->geometry());
    slash(this, 6135, 675, 165);
    txtJUR_CAT_CD = shown(this, "txtJUR_CAT_CD", tw(6300, 675, 330));
    txtJUR_ITEM = shown(this, "txtJUR_ITEM", tw(6705, 675, 330));
    txtGROUP = shown(this, "txtGROUP", tw(8280, 45, 1320));
    // Limited in width so the caption does not spread left over the slash and code boxes that
    // stand before the group box.
    caption(this, QStringLiteral("Group:"), txtGROUP->geometry(), "lblFieldLabel", px(1100));
    txtCONT_NM = box(this, "txtCONT_NM", tw(2760, 1005, 2640), PropertyColour::Editable, true);
    bold(caption(this, QStringLiteral("Contact Name:"), txtCONT_NM->geometry()));
    txtCONT_PH = box(this, "txtCONT_PH", tw(6300, 1005, 1320), PropertyColour::Editable, true);
    // Without the limit the caption would reach back over the contact name box, which ends at 5400
    // twips; 6300 minus 800 leaves it starting at 5500.
    bold(caption(this, QStringLiteral("Phone:"), txtCONT_PH->geometry(), "lblFieldLabel", px(800)));

    // Requisition details.
    Frame2 = new QGroupBox(QStringLiteral("<Requisition Details>"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(tw(0, 1350, 11775, 3465));
    setBack(Frame2, kDetailsBack);
    // A child of Frame2, so its geometry and the options inside it are placed relative to that
    // frame.
    Frame1 = new QGroupBox(QStringLiteral("<Parcel Type>"), Frame2);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(tw(1695, 150, 6060, 555));
    setBack(Frame1, kDetailsBack);
    auto option = [&](const char* name, const QString& text, int left, int width) {
        auto* o = new QRadioButton(text, Frame1);
        o->setObjectName(QLatin1String(name));
        o->setGeometry(tw(left, 270, width, 240));
        QFont f = o->font();
        f.setBold(true);
        o->setFont(f);
        setText(o, kCaptionText);
        return o;
    };
    Option_Acreage = option("Option_Acreage", QStringLiteral("(A) Acreage"), 135, 1350);
    Option_Frontage = option("Option_Frontage", QStringLiteral("(F) Frontage"), 1560, 1590);
    Option_Hectares = option("Option_Hectares", QStringLiteral("(H) Hectares"), 3240, 1470);
    Option_Parcel = option("Option_Parcel", QStringLiteral("(P) Parcel"), 4680, 1230);
    slash(Frame2, 7785, 330, 180);
    txtTAX_TYPE = shown(Frame2, "txtTAX_TYPE", tw(7965, 330, 210), false, kDetailsBack);
    Check_AcreageRates = new QCheckBox(QStringLiteral("Show Acreage Rate Table"), Frame2);
    Check_AcreageRates->setObjectName(QStringLiteral("Check_AcreageRates"));
    Check_AcreageRates->setGeometry(tw(9375, 375, 2265, 240));
    // The marks and the box's frame keep their size in a window made smaller to
    // fit its screen, while the texts shrink: these take the few pixels more they need.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             Option_Acreage, Option_Frontage, Option_Hectares, Option_Parcel, Check_AcreageRates})
        WidenToText(b);
    HoldText(txtTAX_TYPE, QStringLiteral("H")); // the widest parcel type

    auto amount = [&](const char* name, const char* labelName, const QString& text, int top,
                      QLabel*& label) {
        // Every amount box sits at 2760 twips in Frame2, 1320 wide, as a tab stop; the caption is
        // handed back so the parcel-type states can enable and disable it.
        QLineEdit* b = box(Frame2, name, tw(2760, top, 1320), PropertyColour::Editable, true);
        b->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label = bold(caption(Frame2, text, b->geometry(), labelName));
        return b;
    };
    txtMIN_AMT = amount("txtMIN_AMT", "LabelMIN_AMT", QStringLiteral("Minimum Amount:"), 870, LabelMIN_AMT);
    txtMAX_AMT = amount("txtMAX_AMT", "LabelMAX_AMT", QStringLiteral("Maximum Amount:"), 1185, LabelMAX_AMT);
    txtTAX_EST = amount("txtTAX_EST", "LabelTAX_EST", QStringLiteral("Taxable Estimate Amount:"), 1485,
                        LabelTAX_EST);
    txtACT_EST = amount("txtACT_EST", "LabelACT_EST", QStringLiteral("Actual Estimate Amount:"), 1800,
                        LabelACT_EST);
    txtPARQ_AMT = amount("txtPARQ_AMT", "LabelPARQ_AMT", QStringLiteral("Requisition Amount:"), 2115,
                         LabelPARQ_AMT);

    TDBGrid_AcreageRate = new DataGrid(Frame2);
    TDBGrid_AcreageRate->setObjectName(QStringLiteral("TDBGrid_AcreageRate"));
    TDBGrid_AcreageRate->setGeometry(tw(4800, 750, 6915, 2640));
    QList<GridColumn> rateColumns;
    // Each column's caption is its AcreageRate column name as written.
    for (const char* c : {"Base", "Cealing", "Increment", "BaseTax", "OverBase"})
        rateColumns.push_back({QLatin1String(c), QLatin1String(c), GridFormat::Plain, 1300});
    acreageModel_ = new GridModel(ctx_.de, QStringLiteral("AcreageRate"), rateColumns, this);
    // Rates are listed by Base; the grid stays hidden until acreage is chosen and its check box
    // ticked.
    acreageModel_->setQuery(QStringLiteral("ORDER BY Base"));
    TDBGrid_AcreageRate->bind(acreageModel_, 1);
    TDBGrid_AcreageRate->setVisible(false);

    // Totals of the last recalculation.
    auto totals = [&](QGroupBox*& frame, const char* name, const QString& title, int left, int width,
                      int boxLeft, int countWidth, const int (&tops)[8], const char* const (&names)[8],
                      const char* const (&captions)[8], QLineEdit** (&out)[8]) {
        frame = new QGroupBox(title, this);
        frame->setObjectName(QLatin1String(name));
        frame->setGeometry(tw(left, 4845, width, 2715));
        setBack(frame, kWindowBack);
        // The boxes stand in one column, moved right where the font's widest
        // caption needs more room than the design gave it; the frames have room.
        int widest = 0;
        // The temporary labels are parented to the frame so they measure with the frame's font,
        // and each is destroyed at the end of its statement.
        for (const char* c : captions) widest = qMax(widest, QLabel(QLatin1String(c), frame).sizeHint().width());
        // With a 6 px inset, a widest caption of 180 px and a 4 px gap the boxes need to start at
        // 190 px; a design start of 184 px gives a shift of 6, and 190 or more gives 0.
        const int shift = qMax(0, kFrameInset + widest + kGap - px(boxLeft));
        // The caption, drawn smaller in a window made smaller, brings the frame's top
        // line down towards the first box: the boxes keep clear of it, closer
        // together where the frame has no room below.
        const auto [first, last] = insideFrameLines(frame);
        // span runs from the first box's top to the last box's bottom (its top plus the 285-twip
        // height).
        const int top0 = px(tops[0]), span = px(tops[7] + 285) - top0;
        const int down = qMax(0, first - top0);
        // If top0 is 20 and the frame line clears at 24, down is 4; with last at 199 and span 180,
        // closer is 176/180, so a box 100 px below top0 lands at 20 + 4 + 97 = 121.
        const double closer = qMin(1.0, double(last + 1 - (top0 + down)) / span);
        for (int i = 0; i < 8; ++i) {
            // The two counts use the frame's count width, the sixth box (the fee rate) is 690
            // twips wide, and every other box 1320.
            const int w = i < 2 ? countWidth : i == 5 ? 690 : 1320;
            QRect at = tw(boxLeft, tops[i], w).translated(shift, 0);
            at.moveTop(top0 + down + int(std::floor((at.top() - top0) * closer)));
            QLineEdit* b = shown(frame, names[i], at, true);
            caption(frame, QLatin1String(captions[i]), b->geometry());
            *out[i] = b;
        }
        // The shift is returned so the percent label can move with the boxes.
        return shift;
    };
    QLabel* percent = nullptr;
    {
        const int tops[8] = {135, 450, 765, 1080, 1395, 1710, 2025, 2355};
        const char* const names[8] = {"txtACT_Y", "txtACT_N", "txtTAX", "txtACT",
                                      "txtNET", "Text_COLFEE", "txtFEE", "txtTOTAL_LEVY"};
        const char* const captions[8] = {"Active Count:", "Inactive Count:", "Calculated Taxable Amount:",
                                         "Calculated Actual Amount:", "Calculated Net Amount:",
                                         "Collection Fee Rate:", "Calculated Collection Fee Amount:",
                                         "Calculated Total Levy Amount:"};
        QLineEdit** out[8] = {&txtACT_Y, &txtACT_N, &txtTAX, &txtACT, &txtNET, &Text_COLFEE, &txtFEE,
                              &txtTOTAL_LEVY};
        const int shift =
            totals(Frame3, "Frame3", QStringLiteral("<Controls>"), 0, 4785, 2760, 750, tops, names, captions, out);
        percent = new QLabel(QStringLiteral("%"), Frame3);
        percent->setObjectName(QStringLiteral("Label1"));
        // Placed 45 twips right of the 690-twip fee rate box, moved by the same shift as the
        // boxes.
        percent->setGeometry(tw(2760 + 690 + 45, 1710, 200).translated(shift, 0));
    }
    {
        const int tops[8] = {180, 495, 825, 1125, 1425, 1740, 2055, 2355};
        const char* const names[8] = {"txtACT_Y_GIL", "txtACT_N_GIL", "txtTAX_GIL", "txtACT_GIL",
                                      "txtNET_GIL", "Text_COLFEE2", "txtFEE_GIL", "txtTOTAL_GIL"};
        const char* const captions[8] = {
            "GIL Active Count:", "GIL Inactive Count:", "GIL Calculated Grantable Amount:",
            "GIL Calculated Actual Amount:", "GIL Calculated Net Amount:", "Collection Fee Rate:",
            "GIL Calculated Collection Fee Amount:", "GIL Calculated Total Grant Amount:"};
        QLineEdit** out[8] = {&txtACT_Y_GIL, &txtACT_N_GIL, &txtTAX_GIL, &txtACT_GIL, &txtNET_GIL,
                              &Text_COLFEE2, &txtFEE_GIL, &txtTOTAL_GIL};
        const int shift = totals(Frame4, "Frame4", QStringLiteral("<Grant In Lieu>"), 4815, 6960, 2835, 795,
                                 tops, names, captions, out);
        percent = new QLabel(QStringLiteral("%"), Frame4);
        percent->setObjectName(QStringLiteral("Label2"));
        percent->setGeometry(tw(2835 + 690 + 45, 1740, 200).translated(shift, 0));
    }

    txtFOLIO_MASK = shown(this, "txtFOLIO_MASK", tw(2760, 7605, 3300));
    caption(this, QStringLiteral("Folio Mask:"), txtFOLIO_MASK->geometry());
    txtCREATE_DT = shown(this, "txtCREATE_DT", tw(2760, 7935, 1650));
    caption(this, QStringLiteral("Create Date:"), txtCREATE_DT->geometry());

    auto button = [&](const char* name, const QString& text, const QString& tip, int left) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        // Without auto-default, Enter in a box presses neither Print nor OK.
        b->setAutoDefault(false);
        b->setGeometry(tw(left, 7680, 1215, 540));
        return b;
    };
    Command_Print = button("Command_Print", QStringLiteral("&Print"),
                           QStringLiteral("Print Tax Item Properties"), 7305);
    Command_Close = button("Command_Close", QStringLiteral("&OK"),
                           QStringLiteral("Save changes and Close this window (Also will recalculate "
                                          "the Tax Item Details)"),
                           8790);

    // The message line is a read-only display box and so not a tab stop; its font is scaled with
    // the window.
    Text_Msg = shown(this, "Text_Msg", tw(0, 8310, 11820, 375), false, kMenuColour);
    KeepMessageStartInView(Text_Msg);
    Text_Msg->setText(QStringLiteral("Please make the changes and press the \"OK\" button."));
    setText(Text_Msg, kMessageText);
    QFont mf = Text_Msg->font();
    mf.setPointSizeF(units.points(9.75));
    Text_Msg->setFont(mf);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setGeometry(tw(10875, 75, 840, 840));
    picture->setToolTip(QStringLiteral("LUMO - Quenby"));
    // The picture is the application's window icon drawn at the scaled 840-twip square.
    picture->setPixmap(QApplication::windowIcon().pixmap(px(840), px(840)));

    QWidget* order[] = {txtCONT_NM, txtCONT_PH, Option_Acreage, Option_Frontage, Option_Hectares,
                        Option_Parcel, txtMIN_AMT, txtMAX_AMT, txtTAX_EST, txtACT_EST, txtPARQ_AMT,
                        Command_Print, Command_Close, TDBGrid_AcreageRate, Check_AcreageRates};
    // Tab runs from the contact boxes through the options and amounts to the buttons, with the
    // rate grid and its check box last.
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    for (QLineEdit* b : {txtCONT_NM, txtCONT_PH, txtMIN_AMT, txtMAX_AMT, txtTAX_EST, txtACT_EST, txtPARQ_AMT})
        SelectAllOnFocus(b);
    // Each amount box's check runs when the box is left, and checkFocused runs it for the focused
    // box before closing or printing; a false result refuses the move.
    checks_->add(txtMIN_AMT, [this] { return txtMIN_AMT_Validate(); });
    checks_->add(txtMAX_AMT, [this] { return txtMAX_AMT_Validate(); });
    checks_->add(txtTAX_EST, [this] { return txtTAX_EST_Validate(); });
    checks_->add(txtACT_EST, [this] { return txtACT_EST_Validate(); });
    checks_->add(txtPARQ_AMT, [this] { return txtPARQ_AMT_Validate(); });

    // toggled fires for the button turned off as well as the one turned on; reacting only to on
    // makes one choice of parcel type save once.
    connect(Option_Acreage, &QRadioButton::toggled, this, [this](bool on) { if (on) Option_Acreage_Click(); });
    connect(Option_Frontage, &QRadioButton::toggled, this, [this](bool on) { if (on) Option_Frontage_Click(); });
    connect(Option_Hectares, &QRadioButton::toggled, this, [this](bool on) { if (on) Option_Hectares_Click(); });
    connect(Option_Parcel, &QRadioButton::toggled, this, [this](bool on) { if (on) Option_Parcel_Click(); });
    connect(Check_AcreageRates, &QCheckBox::toggled, this, &TaxItem_Property::Check_AcreageRates_Click);
    connect(Command_Print, &QPushButton::clicked, this, &TaxItem_Property::Command_Print_Click);
    connect(Command_Close, &QPushButton::clicked, this, &TaxItem_Property::Command_Close_Click);
}

bool TaxItem_Property::Form_Load() {
    if (!editor_.load()) return false;
    // The rate is shown as a percentage, so 0.0525 becomes 5.25.
    const QString rate = FormatMask(ctx_.state.CollectionFeeRate * 100, u"###0.00");
    Text_COLFEE->setText(rate);
    Text_COLFEE2->setText(rate);
    // The boxes are filled before an option is checked, so the commitContact inside the option
    // handler finds them equal to the pending values and keeps missing values missing.
    showRow();
    // Selecting the option stores the parcel type (and the acreage minimum) at once.
    switch (ParcelTypeLetter(editor_.row().TAX_TYPE).unicode()) {
    // No option is checked in a new window, so this always fires the handler, which saves once and
    // applies the field states.
    case 'A': Option_Acreage->setChecked(true); break;
    case 'F': Option_Frontage->setChecked(true); break;
    case 'H': Option_Hectares->setChecked(true); break;
    default: Option_Parcel->setChecked(true); break;
    }
    try {
        // A failed read of the rate table is only reported on the message line and does not fail
        // the load.
        TDBGrid_AcreageRate->rebind();
        TDBGrid_AcreageRate->moveFirst(); // an empty rate table leaves the grid empty
    } catch (const DbError& e) {
        Text_Msg->setText(QStringLiteral("The acreage rates could not be read: ") + e.description());
    }
    return true;
}

void TaxItem_Property::showRow() {
    const DistrictRow& r = editor_.row();
    const TaxItemProperties& p = editor_.edits();
    txtGROUP->setText(r.GROUP);
    txtREG_NM->setText(r.REG_NM);
    txtREG_DIST->setText(r.REG_DIST);
    txtJUR_NM->setText(r.JUR_NM);
    txtJUR_DIST->setText(r.JUR_DIST);
    txtPARQ_NM->setText(r.PARQ_NM);
    txtJUR_CAT_CD->setText(r.JUR_CAT_CD);
    txtJUR_ITEM->setText(r.JUR_ITEM);
    // A code wider than the design's narrow box widens it; the item code beside the
    // catalogue code keeps its distance.
    const int gap = txtJUR_ITEM->x() - (txtJUR_CAT_CD->geometry().right() + 1);
    for (QLineEdit* code : {txtREG_DIST, txtJUR_DIST, txtJUR_CAT_CD, txtJUR_ITEM})
        code->resize(qMax(code->width(), LineEditWidthFor(code, code->text())), code->height());
    // The item box moves right only when the catalogue code box has grown into its gap; it is
    // never moved left.
    txtJUR_ITEM->move(qMax(txtJUR_ITEM->x(), txtJUR_CAT_CD->geometry().right() + 1 + gap), txtJUR_ITEM->y());
    txtFOLIO_MASK->setText(r.FOLIO_MASK);
    txtCREATE_DT->setText(r.CREATE_DT);
    // The typing limits never cut a longer stored value.
    txtCONT_NM->setMaxLength(qMax(16, int(p.CONT_NM.size())));
    txtCONT_PH->setMaxLength(qMax(8, int(p.CONT_PH.size())));
    txtCONT_NM->setText(p.CONT_NM);
    txtCONT_PH->setText(p.CONT_PH);
    txtMIN_AMT->setText(amountText(p.MIN_AMT));
    txtMAX_AMT->setText(amountText(p.MAX_AMT));
    txtTAX_EST->setText(amountText(p.TAX_EST));
    txtACT_EST->setText(amountText(p.ACT_EST));
    txtPARQ_AMT->setText(amountText(p.PARQ_AMT));
    // Shows the pending code as stored until an option handler replaces it with the chosen letter.
    txtTAX_TYPE->setText(p.TAX_TYPE);
    txtACT_Y->setText(countText(r.ACT_Y));
    txtACT_N->setText(countText(r.ACT_N));
    txtTAX->setText(amountText(r.TAX));
    txtACT->setText(amountText(r.ACT));
    txtNET->setText(amountText(r.NET));
    txtFEE->setText(amountText(r.FEE));
    txtTOTAL_LEVY->setText(amountText(r.TOTAL_LEVY));
    txtACT_Y_GIL->setText(countText(r.ACT_Y_GIL));
    txtACT_N_GIL->setText(countText(r.ACT_N_GIL));
    txtTAX_GIL->setText(amountText(r.TAX_GIL));
    txtACT_GIL->setText(amountText(r.ACT_GIL));
    txtNET_GIL->setText(amountText(r.NET_GIL));
    txtFEE_GIL->setText(amountText(r.FEE_GIL));
    txtTOTAL_GIL->setText(amountText(r.TOTAL_GIL));
}

QString TaxItem_Property::pdfFileName() const {
    // The PDF goes to the work folder, named from the row's key after FileNamePart.
    return ctx_.work.path(QStringLiteral("TaxItem_%1.pdf").arg(FileNamePart(editor_.row().key())));
}

void TaxItem_Property::commitContact() {
    TaxItemProperties& p = editor_.edits();
    // An untouched empty box keeps a missing value missing.
    if (txtCONT_NM->text() != p.CONT_NM) p.CONT_NM = txtCONT_NM->text();
    if (txtCONT_PH->text() != p.CONT_PH) p.CONT_PH = txtCONT_PH->text();
}

void TaxItem_Property::chooseParcelType(QChar type) {
    // Contact edits are taken first so the immediate save made by the type choice stores them too.
    commitContact();
    if (!editor_.chooseParcelType(type))
        Text_Msg->setText(QStringLiteral("The parcel type was NOT saved."));
    txtTAX_TYPE->setText(editor_.edits().TAX_TYPE);
    // Only acreage changes the minimum (to 0.01), so only then is its box rewritten.
    if (type == u'A') txtMIN_AMT->setText(amountText(editor_.edits().MIN_AMT));
    ApplyParcelTypeFieldStates();
}

void TaxItem_Property::Option_Acreage_Click() { chooseParcelType(u'A'); }
void TaxItem_Property::Option_Frontage_Click() { chooseParcelType(u'F'); }
void TaxItem_Property::Option_Hectares_Click() { chooseParcelType(u'H'); }
void TaxItem_Property::Option_Parcel_Click() { chooseParcelType(u'P'); }

// Read from the option buttons, not the pending columns; with none checked it gives 'P'.
QChar TaxItem_Property::selectedParcelType() const {
    if (Option_Acreage->isChecked()) return u'A';
    if (Option_Frontage->isChecked()) return u'F';
    if (Option_Hectares->isChecked()) return u'H';
    return u'P';
}

void TaxItem_Property::ApplyParcelTypeFieldStates() {
    const ParcelTypeFieldStates s = FieldStatesFor(selectedParcelType());
    auto apply = [](QLineEdit* b, const AmountBoxState& st) {
        b->setEnabled(st.enabled);
        setBack(b, st.back);
        // Locking and tab stop change only where the state sets them, so parcel keeps what acreage
        // set on the minimum while frontage and hectares unlock it.
        if (st.locked) b->setReadOnly(*st.locked);
        if (st.tabStop) b->setFocusPolicy(*st.tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    };
    LabelMIN_AMT->setEnabled(s.labelMin);
    apply(txtMIN_AMT, s.min);
    LabelMAX_AMT->setEnabled(s.labelMax);
    apply(txtMAX_AMT, s.max);
    LabelTAX_EST->setEnabled(s.labelTaxEst);
    apply(txtTAX_EST, s.taxEst);
    LabelACT_EST->setEnabled(s.labelActEst);
    apply(txtACT_EST, s.actEst);
    Check_AcreageRates->setEnabled(s.acreageRatesCheckEnabled);
    // The check box is only disabled for other types and may stay ticked, so returning to acreage
    // shows the grid again.
    TDBGrid_AcreageRate->setVisible(s.acreageRatesMayShow && Check_AcreageRates->isChecked());
}

void TaxItem_Property::Check_AcreageRates_Click() {
    // The same rule as in ApplyParcelTypeFieldStates, rechecked when the box is ticked or cleared.
    TDBGrid_AcreageRate->setVisible(Check_AcreageRates->isChecked() &&
                                    FieldStatesFor(selectedParcelType()).acreageRatesMayShow);
}

// The box always takes the checked text and colour; on refusal the column keeps its old value and
// the message shows, on acceptance the column is set and the message line cleared.
bool TaxItem_Property::checkAmount(QLineEdit* box, AmountBox which, double& column) {
    const AmountCheck c = CheckAmount(which, box->text(), selectedParcelType());
    box->setText(c.text);
    setBack(box, c.back);
    if (!c.value) {
        Text_Msg->setText(c.message);
        return false;
    }
    column = *c.value;
    Text_Msg->clear();
    return true;
}

bool TaxItem_Property::txtMIN_AMT_Validate() {
    return checkAmount(txtMIN_AMT, AmountBox::MIN_AMT, editor_.edits().MIN_AMT);
}
bool TaxItem_Property::txtMAX_AMT_Validate() {
    return checkAmount(txtMAX_AMT, AmountBox::MAX_AMT, editor_.edits().MAX_AMT);
}
bool TaxItem_Property::txtTAX_EST_Validate() {
    return checkAmount(txtTAX_EST, AmountBox::TAX_EST, editor_.edits().TAX_EST);
}
bool TaxItem_Property::txtACT_EST_Validate() {
    return checkAmount(txtACT_EST, AmountBox::ACT_EST, editor_.edits().ACT_EST);
}
bool TaxItem_Property::txtPARQ_AMT_Validate() {
    return checkAmount(txtPARQ_AMT, AmountBox::PARQ_AMT, editor_.edits().PARQ_AMT);
}

// Saves and recalculates; false (reported, window still open) when the save failed.
bool TaxItem_Property::closeSaving() {
    // Contact text is taken before the busy pointer and message appear; processEvents paints both
    // before a recalculation that can take a while.
    commitContact();
    BusyCursor::set(true);
    Text_Msg->setText(
        QStringLiteral("Closing form... Please Wait while recalculating Tax Item Details!"));
    QCoreApplication::processEvents();
    bool saved = false;
    try {
        // Database errors are reported inside the editor and come back as false; only EndProgram
        // leaves it as an exception.
        saved = editor_.saveAndRecalculate();
    } catch (const EndProgram& end) {
        // Not through the event loop: close now, the caller ends the program.
        endRequested_ = end;
        // Set before done() so that a later Close click or reject passes straight through without
        // another save.
        closing_ = true;
        done(QDialog::Rejected);
        return false;
    }
    if (!saved) {
        BusyCursor::set(false);
        Text_Msg->setText(QStringLiteral("The tax item properties were NOT saved."));
        return false;
    }
    // The pointer stays busy: the calling window resets it when it regains control.
    closing_ = true;
    return true;
}

void TaxItem_Property::Command_Close_Click() {
    // closing_ stops a second save; checkFocused runs the focused amount box's check, so a refused
    // amount keeps the window open.
    if (closing_ || !checks_->checkFocused()) return;
    if (closeSaving()) accept();
}

void TaxItem_Property::reject() {
    // A window already closing is let go without saving again.
    if (closing_) {
        QDialog::reject();
        return;
    }
    if (!checks_->checkFocused()) return;
    // Escape and the close box save and recalculate just as OK does.
    if (closeSaving()) {
        QDialog::reject();
        return;
    }
    if (closing_) return; // closed to end the program
    // Never trap the user in a window whose changes cannot be stored.
    if (ctx_.prompt.askYesNo(QStringLiteral("The changes could not be saved. Close this window "
                                            "without saving them?"))) {
        // Marked as closing so nothing saves again while the dialog goes away.
        closing_ = true;
        QDialog::reject();
    }
}

void TaxItem_Property::Command_Print_Click() {
    if (!checks_->checkFocused()) return;
    // The buttons and message line are hidden so the printed image shows only the form, and shown
    // again whatever the outcome.
    Command_Close->setVisible(false);
    Command_Print->setVisible(false);
    Text_Msg->setVisible(false);
    const PrintOutcome r = PrintWindowImage(*this, ctx_.print, printTarget_, pdfFileName());
    Command_Close->setVisible(true);
    Command_Print->setVisible(true);
    Text_Msg->setVisible(true);
    if (!r.ok) {
        Text_Msg->setText(QStringLiteral("NOT Printed"));
        // A full stop is added only when the error text lacks one.
        ctx_.prompt.critical(QStringLiteral("The window was NOT printed: ") + r.error +
                             (r.error.endsWith(u'.') ? QString() : QStringLiteral(".")));
        return;
    }
    // An empty PDF name means the page went to a printer.
    Text_Msg->setText(r.pdfFile.isEmpty()
                          ? QStringLiteral("Printed on the printer ") + r.printer
                          : QStringLiteral("Printed to the file ") + QDir::toNativeSeparators(r.pdfFile));
}

void TaxItem_Property::Form_Activate() {
    // Clears the busy pointer a window opened from here may have left on, as the main window does.
    BusyCursor::set(false);
    QCoreApplication::processEvents();
}

void TaxItem_Property::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Form_Activate();
}

void ShowTaxItemProperty(Context& ctx, QWidget* parent) {
    // Opens the tax item current in AppState; when the load fails, the editor has already reported
    // it and the window is never shown.
    TaxItem_Property w(ctx, ctx.state.currentDistrictId, parent);
    if (w.loaded()) w.exec();
    BusyCursor::set(false);
    // Rethrown as EndProgram so the main window's runAction closes it and the program can end.
    if (w.endRequested()) throw *w.endRequested();
}

} // namespace lumo
