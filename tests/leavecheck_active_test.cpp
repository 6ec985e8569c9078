// Entry checks on leaving a box in an active window, where a mouse press gives
// the focus before it is delivered.
#include "core/ui/leavecheck.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace lumo;

namespace {

// A dialog with two checked boxes, a checked action button and an exempt cancel button, counting
// every check and click; a check passes only when its box reads "ok", so both empty boxes start
// out failing.
struct Window {
    QDialog d;
    QLineEdit* a = new QLineEdit(&d);
    QLineEdit* b = new QLineEdit(&d);
    QPushButton* action = new QPushButton(QStringLiteral("Action"), &d);
    QPushButton* cancel = new QPushButton(QStringLiteral("Cancel"), &d);
    LeaveChecks checks{&d};
    int checksA = 0, checksB = 0, actions = 0, cancels = 0;

    Window() {
        auto* l = new QVBoxLayout(&d);
        for (QWidget* w : {static_cast<QWidget*>(a), static_cast<QWidget*>(b),
                           static_cast<QWidget*>(action), static_cast<QWidget*>(cancel)})
            l->addWidget(w);
        checks.add(a, [this] { ++checksA; return a->text() == u"ok"; });
        checks.add(b, [this] { ++checksB; return b->text() == u"ok"; });
        checks.exempt(cancel);
        QObject::connect(action, &QPushButton::clicked, [this] { ++actions; });
        QObject::connect(cancel, &QPushButton::clicked, [this] { ++cancels; });
        d.show();
        d.activateWindow();
        // The clicks below rely on a press moving the focus, so the window must be active before
        // any test runs.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        // Leaving a is what runs its check in every test.
        a->setFocus();
    }
};

TEST(LeaveChecksActive, APressOnAButtonChecksOnceAndIsDroppedWhenRefused) {
    Window w;
    // Box a is empty, so its check fails: the click is dropped and the focus stays on a.
    QTest::mouseClick(w.action, Qt::LeftButton);
    EXPECT_EQ(w.checksA, 1);
    EXPECT_EQ(w.actions, 0);
    EXPECT_EQ(w.d.focusWidget(), w.a);

    w.a->setText(QStringLiteral("ok"));
    QTest::mouseClick(w.action, Qt::LeftButton);
    // A count of 2, not 3, shows the press is checked once per click.
    EXPECT_EQ(w.checksA, 2);
    EXPECT_EQ(w.actions, 1);
}

TEST(LeaveChecksActive, AnExemptButtonLeavesWithoutACheck) {
    Window w;
    // The exempt button takes the focus from failing a without running its check.
    QTest::mouseClick(w.cancel, Qt::LeftButton);
    EXPECT_EQ(w.checksA, 0);
    EXPECT_EQ(w.cancels, 1);
}

TEST(LeaveChecksActive, TwoFailingBoxesDoNotTakeTheFocusFromEachOther) {
    Window w;
    w.b->setFocus(); // by code, away from a failing box into another failing box
    // Box b's check never runs because the focus never reaches b.
    EXPECT_EQ(w.checksA, 1);
    EXPECT_EQ(w.checksB, 0);
    EXPECT_EQ(w.d.focusWidget(), w.a);
    QApplication::processEvents();

    // Tab checks a again and, refused, keeps the focus there.
    QTest::keyClick(w.a, Qt::Key_Tab);
    EXPECT_EQ(w.checksA, 2);
    EXPECT_EQ(w.d.focusWidget(), w.a);
}

} // namespace
