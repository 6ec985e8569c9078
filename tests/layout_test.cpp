// Every window and dialog shows its captions whole on the program's font, and fits
// a 1024 x 768 screen (the screen the test support gives every test); what a user
// does in one moves nothing but what it shows or hides, and keeps a grid's current
// row wholly in view. The tests run again with text at 125 % (120 dpi) on 1024 x 768
// and 1366 x 768 screens and at 150 % (144 dpi) on 1366 x 768 and 1920 x 1080
// screens, where windows are made smaller to fit: LUMO_TEST_SCREEN names the
// screen of the run.
#include "core/ui/datagrid.h"
#include "core/ui/designunits.h"
#include "core/ui/placement.h"
#include "core/ui/widgets.h"
#include "exchange/exchangehelp.h"
#include "exchange/importdata.h"
#include "exchange/informationdialog.h"
#include "screens/folioadd.h"
#include "screens/foliochange.h"
#include "screens/foliolist.h"
#include "screens/foliosearch.h"
#include "screens/taxitemgroup.h"
#include "screens/taxitemproperty.h"
#include "startup/about.h"
#include "startup/datafile.h"
#include "startup/lumorequisition.h"
#include "startup/returninstruction.h"
#include "tests/support/fixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QTextLayout>
#include <QtMath>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace lumo;
using namespace lumo::test;

namespace {

// A caption as drawn: "&&" shows one ampersand, a single "&" marks the mnemonic.
QString shownText(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

int widestLine(const QFontMetrics& fm, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(u'\n')) widest = qMax(widest, fm.horizontalAdvance(line));
    return widest;
}

// The widest line of `text` wrapped at word boundaries to `width`, as a label wraps it:
// wider than `width` where a word does not fit.
int widestWrappedLine(const QFont& font, const QString& text, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        widest = qMax(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return qCeil(widest);
}

int linesHeight(const QFontMetrics& fm, const QString& text) {
    return fm.height() + int(text.count(u'\n')) * fm.lineSpacing();
}

// How the style sees a frame with its caption.
QStyleOptionGroupBox groupBoxOption(const QGroupBox* g) {
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = g->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    opt.features = g->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
    return opt;
}

// Room a line edit gives its text: the style's contents rectangle less the text
// margins and the two pixels the box keeps on each side.
int lineEditRoom(const QLineEdit* box) {
    QStyleOptionFrame opt;
    opt.initFrom(box);
    opt.rect = box->rect();
    opt.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, box) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    if (box->isReadOnly()) opt.state |= QStyle::State_ReadOnly;
    const QMargins m = box->textMargins();
    return box->style()->subElementRect(QStyle::SE_LineEditContents, &opt, box).width() - m.left() -
           m.right() - 2 * 2;
}

// Whether the widget is where the user sees it: shown, or placed by hand in a
// window without a layout (hidden there now, shown later in the same place).
bool placed(const QWidget* w, const QWidget* window) {
    if (w->isVisibleTo(window)) return true;
    for (const QWidget* p = w; p != window; p = p->parentWidget())
        if (p->parentWidget()->layout()) return false;
    return true;
}

bool insideListOrCombo(const QWidget* w, const QWidget* window) {
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QComboBox*>(p)) return true;
    return false;
}

QString describe(const QWidget* w, const QString& text, int need, int have, const char* what) {
    return QStringLiteral("%1 \"%2\": %3 needs %4, has %5")
        .arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName(),
             text, QLatin1String(what))
        .arg(need)
        .arg(have);
}

// The part of a frame inside its border line, left and right.
QRect frameInside(const QGroupBox* frame) {
    QStyleOptionGroupBox opt = groupBoxOption(frame);
    // Measured as a plain frame, whatever its own caption alignment and flatness.
    opt.textAlignment = QStyleOptionGroupBox().textAlignment;
    opt.subControls = QStyle::SC_GroupBoxFrame;
    opt.features = QStyleOptionFrame::None;
    const QRect border =
        frame->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxFrame, frame);
    return border.adjusted(opt.lineWidth, 0, -opt.lineWidth, 0);
}

// Every caption and box text of the window that is cut, one line each.
QStringList cutTexts(QWidget* window) {
    QStringList cut;
    auto check = [&](const QWidget* w, const QString& text, int needW, int haveW, int needH, int haveH) {
        if (needW > haveW) cut << describe(w, text, needW, haveW, "width");
        if (needH > haveH) cut << describe(w, text, needH, haveH, "height");
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!placed(w, window) || insideListOrCombo(w, window)) continue;
        const QFontMetrics fm = w->fontMetrics();
        const QStyle* st = w->style();
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->text().isEmpty()) continue;
            const QString text = l->buddy() ? shownText(l->text()) : l->text();
            const QRect room = l->contentsRect();
            if (l->wordWrap()) {
                check(l, text, 0, 0, l->heightForWidth(room.width()), room.height());
                check(l, text, widestWrappedLine(l->font(), text, room.width()), room.width(), 0, 0);
                continue;
            }
            check(l, text, widestLine(fm, text), room.width(), linesHeight(fm, text), room.height());
            // A caption in a frame is drawn clear of the frame's border.
            if (auto* frame = qobject_cast<const QGroupBox*>(l->parentWidget()); frame && !frame->isFlat()) {
                const int width = widestLine(fm, text);
                const Qt::Alignment a = QStyle::visualAlignment(l->layoutDirection(), l->alignment());
                int left = room.left();
                if (a & Qt::AlignRight)
                    left = room.right() + 1 - width;
                else if (a & Qt::AlignHCenter)
                    left = room.left() + (room.width() - width) / 2;
                left = l->mapToParent(QPoint(left, 0)).x();
                const QRect inside = frameInside(frame);
                if (left < inside.left() || left + width - 1 > inside.right())
                    cut << QStringLiteral("%1 \"%2\": drawn from %3 to %4, its frame's border is at %5 and %6")
                               .arg(l->objectName(), text)
                               .arg(left)
                               .arg(left + width - 1)
                               .arg(inside.left() - 1)
                               .arg(inside.right() + 1);
            }
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            auto* b = static_cast<QAbstractButton*>(w);
            if (b->text().isEmpty()) continue;
            // The size hint is the indicator, its spacing and the text.
            check(b, b->text(), b->sizeHint().width(), b->width(), fm.height(), b->height());
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            if (b->text().isEmpty()) continue;
            const QString text = shownText(b->text());
            QStyleOptionButton opt;
            opt.initFrom(b);
            const int bevel = st->pixelMetric(QStyle::PM_ButtonMargin, &opt, b) +
                              2 * st->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, b) +
                              (b->autoDefault() || b->isDefault()
                                   ? 2 * st->pixelMetric(QStyle::PM_ButtonDefaultIndicator, &opt, b)
                                   : 0);
            const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
            check(b, b->text(), widestLine(fm, text) + icon + bevel, b->width(),
                  linesHeight(fm, text) + bevel, b->height());
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            if (g->title().isEmpty()) continue;
            const QStyleOptionGroupBox opt = groupBoxOption(g);
            const QRect label = st->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
            check(g, g->title(), label.right() + 1, g->width(), label.bottom() + 1, g->height());
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            if (e->text().isEmpty()) continue;
            check(e, e->text(), fm.horizontalAdvance(e->displayText()) + 1, lineEditRoom(e),
                  fm.height(), e->contentsRect().height());
        }
    }
    return cut;
}

// Where a widget draws in its parent: a label or an option its text (and mark),
// any other widget the whole of its place.
QRect drawnArea(const QWidget* w) {
    const QRect at = w->geometry();
    if (auto* l = qobject_cast<const QLabel*>(w); l && !l->autoFillBackground()) {
        if (l->text().isEmpty()) return l->pixmap().isNull() ? QRect() : at;
        const QFontMetrics fm = l->fontMetrics();
        const QString text = l->buddy() ? shownText(l->text()) : l->text();
        const QRect room = l->contentsRect();
        if (l->wordWrap()) return QRect(l->mapToParent(room.topLeft()), room.size());
        const QSize size(qMin(widestLine(fm, text), room.width()), qMin(linesHeight(fm, text), room.height()));
        const QRect text_ = QStyle::alignedRect(l->layoutDirection(), l->alignment(), size, room);
        return QRect(l->mapToParent(text_.topLeft()), text_.size());
    }
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        const QSize hint = w->sizeHint().boundedTo(at.size());
        return QStyle::alignedRect(w->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter, hint, at);
    }
    return at;
}

// A frame's border line and caption as they are drawn: the rows and columns of
// the frame's own picture (without its children) that carry a line, and the
// pixels its caption covers.
struct FrameDrawing {
    QRect top, bottom, left, right, caption;
};

FrameDrawing frameDrawing(QGroupBox* frame) {
    const QColor ground = frame->palette().color(frame->backgroundRole());
    QImage picture(frame->size(), QImage::Format_ARGB32);
    picture.fill(ground);
    frame->render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
    // Differs from the ground by more than a faint tint.
    auto inked = [&](int x, int y) {
        const QColor c = picture.pixelColor(x, y);
        return qMax(qMax(qAbs(c.red() - ground.red()), qAbs(c.green() - ground.green())),
                    qAbs(c.blue() - ground.blue())) > 12;
    };
    const QStyleOptionGroupBox opt = groupBoxOption(frame);
    const QRect label = frame->title().isEmpty()
                            ? QRect()
                            : frame->style()->subControlRect(QStyle::CC_GroupBox, &opt,
                                                             QStyle::SC_GroupBoxLabel, frame);
    FrameDrawing d;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (label.contains(x, y) && inked(x, y)) d.caption |= QRect(x, y, 1, 1);
    // A line is a row or column inked over most of its length, the caption aside.
    auto lineAt = [&](bool row, int at) {
        const int length = row ? picture.width() : picture.height();
        int inkedCount = 0, counted = 0;
        for (int i = 4; i < length - 4; ++i) {
            const int x = row ? i : at, y = row ? at : i;
            if (label.contains(x, y)) continue;
            ++counted;
            if (inked(x, y)) ++inkedCount;
        }
        return counted > 0 && inkedCount * 10 >= counted * 6;
    };
    // The first band of lines from an edge.
    auto band = [&](bool row, bool fromStart) {
        const int length = row ? picture.height() : picture.width();
        int first = -1, last = -1;
        for (int k = 0; k < length; ++k) {
            const int at = fromStart ? k : length - 1 - k;
            if (lineAt(row, at)) {
                if (first < 0) first = at;
                last = at;
            } else if (first >= 0) {
                break;
            }
        }
        if (first < 0) return QRect();
        const int lo = qMin(first, last), hi = qMax(first, last);
        return row ? QRect(0, lo, picture.width(), hi - lo + 1) : QRect(lo, 0, hi - lo + 1, picture.height());
    };
    d.top = band(true, true);
    d.bottom = band(true, false);
    d.left = band(false, true);
    d.right = band(false, false);
    return d;
}

// "x,y wxh", as failures show a rectangle.
QString rectText(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString nameOf(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Every widget in a frame that covers the frame's border line, and every widget
// beside a frame that covers its caption, one line each.
QStringList coveredFrames(QWidget* window) {
    QStringList covered;
    for (QGroupBox* frame : window->findChildren<QGroupBox*>()) {
        if (!placed(frame, window) || frame->isFlat()) continue;
        const FrameDrawing d = frameDrawing(frame);
        const QPoint origin = frame->pos();
        const std::pair<const char*, QRect> parts[] = {{"top line", d.top},
                                                       {"bottom line", d.bottom},
                                                       {"left line", d.left},
                                                       {"right line", d.right},
                                                       {"caption", d.caption}};
        auto check = [&](const QWidget* w, const QRect& area, bool inside) {
            for (const auto& [what, part] : parts) {
                // Beside the frame only its caption counts: its lines may meet its neighbours.
                if (!inside && &part != &parts[4].second) continue;
                const QRect in = inside ? area : area.translated(-origin);
                if (part.isValid() && in.intersects(part))
                    covered << QStringLiteral("%1 covers the %2 of %3 \"%4\" (%5 against %6)")
                                   .arg(nameOf(w), QLatin1String(what), nameOf(frame), frame->title(),
                                        rectText(in), rectText(part));
            }
        };
        for (QWidget* w : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!w->isWindow() && placed(w, window)) check(w, drawnArea(w), true);
        if (frame->parentWidget())
            for (QWidget* w : frame->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (w != frame && !w->isWindow() && placed(w, window)) check(w, drawnArea(w), false);
    }
    return covered;
}

// Every caption that crowds what is beside it, one line each: a caption in a frame
// closer than three pixels to the frame's left or right line, and a caption closer
// than two pixels to the box at its right.
QStringList crowdedCaptions(QWidget* window) {
    QStringList crowded;
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (l->text().isEmpty() || !placed(l, window)) continue;
        const QRect text = drawnArea(l);
        if (auto* frame = qobject_cast<QGroupBox*>(l->parentWidget()); frame && !frame->isFlat()) {
            const FrameDrawing d = frameDrawing(frame);
            if (d.left.isValid() && text.left() - d.left.right() - 1 < 3)
                crowded << QStringLiteral("\"%1\" is %2 px from the left line of %3")
                               .arg(l->text()).arg(text.left() - d.left.right() - 1).arg(nameOf(frame));
            if (d.right.isValid() && d.right.left() - text.right() - 1 < 3)
                crowded << QStringLiteral("\"%1\" is %2 px from the right line of %3")
                               .arg(l->text()).arg(d.right.left() - text.right() - 1).arg(nameOf(frame));
        }
        // The nearest box on the caption's row at its right.
        const QLineEdit* box = nullptr;
        for (QLineEdit* e : l->parentWidget()->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
            const QRect at = e->geometry();
            if (!placed(e, window) || at.bottom() < text.top() || at.top() > text.bottom() ||
                at.center().x() < text.right())
                continue;
            if (!box || at.left() < box->geometry().left()) box = e;
        }
        if (box && box->geometry().left() - text.right() - 1 < 2)
            crowded << QStringLiteral("\"%1\" is %2 px from %3")
                           .arg(l->text()).arg(box->geometry().left() - text.right() - 1).arg(nameOf(box));
    }
    return crowded;
}

// The program's data: the sample requisition file, loaded as a user loads it.
class Windows : public ::testing::Test, public DbFixture {
public:
    void SetUp() override {
        ASSERT_TRUE(LoadRequisitionFile(ctx, dataFile(QStringLiteral("requisition.csv"))));
        state.CollectionFeeRate = 0.0525;
        LumoSystemRow row = *de->lumoSystem();
        row.Dir = QStringLiteral("/home/treasurer/Documents/Parcel Tax");
        row.File = QStringLiteral("LumoData2026.csv");
        de->update(row);
    }
    // The tax item of this parcel type that has a folio mask, made current with its first folio.
    DistrictRow itemOfType(const QString& type) {
        for (const DistrictRow& d : de->districts())
            if (d.TAX_TYPE == type && !d.FOLIO_MASK.trimmed().isEmpty()) return makeCurrent(d);
        ADD_FAILURE() << "no tax item of type " << type.toStdString();
        return {};
    }
    // The tax item without a folio mask.
    DistrictRow itemWithoutMask() {
        for (const DistrictRow& d : de->districts())
            if (d.FOLIO_MASK.trimmed().isEmpty() && de->folioCount(d.key()) > 0) return makeCurrent(d);
        ADD_FAILURE() << "no tax item without a mask";
        return {};
    }
    void TearDown() override {
        qunsetenv("LUMO_DRIVE_A");
        qunsetenv("LUMO_DRIVE_B");
    }
    // The data file where the settings say, and the folders that stand for the
    // diskette drives: A: without a diskette, B: with one.
    void dataFileAndDiskettes() {
        LumoSystemRow row = *de->lumoSystem();
        row.Dir = dir();
        de->update(row);
        writeFile(row.File, "LUMO DATA FOR YEAR 2026\r\n");
        qputenv("LUMO_DRIVE_A", file(QStringLiteral("media/floppy0")).toLocal8Bit());
        QDir().mkpath(file(QStringLiteral("media/floppy1")));
        qputenv("LUMO_DRIVE_B", file(QStringLiteral("media/floppy1")).toLocal8Bit());
    }
    // A data file folder as deep as users make them: some 300 characters.
    static QString longFolder() {
        return QStringLiteral("/home/treasurer/Documents/Municipal Finance/Parcel Tax Requisitions/"
                              "Quenby Regional District Local Service Areas/2026 Annual Requisition Cycle/"
                              "Working Copies Received From The Ministry/Second Revision After Review/"
                              "Returned To The Treasurer For Her Final Approval Before Return");
    }
    void dataFileInALongFolder() {
        LumoSystemRow row = *de->lumoSystem();
        row.Dir = longFolder();
        de->update(row);
    }
    // The frontage tax item with far more folios than its list shows at once, made
    // current with its first active folio in the list's order (client name).
    DistrictRow itemWithManyFolios() {
        const DistrictRow d = itemOfType(QStringLiteral("F"));
        DE::Transaction t(*de);
        for (int i = 1; i <= 150; ++i)
            addFolio(d, QString::number(200000000 + i), QStringLiteral("OWNER %1").arg(i, 3, 10, QChar(u'0')),
                     50);
        t.commit();
        state.currentDetailId = folioNamed(d, QStringLiteral("OWNER 001"));
        return d;
    }
    qint64 folioNamed(const DistrictRow& d, const QString& name) {
        for (const DetailRow& r : de->folios(d.key(), FolioOrder::ClientName))
            if (r.CLNT1_NM == name) return r.id;
        ADD_FAILURE() << "no folio named " << name.toStdString();
        return 0;
    }
    DistrictRow makeCurrent(const DistrictRow& d) {
        state.currentDistrictId = d.id;
        const QList<DetailRow> folios = de->folios(d.key(), FolioOrder::FolioNumber);
        state.currentDetailId = folios.isEmpty() ? 0 : folios.first().id;
        return d;
    }
};

// A run that loads and saves nothing; the save shows the start-up window's notice.
struct StubServices : RunServices {
    Windows* f = nullptr;
    std::function<void()> whileSaving;
    bool loadRequisitionFile(const QString&) override {
        LumoSystemRow row = *f->de->lumoSystem();
        row.Year = f->clock.currentYearText();
        f->de->update(row);
        return true;
    }
    void rateUpdate() override {}
    void showMainWindow() override {}
    int saveRequisitionFile(const QString&, const QString&, const QString&) override {
        if (whileSaving) whileSaving();
        return -1;
    }
    void showReturnInstructions() override {}
};

template <class T> T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

struct WindowCase {
    const char* name;
    std::function<std::unique_ptr<QWidget>(Windows&)> open;
    // Brings up a later state of the window (marks shown, captions changed).
    std::function<void(QWidget&)> then = {};
};

void tick(QWidget& w, const char* box) {
    auto* c = child<QCheckBox>(w, box);
    if (c && !c->isChecked()) QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(4, c->height() / 2));
    QMetaObject::invokeMethod(&w, "Timer1_Timer");
    QApplication::processEvents();
}

void typeFolioNumber(QWidget& w) {
    QLineEdit* box = child<QLineEdit>(w, "txtFOLIO_DISP");
    box->setFocus();
    box->setText(QStringLiteral("123456789012345678"));
    QTest::keyClick(box, Qt::Key_Tab);
    QApplication::processEvents();
}

StubServices stubServices;

template <class W> std::function<std::unique_ptr<QWidget>(Windows&)> plain() {
    return [](Windows& f) { return std::unique_ptr<QWidget>(new W(f.ctx)); };
}

auto change(const QString& type) {
    return [type](Windows& f) {
        f.itemOfType(type);
        return std::unique_ptr<QWidget>(new TaxItem_Detail_Change(f.ctx));
    };
}

auto add(const QString& type) {
    return [type](Windows& f) {
        f.itemOfType(type);
        return std::unique_ptr<QWidget>(new TaxItem_Detail_Add(f.ctx));
    };
}

auto properties(const QString& type) {
    return [type](Windows& f) {
        const DistrictRow d = f.itemOfType(type);
        return std::unique_ptr<QWidget>(new TaxItem_Property(f.ctx, d.id));
    };
}

auto help(ExchangeHelp which) {
    return [which](Windows& f) {
        f.state.InfoDialogKind = kHelpKind;
        f.state.InfoDialogTitle = which == ExchangeHelp::Export ? kExportHelpTitle : kImportHelpTitle;
        f.state.InfoDialogText = which == ExchangeHelp::Export ? exportHelpText() : importHelpText(f.ctx.work.dir());
        return std::unique_ptr<QWidget>(new Form_InformationDialog(f.state));
    };
}

auto returnInstructionsWithDiskettes() {
    return [](Windows& f) {
        f.dataFileAndDiskettes();
        return std::unique_ptr<QWidget>(new LumoReturnInstruction(f.ctx));
    };
}

const WindowCase kWindows[] = {
    {"start-up", [](Windows& f) { return std::unique_ptr<QWidget>(new LumoRequisition(f.ctx, stubServices)); }},
    {"main", [](Windows& f) {
         return std::unique_ptr<QWidget>(new TaxItem_Group(f.ctx, defaultTaxItemGroupActions(f.ctx)));
     }},
    {"folio list", [](Windows& f) {
         f.itemOfType(QStringLiteral("F"));
         return std::unique_ptr<QWidget>(new TaxItem_Details(f.ctx, defaultTaxItemDetailsActions(f.ctx)));
     }},
    {"folio list without a mask", [](Windows& f) {
         f.itemWithoutMask();
         return std::unique_ptr<QWidget>(new TaxItem_Details(f.ctx, defaultTaxItemDetailsActions(f.ctx)));
     }},
    {"find", [](Windows& f) {
         f.itemOfType(QStringLiteral("F"));
         return std::unique_ptr<QWidget>(new TaxItem_Detail_Search(f.ctx));
     }},
    {"change, acreage", change(QStringLiteral("A"))},
    {"change, frontage", change(QStringLiteral("F"))},
    {"change, parcel", change(QStringLiteral("P"))},
    {"change, frontage, overridden and granted", change(QStringLiteral("F")),
     [](QWidget& w) {
         tick(w, "Check_Overridden");
         tick(w, "Check_Grant");
     }},
    {"change, without a mask, overridden", [](Windows& f) {
         f.itemWithoutMask();
         return std::unique_ptr<QWidget>(new TaxItem_Detail_Change(f.ctx));
     },
     [](QWidget& w) { tick(w, "Check_Overridden"); }},
    {"add, frontage", add(QStringLiteral("F"))},
    {"add, parcel", add(QStringLiteral("P"))},
    {"add, frontage, folio number typed", add(QStringLiteral("F")), typeFolioNumber},
    {"add, without a mask, folio number typed", [](Windows& f) {
         f.itemWithoutMask();
         return std::unique_ptr<QWidget>(new TaxItem_Detail_Add(f.ctx));
     },
     typeFolioNumber},
    {"properties, acreage", properties(QStringLiteral("A"))},
    {"properties, frontage", properties(QStringLiteral("F"))},
    {"properties, hectares, without a mask", [](Windows& f) {
         const DistrictRow d = f.itemWithoutMask();
         return std::unique_ptr<QWidget>(new TaxItem_Property(f.ctx, d.id));
     }},
    {"properties, parcel", properties(QStringLiteral("P"))},
    {"import", plain<ImportData>()},
    {"export help", help(ExchangeHelp::Export)},
    {"import help", help(ExchangeHelp::Import)},
    {"information", [](Windows& f) {
         f.state.InfoDialogKind = QStringLiteral("CRITICAL");
         f.state.InfoDialogTitle = QStringLiteral("LUMO Data Export FAILED");
         f.state.InfoDialogText = QStringLiteral("The export could not be written.");
         return std::unique_ptr<QWidget>(new Form_InformationDialog(f.state));
     }},
    {"return instructions", plain<LumoReturnInstruction>()},
    {"return instructions, the data file not there", plain<LumoReturnInstruction>(),
     [](QWidget& w) { QTest::mouseClick(child<QPushButton>(w, "Command_DriveA"), Qt::LeftButton); }},
    {"return instructions, no diskette in drive A", returnInstructionsWithDiskettes(),
     [](QWidget& w) { QTest::mouseClick(child<QPushButton>(w, "Command_DriveA"), Qt::LeftButton); }},
    {"return instructions, copied to drive B", returnInstructionsWithDiskettes(),
     [](QWidget& w) { QTest::mouseClick(child<QPushButton>(w, "Command_DriveB"), Qt::LeftButton); }},
    {"return instructions, a data file path of some 300 characters", [](Windows& f) {
         f.dataFileInALongFolder();
         return std::unique_ptr<QWidget>(new LumoReturnInstruction(f.ctx));
     }},
    {"About", [](Windows&) { return std::unique_ptr<QWidget>(new About); }},
    {"About, credit line shown", [](Windows&) { return std::unique_ptr<QWidget>(new About); },
     [](QWidget& w) {
         QTest::mouseClick(child<QToolButton>(w, "picIcon"), Qt::LeftButton);
         QApplication::processEvents();
     }},
};

// The window of a case, shown and exposed; with `settled`, its events run and its
// later state brought up. Empty when it could not be shown.
std::unique_ptr<QWidget> showCase(Windows& f, const WindowCase& c, bool settled) {
    std::unique_ptr<QWidget> w = c.open(f);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) {
        ADD_FAILURE() << "not exposed";
        return nullptr;
    }
    if (settled) {
        QApplication::processEvents();
        if (c.then) c.then(*w);
    }
    return w;
}

// --- Steady windows ---------------------------------------------------------

// Where every control of the window lies, in the window's coordinates.
QHash<QWidget*, QRect> placesOf(QWidget* window) {
    QHash<QWidget*, QRect> places;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (!w->isWindow()) places.insert(w, QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
    return places;
}

// Whether the widget, or a frame or box it lies in, is one that `names` lists.
bool listed(const QWidget* w, const QWidget* window, const QStringList& names) {
    for (const QWidget* p = w; p && p != window; p = p->parentWidget())
        if (!p->objectName().isEmpty() && names.contains(p->objectName())) return true;
    return false;
}

// Every control, but those listed, that is no longer where it was; one line each.
QStringList movedControls(QWidget* window, const QHash<QWidget*, QRect>& before, const QStringList& mayMove) {
    QStringList moved;
    const QHash<QWidget*, QRect> after = placesOf(window);
    for (auto it = before.begin(); it != before.end(); ++it) {
        // A grid's scroll bars come and go with its rows: that is the grid's own working.
        if (!after.contains(it.key()) || listed(it.key(), window, mayMove) || insideListOrCombo(it.key(), window))
            continue;
        const QRect was = it.value(), is = after.value(it.key());
        if (was != is)
            moved << QStringLiteral("%1 (%2): %3 became %4")
                         .arg(nameOf(it.key()), nameOf(it.key()->parentWidget()), rectText(was), rectText(is));
    }
    moved.sort();
    return moved;
}

// Every grid of the window whose current row is not wholly in its viewport, or
// whose viewport runs under its horizontal scroll bar; one line each.
QStringList currentRowsOutOfView(QWidget* window) {
    QStringList out;
    for (DataGrid* g : window->findChildren<DataGrid*>()) {
        if (!g->isVisibleTo(window)) continue;
        const QRect viewport = g->viewport()->geometry();
        QScrollBar* bar = g->horizontalScrollBar();
        if (bar->isVisibleTo(g) && viewport.bottom() >= bar->mapTo(g, QPoint(0, 0)).y())
            out << QStringLiteral("%1: the viewport runs to %2, under the scroll bar from %3")
                       .arg(nameOf(g))
                       .arg(viewport.bottom())
                       .arg(bar->mapTo(g, QPoint(0, 0)).y());
        const QModelIndex current = g->currentIndex();
        if (!current.isValid()) continue;
        const int top = g->rowViewportPosition(current.row());
        const int bottom = top + g->rowHeight(current.row());
        if (top < 0 || bottom > g->viewport()->height())
            out << QStringLiteral("%1: current row %2 lies from %3 to %4, the viewport from 0 to %5")
                       .arg(nameOf(g))
                       .arg(current.row())
                       .arg(top)
                       .arg(bottom)
                       .arg(g->viewport()->height());
    }
    return out;
}

// The window's pending events run and its timer ticks once, as in use.
void settle(QWidget& w) {
    QApplication::processEvents();
    if (w.metaObject()->indexOfSlot("Timer1_Timer()") >= 0) QMetaObject::invokeMethod(&w, "Timer1_Timer");
    QApplication::processEvents();
}

void typeAndLeave(QWidget& w, const char* name, const QString& text) {
    QLineEdit* box = child<QLineEdit>(w, name);
    box->setFocus();
    box->setText(text);
    QTest::keyClick(box, Qt::Key_Tab);
}

// A folio number typed, the focus still in its box.
void folioNumberTyped(Windows&, QWidget& w) {
    QLineEdit* box = child<QLineEdit>(w, "txtFOLIO_DISP");
    box->setFocus();
    box->setText(QStringLiteral("123456789"));
}

// The add dialog's entries up to the taxable base, which has the focus.
void enteredUpToTaxable(Windows&, QWidget& w) {
    typeAndLeave(w, "txtFOLIO_DISP", QStringLiteral("123456789"));
    typeAndLeave(w, "txtACT_PTAX", QStringLiteral("140"));
    EXPECT_TRUE(child<QLineEdit>(w, "txtTXB_PTAX")->hasFocus());
}

void click(QWidget& w, const char* name) {
    auto* b = child<QAbstractButton>(w, name);
    const bool was = b->isChecked();
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
    if (b->isCheckable() && !(b->autoExclusive() && was)) {
        EXPECT_NE(b->isChecked(), was) << name << " took the click";
    }
}

struct SteadyCase {
    const char* name;
    std::function<std::unique_ptr<QWidget>(Windows&)> open;
    // Brings the window to the state the action starts from.
    std::function<void(Windows&, QWidget&)> prepare;
    std::function<void(Windows&, QWidget&)> act;
    // The controls the action shows or hides; every other control stays where it is.
    QStringList showsOrHides;
};

// What the change dialog's timer shows and hides.
const QStringList kChangeMarks{"lblFieldLabel_1", "lblFieldLabel_2", "Line1",        "txtFEE",
                               "txtLEVY",         "Label_Overridden", "Label_Recalc"};
// What the folio list shows and hides around a busy operation.
const QStringList kListMarks{"Label_ReCalculate", "Frame_Sort"};

auto manyFolios(const std::function<void(TaxItemDetailsActions&, Windows&)>& dialogs = {}) {
    return [dialogs](Windows& f) {
        f.itemWithManyFolios();
        TaxItemDetailsActions actions;
        if (dialogs) dialogs(actions, f);
        return std::unique_ptr<QWidget>(new TaxItem_Details(f.ctx, actions));
    };
}

TaxItem_Details& list(QWidget& w) { return static_cast<TaxItem_Details&>(w); }

// The folio named `name` made current in the list.
auto listOn(const char* name) {
    return [name](Windows& f, QWidget& w) {
        ASSERT_TRUE(list(w).grid()->setCurrentId(
            f.folioNamed(*f.de->byId<DistrictRow>(f.state.currentDistrictId), QString::fromLatin1(name))));
    };
}

// The change dialog, opened on the list's folio, steps `times` times and closes.
auto changeSteps(bool forward, int times) {
    return [forward, times](TaxItemDetailsActions& a, Windows& f) {
        a.Command_ChangeDetail = [&f, forward, times](TaxItem_Details& w) {
            TaxItem_Detail_Change dialog(f.ctx, &w);
            for (int i = 0; i < times; ++i)
                forward ? dialog.Command_Next_Click() : dialog.Command_Previous_Click();
            dialog.Command_OK_Click();
        };
    };
}

const SteadyCase kSteadyCases[] = {
    {"change: tick Override Tax Amount", change(QStringLiteral("F")), {},
     [](Windows&, QWidget& w) { click(w, "Check_Overridden"); }, kChangeMarks},
    {"change: untick Override Tax Amount", change(QStringLiteral("F")),
     [](Windows&, QWidget& w) { click(w, "Check_Overridden"); },
     [](Windows&, QWidget& w) { click(w, "Check_Overridden"); }, kChangeMarks},
    {"change: leave Taxable changed", change(QStringLiteral("F")), {},
     [](Windows&, QWidget& w) { typeAndLeave(w, "txtTXB_PTAX", QStringLiteral("140")); }, kChangeMarks},
    {"change: the recalculation mark shown", change(QStringLiteral("F")), {},
     [](Windows& f, QWidget&) { f.state.setRecalcNeeded(true); }, kChangeMarks},
    {"change: the recalculation mark shown while overridden", change(QStringLiteral("A")),
     [](Windows& f, QWidget& w) {
         click(w, "Check_Overridden");
         f.state.setRecalcNeeded(false);
     },
     [](Windows& f, QWidget&) { f.state.setRecalcNeeded(true); }, kChangeMarks},
    {"change: tick Grant", change(QStringLiteral("F")), {},
     [](Windows&, QWidget& w) { click(w, "Check_Grant"); }, kChangeMarks},
    {"change: Next Detail", change(QStringLiteral("F")), {},
     [](Windows&, QWidget& w) { click(w, "Command_Next"); }, kChangeMarks},
    // The folio number comes first: until it is entered, no other control takes the focus.
    {"add: tick Grant", add(QStringLiteral("F")), folioNumberTyped,
     [](Windows&, QWidget& w) { click(w, "Check_Grant"); }, {}},
    {"add: untick Grant", add(QStringLiteral("F")),
     [](Windows& f, QWidget& w) {
         folioNumberTyped(f, w);
         click(w, "Check_Grant");
     },
     [](Windows&, QWidget& w) { click(w, "Check_Grant"); }, {}},
    {"add: leave the folio number", add(QStringLiteral("F")), folioNumberTyped,
     [](Windows&, QWidget& w) { QTest::keyClick(child<QLineEdit>(w, "txtFOLIO_DISP"), Qt::Key_Tab); }, {}},
    {"add: leave Taxable changed", add(QStringLiteral("F")), enteredUpToTaxable,
     [](Windows&, QWidget& w) { typeAndLeave(w, "txtTXB_PTAX", QStringLiteral("140")); }, {}},
    {"folio list: Add, then Save",
     manyFolios([](TaxItemDetailsActions& a, Windows& f) {
         a.Command_AddDetail = [&f](TaxItem_Details& w) {
             TaxItem_Detail_Add dialog(f.ctx, &w);
             child<QLineEdit>(dialog, "txtFOLIO_DISP")->setText(QStringLiteral("999999999"));
             ASSERT_TRUE(dialog.txtFOLIO_DISP_Validate());
             child<QLineEdit>(dialog, "txtCLNT1_NM")->setText(QStringLiteral("ZZ NEW OWNER"));
             dialog.Command_OK_Click();
             ASSERT_EQ(dialog.result(), QDialog::Accepted);
         };
     }),
     {}, [](Windows&, QWidget& w) { list(w).Command_AddDetail_Click(); }, kListMarks},
    {"folio list: Find selects a folio",
     manyFolios([](TaxItemDetailsActions& a, Windows& f) {
         a.Command_Search = [&f](TaxItem_Details& w) {
             TaxItem_Detail_Search dialog(f.ctx, &w);
             child<QCheckBox>(dialog, "Check_NAME")->setChecked(true);
             child<QLineEdit>(dialog, "txtNAME")->setText(QStringLiteral("OWNER 120"));
             dialog.Command_Find_Click();
             dialog.Command_Select_Click();
             ASSERT_EQ(dialog.result(), QDialog::Accepted);
         };
     }),
     {}, [](Windows&, QWidget& w) { list(w).Command_Search_Click(); }, kListMarks},
    {"folio list: Next in the change dialog", manyFolios(changeSteps(true, 60)), listOn("OWNER 001"),
     [](Windows&, QWidget& w) { list(w).Command_ChangeDetail_Click(); }, kListMarks},
    {"folio list: Previous in the change dialog", manyFolios(changeSteps(false, 60)), listOn("OWNER 150"),
     [](Windows&, QWidget& w) { list(w).Command_ChangeDetail_Click(); }, kListMarks},
    {"folio list: sort by folio number", manyFolios(), listOn("OWNER 140"),
     [](Windows&, QWidget& w) { click(w, "Option_Sort_FolioNumber"); }, kListMarks},
    {"folio list: sort by name", manyFolios(),
     [](Windows& f, QWidget& w) {
         click(w, "Option_Sort_FolioNumber");
         listOn("VACANT HOLDINGS")(f, w);
     },
     [](Windows&, QWidget& w) { click(w, "Option_Sort_Name"); }, kListMarks},
    {"find: Find", [](Windows& f) {
         f.itemWithManyFolios();
         return std::unique_ptr<QWidget>(new TaxItem_Detail_Search(f.ctx));
     },
     {},
     [](Windows&, QWidget& w) {
         child<QCheckBox>(w, "Check_NAME")->setChecked(true);
         child<QLineEdit>(w, "txtNAME")->setText(QStringLiteral("OWNER"));
         click(w, "Command_Find");
     },
     {}},
};

} // namespace

TEST_F(Windows, RunOnTheProgramsFontAndTheScreenOfTheRun) {
    // What the other tests measure against: the font the set-up installs, on a
    // screen of the size the windows must fit, in device pixels and dots per inch
    // ("1366x768@120"), however the platform scales them.
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("DejaVu Sans"));
    const QString named = qEnvironmentVariable("LUMO_TEST_SCREEN", QStringLiteral("1024x768@96"));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)@(\\d+)$")).match(named);
    ASSERT_TRUE(m.hasMatch()) << named.toStdString();
    const QScreen* screen = QApplication::primaryScreen();
    const qreal ratio = screen->devicePixelRatio();
    // A screen scaled by a factor that does not divide it is a whole number of
    // pixels wide only in device pixels: within a scaled pixel of the named size.
    EXPECT_NEAR(screen->availableGeometry().width() * ratio, m.captured(1).toInt(), ratio) << named.toStdString();
    EXPECT_NEAR(screen->availableGeometry().height() * ratio, m.captured(2).toInt(), ratio) << named.toStdString();
    EXPECT_EQ(qRound(screen->logicalDotsPerInch() * ratio), m.captured(3).toInt())
        << "the tests run on the offscreen screen their support sets up";
}

TEST_F(Windows, TheStartUpWindowsSavingNoticeShowsWhole) {
    writeFile(QStringLiteral("LumoData2026.csv"), "LUMO DATA FOR YEAR 2026\r\n");
    LumoSystemRow row = *de->lumoSystem();
    row.Dir = dir();
    row.File = QStringLiteral("LumoData2026.csv");
    de->update(row);
    StubServices services;
    services.f = this;
    LumoRequisition w(ctx, services);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QStringList cut;
    bool saved = false;
    services.whileSaving = [&] {
        saved = true;
        EXPECT_TRUE(child<QLabel>(w, "Label_PleaseWait")->isVisible());
        cut = cutTexts(&w);
    };
    w.Command_OK_Click();
    EXPECT_TRUE(saved);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
}

// Opens every window case: each shows its captions and texts whole, and fits `room`
// with the title bar and borders a window manager adds; the folio list fits itself
// within the frame it is given.
void expectEveryWindowWholeWithin(Windows& f, const QSize& room) {
    for (const WindowCase& c : kWindows) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> w = showCase(f, c, true);
        if (!w) continue;
        const QStringList cut = cutTexts(w.get());
        EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
        const QSize framed = qobject_cast<TaxItem_Details*>(w.get()) ? w->frameGeometry().size()
                                                                      : w->size() + DesignUnits::frameAllowance();
        EXPECT_LE(framed.width(), room.width()) << w->objectName().toStdString();
        EXPECT_LE(framed.height(), room.height()) << w->objectName().toStdString();
        w->close();
    }
}

// Deliberate exceptions: none. Message lines are measured with the messages the
// cases bring up; grid cells and headers are the grid's own.
TEST_F(Windows, ShowEveryCaptionWholeAndFitTheScreen) {
    expectEveryWindowWholeWithin(*this, QApplication::primaryScreen()->availableGeometry().size());
}

// Panels that leave four fifths of a 1024 x 768 screen: each window is drawn
// smaller to fit the area it is placed in, and still shows every text whole.
TEST_F(Windows, EveryWindowFitsTheAreaPanelsLeave) {
    if (qEnvironmentVariableIsSet("LUMO_TEST_SCREEN")) GTEST_SKIP() << "the runs on other screens fit those";
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    const QRect area(screen.left(), screen.top() + 40, screen.width() * 4 / 5, screen.height() * 4 / 5 - 40);
    AvailableAreaOverride panel(area);
    expectEveryWindowWholeWithin(*this, area.size());
}

// The frames carry their captions on their top border line, as the windows are
// designed for: nothing in a frame crosses its border line, nothing beside a
// frame hides its caption; and no caption crowds a frame's line or its box.
TEST_F(Windows, KeepEveryFramesLineAndCaptionClear) {
    for (const WindowCase& c : kWindows) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> w = showCase(*this, c, true);
        if (!w) continue;
        const QStringList covered = coveredFrames(w.get());
        EXPECT_TRUE(covered.isEmpty()) << covered.join(u'\n').toStdString();
        const QStringList crowded = crowdedCaptions(w.get());
        EXPECT_TRUE(crowded.isEmpty()) << crowded.join(u'\n').toStdString();
        w->close();
    }
}

// Runs `check` on the message line of every window that has one, shown as it opens.
void forEachMessageLine(Windows& f, const std::function<void(QWidget*, QLineEdit*)>& check) {
    for (const WindowCase& c : kWindows) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> w = showCase(f, c, false);
        if (!w) continue;
        if (auto* line = w->findChild<QLineEdit*>(QStringLiteral("Text_Msg"))) check(w.get(), line);
        w->close();
    }
}

// A message longer than its line shows its start, which says what happened; the
// end is what the line cuts.
TEST_F(Windows, MessageLinesShowTheStartOfALongMessage) {
    const QString message = QStringLiteral("Unexpected error occurred! ") + QString(300, u'x');
    forEachMessageLine(*this, [&](QWidget* w, QLineEdit* line) {
        line->setText(message);
        line->repaint();
        // The character drawn at the line's left edge.
        EXPECT_LE(line->cursorPositionAt(QPoint(line->contentsRect().left() + 4, line->height() / 2)), 1)
            << w->objectName().toStdString();
    });
}

// Whether `line` looks as a plain box of its size, font and colours holding `text`.
bool showsAs(QLineEdit* line, const QString& text) {
    QLineEdit plain(text, line->parentWidget());
    plain.setGeometry(line->geometry());
    plain.setFont(line->font());
    plain.setPalette(line->palette());
    plain.setReadOnly(line->isReadOnly());
    plain.setAlignment(line->alignment());
    plain.setTextMargins(line->textMargins());
    plain.setFrame(line->hasFrame());
    plain.setCursorPosition(0);
    plain.show();
    return line->grab().toImage() == plain.grab().toImage();
}

// A message line is one line: a message longer than it shows its start, with the
// path it names shortened in its middle (and, where that is not enough, its end
// cut), and is whole in the line's text and tool tip; a message that fits shows as
// it is and leaves no tip behind.
TEST_F(Windows, MessageLinesHoldALongMessageWholeInTheirToolTip) {
    // Longer than a message line on the widest screen of the runs.
    const QString path = longFolder() + QStringLiteral("/LumoData2024.csv");
    const QString yearMessage =
        QStringLiteral("The ") + path + QStringLiteral(" file does not contain the current years payments! Year = 2024");
    const QString shortMessage = QStringLiteral("Done.");
    forEachMessageLine(*this, [&](QWidget*, QLineEdit* line) {
        line->setText(yearMessage);
        ASSERT_GT(line->fontMetrics().horizontalAdvance(yearMessage) + 1, lineEditRoom(line))
            << "the message is meant to be longer than the line";
        EXPECT_EQ(line->toolTip(), yearMessage);
        EXPECT_EQ(line->text(), yearMessage);
        const QFontMetrics fm = line->fontMetrics();
        const int room = lineEditRoom(line) - 1;
        const QString cut = ShortenMessage(yearMessage, fm, room);
        EXPECT_TRUE(cut.startsWith(QStringLiteral("The /home/") + QChar(0x2026) + u'/') ||
                    cut.startsWith(QStringLiteral("The ") + QChar(0x2026)))
            << cut.toStdString();
        // The year shows wherever the line has room for the message without its path.
        const QString pathless = QStringLiteral("The ") + QChar(0x2026) +
                                 QStringLiteral(" file does not contain the current years payments! Year = 2024");
        if (fm.horizontalAdvance(pathless) <= room) {
            EXPECT_TRUE(cut.endsWith(QStringLiteral("Year = 2024"))) << cut.toStdString();
        }
        EXPECT_TRUE(showsAs(line, cut)) << cut.toStdString();
        EXPECT_FALSE(showsAs(line, yearMessage));
        line->setText(shortMessage);
        EXPECT_EQ(line->toolTip(), QString());
        EXPECT_TRUE(showsAs(line, shortMessage));
        // A line made narrower than its message gets the tip, and loses it when widened again.
        const int width = line->width(), least = line->minimumWidth();
        line->setText(QStringLiteral("Please select the location of the LUMO file."));
        line->setMinimumWidth(0);
        line->resize(line->fontMetrics().horizontalAdvance(line->text()) / 2, line->height());
        EXPECT_EQ(line->toolTip().toStdString(), line->text().toStdString());
        line->setMinimumWidth(least);
        line->resize(width, line->height());
        EXPECT_EQ(line->toolTip(), QString());
    });
}

// The start-up window says a data file is not of this year with the file's path,
// a long one as a Linux home folder gives: the line shows the year at the end of
// the message, the path shortened in its middle, and the whole message is at hand
// in the line's tool tip.
TEST_F(Windows, TheStartUpWindowsYearMessageShowsTheYear) {
    const QString folder = QStringLiteral("home/treasurer/Documents/Parcel Tax");
    QDir().mkpath(file(folder));
    writeFile(folder + QStringLiteral("/LumoData2026.csv"), "LUMO DATA FOR YEAR 2024\r\n");
    LumoSystemRow row = *de->lumoSystem();
    row.Dir = file(folder);
    row.File = QStringLiteral("LumoData2026.csv");
    de->update(row);
    // The file's year, older than this one.
    struct LastYearsFile : StubServices {
        bool loadRequisitionFile(const QString&) override {
            LumoSystemRow row = *f->de->lumoSystem();
            row.Year = QStringLiteral("2024");
            f->de->update(row);
            return true;
        }
    } services;
    services.f = this;
    LumoRequisition w(ctx, services);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.Command_OK_Click();
    auto* line = child<QLineEdit>(w, "Text_Msg");
    const QString message = QStringLiteral("The ") + file(folder + QStringLiteral("/LumoData2026.csv")) +
                            QStringLiteral(" file does not contain the current years payments! Year = 2024");
    ASSERT_EQ(line->text(), message);
    ASSERT_GT(line->fontMetrics().horizontalAdvance(message) + 1, lineEditRoom(line))
        << "the line cuts the message on this screen";
    EXPECT_EQ(line->toolTip(), message);
    const QString shown = ShortenMessage(message, line->fontMetrics(), lineEditRoom(line) - 1);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("Year = 2024"))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("The /home/") + QChar(0x2026) + u'/') ||
                shown.startsWith(QStringLiteral("The ") + QChar(0x2026)))
        << shown.toStdString();
    EXPECT_TRUE(showsAs(line, shown)) << shown.toStdString();
}

// A data file path longer than the screen is wide is shown whole, wrapped after its
// '/'s, in a window that fits the screen.
TEST_F(Windows, TheReturnInstructionsWrapALongDataFilePath) {
    dataFileInALongFolder();
    const QString path = longFolder() + QStringLiteral("/LumoData2026.csv");
    ASSERT_GE(path.size(), 290);
    LumoReturnInstruction w(ctx);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QApplication::processEvents();
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(w.frameGeometry().width(), screen.width());
    EXPECT_LE(w.width() + DesignUnits::frameAllowance().width(), screen.width());
    EXPECT_LE(w.height() + DesignUnits::frameAllowance().height(), screen.height());
    for (const char* name : {"Label_FileName", "Label_FileName2"}) {
        SCOPED_TRACE(name);
        auto* l = child<QLabel>(w, name);
        // The blanks do not break: the lines break after the '/'s (and, on a narrow
        // screen, inside a name longer than half of it).
        EXPECT_EQ(QString(l->text()).replace(QChar::Nbsp, u' ').remove(QChar(0x200B)), path);
        const QRect room = l->contentsRect();
        EXPECT_GT(l->heightForWidth(room.width()), l->fontMetrics().lineSpacing()) << "wrapped";
        EXPECT_LE(l->heightForWidth(room.width()), room.height()) << "every line shown";
        EXPECT_LE(widestWrappedLine(l->font(), l->text(), room.width()), room.width()) << "no line cut";
    }
}

// A folder name alone longer than the screen is wide breaks inside, where it must.
TEST_F(Windows, APathWithANameLongerThanTheScreenStillFits) {
    LumoSystemRow row = *de->lumoSystem();
    row.Dir = QStringLiteral("/home/treasurer/") + QString(240, u'x');
    de->update(row);
    LumoReturnInstruction w(ctx);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QApplication::processEvents();
    const QSize screen = QApplication::primaryScreen()->availableGeometry().size();
    EXPECT_LE(w.width() + DesignUnits::frameAllowance().width(), screen.width());
    auto* l = child<QLabel>(w, "Label_FileName");
    EXPECT_EQ(QString(l->text()).remove(QChar(0x200B)), row.Dir + QStringLiteral("/LumoData2026.csv"));
    EXPECT_GT(l->heightForWidth(l->contentsRect().width()), l->fontMetrics().lineSpacing());
    EXPECT_LE(widestWrappedLine(l->font(), l->text(), l->contentsRect().width()), l->contentsRect().width());
    EXPECT_LE(l->heightForWidth(l->contentsRect().width()), l->contentsRect().height());
}

// An action moves or resizes nothing but what it shows or hides, and leaves every
// grid's current row wholly in view. Each case starts from the data as loaded.
class SteadyWindows : public Windows, public ::testing::WithParamInterface<size_t> {};

TEST_P(SteadyWindows, ActionMovesNothingElseAndKeepsTheCurrentRowInView) {
    const SteadyCase& c = kSteadyCases[GetParam()];
    SCOPED_TRACE(c.name);
    std::unique_ptr<QWidget> w = c.open(*this);
    // Shown and active, as in use: a press gives the focus before it is delivered.
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    settle(*w);
    if (c.prepare) c.prepare(*this, *w);
    settle(*w);
    const QHash<QWidget*, QRect> before = placesOf(w.get());
    c.act(*this, *w);
    settle(*w);
    const QStringList moved = movedControls(w.get(), before, c.showsOrHides);
    EXPECT_TRUE(moved.isEmpty()) << moved.join(u'\n').toStdString();
    const QStringList hidden = currentRowsOutOfView(w.get());
    EXPECT_TRUE(hidden.isEmpty()) << hidden.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Actions, SteadyWindows, ::testing::Range<size_t>(0, std::size(kSteadyCases)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             QString name;
                             bool upper = true;
                             for (QChar ch : QString::fromLatin1(kSteadyCases[info.param].name)) {
                                 if (!ch.isLetterOrNumber()) {
                                     upper = true;
                                     continue;
                                 }
                                 name += upper ? ch.toUpper() : ch;
                                 upper = false;
                             }
                             return name.toStdString();
                         });
