#include "core/ui/designunits.h"

#include "core/ui/framestyle.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>

#include <cmath>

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
} // namespace

DesignUnits::DesignUnits(const QFont& font)
    : scale_(averageCharWidth(font) / (kDesignCharWidth * kTwipsPerPixel)) {}

DesignUnits DesignUnits::forWindow(const QWidget* window, int widthTwips, int heightTwips) {
    const DesignUnits byFont(window->font());
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen || widthTwips <= 0 || heightTwips <= 0) return byFont;
    const QSize room = screen->availableGeometry().size() - frameAllowance();
    const double fit = std::min(room.width() / double(widthTwips), room.height() / double(heightTwips));
    return DesignUnits(std::min(byFont.scale_, fit));
}

int DesignUnits::px(int twips) const { return int(std::lround(twips * scale_)); }

QSize DesignUnits::size(int widthTwips, int heightTwips) const {
    return {px(widthTwips), px(heightTwips)};
}

QRect DesignUnits::rect(int left, int top, int width, int height) const {
    const int x = px(left), y = px(top);
    return {x, y, px(left + width) - x, px(top + height) - y};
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

void HoldText(QLineEdit* box, const QString& widest) {
    // As the box measures its own size hint: the text, the cursor, two pixels
    // each side and the text margins, then the style's frame around them.
    const QStyleOptionFrame opt = LineEditFrameOption(box);
    const QFontMetrics fm = box->fontMetrics();
    const QMargins m = box->textMargins();
    const QSize text(fm.horizontalAdvance(widest) + 1 + 2 * 2 + m.left() + m.right(), fm.height());
    box->setMinimumWidth(box->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, text, box).width());
}

void UseProgramFont() {
    if (!dynamic_cast<DesignFrameStyle*>(QApplication::style())) QApplication::setStyle(new DesignFrameStyle);
    QFont font = QApplication::font();
    font.setFamily(QStringLiteral("DejaVu Sans"));
    QApplication::setFont(font);
}

} // namespace lumo
