/*
 * Each prompt call first records what was shown and calls onShown. It then answers from the queues
 * that answerYes, answerNo and answerInput fill, first in, first out. A question or input box with
 * no queued answer fails the running test and gets No or a null string, so the code under test
 * carries on.
 */
#include "tests/support/scriptedprompt.h"

#include <gtest/gtest.h>

namespace lumo::test {

void ScriptedPrompt::message(const QString& text, PromptIcon icon, const QString& title) {
    shown.push_back({Shown::Message, text, title, icon});
    if (onShown) onShown(shown.back());
}

bool ScriptedPrompt::askYesNo(const QString& text, const QString& title, PromptIcon icon) {
    shown.push_back({Shown::Question, text, title, icon});
    if (onShown) onShown(shown.back());
    // onShown runs before the queue is checked, so a callback may still queue the answer for this
    // very box.
    if (yesNo_.isEmpty()) {
        ADD_FAILURE() << "unscripted question: " << text.toStdString();
        return false;
    }
    return yesNo_.takeFirst();
}

QString ScriptedPrompt::input(const QString& text, const QString& title, const QString&) {
    shown.push_back({Shown::Input, text, title, PromptIcon::None});
    if (onShown) onShown(shown.back());
    if (inputs_.isEmpty()) {
        ADD_FAILURE() << "unscripted input box: " << text.toStdString();
        return QString();
    }
    return inputs_.takeFirst();
}

QStringList ScriptedPrompt::texts() const {
    QStringList out;
    for (const auto& s : shown) out << s.text;
    return out;
}

bool ScriptedPrompt::sawText(const QString& fragment) const {
    for (const auto& s : shown)
        if (s.text.contains(fragment)) return true;
    return false;
}

} // namespace lumo::test
