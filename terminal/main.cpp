/*
 * The command line is handled first, and the application runs only when that handler gives back no
 * exit code.
 */
#include "terminal/command_line.h"
#include "terminal/globals.h"
#include "terminal/terminal_app.h"

int main(int argc, char** argv) {
    if (const auto handled = HandleCommandLine(argc, argv, stdout, stderr)) return *handled;
    return theApp.Run(argc, argv);
}
