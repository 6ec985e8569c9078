#include "core/ui/widgets.h"

#include "core/ui/placement.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QTextLayout>
#include <QPushButton>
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

// How a line edit draws itself: its frame, and the two pixels it keeps on each
// side of its text.
QStyleOptionFrame frameOption(const QLineEdit* line) {
    QStyleOptionFrame opt = LineEditFrameOption(line);
    if (line->isReadOnly()) opt.state |= QStyle::State_ReadOnly;
    return opt;
}
constexpr int kTextSide = 2;

// The rectangle a line edit shows its text in: the style's contents rectangle
// less the text margins.
QRect textRect(const QLineEdit* line) {
    const QStyleOptionFrame opt = frameOption(line);
    return line->style()
        ->subElementRect(QStyle::SE_LineEditContents, &opt, line)
        .marginsRemoved(line->textMargins());
}

int textRoom(const QLineEdit* line) { return textRect(line).width() - 2 * kTextSide; }

// While a message line cuts its message: the tool tip holds the whole message,
// and the line shows its start ending in "..." so that the user knows there is
// more. The line's text stays whole; once the user clicks into the line, it shows
// the text as any box does, to be scrolled and selected.
class WholeMessageTip : public QObject {
public:
    explicit WholeMessageTip(QLineEdit* line) : QObject(line), line_(line) {
        line->installEventFilter(this);
        QObject::connect(line, &QLineEdit::textChanged, this, [this] { update(); });
        QObject::connect(line, &QLineEdit::selectionChanged, line, qOverload<>(&QWidget::update));
        update();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != line_) return false;
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange ||
            event->type() == QEvent::StyleChange)
            update();
        if (event->type() == QEvent::Paint && cut_ && !line_->hasFocus() && !line_->hasSelectedText()) {
            paintCut();
            return true;
        }
        return false;
    }

private:
    void update() {
        const QString text = line_->displayText();
        cut_ = line_->fontMetrics().horizontalAdvance(text) + 1 > textRoom(line_);
        line_->setToolTip(cut_ ? text : QString());
    }

    // As the box paints itself, with the text cut short and ended by an ellipsis.
    void paintCut() {
        QPainter p(line_);
        const QStyleOptionFrame opt = frameOption(line_);
        line_->style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, line_);
        const QRect r = textRect(line_);
        p.setClipRect(r);
        const QFontMetrics fm = line_->fontMetrics();
        const QString text = line_->displayText();
        const int height = qMax(fm.boundingRect(text).height(), fm.height());
        int top = r.y() + (r.height() - height + 1) / 2;
        if (line_->alignment() & Qt::AlignTop) top = r.y() + 1;
        if (line_->alignment() & Qt::AlignBottom) top = r.bottom() + 1 - height - 1;
        const QRect lineRect(r.x() + kTextSide, top, r.width() - 2 * kTextSide, height);
        // The box shows a text whole where it has a pixel to spare for the cursor.
        const QString shown = fm.elidedText(text, Qt::ElideRight, lineRect.width() - 1);
        // Laid out as the box lays out its own text, so that the two look alike.
        QTextLayout layout(shown, line_->font());
        QTextOption option;
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        p.setPen(line_->palette().text().color());
        layout.draw(&p, lineRect.topLeft());
    }

    QLineEdit* line_;
    bool cut_ = false;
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
    const QRect available = AvailableArea(label);
    const int longest = available.isValid() ? available.width() / 2 : 512;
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
