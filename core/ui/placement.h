#pragma once
// Keeps a window's frame, title bar included, inside the part of its screen that
// windows may use (the screen less panels and docks).
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace lumo {

// The frame's thickness on each side of a window's client area.
QMargins FrameMargins(const QRect& frame, const QRect& client);

// `wanted`, made smaller where the frame around it would not fit in `available`.
QSize ClientSizeWithin(const QSize& wanted, const QRect& available, const QMargins& frame);

// The part of the window's screen that windows may use: what placing a window
// and fitting it to its screen (WindowRoom) both go by.
QRect AvailableArea(const QWidget* window);

// While it lives, `area` stands in for every screen's available area, as a screen
// with a panel along one edge gives it; for tests, whose screen has none.
class AvailableAreaOverride {
public:
    explicit AvailableAreaOverride(const QRect& area);
    ~AvailableAreaOverride();
    AvailableAreaOverride(const AvailableAreaOverride&) = delete;
    AvailableAreaOverride& operator=(const AvailableAreaOverride&) = delete;

private:
    QRect previous_;
};

// Moves the window's frame to the top-left corner of its screen's available area,
// first making it smaller where it would not fit there. A window already in place
// is not moved again.
void PlaceFrameTopLeft(QWidget* window);

// Resizes the window's client area to `size`, made smaller where its frame would
// not fit in its screen's available area. Until the window manager has said how
// thick its frame is (before the window is shown), a usual frame is assumed.
void ResizeWithinScreen(QWidget* window, const QSize& size);

} // namespace lumo
