// Message boxes show their whole text within the box and the box within the screen,
// however long the names they hold; a long path breaks after its slashes; what is
// copied from a box is its text as written, with "\n" line ends; screen readers meet
// a box as an alert; and its buttons answer as they say, whatever has the focus.
#include "core/system.h"
#include "core/ui/qtprompt.h"
#include "core/ui/widgets.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextBrowser>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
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

// The text as a box shows and copies it.
QString Shown(QString written) { return written.replace("\r\n", "\n"); }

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

// The box's document holds the text with zero-width marks where a line may, or may
// not, break; none of the texts here holds one of its own.
bool IsMark(QChar c) { return c == QChar(0x200B) || c == QChar(0x2060); }

// The document's text, its paragraphs joined by "\n": a character for each place.
QString DocumentText(const QTextBrowser* area) {
    QStringList paragraphs;
    for (QTextBlock block = area->document()->begin(); block.isValid(); block = block.next())
        paragraphs << block.text();
    return paragraphs.join(u'\n');
}

// Where `at` of the shown text is in the document.
qsizetype InDocument(const QTextBrowser* area, qsizetype at) {
    const QString laid = DocumentText(area);
    qsizetype place = 0;
    for (qsizetype seen = 0; seen < at; ++place) seen += !IsMark(laid[place]);
    return place;
}

// The lines the box's text is laid out in: where each starts in the shown text and
// how many characters it holds, blanks at its end included, line ends not.
struct Line {
    qsizetype start;
    qsizetype length;
};
QList<Line> Lines(const QTextBrowser* area) {
    const QString laid = DocumentText(area);
    const auto inText = [&](qsizetype place) {
        return place - std::count_if(laid.begin(), laid.begin() + place, IsMark);
    };
    QList<Line> out;
    for (QTextBlock block = area->document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const qsizetype start = block.position() + layout->lineAt(i).textStart();
            const qsizetype end = start + layout->lineAt(i).textLength();
            out.append({inText(start), inText(end) - inText(start)});
        }
    }
    return out;
}

// Where the caret stands in front of `at` of the shown text, on the text's viewport.
QPoint At(const QTextBrowser* area, qsizetype at) {
    QTextCursor cursor(area->document());
    cursor.setPosition(int(InDocument(area, at)));
    return area->cursorRect(cursor).center();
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

// A key pressed on the default button, as the box opens, or on its text.
void Key(PromptBox* box, Qt::Key key, bool onText) {
    if (onText) box->textArea()->setFocus();
    QWidget* focus = box->focusWidget();
    EXPECT_EQ(focus == box->textArea(), onText);
    QTest::keyClick(focus ? focus : box, key);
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
        // What a text document would change on its way out: a no-break space, a
        // paragraph and a line separator, a tab.
        {QString::fromUtf16(u"Levy:\u00A0$5\u2029Fee:\u00A0$1\u2028Total\t$6.\r\nDone."),
         QString::fromUtf16(u"$5\u2029Fee:\u00A0$1\u2028Total\t$6.\r\nDone")},
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString untouched = "what the user copied before";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QString text = Shown(c.text);
        const QString part = Shown(c.part);
        PromptBox box(PromptIcon::Critical, QString(), c.text, QDialogButtonBox::Ok, nullptr);
        box.show();
        QTextBrowser* area = box.textArea();
        QPushButton* ok = box.buttons()->button(QDialogButtonBox::Ok);
        EXPECT_EQ(box.focusWidget(), ok);
        // Ctrl+C (or Ctrl+Insert) on the text, or on a button.
        const auto copied = [&](QWidget* on, Qt::Key key = Qt::Key_C) {
            clipboard->setText(untouched);
            on->setFocus();
            QTest::keyClick(on, key, Qt::ControlModifier);
            return clipboard->text();
        };
        EXPECT_EQ(copied(ok), text) << "nothing selected, the button focused";
        EXPECT_EQ(copied(area), text) << "nothing selected, the text focused";

        const qsizetype start = text.indexOf(part);
        const qsizetype end = start + part.size();
        const QPoint from = At(area, start);
        // A selection is offered as the system's selection, where it keeps one,
        // and copied only when the user copies.
        clipboard->setText(untouched);
        if (clipboard->supportsSelection()) clipboard->clear(QClipboard::Selection);
        QTest::mousePress(area->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(area->viewport(), At(area, end));
        QTest::mouseRelease(area->viewport(), Qt::LeftButton, {}, At(area, end));
        EXPECT_EQ(clipboard->text(), untouched) << "selected, not copied";
        if (clipboard->supportsSelection()) {
            EXPECT_EQ(clipboard->text(QClipboard::Selection), part);
        }
        EXPECT_EQ(copied(area), part) << "dragged over";
        EXPECT_EQ(copied(ok), part) << "dragged over, the button focused";
        QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(copied(area), text) << "all selected";
        EXPECT_EQ(copied(area, Qt::Key_Insert), text) << "all selected";

        // The caret steps over a character as a reader sees it.
        QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, from);
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, part);
        clipboard->setText(untouched);
        while (characters.toNextBoundary() >= 0)
            QTest::keyClick(area, Qt::Key_Right, Qt::ShiftModifier);
        EXPECT_EQ(clipboard->text(), untouched) << "selected with the keyboard, not copied";
        EXPECT_EQ(copied(area), part) << "selected with the keyboard";
    }
}

// A double click selects the word clicked, a triple click its paragraph with the
// line end after it, and Ctrl+C copies that.
TEST(PromptBox, ClicksSelectAWordAndAParagraph) {
    const QString written = Running(kLongPath);
    const QString text = Shown(written);
    PromptBox box(PromptIcon::Critical, QString(), written, QDialogButtonBox::Ok, nullptr);
    box.show();
    QTextBrowser* area = box.textArea();
    QClipboard* clipboard = QGuiApplication::clipboard();
    const struct {
        qsizetype at; // where "LUMO" starts in the paragraph clicked
        QString paragraph;
    } cases[] = {
        {text.indexOf("LUMO"), text.left(text.indexOf(u'\n') + 1)},
        {text.lastIndexOf("LUMO"), text.mid(text.lastIndexOf(u'\n') + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paragraph.toStdString());
        const QPoint on = At(area, c.at + 1);
        QTest::mouseDClick(area->viewport(), Qt::LeftButton, {}, on);
        EXPECT_EQ(area->textCursor().selectedText(), "LUMO");
        QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, on);
        clipboard->clear();
        QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(clipboard->text(), c.paragraph);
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
    for (const QString& written : texts) {
        SCOPED_TRACE(written.toStdString());
        const QString text = Shown(written);
        PromptBox box(PromptIcon::Critical, QString(), written, QDialogButtonBox::Ok, nullptr);
        box.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(screen.contains(box.frameGeometry())) << box.frameGeometry().width();
        const QTextBrowser* area = box.textArea();
        // The whole text shows, with no scroll bar.
        EXPECT_FALSE(area->verticalScrollBar()->isVisible());
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
        EXPECT_LE(area->document()->size().height(), area->viewport()->height());
        const int width = area->viewport()->width();
        const auto paths = PathsIn(text);
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
        QString shownText;
        for (const Line& line : Lines(area)) {
            const QString shown = text.mid(line.start, line.length);
            SCOPED_TRACE(shown.toStdString());
            // The lines hold the text in order, nothing left out, split only at line ends.
            const QString between = text.mid(shownText.size(), line.start - shownText.size());
            EXPECT_TRUE(between.isEmpty() || between == "\n") << between.size();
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

// A message taller than the screen at the screen's width keeps the box within the
// screen, and its text scrolls; a paragraph of right-to-left text reads from the right.
TEST(PromptBox, StaysWithinTheScreenAndReadsRightToLeft) {
    QString paragraph;
    while (paragraph.size() < 49000) paragraph += Shown(Unreadable(kLongPath)) + " ";
    const QString hebrew = QString::fromUtf16(u"\u05D4\u05E7\u05D5\u05D1\u05E5 ") + kDeepPath +
                           QString::fromUtf16(u" \u05DC\u05D0 \u05E0\u05E7\u05E8\u05D0.");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(screen.size(), QSize(1024, 768));
    {
        PromptBox box(PromptIcon::Critical, QString(), paragraph, QDialogButtonBox::Ok, nullptr);
        box.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(screen.contains(box.frameGeometry())) << box.frameGeometry().height();
        EXPECT_TRUE(box.textArea()->verticalScrollBar()->isVisible());
        EXPECT_FALSE(box.textArea()->horizontalScrollBar()->isVisible());
        EXPECT_LE(box.textArea()->document()->idealWidth(), box.textArea()->viewport()->width());
    }
    PromptBox box(PromptIcon::Critical, QString(), hebrew + "\r\nLine two.", QDialogButtonBox::Ok,
                  nullptr);
    box.show();
    const QTextBrowser* area = box.textArea();
    const QTextBlock first = area->document()->begin();
    ASSERT_GT(first.layout()->lineCount(), 1);
    EXPECT_EQ(first.textDirection(), Qt::RightToLeft);
    const int right = area->viewport()->width();
    for (int i = 0; i < first.layout()->lineCount(); ++i)
        EXPECT_NEAR(first.layout()->lineAt(i).naturalTextRect().right(), right, 1) << "line " << i;
    EXPECT_EQ(first.next().layout()->lineAt(0).naturalTextRect().left(), 0);
}

// Screen readers meet a box as the system's message box: an alert named by its
// title, its text its value and readable in whole through the text's own interface.
TEST(PromptBox, ScreenReadersMeetAnAlert) {
    const QString written = Running(kLongPath);
    for (const QString& title : kTitles) {
        SCOPED_TRACE(title.toStdString());
        PromptBox box(PromptIcon::Critical, title, written, QDialogButtonBox::Ok, nullptr);
        box.show();
        QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(&box);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
        EXPECT_EQ(alert->text(QAccessible::Name), title.isEmpty() ? kAppTitle : title);
        EXPECT_EQ(alert->text(QAccessible::Value), Shown(written));
        QAccessibleInterface* text = QAccessible::queryAccessibleInterface(box.textArea());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->parent()->object(), &box);
        EXPECT_TRUE(text->state().readOnly);
        QAccessibleTextInterface* reader = text->textInterface();
        ASSERT_NE(reader, nullptr);
        // Read as the document holds it: blanks and hyphens in a path no-break ones.
        QString read = reader->text(0, reader->characterCount());
        read.removeIf(IsMark);
        read.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::Nbsp, u' ');
        EXPECT_EQ(read.replace(QChar(0x2011), u'-'), Shown(written));
    }
}

// A box raises an alert when it shows, as a message box does. It reaches a screen
// reader only while accessibility is on: on a display whose session bus says a
// screen reader runs (org.a11y.Status ScreenReaderEnabled). The headless platform
// never turns it on, so there the test is skipped; CTest runs it again on a display
// with a screen reader's bus (tests/tools/screen-reader-session.sh), where
// LUMO_REQUIRE_SCREEN_READER makes accessibility staying off a failure.
TEST(PromptBox, RaisesAnAlertWhenShown) {
    static QList<std::pair<QObject*, QAccessible::Event>> events;
    events.clear();
    const QAccessible::UpdateHandler before =
        QAccessible::installUpdateHandler([](QAccessibleEvent* e) {
            events.append({e->object(), e->type()});
        });
    // A display's bridge to screen readers turns on once it has reached their bus.
    const bool on = QGuiApplication::platformName() != "offscreen" &&
                    QTest::qWaitFor(QAccessible::isActive, 5000);
    if (!on) {
        QAccessible::installUpdateHandler(before);
        if (!qEnvironmentVariableIsEmpty("LUMO_REQUIRE_SCREEN_READER"))
            FAIL() << "accessibility did not come on, on the platform "
                   << QGuiApplication::platformName().toStdString();
        GTEST_SKIP() << "no screen reader's bus: the alert is not tested";
    }
    {
        PromptBox box(PromptIcon::Critical, QString(), "Completed!", QDialogButtonBox::Ok, nullptr);
        EXPECT_EQ(events.count({&box, QAccessible::Alert}), 0);
        box.show();
        EXPECT_EQ(events.count({&box, QAccessible::Alert}), 1);
    }
    QAccessible::installUpdateHandler(before);
}

TEST(PromptBox, QuestionsAnswerTheButtonPressed) {
    const struct {
        const char* how;
        std::function<void(PromptBox*)> press;
        bool yes;
    } answers[] = {
        {"Yes clicked", [](PromptBox* box) { Press(box, QDialogButtonBox::Yes); }, true},
        {"No clicked", [](PromptBox* box) { Press(box, QDialogButtonBox::No); }, false},
        {"Escape", [](PromptBox* box) { Key(box, Qt::Key_Escape, false); }, false},
        {"Enter", [](PromptBox* box) { Key(box, Qt::Key_Return, false); }, true},
        {"Y", [](PromptBox* box) { Key(box, Qt::Key_Y, false); }, true},
        {"N", [](PromptBox* box) { Key(box, Qt::Key_N, false); }, false},
        {"Escape on the text", [](PromptBox* box) { Key(box, Qt::Key_Escape, true); }, false},
        {"Enter on the text", [](PromptBox* box) { Key(box, Qt::Key_Return, true); }, true},
        {"Y on the text", [](PromptBox* box) { Key(box, Qt::Key_Y, true); }, true},
        {"N on the text", [](PromptBox* box) { Key(box, Qt::Key_N, true); }, false},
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
        {"Enter", [](PromptBox* box) { Key(box, Qt::Key_Return, false); }},
        {"Escape", [](PromptBox* box) { Key(box, Qt::Key_Escape, false); }},
        {"Enter on the text", [](PromptBox* box) { Key(box, Qt::Key_Return, true); }},
        {"Escape on the text", [](PromptBox* box) { Key(box, Qt::Key_Escape, true); }},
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
