#pragma once
// The services a window or module is handed: the database, the shared state and
// the seams that tests replace (prompts, clock, working folder, print system).
#include "core/appstate.h"
#include "core/clock.h"
#include "core/de.h"
#include "core/prompt.h"
#include "core/workfolder.h"

namespace lumo {

class PrintSystem;

struct Context {
    DE& de;
    AppState& state;
    Prompt& prompt;
    Clock& clock;
    WorkFolder& work;
    PrintSystem& print;
};

} // namespace lumo
