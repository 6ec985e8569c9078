#include "core/ui/qtprompt.h"

#include "core/system.h"
#include "core/ui/busy.h"
#include "core/ui/designunits.h"
#include "core/ui/widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QIcon>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextBrowser>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace lumo {

namespace {
QStyle::StandardPixmap Pixmap(PromptIcon i) {
    switch (i) {
    case PromptIcon::Information: return QStyle::SP_MessageBoxInformation;
    case PromptIcon::Critical: return QStyle::SP_MessageBoxCritical;
    case PromptIcon::Exclamation: return QStyle::SP_MessageBoxWarning;
    default: return QStyle::SP_CustomBase;
    }
}
QWidget* owner(QWidget* p) { return p ? p : QApplication::activeWindow(); }

// With LUMO_AUTOCLOSE_MESSAGES set (unattended runs) nothing waits for a person:
// messages go to standard error, questions are answered No, input boxes empty.
bool unattended() { return qEnvironmentVariableIsSet("LUMO_AUTOCLOSE_MESSAGES"); }
void toStderr(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }

const QChar kBreakHere(0x200B);   // zero width space
const QChar kNoBreakHere(0x2060); // word joiner

// The text as the box's document holds it. Inside a path a line breaks after each
// '/' but its first, and nowhere else, so that every folder reads whole: its blanks
// and hyphens are no-break ones (a hyphen where the font has one), and a zero-width
// mark allows a break the line-breaking rules forbid (between folders of digits)
// or forbids one they allow. `marks` gets the marks' places in what is returned;
// every other character is one of the text's, in order.
QString Laid(const QString& text, const QFont& font, QList<qsizetype>* marks) {
    QString out = text;
    const bool hyphen = QFontMetrics(font).inFont(QChar(0x2011));
    const auto paths = PathsIn(text);
    for (const auto& [start, length] : paths) {
        for (qsizetype i = start; i < start + length; ++i) {
            if (out[i] == u' ') out[i] = QChar::Nbsp;
            if (out[i] == u'-' && hyphen) out[i] = QChar(0x2011);
        }
    }
    std::vector<bool> breaks(size_t(out.size()) + 1, false);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, out);
    for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary())
        breaks[size_t(at)] = true;
    QString laid;
    laid.reserve(out.size());
    qsizetype done = 0;
    for (const auto& [start, length] : paths) {
        laid += QStringView(out).mid(done, start + 1 - done);
        for (qsizetype at = start + 1; at < start + length; ++at) {
            const bool wanted = at >= start + 2 && out[at - 1] == u'/';
            if (wanted != breaks[size_t(at)]) {
                marks->append(laid.size());
                laid += wanted ? kBreakHere : kNoBreakHere;
            }
            laid += out[at];
        }
        done = start + length;
    }
    laid += QStringView(out).mid(done);
    return laid;
}
} // namespace

// The box's text: Qt's own read-only text, so that selection, its keys and menu,
// right-to-left and screen readers are Qt's. What it copies, and offers as the
// system's selection, is the slice of the text as written that is selected, not the
// document's own text (Laid, and a document's plain text turns a no-break space into
// a blank and a paragraph separator into a line end).
class MessageView : public QTextBrowser {
public:
    MessageView(const QString& text, QWidget* parent) : QTextBrowser(parent), text_(text) {
        setObjectName("MessageText");
        // Drawn as a message box's label: on the box's ground, in its colour.
        setFrameShape(QFrame::NoFrame);
        viewport()->setAutoFillBackground(false);
        QPalette colours = palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            colours.setBrush(group, QPalette::Text, colours.brush(group, QPalette::WindowText));
        setPalette(colours);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFocusPolicy(Qt::StrongFocus);
        setTabChangesFocus(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A name longer than the line breaks inside, between two characters.
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setLineWrapMode(QTextEdit::FixedPixelWidth);
        document()->setDocumentMargin(0);
        document()->setUndoRedoEnabled(false);
        // Each line end is one paragraph's end, one place in the document as in the text.
        setPlainText(Laid(text, font(), &marks_));
    }

    // The selection, or the whole text where none is made.
    QString selectedOrAll() const {
        const QTextCursor cursor = textCursor();
        if (!cursor.hasSelection()) return text_;
        const qsizetype from = inText(cursor.selectionStart());
        return text_.mid(from, inText(cursor.selectionEnd()) - from);
    }
    void copyText() const { QGuiApplication::clipboard()->setText(selectedOrAll()); }

protected:
    QMimeData* createMimeDataFromSelection() const override {
        auto* data = new QMimeData;
        data->setText(selectedOrAll());
        return data;
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->matches(QKeySequence::Copy) && !textCursor().hasSelection()) return copyText();
        const int before = textCursor().position();
        QTextBrowser::keyPressEvent(e);
        // The caret steps over a mark with the character before it, as it shows no
        // place of its own.
        QTextCursor cursor = textCursor();
        int at = cursor.position();
        if (at > before && isMark(at)) ++at;
        else if (at < before && isMark(at - 1)) --at;
        else return;
        cursor.setPosition(at, cursor.hasSelection() ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
        setTextCursor(cursor);
    }

private:
    bool isMark(qsizetype at) const { return std::binary_search(marks_.begin(), marks_.end(), at); }
    // Where a place in the document is in the text.
    qsizetype inText(qsizetype at) const {
        return at - (std::lower_bound(marks_.begin(), marks_.end(), at) - marks_.begin());
    }

    QString text_;
    QList<qsizetype> marks_;
};

namespace {
// Screen readers meet the box as they meet the system's message boxes: an alert
// named by its title, whose value is its text.
class AccessibleBox : public QAccessibleWidget {
public:
    explicit AccessibleBox(PromptBox* box) : QAccessibleWidget(box, QAccessible::AlertMessage) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return static_cast<const PromptBox*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* AccessibleFor(const QString& className, QObject* object) {
    if (className != QLatin1String(PromptBox::staticMetaObject.className())) return nullptr;
    auto* box = qobject_cast<PromptBox*>(object);
    return box ? new AccessibleBox(box) : nullptr;
}
} // namespace

PromptBox::PromptBox(PromptIcon icon, const QString& title, const QString& text,
                     QDialogButtonBox::StandardButtons buttons, QWidget* parent)
    : QDialog(owner(parent)),
      text_(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"))) {
    [[maybe_unused]] static const bool accessible =
        (QAccessible::installFactory(AccessibleFor), true);
    setWindowTitle(title.isEmpty() ? kAppTitle : title);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    const int spacing =
        std::max(0, style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, this));
    grid->setHorizontalSpacing(2 * spacing);
    grid->setVerticalSpacing(2 * spacing);
    int chrome = grid->contentsMargins().left() + grid->contentsMargins().right();
    if (icon != PromptIcon::None) {
        auto* picture = new QLabel(this);
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        const QIcon standard = style()->standardIcon(Pixmap(icon), nullptr, this);
        picture->setPixmap(standard.pixmap(QSize(size, size), devicePixelRatio()));
        grid->addWidget(picture, 0, 0, Qt::AlignTop | Qt::AlignHCenter);
        chrome += picture->sizeHint().width() + grid->horizontalSpacing();
    }
    view_ = new MessageView(text_, this);
    grid->addWidget(view_, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    buttons_ = new QDialogButtonBox(buttons, Qt::Horizontal, this);
    buttons_->setCenterButtons(
        style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this));
    grid->addWidget(buttons_, 1, 0, 1, 2);
    const QList<QAbstractButton*> all = buttons_->buttons();
    QAbstractButton* first = buttons_->button(QDialogButtonBox::Yes);
    if (!first) first = buttons_->button(QDialogButtonBox::Ok);
    if (!first && !all.isEmpty()) first = all.front();
    if (auto* button = qobject_cast<QPushButton*>(first)) button->setDefault(true);
    connect(buttons_, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
        clicked_ = buttons_->standardButton(button);
        const auto role = buttons_->buttonRole(button);
        const bool yes = role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::YesRole;
        done(yes ? Accepted : Rejected);
    });
    fitText(chrome);
}

QTextBrowser* PromptBox::textArea() const { return view_; }

// The text is as wide as its longest paragraph, up to what a message box takes
// (500 pixels or 60 characters, whichever is more, and at most half the screen),
// and wraps beyond that. A box that would then be taller than the screen widens,
// as far as the screen goes; taller still, its text scrolls.
void PromptBox::fitText(int chrome) {
    ensurePolished();
    QWidget* above = parentWidget();
    const QRect room = (above ? above->screen() : screen())->availableGeometry();
    const QSize frame = DesignUnits::frameAllowance();
    const int average = QFontMetrics(view_->font()).averageCharWidth();
    const int widest = std::max(average, room.width() - frame.width() - chrome);
    const int usual = std::min(room.width() / 2, std::max(500, 60 * average)) - chrome;
    QTextDocument* document = view_->document();
    document->setTextWidth(-1);
    const int natural = int(std::ceil(document->idealWidth()));
    // The box's height with the text wrapped at `width` and shown whole.
    const auto wrapAt = [&](int width) {
        view_->setLineWrapColumnOrWidth(width);
        view_->setFixedSize(width, int(std::ceil(document->size().height())));
        layout()->invalidate();
        return layout()->sizeHint().height() + frame.height();
    };
    int width = std::min({natural, std::max(usual, 20 * average), widest});
    int height = wrapAt(width);
    while (width < widest && height > room.height()) {
        width = std::min(widest, width + width / 4 + 1);
        height = wrapAt(width);
    }
    if (height <= room.height()) return;
    const int bar = view_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view_);
    height = wrapAt(std::max(average, widest - bar));
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setFixedSize(widest, std::max(view_->fontMetrics().lineSpacing(),
                                         view_->height() - (height - room.height())));
}

void PromptBox::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    for (QAbstractButton* button : buttons_->buttons())
        if (auto* push = qobject_cast<QPushButton*>(button); push && push->isDefault())
            push->setFocus();
    // As a message box does: a screen reader reads the box out when it shows.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void PromptBox::keyPressEvent(QKeyEvent* e) {
    // A key the focused button leaves: Ctrl+C copies the text, or what is selected in it.
    if (e->matches(QKeySequence::Copy)) return view_->copyText();
    // As in a message box, a button's underlined letter alone presses it.
    if (!(e->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))) {
        for (QAbstractButton* button : buttons_->buttons()) {
            const QKeySequence mnemonic = QKeySequence::mnemonic(button->text());
            if (!mnemonic.isEmpty() && mnemonic[0].key() == Qt::Key(e->key()))
                return button->click();
        }
    }
    QDialog::keyPressEvent(e);
}

void QtPrompt::message(const QString& text, PromptIcon icon, const QString& title) {
    if (unattended()) return toStderr(text);
    BusyCursor::Pause pause;
    PromptBox(icon, title, text, QDialogButtonBox::Ok, parent_).exec();
}

bool QtPrompt::askYesNo(const QString& text, const QString& title, PromptIcon icon) {
    if (unattended()) {
        toStderr(text);
        return false;
    }
    BusyCursor::Pause pause;
    PromptBox box(icon, title, text, QDialogButtonBox::Yes | QDialogButtonBox::No, parent_);
    box.exec();
    return box.clicked() == QDialogButtonBox::Yes;
}

QString QtPrompt::input(const QString& text, const QString& title, const QString& defaultText) {
    if (unattended()) {
        toStderr(text);
        return QString();
    }
    BusyCursor::Pause pause;
    bool ok = false;
    const QString s = QInputDialog::getText(owner(parent_), title.isEmpty() ? kAppTitle : title,
                                            text, QLineEdit::Normal, defaultText, &ok);
    return ok ? s : QString();
}

void QtPrompt::beep() {
    QApplication::beep();
}

} // namespace lumo
