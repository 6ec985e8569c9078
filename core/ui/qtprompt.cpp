#include "core/ui/qtprompt.h"

#include "core/system.h"
#include "core/ui/busy.h"
#include "core/ui/designunits.h"
#include "core/ui/messagetext.h"

#include <QApplication>
#include <QGridLayout>
#include <QIcon>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <cstdio>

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
} // namespace

PromptBox::PromptBox(PromptIcon icon, const QString& title, const QString& text,
                     QDialogButtonBox::StandardButtons buttons, QWidget* parent)
    : QDialog(owner(parent)) {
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
    text_ = new MessageText(text, this);
    grid->addWidget(text_, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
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

// The text is as wide as its longest paragraph, up to what a message box takes
// (500 pixels or 60 characters, whichever is more, and at most half the screen),
// and wraps beyond that. A box
// that would then be taller than the screen widens, as far as the screen goes.
void PromptBox::fitText(int chrome) {
    QWidget* above = parentWidget();
    const QRect room = (above ? above->screen() : screen())->availableGeometry();
    const QSize frame = DesignUnits::frameAllowance();
    const int average = QFontMetrics(text_->font()).averageCharWidth();
    const int widest = std::max(average, room.width() - frame.width() - chrome);
    const int usual = std::min(room.width() / 2, std::max(500, 60 * average)) - chrome;
    int width = std::min({text_->naturalWidth(), std::max(usual, 20 * average), widest});
    text_->setTextWidth(width);
    const auto boxHeight = [this] {
        layout()->invalidate();
        return layout()->sizeHint().height();
    };
    while (width < widest && boxHeight() + frame.height() > room.height()) {
        width = std::min(widest, width + width / 4 + 1);
        text_->setTextWidth(width);
    }
}

void PromptBox::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    for (QAbstractButton* button : buttons_->buttons())
        if (auto* push = qobject_cast<QPushButton*>(button); push && push->isDefault())
            push->setFocus();
}

void PromptBox::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::Copy)) return text_->copy();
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

void QtPrompt::beep() { QApplication::beep(); }

} // namespace lumo
