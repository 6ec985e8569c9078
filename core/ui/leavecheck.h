#pragma once
// Entry checks that run when the focus is about to leave a box for another
// control of the same window. A failed check keeps the focus in the box, and the
// click, key or shortcut that would have moved it is not carried out.
//
// A check is a function that returns false to keep the focus (it shows its own
// message). Buttons call checkFocused() first, so that an action reached without
// a focus move (Enter, Escape, code) is checked too.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>

class QLineEdit;
class QWidget;

namespace lumo {

class LeaveChecks : public QObject {
    Q_OBJECT
public:
    explicit LeaveChecks(QWidget* window);

    void add(QWidget* box, std::function<bool()> check);
    // A control that can be used without checking the box that is left (a Cancel button).
    void exempt(QWidget* control);

    // Runs the check of the box that holds (or, in an inactive window, would hold)
    // the focus. True when it passes or no checked box has the focus.
    bool checkFocused();
    // Runs one box's check; true when it passes or the box has none.
    bool check(QWidget* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* checkedFocusBox() const;
    bool isExempt(QWidget* target) const;
    bool leaveFor(QWidget* target);
    void focusChanged(QWidget* old, QWidget* now);

    QWidget* window_;
    QHash<QWidget*, std::function<bool()>> checks_;
    QSet<QWidget*> exempt_;
    QPointer<QWidget> passed_; // checked on the press that is moving the focus away
    bool running_ = false;
    QPointer<QWidget> refusedPress_; // a refused focus target, until the event loop runs again
};

// Selects a line edit's whole text each time it receives the focus.
void SelectAllOnFocus(QLineEdit* box);

} // namespace lumo
