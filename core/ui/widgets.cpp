#include "core/ui/widgets.h"

#include <QApplication>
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

} // namespace lumo
