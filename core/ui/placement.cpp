#include "core/ui/placement.h"

#include "core/ui/designunits.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace lumo {

namespace {
QRect overrideArea;

// The window manager's frame around the window; before the window is shown,
// when the window manager has not said, a usual frame.
QMargins frameOf(const QWidget* window) {
    if (window->isVisible()) return FrameMargins(window->frameGeometry(), window->geometry());
    const QSize usual = DesignUnits::frameAllowance();
    const int side = usual.width() / 2;
    return {side, usual.height() - side, usual.width() - side, side};
}
} // namespace

QMargins FrameMargins(const QRect& frame, const QRect& client) {
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

QSize ClientSizeWithin(const QSize& wanted, const QRect& available, const QMargins& frame) {
    const QSize room = available.marginsRemoved(frame).size();
    return wanted.boundedTo(room.expandedTo(QSize(1, 1)));
}

QRect AvailableArea(const QWidget* window) {
    if (overrideArea.isValid()) return overrideArea;
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

AvailableAreaOverride::AvailableAreaOverride(const QRect& area) : previous_(overrideArea) {
    overrideArea = area;
}

AvailableAreaOverride::~AvailableAreaOverride() { overrideArea = previous_; }

void PlaceFrameTopLeft(QWidget* window) {
    const QRect available = AvailableArea(window);
    if (!available.isValid()) return;
    ResizeWithinScreen(window, window->size());
    // move() places the frame, title bar included. A frame already in place is
    // left alone, so that an activation asks the window manager for nothing.
    if (window->frameGeometry().topLeft() != available.topLeft()) window->move(available.topLeft());
}

void ResizeWithinScreen(QWidget* window, const QSize& size) {
    const QRect available = AvailableArea(window);
    const QSize fitted = available.isValid() ? ClientSizeWithin(size, available, frameOf(window)) : size;
    if (fitted != window->size()) window->resize(fitted);
}

} // namespace lumo
