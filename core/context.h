#pragma once
// The services a window or module is handed: the database, the shared state and
// the seams that tests replace (prompts, clock, working folder).
#include "core/appstate.h"
#include "core/clock.h"
#include "core/de.h"
#include "core/prompt.h"
#include "core/workfolder.h"

namespace lumo {

struct Context {
    DE& de;
    AppState& state;
    Prompt& prompt;
    Clock& clock;
    WorkFolder& work;
};

} // namespace lumo
