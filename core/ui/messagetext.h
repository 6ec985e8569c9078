#pragma once
// The text of a message box: wrapped where a reader expects it to break,
// selectable with the mouse and the keyboard, and copied exactly as written.
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QFont;
class QPaintDevice;
class QTextLayout;

namespace lumo {

// How wide `text` is drawn on one line in `font`, blanks at its end left out.
qreal TextWidth(const QString& text, const QFont& font, const QPaintDevice* device = nullptr);

// Where the lines of `paragraph` (a text without line ends) start when none may be
// wider than `width` in `font`. A line breaks after a blank or wherever the Unicode
// rules let it, but inside a path (PathsIn) only after a '/', so that each folder
// reads whole. A name longer than a line breaks inside, between two characters as
// a reader sees them: never inside a surrogate pair nor before an accent. The first
// line starts at 0.
QList<qsizetype> LineStarts(const QString& paragraph, const QFont& font, qreal width,
                            const QPaintDevice* device = nullptr);

class MessageText : public QWidget {
    Q_OBJECT
public:
    explicit MessageText(const QString& text, QWidget* parent = nullptr);
    ~MessageText() override;

    const QString& text() const { return text_; }
    // The width of the widest paragraph on one line.
    int naturalWidth() const;
    // Lays the text out in lines no wider than `width`; the widget takes that
    // width and the height of its lines.
    void setTextWidth(int width);

    // A line as shown: where it starts in the text and how many characters it
    // holds, blanks at its end included, line ends not.
    struct Line {
        qsizetype start;
        qsizetype length;
    };
    QList<Line> lines() const;
    // Where the caret stands in front of `position` of the text.
    QRectF cursorRect(qsizetype position) const;

    QString selectedText() const;
    void selectAll();
    // Puts the selection on the clipboard, or the whole text where none is made.
    void copy() const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    struct Shown;
    enum class Move { NextChar, PreviousChar, NextWord, PreviousWord, LineStart, LineEnd,
                      NextLine, PreviousLine, Start, End };

    void layOut();
    qreal lineSpacing() const;
    int lineOf(qsizetype position) const;
    qsizetype positionAt(const QPointF& point) const;
    qsizetype moved(Move move) const;
    bool handles(const QKeyEvent* e, Move* move, bool* select) const;
    void placeCaret(qsizetype position, bool select);
    void offerSelection() const;

    QString text_;
    int width_ = 0;
    std::vector<Shown> shown_;
    qsizetype anchor_ = 0;
    qsizetype position_ = 0;
};

} // namespace lumo
