#pragma once
#include "core/prompt.h"

#include <QDialog>
#include <QDialogButtonBox>

class QTextBrowser;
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

class MessageView;

// The box in which a message or a question is shown: its icon, its text wrapped
// within the box, which stays within the screen, and its buttons, Yes or OK the
// default. Screen readers meet it as an alert. The text can be selected and copied
// as it was written, with "\n" line ends.
class PromptBox : public QDialog {
    Q_OBJECT
  public:
    // An empty title is the application's; without a parent the box belongs to
    // the active window.
    PromptBox(PromptIcon icon, const QString& title, const QString& text,
              QDialogButtonBox::StandardButtons buttons, QWidget* parent);

    // The button the box was closed with; NoButton where it was closed otherwise
    // (Escape, the window's close button).
    QDialogButtonBox::StandardButton clicked() const { return clicked_; }
    // The text as shown and copied: as written, its "\r\n" line ends made "\n".
    const QString& text() const { return text_; }
    QTextBrowser* textArea() const;
    QDialogButtonBox* buttons() const { return buttons_; }

  protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void fitText(int chrome);

    QString text_;
    MessageView* view_;
    QDialogButtonBox* buttons_;
    QDialogButtonBox::StandardButton clicked_ = QDialogButtonBox::NoButton;
};

} // namespace lumo
