// Message boxes show their whole text within the box and the box within the screen,
// however long the names they hold; a long path breaks after its slashes; what is
// copied from a box is its text as written; and its buttons answer as they say.
#include "core/system.h"
#include "core/ui/messagetext.h"
#include "core/ui/qtprompt.h"
#include "core/ui/widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace lumo;

namespace {

// Every folder fits a line, but a run of folders of digits alone, and one of folders
// with a hyphen and blanks in their names, are each longer than a line.
QString Years() {
    QStringList years;
    for (int year = 1990; year <= 2030; ++year) years << QString::number(year);
    return years.join(u'/');
}
const QString kLongPath = "/home/clerk/AlderValley_ParcelTax/" + Years() + "/" +
                          QString("North-East Ward copies/").repeated(8) +
                          "12345678901234567890/Lumo.mdb";
// One folder is longer than any line.
const QString kDeepPath =
    "/srv/" + QString("TheSharedLumoProgramFolderForTheRegionalDistrict").repeated(4) + "/Lumo.mdb";
// Names longer than a line of characters outside the Basic Multilingual Plane and
// flags (two of them each), and of letters with a combining accent.
const QString kSurrogatePath =
    "/srv/" + QString::fromUtf16(u"\U0001D400\U0001D401\U0001F1E9\U0001F1EA").repeated(40) +
    "/Lumo.mdb";
const QString kAccentPath =
    "/srv/" + QString::fromUtf16(u"Cafe\u0301_re\u0301sume\u0301_").repeated(12) + "/Lumo.mdb";

QString Running(const QString& path) {
    return "LUMO is already running with the database " + path +
           " on this computer.\r\n\r\nOnly one copy of LUMO can work with it at a time. Use "
           "the LUMO window that is already open, or close it, then start LUMO again.";
}

QString Unreadable(const QString& path) {
    return "The file " + path + " could not be read.\r\nCheck that it is there, then try again.";
}

// How wide `text` is drawn on one line, blanks at its end left out.
qreal Drawn(QString text, const QWidget* on) {
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    QTextLayout layout(text, on->font(), on);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    return line.naturalTextWidth();
}

// Runs `act` on the prompt box once it is up, from the event loop the box waits in.
// A box that `act` leaves open fails the test and is closed, rather than hanging it.
void WhenShown(std::function<void(PromptBox*)> act) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(1);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto* box = qobject_cast<PromptBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        act(box);
        QTimer::singleShot(2000, [open = QPointer<PromptBox>(box)] {
            if (!open || !open->isVisible()) return;
            ADD_FAILURE() << "the box stayed open";
            open->done(QDialog::Rejected);
        });
    });
    poll->start();
}

// The box shows the icon it was asked for, or none, and its title.
void ExpectLooks(PromptBox* box, PromptIcon icon, const QString& title) {
    EXPECT_EQ(box->windowTitle(), title.isEmpty() ? kAppTitle : title);
    QList<QImage> pictures;
    for (const QLabel* label : box->findChildren<QLabel*>())
        if (label->isVisible() && !label->pixmap().isNull()) pictures << label->pixmap().toImage();
    const QStyle::StandardPixmap standard =
        icon == PromptIcon::Information ? QStyle::SP_MessageBoxInformation
        : icon == PromptIcon::Critical  ? QStyle::SP_MessageBoxCritical
                                        : QStyle::SP_MessageBoxWarning;
    const int size = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
    const QList<QImage> expected =
        icon == PromptIcon::None
            ? QList<QImage>{}
            : QList<QImage>{box->style()->standardIcon(standard, nullptr, box)
                                .pixmap(QSize(size, size), box->devicePixelRatio())
                                .toImage()};
    EXPECT_EQ(pictures, expected) << "icon " << int(icon);
}

void Press(PromptBox* box, QDialogButtonBox::StandardButton which) {
    QPushButton* button = box->buttons()->button(which);
    if (!button) return void(ADD_FAILURE() << "no such button");
    QTest::mouseClick(button, Qt::LeftButton);
}

void Key(PromptBox* box, Qt::Key key) {
    QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, key);
}

const PromptIcon kIcons[] = {PromptIcon::None, PromptIcon::Information, PromptIcon::Critical,
                             PromptIcon::Exclamation};
const QString kTitles[] = {QString(), QStringLiteral("Delete Folio")};

} // namespace

TEST(PromptBox, CopiesItsTextAsWritten) {
    const struct {
        QString text;
        QString part; // selected with the mouse, and then with the keyboard
    } cases[] = {
        {Running(kLongPath), kLongPath},
        {Running(kDeepPath), kDeepPath},
        {Unreadable(kSurrogatePath), kSurrogatePath},
        {Unreadable(kAccentPath), kAccentPath},
        {"Completed!\r\nLine two.", "Completed!\r\nLine"},
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        PromptBox box(PromptIcon::Critical, QString(), c.text, QDialogButtonBox::Ok, nullptr);
        box.show();
        MessageText* area = box.textArea();
        const auto copied = [&](Qt::Key key = Qt::Key_C) {
            clipboard->clear();
            QTest::keyClick(area, key, Qt::ControlModifier);
            return clipboard->text();
        };
        EXPECT_EQ(copied(), c.text) << "nothing selected";
        const qsizetype start = c.text.indexOf(c.part);
        const qsizetype end = start + c.part.size();
        const QPoint from = area->cursorRect(start).center().toPoint();
        const QPoint to = area->cursorRect(end).center().toPoint();
        QTest::mousePress(area, Qt::LeftButton, {}, from);
        QTest::mouseMove(area, to);
        QTest::mouseRelease(area, Qt::LeftButton, {}, to);
        EXPECT_EQ(copied(), c.part) << "dragged over";
        QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(copied(), c.text) << "all selected";
        EXPECT_EQ(copied(Qt::Key_Insert), c.text) << "all selected";

        // The caret steps over a character as a reader sees it.
        QTest::mouseClick(area, Qt::LeftButton, {}, from);
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, c.part);
        while (characters.toNextBoundary() >= 0)
            QTest::keyClick(area, Qt::Key_Right, Qt::ShiftModifier);
        EXPECT_EQ(copied(), c.part) << "selected with the keyboard";
    }
}

TEST(PromptBox, LinesBreakWhereAReaderExpectsAndFitTheBox) {
    const QString texts[] = {
        Running(kLongPath),
        Running(kDeepPath),
        Unreadable(kSurrogatePath),
        Unreadable(kAccentPath),
        "LUMO is already running with the database " + kDeepPath + " on the computer " +
            QString("OFFICEPC").repeated(8) +
            ".\r\n\r\nOnly one copy of LUMO can work with it at a time. Use the LUMO window that "
            "is already open, or close it, then start LUMO again.",
        "LUMO could not start: the file " + kDeepPath +
            ".lock, which keeps a second copy of LUMO off the database, has 2 names (hard links).",
        "Completed!",
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        PromptBox box(PromptIcon::Critical, QString(), text, QDialogButtonBox::Ok, nullptr);
        box.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(screen.contains(box.frameGeometry())) << box.frameGeometry().width();
        const MessageText* area = box.textArea();
        const int width = area->contentsRect().width();
        const auto paths = PathsIn(text);
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
        QString shownText;
        for (const MessageText::Line& line : area->lines()) {
            const QString shown = text.mid(line.start, line.length);
            SCOPED_TRACE(shown.toStdString());
            // The lines hold the text in order, nothing left out, split only at line ends.
            const QString between = text.mid(shownText.size(), line.start - shownText.size());
            EXPECT_TRUE(between.isEmpty() || between == "\r\n") << between.size();
            shownText += between + shown;
            EXPECT_LE(Drawn(shown, area), width);
            characters.setPosition(line.start);
            EXPECT_TRUE(characters.isAtBoundary()) << "a character split at " << line.start;
            // A line that ends inside a path ends after a '/', unless the folder or
            // file name it ends in is longer than the line.
            const qsizetype end = line.start + line.length;
            for (const auto& [start, length] : paths) {
                if (end <= start || end >= start + length || text[end - 1] == u'/') continue;
                const qsizetype from = text.lastIndexOf(u'/', end - 1) + 1;
                const qsizetype slash = text.indexOf(u'/', end);
                const qsizetype to =
                    slash < 0 || slash >= start + length ? start + length : slash + 1;
                EXPECT_GT(Drawn(text.mid(from, to - from), area), width)
                    << "a name that fits broken at " << end;
            }
        }
        EXPECT_EQ(shownText, text);
    }
}

TEST(PromptBox, QuestionsAnswerTheButtonPressed) {
    const struct {
        const char* how;
        std::function<void(PromptBox*)> press;
        bool yes;
    } answers[] = {
        {"Yes clicked", [](PromptBox* box) { Press(box, QDialogButtonBox::Yes); }, true},
        {"No clicked", [](PromptBox* box) { Press(box, QDialogButtonBox::No); }, false},
        {"Escape", [](PromptBox* box) { Key(box, Qt::Key_Escape); }, false},
        {"Enter", [](PromptBox* box) { Key(box, Qt::Key_Return); }, true},
        {"Y", [](PromptBox* box) { Key(box, Qt::Key_Y); }, true},
        {"N", [](PromptBox* box) { Key(box, Qt::Key_N); }, false},
    };
    QtPrompt prompt;
    for (const PromptIcon icon : kIcons) {
        for (const QString& title : kTitles) {
            for (const auto& answer : answers) {
                SCOPED_TRACE(answer.how);
                WhenShown([&](PromptBox* box) {
                    EXPECT_EQ(box->buttons()->standardButtons(),
                              QDialogButtonBox::Yes | QDialogButtonBox::No);
                    EXPECT_EQ(box->buttons()->buttons().size(), 2);
                    ExpectLooks(box, icon, title);
                    answer.press(box);
                });
                const QString question = "Replace the file " + kLongPath + "?";
                EXPECT_EQ(prompt.askYesNo(question, title, icon), answer.yes);
            }
        }
    }
}

TEST(PromptBox, MessagesShowOkOnly) {
    const struct {
        const char* how;
        std::function<void(PromptBox*)> close;
    } closers[] = {
        {"OK clicked", [](PromptBox* box) { Press(box, QDialogButtonBox::Ok); }},
        {"Enter", [](PromptBox* box) { Key(box, Qt::Key_Return); }},
        {"Escape", [](PromptBox* box) { Key(box, Qt::Key_Escape); }},
    };
    QtPrompt prompt;
    for (const PromptIcon icon : kIcons) {
        for (const QString& title : kTitles) {
            for (const auto& closer : closers) {
                SCOPED_TRACE(closer.how);
                bool shown = false;
                WhenShown([&](PromptBox* box) {
                    shown = true;
                    EXPECT_EQ(box->buttons()->standardButtons(), QDialogButtonBox::Ok);
                    EXPECT_EQ(box->buttons()->buttons().size(), 1);
                    ExpectLooks(box, icon, title);
                    closer.close(box);
                });
                prompt.message("Completed!", icon, title);
                EXPECT_TRUE(shown);
            }
        }
    }
}
