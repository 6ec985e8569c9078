/*
 * A proxy style that draws the windows' plain group-box frames with the caption sitting on the top
 * border line. subControlRect places the caption at the frame's top, indents it where there is
 * room, and drops the frame line to the caption's middle. drawComplexControl asks for those same
 * rectangles through proxy() and paints an etched line broken around the caption, then the caption
 * text. styleHint reports vertical centring, plus a caption colour read from a property on the
 * frame. Checkable or flat group boxes, and every other control, go to the base style unchanged.
 */
#include "core/ui/framestyle.h"

#include <QGroupBox>
#include <QPainter>
#include <QStyleOptionGroupBox>
#include <qdrawutil.h>

namespace lumo {

namespace {

// A frame without a check box or flat look: the kind the windows use.
const QStyleOptionGroupBox* designFrame(QStyle::ComplexControl control, const QStyleOptionComplex* option) {
    // A null result sends the call to the base style.
    if (control != QStyle::CC_GroupBox) return nullptr;
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (!box || (box->subControls & QStyle::SC_GroupBoxCheckBox) ||
        (box->features & QStyleOptionFrame::Flat))
        return nullptr;
    return box;
}

// Name of the frame property holding a caption colour; styleHint and drawComplexControl use the
// colour only when it is set.
constexpr char kCaptionColour[] = "lumoCaptionColour";

// Room between the frame's left corner and its caption, where the frame is wide enough.
constexpr int kCaptionIndent = 6;
// Room kept clear of the line on each side of the caption.
constexpr int kCaptionGap = 2;

} // namespace

void DesignFrameStyle::setCaptionColour(QGroupBox* frame, const QColor& colour) {
    frame->setProperty(kCaptionColour, colour);
    frame->update();
}

QRect DesignFrameStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                       SubControl sub, const QWidget* widget) const {
    const QStyleOptionGroupBox* box = designFrame(control, option);
    if (!box) return QProxyStyle::subControlRect(control, option, sub, widget);
    const QRect whole = box->rect;
    // With no caption the line runs along the very top of the frame, and there is no label area.
    if (box->text.isEmpty()) {
        if (sub == SC_GroupBoxFrame) return whole;
        if (sub == SC_GroupBoxLabel) return {};
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }
    QRect label = QProxyStyle::subControlRect(control, option, SC_GroupBoxLabel, widget);
    label.moveTop(whole.top());
    const bool rtl = box->direction == Qt::RightToLeft;
    // Free space beyond the caption's far edge, less the gap. For example, a frame right edge of
    // 200, a caption right edge of 190 and a gap of 2 give room 8, so the indent is clamped to 6;
    // a negative room gives no indent.
    const int room = rtl ? label.left() - kCaptionGap - whole.left() : whole.right() - kCaptionGap - label.right();
    const int indent = qBound(0, room, kCaptionIndent);
    label.translate(rtl ? -indent : indent, 0);
    // The line runs through the middle of the caption.
    const int line = label.top() + label.height() / 2;
    switch (sub) {
    case SC_GroupBoxLabel: return label;
    case SC_GroupBoxFrame: return whole.adjusted(0, line - whole.top(), 0, 0);
    case SC_GroupBoxContents: {
        QRect contents = QProxyStyle::subControlRect(control, option, SC_GroupBoxContents, widget);
        // Contents start two pixels below the caption, not below the line.
        contents.setTop(label.bottom() + 2);
        return contents;
    }
    default: return QProxyStyle::subControlRect(control, option, sub, widget);
    }
}

void DesignFrameStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                          QPainter* painter, const QWidget* widget) const {
    const QStyleOptionGroupBox* box = designFrame(control, option);
    if (!box) return QProxyStyle::drawComplexControl(control, option, painter, widget);
    const QRect label = proxy()->subControlRect(control, option, SC_GroupBoxLabel, widget);
    if (box->subControls & SC_GroupBoxFrame) {
        // An etched line, broken where the caption is.
        painter->save();
        // The clip leaves out the caption plus a gap on each side, so the line stops short of the
        // text.
        if (!label.isEmpty())
            painter->setClipRegion(QRegion(box->rect) - label.adjusted(-kCaptionGap, 0, kCaptionGap, 0));
        qDrawShadeRect(painter, proxy()->subControlRect(control, option, SC_GroupBoxFrame, widget), box->palette,
                       true, 1, 0);
        painter->restore();
    }
    if ((box->subControls & SC_GroupBoxLabel) && !box->text.isEmpty()) {
        int alignment = Qt::TextShowMnemonic | Qt::AlignVCenter | (box->textAlignment & Qt::AlignHorizontal_Mask);
        // Mnemonic underlines show only where the style underlines shortcuts.
        if (!proxy()->styleHint(SH_UnderlineShortcut, option, widget)) alignment |= Qt::TextHideMnemonic;
        QPalette palette = box->palette;
        // Only an enabled frame with the property set takes the option's text colour; otherwise
        // the palette's own colours stay.
        if (widget && widget->property(kCaptionColour).isValid() && box->state & State_Enabled)
            palette.setColor(QPalette::WindowText, box->textColor);
        proxy()->drawItemText(painter, label, alignment, palette, box->state & State_Enabled, box->text,
                              QPalette::WindowText);
    }
}

int DesignFrameStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                QStyleHintReturn* returnData) const {
    if (hint == SH_GroupBox_TextLabelVerticalAlignment) return Qt::AlignVCenter;
    if (hint == SH_GroupBox_TextLabelColor && widget) {
        const QVariant colour = widget->property(kCaptionColour);
        // Returned as an rgba integer, as a style hint must be an int.
        if (colour.isValid()) return int(colour.value<QColor>().rgba());
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace lumo
