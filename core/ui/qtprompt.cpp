#include "core/ui/qtprompt.h"

#include "core/system.h"
#include "core/ui/busy.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

#include <cstdio>

namespace lumo {

namespace {
QMessageBox::Icon toIcon(PromptIcon i) {
    switch (i) {
    case PromptIcon::Information: return QMessageBox::Information;
    case PromptIcon::Critical: return QMessageBox::Critical;
    case PromptIcon::Exclamation: return QMessageBox::Warning;
    default: return QMessageBox::NoIcon;
    }
}
QWidget* owner(QWidget* p) { return p ? p : QApplication::activeWindow(); }

// With LUMO_AUTOCLOSE_MESSAGES set (unattended runs) nothing waits for a person:
// messages go to standard error, questions are answered No, input boxes empty.
bool unattended() { return qEnvironmentVariableIsSet("LUMO_AUTOCLOSE_MESSAGES"); }
void toStderr(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }

// A box wraps its text only where a line may break: a long name without a blank,
// a slash or a hyphen (a folder's, say) is given places to break, or it would run
// past the box's edge.
QString breakable(const QString& text) {
    constexpr int kRun = 16;
    QString out;
    int run = 0;
    for (const QChar c : text) {
        const bool breaks = c.isSpace() || c == u'/' || c == u'\\' || c == u'-';
        run = breaks ? 0 : run + 1;
        if (run > kRun) {
            out += QChar(0x200B); // zero-width space
            run = 1;
        }
        out += c;
    }
    return out;
}
} // namespace

std::unique_ptr<QMessageBox> PromptBox(PromptIcon icon, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons, QWidget* parent) {
    return std::make_unique<QMessageBox>(toIcon(icon), title.isEmpty() ? kAppTitle : title,
                                         breakable(text), buttons, owner(parent));
}

void QtPrompt::message(const QString& text, PromptIcon icon, const QString& title) {
    if (unattended()) return toStderr(text);
    BusyCursor::Pause pause;
    PromptBox(icon, title, text, QMessageBox::Ok, parent_)->exec();
}

bool QtPrompt::askYesNo(const QString& text, const QString& title, PromptIcon icon) {
    if (unattended()) {
        toStderr(text);
        return false;
    }
    BusyCursor::Pause pause;
    return PromptBox(icon, title, text, QMessageBox::Yes | QMessageBox::No, parent_)->exec() ==
           QMessageBox::Yes;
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
