// The settings file: what carries from one run to the next (line settings,
// options, intervals, both send texts, the 25 presets), kept in an INI text
// in code page 936 with CR LF lines.
//
// ReadSettingsFile reads it key by key by the private-profile rules and
// applies each key's rule (low 8 bits and ranges of the selections, the
// floors of the intervals, 999 and 199 bytes for texts); a missing file or
// key gives the first-run value. SettingsFileText makes the whole file, byte
// for byte as it is stored; SaveSettingsFile replaces the file with it in
// one step (a failed save leaves the old file whole) and marks it hidden. Line breaks inside the send texts are stored as
// the byte 0x08 (a raw line break would end the value and could even start
// a key of its own) and come back as CR LF; a preset holds no line break,
// and any found there is stored as a blank. Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/status.h"
#include "resources/resource.h"  // kSlotCount
// The file, in the working directory.
inline constexpr const char* kSettingsFileName = "Telvarindo.ini";

struct SettingsValues {
    std::uint8_t portSel = 0;
    std::uint8_t baudSel = 3;      // 1200 bps
    std::uint8_t dataBitsSel = 3;  // 8 data bits
    std::uint8_t stopBitsSel = 0;  // 1 stop bit
    std::uint8_t paritySel = 0;    // none
    int hexShow = 1;
    int hexSend = 1;
    int newline = 0;
    std::uint32_t hexMore = 0;  // bit i set: preset i + 1 is HEX
    int autoInterval = 1000;
    int frameGap = 500;
    int loopInterval = 1000;
    std::string txText;  // line breaks as CR LF
    std::string txHex;
    std::array<std::string, kSlotCount> slots;
};

// portCount: the number of ports listed now (a stored port beyond it reads
// as the first).
SettingsValues ReadSettingsFile(const std::string& path, std::uint8_t portCount);
std::string SettingsFileText(const SettingsValues& values);

// The file replaced by SettingsFileText(values) and given the hidden
// attribute; a failure names the file and the reason.
platform::Status SaveSettingsFile(const std::string& path, const SettingsValues& values);
