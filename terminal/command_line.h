// The command line of the terminal program: --help and --version print and
// end the program before any window is made (no display is needed); no
// argument starts the window; anything else is refused with a usage line.
#pragma once

#include <cstdio>
#include <optional>

// The exit status when the command line was handled here (0 for --help and
// --version, 2 for a refused one), or nullopt when the window is to start.
std::optional<int> HandleCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err);
