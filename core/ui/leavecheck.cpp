#include "core/ui/leavecheck.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

namespace lumo {

LeaveChecks::LeaveChecks(QWidget* window) : QObject(window), window_(window) {
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &LeaveChecks::focusChanged);
}

void LeaveChecks::add(QWidget* box, std::function<bool()> check) {
    checks_.insert(box, std::move(check));
    connect(box, &QObject::destroyed, this, [this, box] { checks_.remove(box); });
}

void LeaveChecks::exempt(QWidget* control) {
    exempt_.insert(control);
    connect(control, &QObject::destroyed, this, [this, control] { exempt_.remove(control); });
}

bool LeaveChecks::check(QWidget* box) {
    const auto it = checks_.constFind(box);
    if (it == checks_.constEnd() || running_) return true;
    running_ = true;
    const bool ok = (*it)();
    // Still running while the focus goes back, so that leaving another failing
    // box on the way checks nothing.
    if (!ok && box->isVisible() && box->isEnabled()) box->setFocus(Qt::OtherFocusReason);
    running_ = false;
    return ok;
}

QWidget* LeaveChecks::checkedFocusBox() const {
    QWidget* f = window_->focusWidget();
    return f && checks_.contains(f) ? f : nullptr;
}

bool LeaveChecks::checkFocused() {
    QWidget* box = checkedFocusBox();
    return box ? check(box) : true;
}

bool LeaveChecks::isExempt(QWidget* target) const {
    for (QWidget* w = target; w; w = w->parentWidget())
        if (exempt_.contains(w)) return true;
    return false;
}

// The check for a press or shortcut aimed at `target`: runs when the focus is in
// a checked box and would move elsewhere in the window.
bool LeaveChecks::leaveFor(QWidget* target) {
    QWidget* box = checkedFocusBox();
    if (!box || !target || target == box || box->isAncestorOf(target) || isExempt(target))
        return true;
    const bool ok = check(box);
    if (ok) passed_ = box;
    return ok;
}

bool LeaveChecks::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::Shortcut && type != QEvent::KeyPress)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != window_) return false;
    if (type == QEvent::KeyPress) {
        // Tab and Backtab leave the box through the keyboard.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key != Qt::Key_Tab && key != Qt::Key_Backtab) || !checks_.contains(w)) return false;
        if (check(w)) {
            passed_ = w;
            return false;
        }
        return true;
    }
    if (type != QEvent::Shortcut) {
        // A press that does not move the focus (a label, the frame) checks nothing.
        QWidget* target = w;
        while (target && !(target->isEnabled() && (target->focusPolicy() & Qt::ClickFocus)))
            target = target->isWindow() ? nullptr : target->parentWidget();
        if (!target) return false;
        if (target == refusedPress_) {
            // This press gave the focus before it was delivered, and focusChanged
            // has already refused that move.
            refusedPress_ = nullptr;
            return true;
        }
        w = target;
    }
    return !leaveFor(w);
}

void LeaveChecks::focusChanged(QWidget* old, QWidget* now) {
    if (!old || !now || running_ || !checks_.contains(old) || now->window() != window_ ||
        isExempt(now))
        return;
    if (passed_ == old) {
        passed_ = nullptr;
        return;
    }
    // A focus move by code, or by a press that gives the focus before it is
    // delivered: a failed check takes the focus back and swallows that press.
    if (!check(old)) {
        refusedPress_ = now;
        QTimer::singleShot(0, this, [this] { refusedPress_ = nullptr; });
    }
}

void SelectAllOnFocus(QLineEdit* box) {
    struct Filter : QObject {
        using QObject::QObject;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::FocusIn) {
                // After the mouse press that gave the focus has placed the cursor.
                QPointer<QLineEdit> edit = static_cast<QLineEdit*>(o);
                QTimer::singleShot(0, edit, [edit] {
                    if (edit && edit->hasFocus()) edit->selectAll();
                });
            }
            return false;
        }
    };
    box->installEventFilter(new Filter(box));
}

} // namespace lumo
