/*
 * Builds the About dialog: a title, a version line, a caption, style icons, a disclaimer that
 * starts hidden, an OK button and a separator with a segment that slides back and forth. A 6 ms
 * timer calls SlidingSegment::tick and then repaints the separator. The separator only reads the
 * dialog's own segment_ through a reference, so the dialog owns the position state and the
 * separator only draws it. Form_Load fills in the window title and version text before the timer
 * starts.
 */
#include "startup/about.h"

#include "core/numbers.h"
#include "core/ui/widgets.h"
#include "core/system.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumo {

namespace {
// Form_Load joins these into the version line, for example "Version 2.1.6".
constexpr int kVersionMajor = 2, kVersionMinor = 1, kVersionRevision = 6;

// The separator (Line1) with the segment (Line2) drawn over it.
class SeparatorLine : public QWidget {
public:
    // Sized in design units converted through the widget's font, so the width scales with the
    // font; the height is 6 pixels, enough for the three lines drawn at y 2 to 4.
    SeparatorLine(const SlidingSegment& s, QWidget* parent) : QWidget(parent), s_(s) {
        setFixedSize(DesignUnits(font()).px(5600), 6);
    }

protected:
    // Draws a grey line with a light yellow line one pixel below it, then the 2-pixel segment from
    // x1 to x2 over them.
    void paintEvent(QPaintEvent*) override {
        const DesignUnits u(font());
        QPainter p(this);
        p.setPen(QColor(128, 128, 128));
        p.drawLine(u.px(15), 3, u.px(5579), 3);
        p.setPen(kLightYellow);
        p.drawLine(u.px(30), 4, u.px(5579), 4);
        p.setPen(QPen(s_.color, 2));
        p.drawLine(u.px(s_.x1), 2, u.px(s_.x2), 2);
    }

private:
    // A reference, so the segment must outlive this widget; About passes its own member.
    const SlidingSegment& s_;
};
} // namespace

// An empty tag means moving right, and a non-empty tag means moving left.
void SlidingSegment::tick() {
    if (TrimBlanks(tag).isEmpty()) {
        // Steps right by 10 while x1 is at most 5100, so x1 peaks at 5110. The tick that reverses
        // direction only changes the tag and colour and does not move the segment.
        if (x1 <= 5100) {
            x1 += 10;
        } else {
            tag = QStringLiteral("Go Left");
            color = QColor(255, 0, 255);
        }
    } else {
        // Steps left while x1 is at least 80, so x1 bottoms out at 70 before turning back to red
        // and moving right.
        if (x1 >= 80) {
            x1 -= 10;
        } else {
            tag.clear();
            color = QColor(255, 0, 0);
        }
    }
    // The segment is always 125 units long; at x1 = 5110 it ends at 5235, inside the 5579 width of
    // the drawn lines.
    x2 = x1 + 125;
}

About::About(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("About"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kLightYellow);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* lblTitle = new QLabel(QStringLiteral("Corvane, Brindle - Quenby (LUMO)."), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont big = lblTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    lblTitle->setFont(big);
    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    auto* label1 = new QLabel(QStringLiteral("Parcel taxes, worked through with care."), this);
    label1->setObjectName(QStringLiteral("Label1"));
    QFont narrow = label1->font();
    narrow.setStretch(QFont::Condensed);
    label1->setFont(narrow);

    const QStyle* st = style();
    auto* image1 = new QLabel(this);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setPixmap(st->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(48, 48));
    auto* picture1 = new QLabel(this);
    picture1->setObjectName(QStringLiteral("Picture1"));
    picture1->setPixmap(st->standardIcon(QStyle::SP_DriveFDIcon).pixmap(32, 32));
    auto* picIcon = new QToolButton(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setIcon(st->standardIcon(QStyle::SP_MessageBoxInformation));
    picIcon->setAutoRaise(true);
    connect(picIcon, &QToolButton::clicked, this, &About::picIcon_Click);

    lblDisclaimer = new QLabel(QStringLiteral("Written for the taxing bodies of the Quenby region."),
                               this);
    lblDisclaimer->setObjectName(QStringLiteral("lblDisclaimer"));
    lblDisclaimer->setVisible(false);

    line_ = new SeparatorLine(segment_, this);
    line_->setObjectName(QStringLiteral("Line1"));

    auto* cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &About::cmdOK_Click);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // At each timeout the segment moves 10 units and the separator repaints.
    Timer1->setInterval(6);
    connect(Timer1, &QTimer::timeout, this, &About::Timer1_Timer);

    auto* top = new QHBoxLayout;
    top->addWidget(picIcon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(lblTitle);
    texts->addWidget(lblVersion);
    texts->addWidget(label1);
    top->addLayout(texts, 1);
    top->addWidget(image1, 0, Qt::AlignTop);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(picture1);
    bottom->addWidget(lblDisclaimer, 1);
    bottom->addWidget(cmdOK);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(line_);
    layout->addLayout(bottom);

    // Sets the version text before the animation starts.
    Form_Load();
    Timer1->start();
}

void About::Form_Load() {
    setWindowTitle(QStringLiteral("About ") + kAppTitle);
    lblVersion->setText(QStringLiteral("Version %1.%2.%3")
                            .arg(kVersionMajor)
                            .arg(kVersionMinor)
                            .arg(kVersionRevision));
}

void About::cmdOK_Click() { accept(); }

// Each click flips the disclaimer between shown and hidden.
void About::picIcon_Click() { lblDisclaimer->setVisible(lblDisclaimer->isHidden()); }

void About::Timer1_Timer() {
    segment_.tick();
    line_->update();
}

} // namespace lumo
