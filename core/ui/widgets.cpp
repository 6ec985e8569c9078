#include "core/ui/widgets.h"

#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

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

void KeepMessageStartInView(QLineEdit* line) {
    // Setting a text puts the cursor, and so the view, at its end.
    QObject::connect(line, &QLineEdit::textChanged, line, [line] { line->setCursorPosition(0); });
    line->setCursorPosition(0);
}

} // namespace lumo
