#pragma once
// Frames as the windows are designed for them: a frame's caption sits on its top
// border line, the line running through the middle of the caption, and the
// frame's children are placed from the frame's top edge on that basis. The
// platform style draws the caption above the line instead, so the line runs a
// caption's height lower, through the first row of children.
#include <QProxyStyle>

class QColor;
class QGroupBox;

namespace lumo {

class DesignFrameStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // Draws `frame`'s caption in `colour`, its children keeping their own text colour.
    static void setCaptionColour(QGroupBox* frame, const QColor& colour);

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
};

} // namespace lumo
