#pragma once
// Design sizes are twips laid out for the original's font, MS Sans Serif 8 pt: 15
// twips a pixel and an average character of 6 pixels. Drawn with another font, a
// fixed 15 twips a pixel cuts texts wherever the font is wider; these units scale
// the design by the font that actually draws the window, so every caption keeps
// the room it had.
#include <QFont>
#include <QRect>
#include <QSize>
#include <QStyleOptionFrame>

class QLineEdit;
class QWidget;

namespace lumo {

class DesignUnits {
public:
    // Units for texts drawn in `font`.
    explicit DesignUnits(const QFont& font);
    // Units for `window`'s own font, made smaller where needed so that a window
    // of the design size, with the frame a window manager adds, fits the
    // available area of its screen.
    static DesignUnits forWindow(const QWidget* window, int widthTwips, int heightTwips);

    // The design size of a window in pixels, as forWindow scales it.
    static QSize windowSize(const QWidget* window, int widthTwips, int heightTwips) {
        return forWindow(window, widthTwips, heightTwips).size(widthTwips, heightTwips);
    }

    // Room kept for a window manager's title bar and borders.
    static QSize frameAllowance() { return {8, 32}; }

    double pixelsPerTwip() const { return scale_; }
    int px(int twips) const;
    QSize size(int widthTwips, int heightTwips) const;
    // Edges are scaled, not widths, so that controls laid side by side stay so.
    QRect rect(int left, int top, int width, int height) const;

private:
    explicit DesignUnits(double scale) : scale_(scale) {}
    double scale_;
};

// Twips in pixels for the application's font.
int TwipsToPixels(int twips);

// Where the scaled design is still too narrow for a caption: widens the control
// to its size hint, keeping its right edge where `keepRightEdge` is set.
void WidenToText(QWidget* control, bool keepRightEdge = false);

// Gives the box at least the width that shows `widest` whole.
// How the style sees a line edit's frame, as the box itself measures and draws it.
QStyleOptionFrame LineEditFrameOption(const QLineEdit* box);
void HoldText(QLineEdit* box, const QString& widest);

// The program draws every window in DejaVu Sans, which the set-up installs, at the
// size the platform gives: the windows are laid out and tested for that font. Its
// frames carry their captions on their top border line, as the layouts expect.
void UseProgramFont();

} // namespace lumo
