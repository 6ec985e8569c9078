#include "core/ui/steadylayout.h"

#include "core/ui/designunits.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QWidget>

namespace lumo {

namespace {

// Lays the window out on its first showing and on its own resizes only; in
// between the layout is disabled, so that a child's show, hide or size hint
// change finds no layout to re-flow.
class LayoutHold : public QObject {
public:
    explicit LayoutHold(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        QLayout* layout = window_->layout();
        if (watched != window_ || !layout || busy_) return false;
        if (event->type() == QEvent::Show && !held_) {
            // Showing a window activates its layout first: take that as the one.
            held_ = true;
            layout->activate();
            layout->setEnabled(false);
            // A window never resized by hand is sized to its size hint again each
            // time it is shown, which would lay it out anew: it keeps this size.
            window_->setAttribute(Qt::WA_Resized);
        } else if (event->type() == QEvent::Resize && held_) {
            busy_ = true;
            layout->setEnabled(true);
            layout->invalidate();
            layout->activate();
            layout->setEnabled(false);
            busy_ = false;
        }
        return false;
    }

private:
    QWidget* window_;
    bool held_ = false;
    bool busy_ = false;
};

template <class W, class Apply> QSize widestOf(W* w, const QStringList& captions, bool alsoBold, Apply apply) {
    const QString text = w->text();
    const QFont font = w->font();
    // A label's size hint is never less than its least size: the room held before
    // is let go while the captions are measured again.
    w->setMinimumWidth(0);
    const bool ownFont = w->testAttribute(Qt::WA_SetFont);
    QSize widest(0, 0);
    for (const bool bold : {false, true}) {
        if (bold && !alsoBold) break;
        if (alsoBold) {
            QFont f = font;
            f.setBold(bold);
            w->setFont(f);
        }
        for (const QString& caption : captions) {
            // Set afresh, so that it is measured in the present font: a control
            // keeps the size of a text it already shows from before a font change.
            apply(w, QString());
            apply(w, caption);
            widest = widest.expandedTo(w->sizeHint());
        }
    }
    // A font of its own only where it had one, so that it still follows its window's.
    if (alsoBold) w->setFont(ownFont ? font : QFont());
    apply(w, text);
    return widest;
}

} // namespace

void HoldLayout(QWidget* window) { new LayoutHold(window); }

void KeepRoomWhenHidden(std::initializer_list<QWidget*> controls) {
    for (QWidget* w : controls) {
        QSizePolicy p = w->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        w->setSizePolicy(p);
    }
}

void HoldCaptions(QLabel* label, const QStringList& captions, bool alsoBold) {
    HoldForFont(label, [label, captions, alsoBold] {
        label->setMinimumWidth(
            widestOf(label, captions, alsoBold, [](QLabel* l, const QString& c) { l->setText(c); }).width());
    });
}

void HoldCaptions(QAbstractButton* button, const QStringList& captions) {
    HoldForFont(button, [button, captions] {
        button->setMinimumWidth(
            widestOf(button, captions, false, [](QAbstractButton* b, const QString& c) { b->setText(c); })
                .width());
    });
}

} // namespace lumo
