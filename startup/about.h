#pragma once
// The About window: the program's name and version, and a small segment that
// slides to and fro along the separator line while the window is open.
#include <QColor>
#include <QDialog>
#include <QString>

class QLabel;
class QTimer;

namespace lumo {

// The sliding segment, in twips: moves 10 a tick and turns at the ends.
struct SlidingSegment {
    int x1 = 15;
    int x2 = 150;
    QString tag; // empty: moving right; "Go Left": moving left
    QColor color{0, 255, 0};
    void tick();
};

class About : public QDialog {
    Q_OBJECT
public:
    explicit About(QWidget* parent = nullptr);
    const SlidingSegment& segment() const { return segment_; }

public slots:
    void Form_Load();
    void cmdOK_Click();
    void picIcon_Click();
    void Timer1_Timer();

private:
    SlidingSegment segment_;
    QWidget* line_ = nullptr;
    QLabel* lblDisclaimer = nullptr;
    QLabel* lblVersion = nullptr;
    QTimer* Timer1 = nullptr;
};

} // namespace lumo
