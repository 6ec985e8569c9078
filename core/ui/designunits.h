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

#include <functional>

class QLineEdit;
class QWidget;

namespace lumo {

// One rule makes every window fit its screen. A window has the room of its
// screen's available area (as AvailableArea gives it, tests and panels
// included) less the frame a window manager adds; a window that would not fit
// that room draws its texts smaller, and never smaller than this part of the
// program's font, where they could no longer be read.
constexpr double kLeastFontScale = 0.6;

// The room for a window's client area.
QSize WindowRoom(const QWidget* window);

class DesignUnits {
public:
    // Units for texts drawn in `font`.
    explicit DesignUnits(const QFont& font);
    // Units for a window that places its controls by them: scaled by the window's
    // font, and made smaller where needed so that a window of the design size
    // fits its room (WindowRoom). A window made smaller draws its font smaller by
    // the same factor, so that its texts keep the room the design gives them; its
    // controls inherit that font. Where the least font factor is reached first,
    // the texts keep their room and the window stays larger than its room.
    // Decided on the first call for a window, kept on later ones.
    static DesignUnits forWindow(QWidget* window, int widthTwips, int heightTwips);

    // The opening size of a window that lays its controls out itself: the design
    // size scaled by the window's font, made smaller to fit its room. The font is
    // left as it is: the layout gives every control the room its text needs, and
    // FitLaidOutWindow draws it smaller where that room is still too small.
    static QSize windowSize(const QWidget* window, int widthTwips, int heightTwips);

    // Room kept for a window manager's title bar and borders.
    static QSize frameAllowance() { return {8, 32}; }

    double pixelsPerTwip() const { return scale_; }
    // How much smaller than the program's font the window draws its texts: 1
    // unless the window was made smaller to fit its screen.
    double fontScale() const { return fontScale_; }
    // A font size the design gives in points, as the window draws it.
    double points(double designPoints) const { return designPoints * fontScale_; }
    int px(int twips) const;
    QSize size(int widthTwips, int heightTwips) const;
    // Edges are scaled, not widths, so that controls laid side by side stay so.
    QRect rect(int left, int top, int width, int height) const;

private:
    DesignUnits(double scale, double fontScale) : scale_(scale), fontScale_(fontScale) {}
    double scale_;
    double fontScale_ = 1;
};

// Where a window that lays its controls out itself would not fit its room
// (WindowRoom), draws its texts smaller until it does, and keeps a size it was
// given within that room. Called once the window holds its controls and texts.
void FitLaidOutWindow(QWidget* window);

// Twips in pixels for the application's font.
int TwipsToPixels(int twips);

// Where the scaled design is still too narrow for a caption: widens the control
// to its size hint, keeping its right edge where `keepRightEdge` is set.
void WidenToText(QWidget* control, bool keepRightEdge = false);

// Runs `measure` now, and again whenever the control's font changes, as it does
// in a window drawn smaller to fit its screen: a size held for the control's
// texts follows its font. A later call replaces the earlier measure.
void HoldForFont(QWidget* control, std::function<void()> measure);

// How the style sees a line edit's frame, as the box itself measures and draws it.
QStyleOptionFrame LineEditFrameOption(const QLineEdit* box);
// The width at which the box shows `text` whole, in its font.
int LineEditWidthFor(const QLineEdit* box, const QString& text);
// Gives the box at least the width that shows `widest` whole, in its font.
void HoldText(QLineEdit* box, const QString& widest);

// The program draws every window in DejaVu Sans, which the set-up installs, at the
// size the platform gives: the windows are laid out and tested for that font. Its
// frames carry their captions on their top border line, as the layouts expect.
void UseProgramFont();

} // namespace lumo
