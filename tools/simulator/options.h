// The simulator's command line: what device to play and how.
//
// parseOptions checks every option and every combination before anything is
// created, so a mistake costs no pseudo-terminal and no binding. A failure
// carries the message for stderr; the caller exits with status 2.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace simulator {

enum class Pattern { Text, Random };
enum class StartWhen { Now, Open };

struct GeneratorOptions {
    std::uint64_t bytesPerSecond = 0;  // 0: as fast as the pty takes them
    Pattern pattern = Pattern::Text;
    std::uint64_t seed = 1;
    std::optional<std::uint64_t> byteCount;  // stop after this many
    std::string saveFile;                    // empty: do not save
};

struct LineOptions {
    std::string text;  // UTF-8 as given; encoded to code page 936 when sent
    std::uint32_t everyMs = 0;
};

struct Options {
    bool showHelp = false;
    int com = 0;  // 1..128
    bool echo = false;
    std::optional<LineOptions> line;
    std::optional<GeneratorOptions> generator;
    std::string recordFile;  // empty: do not record
    std::uint64_t drainRate = 0;  // bytes per second taken from the port; 0: at once
    StartWhen start = StartWhen::Open;
    bool exitWhenDone = false;
};

inline constexpr int kMaxCom = 128;
inline constexpr std::uint64_t kMaxRate = 1'000'000'000;  // bytes per second

// args excludes the program name.
platform::Result<Options> parseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace simulator
