#include "core/ui/widgets.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>

namespace lumo {

QColor ColourBGR(quint32 bgr) {
    if (bgr & 0x80000000u)
        return QApplication::palette().color((bgr & 0xFF) == 4 ? QPalette::Button : QPalette::Base);
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text,
                        const QString& tip) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    b->setAutoDefault(false);
    return b;
}

namespace {

// The width a line edit shows its text in: the style's contents rectangle less the
// text margins and the two pixels the box keeps on each side.
int textRoom(const QLineEdit* line) {
    QStyleOptionFrame opt = LineEditFrameOption(line);
    if (line->isReadOnly()) opt.state |= QStyle::State_ReadOnly;
    const QMargins m = line->textMargins();
    return line->style()->subElementRect(QStyle::SE_LineEditContents, &opt, line).width() - m.left() -
           m.right() - 2 * 2;
}

// Keeps a message line's tool tip to the whole message while the line cuts it.
class WholeMessageTip : public QObject {
public:
    explicit WholeMessageTip(QLineEdit* line) : QObject(line), line_(line) {
        line->installEventFilter(this);
        QObject::connect(line, &QLineEdit::textChanged, this, [this] { update(); });
        update();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == line_ && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange ||
                                 event->type() == QEvent::StyleChange))
            update();
        return false;
    }

private:
    void update() {
        const QString text = line_->displayText();
        const bool cut = line_->fontMetrics().horizontalAdvance(text) + 1 > textRoom(line_);
        line_->setToolTip(cut ? text : QString());
    }

    QLineEdit* line_;
};

} // namespace

void KeepMessageStartInView(QLineEdit* line) {
    // Setting a text puts the cursor, and so the view, at its end.
    QObject::connect(line, &QLineEdit::textChanged, line, [line] { line->setCursorPosition(0); });
    line->setCursorPosition(0);
    new WholeMessageTip(line);
}

void ShowPath(QLabel* label, const QString& path) {
    label->setWordWrap(true);
    const QScreen* screen = label->screen() ? label->screen() : QGuiApplication::primaryScreen();
    const int longest = screen ? screen->availableGeometry().width() / 2 : 512;
    const QFontMetrics fm = label->fontMetrics();
    // Text lines break after a '/' on their own. Blanks do not break, so that a
    // name reads as one (a copy of the text gives them back as blanks); a name
    // longer than `longest` gets a zero-width space where it must break.
    QString shown;
    QString name;
    for (QChar c : path) {
        if (c == u' ') c = QChar::Nbsp;
        if (!name.isEmpty() && !c.isLowSurrogate() && fm.horizontalAdvance(name + c) > longest) {
            shown += name + QChar(0x200B);
            name.clear();
        }
        name += c;
        if (c == u'/') {
            shown += name;
            name.clear();
        }
    }
    label->setText(shown + name);
}

} // namespace lumo
