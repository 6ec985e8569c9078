#include "core/ui/designunits.h"

#include "core/ui/framestyle.h"
#include "core/ui/placement.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVariant>
#include <QWidget>

#include <cmath>
#include <functional>
#include <limits>

namespace lumo {

namespace {
constexpr double kTwipsPerPixel = 15;
// The original font's average character, measured as below, in pixels.
constexpr double kDesignCharWidth = 6;

// The average width of the letters, as dialog units are measured.
double averageCharWidth(const QFont& font) {
    static const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return QFontMetricsF(font).horizontalAdvance(letters) / letters.size();
}

// Pixels per twip at which a window of the design size fits its room; no limit
// without a screen.
double fitScale(const QWidget* window, int widthTwips, int heightTwips) {
    const QSize room = WindowRoom(window);
    if (room.isEmpty() || widthTwips <= 0 || heightTwips <= 0) return std::numeric_limits<double>::infinity();
    return std::min(room.width() / double(widthTwips), room.height() / double(heightTwips));
}

QFont scaledFont(QFont font, double factor) {
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, int(std::lround(font.pixelSize() * factor))));
    return font;
}

// Draws a window smaller by a factor: its font, which its controls inherit, the
// fonts of the controls that hold a size of their own, and the margins and
// spacing of its layouts.
class WindowShrink {
public:
    explicit WindowShrink(QWidget* window) : window_(window), font_(window->font()) {
        for (QWidget* w : window->findChildren<QWidget*>())
            if (w->testAttribute(Qt::WA_SetFont) && (w->font().resolveMask() & QFont::SizeResolved))
                fonts_.append({w, w->font()});
        for (QLayout* l : window->findChildren<QLayout*>())
            layouts_.append({l, l->contentsMargins(), l->spacing()});
    }
    void apply(double factor) const {
        window_->setFont(scaledFont(font_, factor));
        for (const auto& [w, font] : fonts_)
            if (w) w->setFont(scaledFont(font, factor));
        const auto scaled = [factor](int v) { return int(std::lround(v * factor)); };
        for (const Layout& l : layouts_) {
            if (!l.layout) continue;
            l.layout->setContentsMargins(scaled(l.margins.left()), scaled(l.margins.top()),
                                         scaled(l.margins.right()), scaled(l.margins.bottom()));
            if (l.spacing > 0) l.layout->setSpacing(scaled(l.spacing));
        }
    }

private:
    struct Layout {
        QPointer<QLayout> layout;
        QMargins margins;
        int spacing;
    };
    QWidget* window_;
    QFont font_;
    QList<std::pair<QPointer<QWidget>, QFont>> fonts_;
    QList<Layout> layouts_;
};

// Draws the window smaller, a step at a time, until `fits` says it fits its room
// or its texts reach the least size; `smaller` gives the next factor from the
// last. Returns the factor the window is drawn at: 1 where it fits as it is.
double shrinkUntilItFits(QWidget* window, const std::function<bool()>& fits,
                         const std::function<double(double)>& smaller) {
    if (fits()) return 1;
    const WindowShrink shrink(window);
    double factor = 1;
    do {
        factor = std::max(smaller(factor), kLeastFontScale);
        shrink.apply(factor);
    } while (factor > kLeastFontScale && !fits());
    return factor;
}

// Where a window keeps the factor its font was made smaller by.
const char* const kFontScaleProperty = "lumoFontScale";
} // namespace

DesignUnits::DesignUnits(const QFont& font)
    : scale_(averageCharWidth(font) / (kDesignCharWidth * kTwipsPerPixel)) {}

QSize WindowRoom(const QWidget* window) {
    const QRect available = AvailableArea(window);
    if (!available.isValid()) return {};
    return (available.size() - DesignUnits::frameAllowance()).expandedTo(QSize(1, 1));
}

DesignUnits DesignUnits::forWindow(QWidget* window, int widthTwips, int heightTwips) {
    const double fit = fitScale(window, widthTwips, heightTwips);
    QVariant decided = window->property(kFontScaleProperty);
    if (!decided.isValid()) {
        const double byFont = DesignUnits(window->font()).scale_;
        // Letters do not shrink quite evenly with the size: from the even factor,
        // step down until the average letter has no more room than the smaller
        // window gives it.
        decided = shrinkUntilItFits(
            window, [&] { return DesignUnits(window->font()).scale_ <= fit; },
            [&](double factor) { return factor < 1 ? factor * 0.98 : fit / byFont; });
        window->setProperty(kFontScaleProperty, decided);
    }
    // A window made smaller fills the room it fits in: its texts, a whole pixel size
    // smaller, have the room they need. At the least font factor the texts keep
    // theirs, and the window is larger than its room.
    const double factor = decided.toDouble();
    const double byFont = DesignUnits(window->font()).scale_;
    return DesignUnits(factor < 1 ? std::max(fit, byFont) : byFont, factor);
}

QSize DesignUnits::windowSize(const QWidget* window, int widthTwips, int heightTwips) {
    const double fit = fitScale(window, widthTwips, heightTwips);
    return DesignUnits(std::min(DesignUnits(window->font()).scale_, fit), 1)
        .size(widthTwips, heightTwips);
}

int DesignUnits::px(int twips) const { return int(std::lround(twips * scale_)); }

QSize DesignUnits::size(int widthTwips, int heightTwips) const {
    return {px(widthTwips), px(heightTwips)};
}

QRect DesignUnits::rect(int left, int top, int width, int height) const {
    const int x = px(left), y = px(top);
    return {x, y, px(left + width) - x, px(top + height) - y};
}

void FitLaidOutWindow(QWidget* window) {
    QLayout* layout = window->layout();
    const QSize room = WindowRoom(window);
    if (!layout || room.isEmpty()) return;
    // The least room the layout needs, as wide as the room lets it be where its
    // texts wrap; measured afresh, the window itself left as it is.
    const auto need = [&] {
        for (QLayout* l : window->findChildren<QLayout*>())
            l->invalidate();
        QSize least = layout->totalMinimumSize();
        if (layout->hasHeightForWidth()) {
            const int width = qBound(least.width(), layout->totalSizeHint().width(), room.width());
            least.setHeight(qMax(least.height(), layout->totalHeightForWidth(width)));
        }
        return least;
    };
    QSize least;
    // Frames and marks keep their size while the rest shrinks: step down by what
    // is still missing, within bounds, and measure again.
    const double factor = shrinkUntilItFits(
        window,
        [&] {
            least = need();
            return least.width() <= room.width() && least.height() <= room.height();
        },
        [&](double factor) {
            return factor * qBound(0.8,
                                   qMin(double(room.width()) / least.width(),
                                        double(room.height()) / least.height()),
                                   0.98);
        });
    if (factor < 1) {
        layout->activate();
        if (window->testAttribute(Qt::WA_Resized))
            window->resize(window->size().boundedTo(room).expandedTo(window->minimumSize()));
    }
    if (!window->testAttribute(Qt::WA_Resized) && layout->hasHeightForWidth()) {
        // Sized as showing it would size it, but tall enough for its wrapped texts,
        // where showing it keeps it within two thirds of the screen.
        window->adjustSize();
        const int tall = qMin(layout->totalHeightForWidth(window->width()), room.height());
        if (tall > window->height()) window->resize(window->width(), tall);
    }
}

int TwipsToPixels(int twips) { return DesignUnits(QApplication::font()).px(twips); }

void WidenToText(QWidget* control, bool keepRightEdge) {
    const int need = control->sizeHint().width();
    if (need <= control->width()) return;
    QRect r = control->geometry();
    if (keepRightEdge)
        r.setLeft(r.right() + 1 - need);
    else
        r.setWidth(need);
    control->setGeometry(r);
}

QStyleOptionFrame LineEditFrameOption(const QLineEdit* box) {
    QStyleOptionFrame opt;
    opt.initFrom(box);
    opt.rect = box->rect();
    opt.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, box) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    return opt;
}

namespace {
// Measures a control's held size again when its font changes.
class FontHold : public QObject {
public:
    FontHold(QWidget* control, std::function<void()> measure)
        : QObject(control), measure_(std::move(measure)) {
        setObjectName(QStringLiteral("lumoFontHold"));
        control->installEventFilter(this);
        run();
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FontChange) run();
        return false;
    }

private:
    // Measuring may set the control's font for a while: that change is not measured.
    void run() {
        if (running_) return;
        running_ = true;
        measure_();
        running_ = false;
    }
    std::function<void()> measure_;
    bool running_ = false;
};
} // namespace

void HoldForFont(QWidget* control, std::function<void()> measure) {
    delete control->findChild<FontHold*>(QStringLiteral("lumoFontHold"), Qt::FindDirectChildrenOnly);
    new FontHold(control, std::move(measure));
}

int LineEditWidthFor(const QLineEdit* box, const QString& text) {
    // As the box measures its own size hint: the text, the cursor, two pixels
    // each side and the text margins, then the style's frame around them.
    const QStyleOptionFrame opt = LineEditFrameOption(box);
    const QFontMetrics fm = box->fontMetrics();
    const QMargins m = box->textMargins();
    const QSize room(fm.horizontalAdvance(text) + 1 + 2 * 2 + m.left() + m.right(), fm.height());
    return box->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, room, box).width();
}

void HoldText(QLineEdit* box, const QString& widest) {
    HoldForFont(box, [box, widest] { box->setMinimumWidth(LineEditWidthFor(box, widest)); });
}

void UseProgramFont() {
    if (!dynamic_cast<DesignFrameStyle*>(QApplication::style())) QApplication::setStyle(new DesignFrameStyle);
    QFont font = QApplication::font();
    font.setFamily(QStringLiteral("DejaVu Sans"));
    QApplication::setFont(font);
}

} // namespace lumo
