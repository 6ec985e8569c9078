// A dialog laid out once keeps its layout when it is shown again; the room held for
// captions and box texts follows the font of a window drawn smaller.
#include "core/ui/designunits.h"
#include "core/ui/placement.h"
#include "core/ui/steadylayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace lumo;

namespace {

// Geometries keyed by object name. Unnamed widgets share the empty key and replace each other, so
// only named controls compare meaningfully.
QHash<QString, QRect> placesOf(const QWidget& window) {
    QHash<QString, QRect> places;
    for (const QWidget* w : window.findChildren<QWidget*>()) places.insert(w->objectName(), w->geometry());
    return places;
}

// Names the widget and hands it back, so it can be created, named and kept in one expression.
template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

// The width a caption needs in the given font: the size-hint width of a label holding it,
// optionally in bold.
int widthOf(const QFont& font, const QString& text, bool bold = false) {
    QLabel label(text);
    QFont f = font;
    f.setBold(bold);
    label.setFont(f);
    return label.sizeHint().width();
}

} // namespace

TEST(SteadyLayout, AWindowShownAgainKeepsItsLayout) {
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto* caption = named(new QLabel(QStringLiteral("Name:"), &window), "caption");
    auto* mark = named(new QLabel(QStringLiteral("Required"), &window), "mark");
    auto* button = named(new QPushButton(QStringLiteral("Close"), &window), "button");
    layout->addWidget(caption);
    layout->addWidget(mark);
    layout->addWidget(button);
    // Hidden before the layout is held, so the held layout has no room for it.
    mark->hide();
    HoldLayout(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QHash<QString, QRect> before = placesOf(window);

    // What the window shows changes while it is open, and moves nothing.
    caption->setText(QStringLiteral("Name, as the ministry's file gives it:"));
    mark->show();
    QApplication::processEvents();
    EXPECT_EQ(button->geometry(), before["button"]);
    // Later checks compare against this state after the change, not against the first one.
    const QHash<QString, QRect> shown = placesOf(window);

    // Hidden and shown again, and minimized and restored: still nothing moves.
    window.hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    EXPECT_EQ(placesOf(window), shown);
    window.showMinimized();
    QApplication::processEvents();
    window.showNormal();
    QApplication::processEvents();
    EXPECT_EQ(placesOf(window), shown);

    // Its own resize lays it out again.
    window.resize(window.width() + 40, window.height() + 40);
    QApplication::processEvents();
    EXPECT_NE(button->geometry(), before["button"]);
}

TEST(SteadyLayout, AHeldWindowResizedLaysItsControlsOutForTheNewSize) {
    // Resized with nothing changed before: its layout is still the one it was shown
    // with, and is laid out again all the same, once for each size.
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto* caption = named(new QLabel(QStringLiteral("Name:"), &window), "caption");
    auto* button = named(new QPushButton(QStringLiteral("Close"), &window), "button");
    layout->addWidget(caption);
    layout->addWidget(button);
    HoldLayout(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QMargins margins = layout->contentsMargins();
    const QSize shown = window.size();
    // The last step returns the window to the size it was shown at, and the layout must follow
    // that too.
    for (const QSize grow : {QSize(60, 40), QSize(120, 10), QSize(0, 0)}) {
        SCOPED_TRACE(QStringLiteral("%1 x %2 more").arg(grow.width()).arg(grow.height()).toStdString());
        window.resize(shown + grow);
        QApplication::processEvents();
        ASSERT_EQ(window.size(), shown + grow);
        // The button fills the width between the layout's margins.
        EXPECT_EQ(button->width(), window.width() - margins.left() - margins.right());
        EXPECT_EQ(caption->width(), button->width());
        EXPECT_LE(button->geometry().bottom(), window.height() - margins.bottom());
    }
}

TEST(SteadyLayout, HeldCaptionsAndBoxesShrinkWithTheirWindow) {
    // A window too tall for the area it is placed in, drawn smaller to fit.
    AvailableAreaOverride panel(QRect(0, 0, 800, 360));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* levy = new QLabel(QStringLiteral("Levy:"), &window);
    // The caption holds room for the widest of the captions it may show.
    HoldCaptions(levy, {QStringLiteral("Levy:"), QStringLiteral("Grant:")});
    auto* heading = new QLabel(QStringLiteral("Folio Number:"), &window);
    // The last argument holds room for the bold form of the caption, though the caption is drawn
    // regular.
    HoldCaptions(heading, {heading->text()}, true);
    auto* grant = new QCheckBox(QStringLiteral("Grant"), &window);
    HoldCaptions(grant, {QStringLiteral("Grant"), QStringLiteral("GRANT")});
    auto* folio = new QLineEdit(&window);
    const QString widest(20, u'0');
    // The box holds room for twenty zeros.
    HoldText(folio, widest);
    for (QWidget* w : std::initializer_list<QWidget*>{levy, heading, grant, folio}) layout->addWidget(w);
    // The twenty extra lines make the layout need more than 360 in height.
    for (int i = 0; i < 20; ++i) layout->addWidget(new QLabel(QStringLiteral("Line %1").arg(i), &window));
    const int levyBefore = levy->minimumWidth(), grantBefore = grant->minimumWidth(),
              folioBefore = folio->minimumWidth();
    ASSERT_GT(layout->totalMinimumSize().height(), 360);

    // Fitting the window to the area lowers its font, and the held widths must be measured in that
    // new font.
    FitLaidOutWindow(&window);
    const QFont font = window.font();
    ASSERT_LT(font.pointSizeF(), QApplication::font().pointSizeF()) << "the window is drawn smaller";
    EXPECT_EQ(levy->minimumWidth(), qMax(widthOf(font, "Levy:"), widthOf(font, "Grant:")));
    EXPECT_LT(levy->minimumWidth(), levyBefore);
    EXPECT_EQ(heading->minimumWidth(), widthOf(font, heading->text(), true));
    EXPECT_FALSE(heading->font().bold()) << "held bold, drawn regular";
    // The expected width is that of the upper-case caption, the wider of the two here.
    QCheckBox upper(QStringLiteral("GRANT"));
    upper.setFont(font);
    EXPECT_EQ(grant->minimumWidth(), upper.sizeHint().width());
    EXPECT_LT(grant->minimumWidth(), grantBefore);
    EXPECT_EQ(folio->minimumWidth(), LineEditWidthFor(folio, widest));
    EXPECT_LT(folio->minimumWidth(), folioBefore);
    EXPECT_EQ(levy->text(), QStringLiteral("Levy:")) << "the caption shown stays";
}
