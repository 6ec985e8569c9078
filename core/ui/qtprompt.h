#pragma once
#include "core/prompt.h"

class QWidget;

namespace lumo {

// Message boxes, questions and input boxes on screen.
class QtPrompt : public Prompt {
public:
    explicit QtPrompt(QWidget* parent = nullptr) : parent_(parent) {}
    void message(const QString& text, PromptIcon icon, const QString& title) override;
    bool askYesNo(const QString& text, const QString& title, PromptIcon icon) override;
    QString input(const QString& text, const QString& title, const QString& defaultText) override;
    void beep() override;

private:
    QWidget* parent_;
};

} // namespace lumo
