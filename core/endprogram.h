#pragma once
// Thrown where the program must end at once (nothing more is saved); the
// executable's main catches it and exits with the code.
namespace lumo {

struct EndProgram {
    int exitCode = 0;
};

} // namespace lumo
