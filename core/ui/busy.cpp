/*
 * One process-wide flag records whether the wait cursor is pushed, so set() pushes or pops Qt's
 * override cursor only when the state changes.
 */
#include "core/ui/busy.h"

#include <QCursor>
#include <QGuiApplication>

namespace lumo {

namespace {
bool g_busy = false;
}

void BusyCursor::set(bool busy) {
    if (busy == g_busy) return;
    g_busy = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QGuiApplication::restoreOverrideCursor();
}

bool BusyCursor::isBusy() { return g_busy; }

BusyCursor::Pause::Pause() : was_(g_busy) { set(false); }
BusyCursor::Pause::~Pause() { set(was_); }

} // namespace lumo
