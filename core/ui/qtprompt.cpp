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
} // namespace

void QtPrompt::message(const QString& text, PromptIcon icon, const QString& title) {
    if (unattended()) return toStderr(text);
    BusyCursor::Pause pause;
    QMessageBox box(toIcon(icon), title.isEmpty() ? kAppTitle : title, text, QMessageBox::Ok,
                    owner(parent_));
    box.exec();
}

bool QtPrompt::askYesNo(const QString& text, const QString& title, PromptIcon icon) {
    if (unattended()) {
        toStderr(text);
        return false;
    }
    BusyCursor::Pause pause;
    QMessageBox box(toIcon(icon), title.isEmpty() ? kAppTitle : title, text,
                    QMessageBox::Yes | QMessageBox::No, owner(parent_));
    return box.exec() == QMessageBox::Yes;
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
