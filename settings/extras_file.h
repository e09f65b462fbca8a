// The extras file: settings of what the terminal offers beyond its window's
// design (the send suffix in [Send], the line control in [Line], the
// receive display's stamps in [Receive], logging in [Log], the user's
// ports on other machines in [RemotePorts] as COMn=URL), kept apart so
// that the settings file stays exactly as the window writes it. Same
// private-profile format, code page 936, CR LF lines, and replaced in one
// step as the settings file is.
//
// ReadExtrasFile gives the defaults for a missing file or key and for a
// value out of range. SaveExtrasFile writes only when there is something
// to keep: a file that exists, or a value that is not the default, so that
// a user who never touches an extra never gets the file. Any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/status.h"

inline constexpr const char* kExtrasFileName = "TelvarindoExtras.ini";

// A port on another machine the user listed: its COM number (1..128) and
// URL, as typed into the file or made by the window's dialog; the window
// checks the URL before it uses it.
struct RemotePortSetting {
    int number = 0;
    std::string url;
    bool operator==(const RemotePortSetting&) const = default;
};

struct ExtrasValues {
    int lineEnding = 0;  // LineEnding of the send suffix
    int checksum = 0;    // Checksum of the send suffix
    int stamps = 0;         // StampKind of the receive display's lines
    int logText = 0;        // 1: the log gets the display's text, not the bytes
    std::string logFolder;  // where the last log went (code page 936), or empty
    // Line control: DTR and RTS at open (1 raised, 0 dropped), the flow
    // control (0 none, 1 RTS/CTS, 2 XON/XOFF), the lines a pulse drops
    // (1 DTR, 2 RTS, 3 both), the lengths of a pulse and a break in ms
    // (1..10000), whether the status bar shows the modem lines, and whether
    // a port closed by its device's pull is opened again on its return.
    int dtrAtOpen = 1;
    int rtsAtOpen = 1;
    int flowControl = 0;
    int pulseLines = 1;
    int pulseMs = 100;
    int breakMs = 250;
    int showLines = 0;
    int reopenOnReturn = 0;
    // In ascending number; the section is written only when it has any.
    std::vector<RemotePortSetting> remotePorts;
    bool operator==(const ExtrasValues&) const = default;
};

ExtrasValues ReadExtrasFile(const std::string& path);
std::string ExtrasFileText(const ExtrasValues& values);
platform::Status SaveExtrasFile(const std::string& path, const ExtrasValues& values);
