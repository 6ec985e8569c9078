/*
 * Wraps a message's text into lines and shows it as a read-only widget that can be selected and
 * copied. Paragraphs splits the text at its line ends, LineStarts breaks each paragraph into lines
 * no wider than width_, and layOut keeps one single-line QTextLayout per shown line in shown_.
 * Later lookups go through shown_: lineOf and positionAt map between text positions and lines, the
 * key and mouse handlers move position_ and anchor_ through placeCaret, and paintEvent draws the
 * selection and caret from them. layOut must run again whenever the width or font changes, since
 * shown_ and the widget's fixed size come from both.
 */
#include "core/ui/messagetext.h"

#include "core/ui/widgets.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace lumo {

namespace {

// Lays `layout` out as one line, however long.
void OneLine(QTextLayout& layout) {
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        // A line width of 1e6 with no wrapping keeps the whole text on the one line, so
        // naturalTextWidth gives its full width.
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
}

// Places after which a line of `text` may end, in order, none at its start or end.
QList<qsizetype> BreakOpportunities(const QString& text) {
    const qsizetype n = text.size();
    const auto paths = PathsIn(text);
    const auto inPath = [&](qsizetype at) {
        return std::any_of(paths.begin(), paths.end(), [at](const auto& path) {
            return path.first < at && at < path.first + path.second;
        });
    };
    QList<qsizetype> out;
    // The loop bounds skip the boundaries at 0 and n, and inPath tests strictly inside, so a
    // boundary at a path's first or last position is kept.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < n; at = finder.toNextBoundary())
        if (!inPath(at)) out.append(at);
    // In a path only after a '/', though not after the one it opens with; a folder
    // with a blank in its name reads whole too.
    for (const auto& [start, length] : paths)
        for (qsizetype at = start + 2; at < start + length; ++at)
            if (text[at - 1] == u'/') out.append(at);
    // The two loops append out of order, so sorting puts the places in order for LineStarts'
    // binary searches, and unique drops any place given twice.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Grapheme boundaries after 0, the text's end included, so a break inside a name never splits a
// surrogate pair or puts an accent at a line's start.
QList<qsizetype> Graphemes(const QString& text) {
    QList<qsizetype> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        out.append(at);
    return out;
}

// A paragraph runs from start up to end, its line end left out.
struct Paragraph {
    qsizetype start;
    qsizetype end;
    qsizetype lineEnd; // characters of the line end after it: 2 for CR LF, 0 at the text's end
};

// Splits at CR LF, a lone CR or a lone LF: "a\r\nb" gives {0, 1, 2} and {3, 4, 0}, "a\n" gives {0,
// 1, 1} and an empty {2, 2, 0}, and an empty text one empty paragraph, so the result is never
// empty.
std::vector<Paragraph> Paragraphs(const QString& text) {
    std::vector<Paragraph> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') continue;
        const qsizetype lineEnd =
            text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
        out.push_back({start, i, lineEnd});
        // Skips the LF of a CR LF, so that it does not end a second, empty paragraph.
        i += lineEnd - 1;
        start = i + 1;
    }
    out.push_back({start, text.size(), 0});
    return out;
}

} // namespace

qreal TextWidth(const QString& text, const QFont& font, const QPaintDevice* device) {
    // Trailing blanks are left out so that a line ending in the blank it breaks after still fits:
    // "hello " measures as "hello".
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace()) --end;
    // A text of blanks only, or an empty one, is 0 wide without a layout being built.
    if (end == 0) return 0;
    QTextLayout layout(text.left(end), font, device);
    OneLine(layout);
    return layout.lineAt(0).naturalTextWidth();
}

QList<qsizetype> LineStarts(const QString& paragraph, const QFont& font, qreal width,
                            const QPaintDevice* device) {
    // Each test lays its piece out anew; the searches below rely on a longer piece from the same
    // start never being narrower.
    const qsizetype n = paragraph.size();
    const auto fits = [&](qsizetype from, qsizetype to) {
        return TextWidth(paragraph.mid(from, to - from), font, device) <= width;
    };
    const QList<qsizetype> breaks = BreakOpportunities(paragraph);
    QList<qsizetype> graphemes; // made only for a name longer than a line
    QList<qsizetype> starts{0};
    // Each pass ends the line that begins at start, until the rest fits. Example: "hello world"
    // with room for "hello" only has the break 6; fits(0, 6) holds, so the line ends there, then
    // "world" fits and the starts are {0, 6}.
    for (qsizetype start = 0; !fits(start, n);) {
        // The line runs to the last place it may break and still fit.
        auto next = std::upper_bound(breaks.begin(), breaks.end(), start);
        qsizetype end = -1;
        for (; next != breaks.end() && fits(start, *next); ++next) end = *next;
        if (end < 0) {
            // What comes first is longer than the line: it breaks inside, after the
            // last character that fits, and after one at least.
            if (graphemes.isEmpty()) graphemes = Graphemes(paragraph);
            // until is the first break past start that did not fit, or the paragraph's end; the
            // line must end before it.
            const qsizetype until = next != breaks.end() ? *next : n;
            const auto first = std::upper_bound(graphemes.begin(), graphemes.end(), start);
            const auto last = std::lower_bound(first, graphemes.end(), until);
            // partition_point needs fits to hold for a leading run of these graphemes and fail for
            // the rest, which growing pieces give.
            const auto over =
                std::partition_point(first, last, [&](qsizetype at) { return fits(start, at); });
            // When even the first grapheme is too wide it still makes the line, so end is always
            // past start and the loop ends.
            end = over == first ? *first : *(over - 1);
        }
        starts.append(end);
        start = end;
    }
    return starts;
}

struct MessageText::Shown {
    qsizetype start;
    qsizetype length;
    qsizetype lineEnd; // characters of the line end after it, 0 where the paragraph goes on
    // Each shown line owns its layout; layOut clears shown_ and rebuilds it whole.
    std::unique_ptr<QTextLayout> layout;
};

MessageText::MessageText(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    // Strong focus lets Tab and a click reach the text, so the keyboard can select and copy it.
    setFocusPolicy(Qt::StrongFocus);
    QWidget::setCursor(Qt::IBeamCursor);
    setAccessibleName(text);
    // Starts at the natural width, so no paragraph wraps until setTextWidth is given less.
    setTextWidth(naturalWidth());
}

MessageText::~MessageText() = default;

int MessageText::naturalWidth() const {
    qreal widest = 0;
    for (const Paragraph& p : Paragraphs(text_))
        widest = std::max(widest, TextWidth(text_.mid(p.start, p.end - p.start), font(), this));
    return int(std::ceil(widest));
}

void MessageText::setTextWidth(int width) {
    width_ = std::max(1, width);
    layOut();
}

qreal MessageText::lineSpacing() const { return QFontMetricsF(font(), this).lineSpacing(); }

void MessageText::layOut() {
    // shown_ never ends up empty: Paragraphs gives one paragraph at least and LineStarts one start
    // at least, which lineOf, positionAt and moved rely on when they index it.
    shown_.clear();
    for (const Paragraph& p : Paragraphs(text_)) {
        const QString paragraph = text_.mid(p.start, p.end - p.start);
        const QList<qsizetype> starts = LineStarts(paragraph, font(), width_, this);
        for (qsizetype k = 0; k < starts.size(); ++k) {
            const bool last = k + 1 == starts.size();
            const qsizetype from = starts[k];
            const qsizetype to = last ? paragraph.size() : starts[k + 1];
            const QString line = paragraph.mid(from, to - from);
            auto layout = std::make_unique<QTextLayout>(line, font(), this);
            OneLine(*layout);
            // Only a paragraph's last line carries its line end; the lines before it get 0. A
            // line's start is turned from an offset in the paragraph into a position in text_.
            shown_.push_back({p.start + from, to - from, last ? p.lineEnd : 0, std::move(layout)});
        }
    }
    // The size is fixed to the lines, so a layout can neither stretch nor squeeze the widget, and
    // each relayout resizes it.
    setFixedSize(sizeHint());
    updateGeometry();
    update();
}

QSize MessageText::sizeHint() const {
    // One lineSpacing per shown line, rounded up: three lines at 15.6 give 46.8, so 47 pixels.
    return QSize(width_, int(std::ceil(lineSpacing() * qreal(shown_.size()))));
}

QList<MessageText::Line> MessageText::lines() const {
    QList<Line> out;
    for (const Shown& s : shown_)
        out.append({s.start, s.length});
    return out;
}

int MessageText::lineOf(qsizetype position) const {
    const int n = int(shown_.size());
    for (int i = 0; i < n; ++i) {
        const Shown& s = shown_[size_t(i)];
        const qsizetype end = s.start + s.length;
        // A position inside a line end, between a CR and its LF, lies before the next line's start
        // and counts to the line above.
        if (position < s.start) return std::max(0, i - 1);
        if (position < end) return i;
        // The end of a line that wraps is where the next one starts.
        if (position == end && (s.lineEnd > 0 || i + 1 == n || shown_[size_t(i + 1)].start != end))
            return i;
    }
    // A position past every line belongs to the last one.
    return n - 1;
}

QRectF MessageText::cursorRect(qsizetype position) const {
    // x comes from the line's own layout with the offset clamped into the line; y is the line's
    // index times lineSpacing.
    const int i = lineOf(position);
    const Shown& s = shown_[size_t(i)];
    const qreal x =
        s.layout->lineAt(0).cursorToX(int(std::clamp(position - s.start, qsizetype(0), s.length)));
    return QRectF(x, lineSpacing() * i, 1, lineSpacing());
}

qsizetype MessageText::positionAt(const QPointF& point) const {
    // The row is y over lineSpacing, clamped, so a point above or below the text lands on the
    // first or last line.
    const int i = std::clamp(int(std::floor(point.y() / lineSpacing())), 0, int(shown_.size()) - 1);
    const Shown& s = shown_[size_t(i)];
    // xToCursor gives an offset within the line; adding start makes it a position in text_.
    return s.start + s.layout->lineAt(0).xToCursor(point.x());
}

QString MessageText::selectedText() const {
    // The anchor may lie on either side of the position, after it when a selection was made
    // leftwards.
    const qsizetype from = std::min(anchor_, position_);
    return text_.mid(from, std::max(anchor_, position_) - from);
}

void MessageText::selectAll() {
    anchor_ = 0;
    position_ = text_.size();
    offerSelection();
    update();
}

void MessageText::copy() const {
    QGuiApplication::clipboard()->setText(anchor_ != position_ ? selectedText() : text_);
}

void MessageText::placeCaret(qsizetype position, bool select) {
    position_ = position;
    // With select the anchor stays, so the selection runs from it to the new place; otherwise both
    // collapse there.
    if (!select) anchor_ = position;
    update();
}

qsizetype MessageText::moved(Move move) const {
    const auto step = [this](QTextBoundaryFinder::BoundaryType type, bool forward) {
        QTextBoundaryFinder finder(type, text_);
        // The finder runs over the whole text_, so a step crosses line and paragraph ends.
        finder.setPosition(position_);
        for (;;) {
            const qsizetype at = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
            // With no boundary left in that direction the caret goes to the text's end or start.
            if (at < 0) return forward ? text_.size() : qsizetype(0);
            // A word move stops only where an item starts, so it lands on a word's first
            // character, not after its last.
            if (type == QTextBoundaryFinder::Grapheme ||
                (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
                return at;
        }
    };
    const int i = lineOf(position_);
    const Shown& s = shown_[size_t(i)];
    switch (move) {
    case Move::NextChar: return step(QTextBoundaryFinder::Grapheme, true);
    case Move::PreviousChar: return step(QTextBoundaryFinder::Grapheme, false);
    case Move::NextWord: return step(QTextBoundaryFinder::Word, true);
    case Move::PreviousWord: return step(QTextBoundaryFinder::Word, false);
    case Move::LineStart: return s.start;
    // The end includes the line's trailing blanks, as lines() does.
    case Move::LineEnd: return s.start + s.length;
    case Move::NextLine:
    case Move::PreviousLine: {
        const int j = move == Move::NextLine ? i + 1 : i - 1;
        if (j < 0) return 0;
        if (j >= int(shown_.size())) return text_.size();
        // The caret keeps its x: measured on the current line, it is found again on the line above
        // or below.
        const qreal x = s.layout->lineAt(0).cursorToX(int(position_ - s.start));
        return shown_[size_t(j)].start + shown_[size_t(j)].layout->lineAt(0).xToCursor(x);
    }
    case Move::Start: return 0;
    case Move::End: return text_.size();
    }
    return position_;
}

bool MessageText::handles(const QKeyEvent* e, Move* move, bool* select) const {
    // Maps each standard key to a move and whether it extends the selection; matches applies the
    // platform's bindings, and the first entry that matches wins.
    static const struct {
        QKeySequence::StandardKey key;
        Move move;
        bool select;
    } keys[] = {
        {QKeySequence::MoveToNextChar, Move::NextChar, false},
        {QKeySequence::SelectNextChar, Move::NextChar, true},
        {QKeySequence::MoveToPreviousChar, Move::PreviousChar, false},
        {QKeySequence::SelectPreviousChar, Move::PreviousChar, true},
        {QKeySequence::MoveToNextWord, Move::NextWord, false},
        {QKeySequence::SelectNextWord, Move::NextWord, true},
        {QKeySequence::MoveToPreviousWord, Move::PreviousWord, false},
        {QKeySequence::SelectPreviousWord, Move::PreviousWord, true},
        {QKeySequence::MoveToStartOfLine, Move::LineStart, false},
        {QKeySequence::SelectStartOfLine, Move::LineStart, true},
        {QKeySequence::MoveToEndOfLine, Move::LineEnd, false},
        {QKeySequence::SelectEndOfLine, Move::LineEnd, true},
        {QKeySequence::MoveToNextLine, Move::NextLine, false},
        {QKeySequence::SelectNextLine, Move::NextLine, true},
        {QKeySequence::MoveToPreviousLine, Move::PreviousLine, false},
        {QKeySequence::SelectPreviousLine, Move::PreviousLine, true},
        {QKeySequence::MoveToStartOfDocument, Move::Start, false},
        {QKeySequence::SelectStartOfDocument, Move::Start, true},
        {QKeySequence::MoveToEndOfDocument, Move::End, false},
        {QKeySequence::SelectEndOfDocument, Move::End, true},
    };
    for (const auto& k : keys) {
        if (!e->matches(k.key)) continue;
        *move = k.move;
        *select = k.select;
        return true;
    }
    return false;
}

bool MessageText::event(QEvent* e) {
    // Keys the text moves or copies with are its own, not a window's shortcuts.
    if (e->type() == QEvent::ShortcutOverride) {
        const auto* k = static_cast<QKeyEvent*>(e);
        Move move;
        bool select;
        // Accepting the override makes Qt deliver the key to keyPressEvent instead of to a
        // shortcut of the window, such as a Copy action.
        if (k->matches(QKeySequence::Copy) || k->matches(QKeySequence::SelectAll) ||
            handles(k, &move, &select)) {
            e->accept();
            return true;
        }
    }
    return QWidget::event(e);
}

void MessageText::keyPressEvent(QKeyEvent* e) {
    Move move;
    bool select;
    if (e->matches(QKeySequence::Copy)) return copy();
    if (e->matches(QKeySequence::SelectAll)) return selectAll();
    // An ignored key goes on to the parent, so the dialog still gets it.
    if (!handles(e, &move, &select)) return e->ignore(); // Enter, Escape, a button's letter
    placeCaret(moved(move), select);
    if (select) offerSelection();
}

void MessageText::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    // Shift keeps the anchor, so the click extends the selection to where it lands.
    placeCaret(positionAt(e->position()), e->modifiers() & Qt::ShiftModifier);
}

void MessageText::mouseMoveEvent(QMouseEvent* e) {
    // Only a drag with the left button down extends the selection; the release then offers it
    // once.
    if (e->buttons() & Qt::LeftButton) placeCaret(positionAt(e->position()), true);
}

void MessageText::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) offerSelection();
}

// Where the system keeps a selection of its own (X11), a middle click pastes it.
void MessageText::offerSelection() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (anchor_ != position_ && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void MessageText::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text_);
    finder.setPosition(positionAt(e->position()));
    // On a boundary the word starts there; elsewhere it starts at the boundary before.
    const qsizetype start = finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
    const qsizetype end = finder.toNextBoundary();
    // At the text's end there is no next boundary, and nothing is selected.
    if (start < 0 || end < 0) return;
    // The first call collapses the anchor to the word's start, the second extends the selection to
    // its end.
    placeCaret(start, false);
    placeCaret(end, true);
}

void MessageText::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("&Copy"), QKeySequence::Copy, this, &MessageText::copy);
    // The menu offers Copy only with a selection, while the Copy key copies the whole text when
    // there is none.
    copyAction->setEnabled(anchor_ != position_);
    menu.addAction(tr("Select &All"), QKeySequence::SelectAll, this, &MessageText::selectAll);
    menu.exec(e->globalPos());
}

void MessageText::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // The caret is drawn only while the widget has the focus, so both focus changes repaint.
    update();
}

void MessageText::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

void MessageText::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Widths and line spacing follow the font, so a new font lays the text out again.
    if (e->type() == QEvent::FontChange) layOut();
}

void MessageText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qsizetype from = std::min(anchor_, position_);
    const qsizetype to = std::max(anchor_, position_);
    const qreal spacing = lineSpacing();
    const QBrush highlight = palette().brush(QPalette::Highlight);
    // The selection's ground goes first, one piece a line, so that no line's ground
    // covers what the line above draws below its own (an underscore).
    for (size_t i = 0; i < shown_.size(); ++i) {
        const Shown& s = shown_[i];
        const QTextLine line = s.layout->lineAt(0);
        const qsizetype end = s.start + s.length;
        // a to b is the part of the selection on this line, empty when the selection misses it.
        const qsizetype a = std::max(from, s.start);
        const qsizetype b = std::min(to, end);
        qreal left = line.cursorToX(int(a - s.start));
        qreal right = a < b ? line.cursorToX(int(b - s.start)) : left;
        // A selected line end shows as a blank's width after its line.
        if (s.lineEnd > 0 && from <= end && to >= end + s.lineEnd) {
            // With none of the line's text selected, as on an empty line, the mark starts at the
            // line's end, so a selected empty line shows one blank's width.
            if (a >= b) left = line.naturalTextWidth();
            right = line.naturalTextWidth() + QFontMetricsF(font(), this).horizontalAdvance(u' ');
        }
        if (left < right)
            painter.fillRect(QRectF(left, spacing * qreal(i), right - left, spacing), highlight);
    }
    // The pen colours the unselected text; the selected range is drawn in HighlightedText over the
    // ground laid above.
    painter.setPen(palette().color(foregroundRole()));
    QTextCharFormat selected;
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    // -1 matches no line, so no caret is drawn without the focus.
    const int caretLine = hasFocus() ? lineOf(position_) : -1;
    for (size_t i = 0; i < shown_.size(); ++i) {
        const Shown& s = shown_[i];
        const QPointF at(0, spacing * qreal(i));
        QList<QTextLayout::FormatRange> ranges;
        const qsizetype a = std::max(from, s.start);
        const qsizetype b = std::min(to, s.start + s.length);
        // The range is an offset into this line's layout, which holds only the line's own text.
        if (a < b) ranges.append({int(a - s.start), int(b - a), selected});
        s.layout->draw(&painter, at, ranges);
        if (int(i) == caretLine) s.layout->drawCursor(&painter, at, int(position_ - s.start));
    }
}

} // namespace lumo
