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

// Moves the window's frame to the top-left corner of its screen's available area,
// first making it smaller where it would not fit there. A window already in place
// is not moved again.
void PlaceFrameTopLeft(QWidget* window);

// Resizes the window's client area to `size`, made smaller where its frame would
// not fit in its screen's available area.
void ResizeWithinScreen(QWidget* window, const QSize& size);

} // namespace lumo
