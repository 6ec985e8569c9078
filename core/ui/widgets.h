#pragma once
// Small pieces every window builds with: design units, colours and buttons.
#include "core/ui/designunits.h"

#include <QColor>
#include <QFontMetrics>
#include <QList>
#include <QString>

#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace lumo {

// Window background of most windows (&HC0FFFF).
inline const QColor kLightYellow(255, 255, 192);

// A colour written &HBBGGRR, or a system colour &H800000nn (4 the button face,
// any other the window background).
QColor ColourBGR(quint32 bgr);

// A named push button with a tool tip that does not take Enter for itself.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text,
                        const QString& tip = QString());

// Makes `line` a window's message line: a message longer than the line shows its
// start, which says what happened, with the paths it names shortened in their
// middle and then cut with an ellipsis at its end (ShortenMessage); its tool tip
// then holds the whole message (and is empty while the message fits). The line's
// text is the whole message either way.
void KeepMessageStartInView(QLineEdit* line);

// The parts of `message` that are paths: each begins with a '/' at the start of
// the message or after a blank, quote or bracket, runs on through its folders
// (blanks included), and ends with the name after its last '/', at a blank.
// Pairs of start and length.
QList<std::pair<qsizetype, qsizetype>> PathsIn(const QString& message);

// What a line `width` pixels wide in `fm` shows of `message`: the message where it
// fits. Otherwise each path it names gives up folders from its middle, keeping its
// first folder and its file name ("/home/…/LumoData2026.csv"), the longest path
// first, until the message fits; what still does not fit is cut at its end with
// an ellipsis. The rest of the message, which says what it is about, stays.
QString ShortenMessage(const QString& message, const QFontMetrics& fm, int width);

// Shows `path` in `label` whole, wrapped rather than widening its window beyond
// the screen: a line breaks after a '/' where it can, and inside a folder or file
// name only where that name alone is longer than half the screen. The label's
// text has its blanks as no-break spaces.
void ShowPath(QLabel* label, const QString& path);

} // namespace lumo
