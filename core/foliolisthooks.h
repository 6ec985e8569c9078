#pragma once
// What the export and the owner-list print need of the folio list window that
// starts them: its message line and its busy state. Unset hooks do nothing.
#include <QString>

#include <functional>

namespace lumo::foliolist {

struct Hooks {
    // Puts a text on the window's message line (Text_Msg).
    std::function<void(const QString& text)> setMessage;
    // The window's BeginBusy / EndBusy.
    std::function<void(bool clearMessage, bool hourglass)> beginBusy;
    std::function<void(bool clearMessage, bool resetPointer)> endBusy;
    // Lets the window repaint its progress text.
    std::function<void()> processEvents;
    // Enables the window's Export button (after an export, whatever EndBusy decided).
    std::function<void()> enableExport;

    void message(const QString& text) const { if (setMessage) setMessage(text); }
    void begin(bool clearMessage, bool hourglass) const {
        if (beginBusy) beginBusy(clearMessage, hourglass);
    }
    void end(bool clearMessage, bool resetPointer) const {
        if (endBusy) endBusy(clearMessage, resetPointer);
    }
    void yield() const { if (processEvents) processEvents(); }
};

} // namespace lumo::foliolist
