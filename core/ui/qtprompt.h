#pragma once
#include "core/prompt.h"

#include <QMessageBox>

#include <memory>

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

// The box in which a message or a question is shown, its text wrapped within it.
std::unique_ptr<QMessageBox> PromptBox(PromptIcon icon, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons, QWidget* parent);

} // namespace lumo
