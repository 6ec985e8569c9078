#pragma once
// Waits for what another process or thread does, with no event to wait on.
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace lumo::test {

// Looks again every 2 ms until `reached` holds; false where it did not within `ms`.
inline bool waitFor(const std::function<bool()>& reached, int ms = 20000) {
    QElapsedTimer waited;
    waited.start();
    while (!reached()) {
        if (waited.elapsed() > ms) return false;
        QThread::msleep(2);
    }
    return true;
}

} // namespace lumo::test
