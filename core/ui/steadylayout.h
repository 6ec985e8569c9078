#pragma once
// Dialogs whose controls stay where they are. A layout that re-flows whenever a
// control is shown, hidden or given another caption or font makes everything
// around it jump; these dialogs are laid out when first shown and when the window
// itself is resized, and never again because of what a control shows.
#include <QStringList>

#include <initializer_list>

class QAbstractButton;
class QLabel;
class QWidget;

namespace lumo {

// Holds the window's layout from its first showing on: only a resize of the
// window lays its controls out again.
void HoldLayout(QWidget* window);

// The controls keep their room while hidden, so that showing them moves nothing.
void KeepRoomWhenHidden(std::initializer_list<QWidget*> controls);

// The label or button gets the room of the widest of its captions; with
// `alsoBold`, drawn regular or bold. The room follows its font, so that it
// shrinks with a window drawn smaller.
void HoldCaptions(QLabel* label, const QStringList& captions, bool alsoBold = false);
void HoldCaptions(QAbstractButton* button, const QStringList& captions);

} // namespace lumo
