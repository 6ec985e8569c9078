// A window made smaller to fit its screen draws its texts smaller by the same
// factor, once, so that what is whole at full size stays whole; never smaller
// than the least factor, and always to fit the area it is placed in.
#include "core/ui/designunits.h"
#include "core/ui/placement.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace lumo;

namespace {

// Texts are never drawn below 60 % of the program's font: stated here, not taken
// from the code, so that a changed least factor shows.
constexpr double kLeast = 0.6;

QSize room() {
    return QApplication::primaryScreen()->availableGeometry().size() -
           DesignUnits::frameAllowance();
}

QLabel* labelOfSize(QWidget* parent, qreal points) {
    auto* l = new QLabel(QStringLiteral("Please make the changes"), parent);
    QFont f = l->font();
    f.setPointSizeF(points);
    l->setFont(f);
    return l;
}

QLabel* boldLabel(QWidget* parent) {
    auto* l = new QLabel(QStringLiteral("Contact Name:"), parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// Lays `count` lines of text out one under the other in the window.
QVBoxLayout* linesOfText(QWidget& window, int count) {
    auto* layout = new QVBoxLayout(&window);
    for (int i = 0; i < count; ++i) layout->addWidget(new QLabel(QStringLiteral("Folio %1").arg(i), &window));
    return layout;
}

} // namespace

TEST(DesignUnits, AWindowMadeSmallerToFitDrawsItsTextsSmallerOnce) {
    // A third again as wide as the screen's room at the program's font.
    const double byFont = DesignUnits(QApplication::font()).pixelsPerTwip();
    const int width = int(room().width() / (0.75 * byFont)), height = int(room().height() / byFont);
    QWidget window;
    QLabel* message = labelOfSize(&window, 9.75);
    QLabel* bold = boldLabel(&window);
    const qreal base = window.font().pointSizeF();

    const DesignUnits units = DesignUnits::forWindow(&window, width, height);
    const QSize size = units.size(width, height);
    EXPECT_LE(size.width(), room().width());
    EXPECT_LE(size.height(), room().height());
    EXPECT_GT(size.width(), room().width() * 9 / 10) << "no smaller than it must be";
    ASSERT_LT(units.fontScale(), 0.8);
    EXPECT_GT(units.fontScale(), kLeast);
    EXPECT_DOUBLE_EQ(window.font().pointSizeF(), base * units.fontScale());
    EXPECT_DOUBLE_EQ(message->font().pointSizeF(), 9.75 * units.fontScale())
        << "its own size, smaller";
    EXPECT_DOUBLE_EQ(bold->font().pointSizeF(), window.font().pointSizeF()) << "inherited";
    EXPECT_TRUE(bold->font().bold());
    EXPECT_DOUBLE_EQ(units.points(12), 12 * units.fontScale());
    // The letters have no more room than the smaller window gives them.
    EXPECT_LE(DesignUnits(window.font()).pixelsPerTwip(), units.pixelsPerTwip());

    // Asked again while the window is built: the same units, the texts not made
    // smaller a second time.
    const DesignUnits again = DesignUnits::forWindow(&window, width, height);
    EXPECT_EQ(again.size(width, height), size);
    EXPECT_DOUBLE_EQ(again.fontScale(), units.fontScale());
    EXPECT_DOUBLE_EQ(window.font().pointSizeF(), base * units.fontScale());
    EXPECT_DOUBLE_EQ(message->font().pointSizeF(), 9.75 * units.fontScale());
}

TEST(DesignUnits, AWindowThatFitsAndALaidOutWindowsOpeningSizeKeepTheirFont) {
    QWidget fits;
    const qreal base = fits.font().pointSizeF();
    const DesignUnits units = DesignUnits::forWindow(&fits, 6645, 6030);
    EXPECT_DOUBLE_EQ(units.fontScale(), 1);
    EXPECT_DOUBLE_EQ(units.pixelsPerTwip(), DesignUnits(fits.font()).pixelsPerTwip());
    EXPECT_DOUBLE_EQ(fits.font().pointSizeF(), base);

    // A window that lays its controls out gets an opening size that fits; its
    // layout gives every control the room its text needs.
    QWidget laidOut;
    const QSize size = DesignUnits::windowSize(&laidOut, 30000, 16000);
    EXPECT_LE(size.width(), room().width());
    EXPECT_LE(size.height(), room().height());
    EXPECT_DOUBLE_EQ(laidOut.font().pointSizeF(), base);
}

TEST(DesignUnits, ALaidOutWindowTooTallForItsScreenDrawsSmallerUntilItFits) {
    // Some forty lines of text with the room between them: about a tenth more than
    // the screen's height.
    QWidget window;
    QVBoxLayout* layout = linesOfText(window, 38);
    QLabel* message = labelOfSize(&window, 9.75);
    layout->addWidget(message);
    const qreal base = window.font().pointSizeF();
    const int spacing = layout->spacing();
    ASSERT_GT(layout->totalMinimumSize().height(), room().height());

    FitLaidOutWindow(&window);
    EXPECT_LE(window.minimumSizeHint().height(), room().height());
    EXPECT_LE(window.height(), room().height());
    const qreal factor = window.font().pointSizeF() / base;
    EXPECT_LT(factor, 1);
    EXPECT_GT(factor, 0.75) << "no smaller than it must be";
    EXPECT_DOUBLE_EQ(message->font().pointSizeF(), 9.75 * factor);
    EXPECT_LT(layout->spacing(), spacing);

    // A window that fits is left as it is.
    QWidget small;
    auto* few = new QVBoxLayout(&small);
    few->addWidget(new QLabel(QStringLiteral("Folio"), &small));
    FitLaidOutWindow(&small);
    EXPECT_DOUBLE_EQ(small.font().pointSizeF(), base);
    EXPECT_EQ(few->spacing(), spacing);
}

TEST(DesignUnits, TextsAreNeverDrawnBelowTheLeastFontFactor) {
    // About three times the screen's room: the least factor is reached first. The
    // texts keep the room they need, and the window is larger than the screen.
    const double byFont = DesignUnits(QApplication::font()).pixelsPerTwip();
    const int width = int(3 * room().width() / byFont), height = int(3 * room().height() / byFont);
    QWidget window;
    QLabel* message = labelOfSize(&window, 9.75);
    const qreal base = window.font().pointSizeF();
    const DesignUnits units = DesignUnits::forWindow(&window, width, height);
    EXPECT_DOUBLE_EQ(units.fontScale(), kLeast);
    EXPECT_DOUBLE_EQ(window.font().pointSizeF(), base * kLeast);
    EXPECT_DOUBLE_EQ(message->font().pointSizeF(), 9.75 * kLeast);
    EXPECT_LE(DesignUnits(window.font()).pixelsPerTwip(), units.pixelsPerTwip()) << "the texts keep their room";
    EXPECT_GT(units.size(width, height).width(), room().width());

    // A laid-out window some three screens tall.
    QWidget tall;
    QLabel* tallMessage = labelOfSize(&tall, 9.75);
    linesOfText(tall, 120)->addWidget(tallMessage);
    FitLaidOutWindow(&tall);
    EXPECT_DOUBLE_EQ(tall.font().pointSizeF(), base * kLeast);
    EXPECT_DOUBLE_EQ(tallMessage->font().pointSizeF(), 9.75 * kLeast);
}

TEST(DesignUnits, WindowsFitTheAvailableAreaThePlacementGoesBy) {
    // A panel leaves 800 x 600 of the screen: windows that fit the whole screen
    // are made smaller to fit that area, as they are placed in it.
    AvailableAreaOverride panel(QRect(0, 40, 800, 600));
    const QSize room = QSize(800, 600) - DesignUnits::frameAllowance();
    QWidget probe;
    EXPECT_EQ(WindowRoom(&probe), room);
    const double byFont = DesignUnits(QApplication::font()).pixelsPerTwip();
    // Wider than the area, narrower than the screen.
    const int width = int(900 / byFont), height = int(500 / byFont);
    ASSERT_LE(DesignUnits(QApplication::font()).size(width, height).width(), ::room().width());

    QWidget placed;
    const DesignUnits units = DesignUnits::forWindow(&placed, width, height);
    EXPECT_LT(units.fontScale(), 1);
    EXPECT_LE(units.size(width, height).width(), room.width());

    QWidget opening;
    EXPECT_LE(DesignUnits::windowSize(&opening, width, height).width(), room.width());

    QWidget laidOut;
    QVBoxLayout* layout = linesOfText(laidOut, 30);
    ASSERT_GT(layout->totalMinimumSize().height(), room.height());
    ASSERT_LE(layout->totalMinimumSize().height(), ::room().height());
    FitLaidOutWindow(&laidOut);
    EXPECT_LE(laidOut.minimumSizeHint().height(), room.height());
}

TEST(DesignUnits, ALaidOutWindowGivenASizeOfItsOwnKeepsItWithinTheArea) {
    // A window resized by code to a size of its own, larger than the area it is
    // placed in, as on screens smaller than the windows' design: 1024 x 768 and
    // 800 x 600 at 150 % and 125 % of the usual dots per inch, and 800 x 600 as it
    // is. Drawn smaller to fit, it also takes a size within the room; where its
    // texts reach the least factor, it keeps the height they need, no more.
    struct Case {
        const char* screen;
        QSize area;
        double screensTall; // the window's lines of text against the room's height
        bool leastFactor;
    };
    const Case cases[] = {
        {"1024 x 768 at 150 %", {683, 512}, 1.2, false},
        {"800 x 600 at 125 %", {640, 480}, 1.2, false},
        {"800 x 600", {800, 600}, 1.2, false},
        {"800 x 600 at 125 %, texts at the least factor", {640, 480}, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        AvailableAreaOverride panel(QRect(QPoint(0, 40), c.area));
        const QSize room = c.area - DesignUnits::frameAllowance();
        QWidget window;
        const int lineHeight = QFontMetrics(window.font()).height() + 6;
        QVBoxLayout* layout = linesOfText(window, int(c.screensTall * room.height() / lineHeight));
        ASSERT_GT(layout->totalMinimumSize().height(), room.height());
        window.resize(c.area + QSize(200, 200));

        const qreal base = window.font().pointSizeF();
        FitLaidOutWindow(&window);
        EXPECT_LE(window.width(), room.width());
        if (c.leastFactor) {
            EXPECT_DOUBLE_EQ(window.font().pointSizeF(), base * kLeast);
            EXPECT_GT(window.minimumHeight(), room.height());
            EXPECT_EQ(window.height(), window.minimumHeight());
        } else {
            EXPECT_LT(window.font().pointSizeF(), base);
            EXPECT_GT(window.font().pointSizeF(), base * kLeast);
            EXPECT_LE(window.height(), room.height());
        }
    }
}
