#pragma once
// Every message box, question, input box and beep goes through this interface so
// that tests can answer them from a script.
#include <QString>

namespace lumo {

enum class PromptIcon { None, Information, Critical, Exclamation };

class Prompt {
public:
    virtual ~Prompt() = default;
    // A message box with an OK button. An empty title means the application's title.
    virtual void message(const QString& text, PromptIcon icon = PromptIcon::None,
                         const QString& title = QString()) = 0;
    // A Yes/No question; true for Yes.
    virtual bool askYesNo(const QString& text, const QString& title = QString(),
                          PromptIcon icon = PromptIcon::None) = 0;
    // An input box; Cancel gives the empty string.
    virtual QString input(const QString& text, const QString& title = QString(),
                          const QString& defaultText = QString()) = 0;
    virtual void beep() = 0;

    void critical(const QString& text, const QString& title = QString()) {
        message(text, PromptIcon::Critical, title);
    }
    void information(const QString& text, const QString& title = QString()) {
        message(text, PromptIcon::Information, title);
    }
};

} // namespace lumo
