#pragma once
// A Prompt that answers from a script and records everything it was shown.
#include "core/prompt.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace lumo::test {

class ScriptedPrompt : public Prompt {
public:
    struct Shown {
        enum Kind { Message, Question, Input } kind;
        QString text;
        QString title;
        PromptIcon icon;
    };

    // Answers for the next questions (true = Yes) and input boxes, in order.
    void answerYes(int times = 1) { for (int i = 0; i < times; ++i) yesNo_ << true; }
    void answerNo(int times = 1) { for (int i = 0; i < times; ++i) yesNo_ << false; }
    void answerInput(const QString& text) { inputs_ << text; }

    void message(const QString& text, PromptIcon icon, const QString& title) override;
    bool askYesNo(const QString& text, const QString& title, PromptIcon icon) override;
    QString input(const QString& text, const QString& title, const QString& defaultText) override;
    void beep() override { ++beeps; }

    QList<Shown> shown;
    int beeps = 0;
    // Called with each box as it is shown, before it is answered.
    std::function<void(const Shown&)> onShown;
    // Texts of everything shown, in order.
    QStringList texts() const;
    QString lastText() const { return shown.isEmpty() ? QString() : shown.back().text; }
    bool sawText(const QString& fragment) const;
    int pendingAnswers() const { return int(yesNo_.size() + inputs_.size()); }

private:
    QList<bool> yesNo_;
    QStringList inputs_;
};

} // namespace lumo::test
