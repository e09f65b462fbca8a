// File send: a whole file over the open port, in chunks paced to the line.
//
// A click on 发送文件 opens the file (a regular file only, never blocking)
// and hands the open file to a sender thread, FileSendProc, which sends it
// chunk by chunk: the chunk is baud / 250 + 1 bytes, fixed at the start.
// After each chunk it shows the counters and the progress, then waits until
// the port has drained what it wrote (5 ms steps, at most 30). The thread
// holds one chunk at a time, never the file. It reaches the panes, the
// button and message boxes only through the window thread's requests.
//
// A send ends "完毕" only when every byte of the file went out on the port
// session it started on; a failed or short write, a read that fails or
// comes up short, or the port closed (or closed and opened again) ends it
// "中断".
#pragma once

#include <cstdint>
#include <string>

#include "platform/files/file.h"

class CExtendPanel;

inline constexpr std::uint32_t kFileSendPollMs = 5;
inline constexpr int kFileSendMaxPolls = 30;

// The chunk size for a baud rate: the whole part of 4 × baud / 1000, plus 1.
constexpr std::uint64_t FileSendChunk(std::uint32_t baud) {
    return std::uint64_t{baud} * 4 / 1000 + 1;
}

// What one file send works on: the file opened at the click, its name as
// shown, and the port session it goes out on.
struct FileSendJob {
    platform::File file;
    std::string shownName;
    std::uint32_t session = 0;
};

unsigned FileSendProc(CExtendPanel* panel, FileSendJob job);
