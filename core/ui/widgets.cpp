#include "core/ui/widgets.h"

#include "core/ui/placement.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QTextLayout>

#include <algorithm>
#include <QPushButton>
#include <QRegularExpression>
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
// and the line shows it shortened (ShortenMessage), with "..." where something
// was left out, so that the user knows there is more. The line's text stays
// whole; once the user clicks into the line, it shows the text as any box does,
// to be scrolled and selected.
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
        const QString shown = ShortenMessage(text, fm, lineRect.width() - 1);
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

QList<std::pair<qsizetype, qsizetype>> PathsIn(const QString& message) {
    QList<std::pair<qsizetype, qsizetype>> paths;
    const auto opens = [&](qsizetype i) {
        return message[i] == u'/' && i + 1 < message.size() && !message[i + 1].isSpace() &&
               (i == 0 || message[i - 1].isSpace() || QStringView(u"\"'([<").contains(message[i - 1]));
    };
    // Within a path a folder may hold blanks, but not the end of a sentence or clause.
    const auto endsClause = [&](qsizetype i) {
        return i + 1 < message.size() && QStringView(u".!?:;,").contains(message[i]) && message[i + 1].isSpace();
    };
    // A name with an extension ("LumoData2026.csv") ends the path at the blank after it.
    static const QRegularExpression fileName(QStringLiteral("\\.[A-Za-z0-9]{1,5}$"));
    const qsizetype n = message.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (!opens(i)) continue;
        qsizetype last = i; // the path's last '/'
        for (qsizetype k = i + 1; k < n; ++k) {
            if (message[k] == u'\n' || message[k] == u'\r' || endsClause(k) || opens(k)) break;
            if (message[k].isSpace() && fileName.match(message.mid(last + 1, k - last - 1)).hasMatch()) break;
            if (message[k] == u'/') last = k;
        }
        qsizetype end = last + 1;
        while (end < n && !message[end].isSpace()) ++end;
        // A stop or bracket that closes the sentence around the path is not the name's.
        while (end > last + 1 && QStringView(u".,;:!?)]>\"'").contains(message[end - 1])) --end;
        paths.append({i, end - i});
        i = end - 1;
    }
    return paths;
}

namespace {
// A path that has given up `left` folders: those after its first, from the front
// of its middle on, and at last its first folder too. Empty where no more can go.
QString pathWithout(const QStringList& folders, const QString& name, qsizetype left) {
    const qsizetype n = folders.size();
    const QString ellipsis(QChar(0x2026));
    if (left < 1 || left > n) return {};
    if (left == n) return ellipsis + u'/' + name;
    QString out = u'/' + folders[0] + u'/' + ellipsis;
    for (qsizetype i = left + 1; i < n; ++i) out += u'/' + folders[i];
    return out + u'/' + name;
}
} // namespace

QString ShortenMessage(const QString& message, const QFontMetrics& fm, int width) {
    if (fm.horizontalAdvance(message) <= width) return message;
    struct Path {
        qsizetype start, length;
        QStringList folders;
        QString name;
        QString shown;
        qsizetype left = 0; // folders given up so far
    };
    QList<Path> paths;
    for (const auto& [start, length] : PathsIn(message)) {
        const QString path = message.mid(start, length);
        QStringList parts = path.mid(1).split(u'/');
        const QString name = parts.takeLast();
        paths.append({start, length, parts, name, path});
    }
    const auto joined = [&] {
        QString out;
        qsizetype at = 0;
        for (const Path& p : paths) {
            out += message.mid(at, p.start - at) + p.shown;
            at = p.start + p.length;
        }
        return out + message.mid(at);
    };
    QString shown = message;
    while (fm.horizontalAdvance(shown) > width) {
        // The path that takes the most room gives up a folder.
        Path* longest = nullptr;
        for (Path& p : paths)
            if (!pathWithout(p.folders, p.name, p.left + 1).isEmpty() &&
                (!longest || fm.horizontalAdvance(p.shown) > fm.horizontalAdvance(longest->shown)))
                longest = &p;
        if (!longest) break;
        ++longest->left;
        longest->shown = pathWithout(longest->folders, longest->name, longest->left);
        shown = joined();
    }
    // Paths down to their file name that are still too long lose the middle of the
    // name as well, the longest first, as far as the message needs.
    QList<qsizetype> order;
    for (qsizetype i = 0; i < paths.size(); ++i) order << i;
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return fm.horizontalAdvance(paths[a].shown) > fm.horizontalAdvance(paths[b].shown);
    });
    for (qsizetype i : order) {
        const int over = fm.horizontalAdvance(shown) - width;
        if (over <= 0) break;
        Path& p = paths[i];
        // An ellipsis stays where a path was.
        const int least = fm.horizontalAdvance(QChar(0x2026));
        p.shown = fm.elidedText(p.shown, Qt::ElideMiddle, qMax(least, fm.horizontalAdvance(p.shown) - over));
        shown = joined();
    }
    return fm.horizontalAdvance(shown) <= width ? shown : fm.elidedText(shown, Qt::ElideRight, width);
}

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
