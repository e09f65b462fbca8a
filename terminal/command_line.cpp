/*
 * Handles the command line before any window exists. HandleCommandLine returns nullopt when there
 * are no arguments. It accepts exactly one of -h/--help or -V/--version as the only argument and
 * prints the help or the version to out. Any other first argument, or any argument after an
 * accepted one, is refused on err with the usage line and status 2. The version string comes from
 * the build, which must define it or compilation stops.
 */
#include "terminal/command_line.h"

#include <string_view>

#ifndef TELVARINDO_VERSION
#error "TELVARINDO_VERSION is set by the build"
#endif

namespace {

constexpr const char* kUsage = "Usage: telvarindo [--help | --version]\n";

// ASCII only: this text goes to the terminal as it is, not through the
// window's code page.
constexpr const char* kHelp =
    "Telvarindo " TELVARINDO_VERSION ", a serial-port terminal with a window in\n"
    "Simplified Chinese: opens a COM port at any line setting, shows what it\n"
    "receives as text (code page 936) or as HEX, and sends text or HEX bytes\n"
    "once, on a timer, from 25 presets in a loop, or a whole file.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "  -V, --version  print the version and exit\n"
    "\n"
    "Environment:\n"
    "  TELVARINDO_SYSFS    the sysfs root serial devices are found in (default /sys)\n"
    "  TELVARINDO_DEV      the device directory (default /dev)\n"
    "  TELVARINDO_PORTS    the directory of COM-number bindings, symlinks named\n"
    "                      comN (default ~/.config/telvarindo/ports)\n"
    "  TELVARINDO_LOCKDIR  the UUCP lock directory (default /run/lock, else /var/lock)\n"
    "  HOME                where the default bindings directory lies\n"
    "  QT_QPA_PLATFORM     Qt's window platform: offscreen, or vnc to serve the\n"
    "                      window over VNC when there is no display\n"
    "\n"
    "The settings are kept in Telvarindo.ini in the working directory.\n"
    "SIGTERM, SIGINT and SIGHUP close the window as its close button does\n"
    "(settings saved); a second one ends the program at once.\n";

bool Is(std::string_view arg, std::string_view shortForm, std::string_view longForm) {
    return arg == shortForm || arg == longForm;
}

int Refuse(std::FILE* err, const char* reason, std::string_view arg) {
    // %.*s prints the argument by its length, since a string_view need not end in a zero; the
    // usage line and a pointer to --help follow.
    std::fprintf(err, "telvarindo: %s '%.*s'\n%sTry 'telvarindo --help' for more.\n", reason,
                 static_cast<int>(arg.size()), arg.data(), kUsage);
    return 2;
}

}  // namespace

std::optional<int> HandleCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err) {
    if (argc < 2) return std::nullopt;
    const std::string_view first = argv[1];
    const bool help = Is(first, "-h", "--help");
    const bool version = Is(first, "-V", "--version");
    // The first argument is judged before the count, so "x y" is refused as an unknown option and
    // "--help y" as having an argument too many.
    if (!help && !version) return Refuse(err, "unknown option", first);
    if (argc > 2) return Refuse(err, "no other argument goes with", first);
    if (help)
        std::fprintf(out, "%s\n%s", kUsage, kHelp);
    else
        std::fprintf(out, "telvarindo %s\n", TELVARINDO_VERSION);
    // A print that succeeded but whose flush fails still ends with status 1 rather than 0.
    return std::fflush(out) == 0 ? 0 : 1;
}
