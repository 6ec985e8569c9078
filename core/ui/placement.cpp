#include "core/ui/placement.h"

#include <QScreen>
#include <QWidget>

namespace lumo {

namespace {
QRect availableArea(const QWidget* window) {
    const QScreen* screen = window->screen();
    return screen ? screen->availableGeometry() : QRect();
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

void PlaceFrameTopLeft(QWidget* window) {
    const QRect available = availableArea(window);
    if (!available.isValid()) return;
    ResizeWithinScreen(window, window->size());
    // move() places the frame, title bar included. A frame already in place is
    // left alone, so that an activation asks the window manager for nothing.
    if (window->frameGeometry().topLeft() != available.topLeft()) window->move(available.topLeft());
}

void ResizeWithinScreen(QWidget* window, const QSize& size) {
    const QRect available = availableArea(window);
    const QSize fitted =
        available.isValid()
            ? ClientSizeWithin(size, available,
                               FrameMargins(window->frameGeometry(), window->geometry()))
            : size;
    if (fitted != window->size()) window->resize(fitted);
}

} // namespace lumo
