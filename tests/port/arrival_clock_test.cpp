// The clock of arrivals: silences are found by looks at the queue and
// handed to the read that takes the byte they ended at.
#include <gtest/gtest.h>

#include <vector>

#include "port/arrival_clock.h"

namespace {

// One step of a session: a look (queued bytes at a time; Wait: a look that
// ends an event wait), a read of `taken` bytes, then the question, and the
// answer expected.
struct Step {
    enum Kind { Look, Wait, Read } kind;
    std::uint32_t value;  // queued bytes, or bytes read
    std::uint32_t atMs;   // looks only
    std::uint32_t quietMs = 0;  // reads only: the answer expected after it
};

TEST(ArrivalClock, HandsEachReadTheSilenceBeforeItsBytes) {
    const std::vector<Step> steps = {
        {Step::Look, 0, 1000},         // nothing yet
        {Step::Wait, 5, 1200},         // 200 ms of silence since the start, ending at byte 0
        {Step::Read, 5, 0, 200},
        {Step::Look, 3, 1205},         // 5 ms: too short to keep
        {Step::Look, 3, 1260},         // no new byte: no arrival
        {Step::Read, 3, 0, 0},
        {Step::Wait, 4000, 1300},      // 95 ms, ending at byte 8
        {Step::Wait, 6000, 1340},      // 40 ms, ending at byte 4008, still queued
        {Step::Read, 4096, 0, 95},     // bytes 8..4103 include both ends
        {Step::Read, 1904, 0, 0},      // the 40 ms went with the read before
        {Step::Wait, 100, 1400},       // 60 ms, ending at byte 6008
        {Step::Wait, 300, 1500},       // 100 ms, ending at byte 6108, queued behind the first
        {Step::Read, 100, 0, 60},      // bytes 6008..6107: the 60 ms only
        {Step::Read, 200, 0, 100},     // bytes 6108..6307: the 100 ms
        {Step::Read, 0, 0, 0},
    };
    ArrivalClock clock;
    clock.Restart(1000);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        if (s.kind != Step::Read) {
            // What is queued counts the bytes not yet taken.
            clock.Seen(s.value, s.atMs, s.kind == Step::Wait);
        } else {
            clock.Taken(s.value);
            EXPECT_EQ(clock.QuietBeforeTaken(), s.quietMs) << "step " << i;
        }
    }
}

TEST(ArrivalClock, ALookAfterAReadCountsOnlyNewBytes) {
    ArrivalClock clock;
    clock.Restart(0);
    clock.Seen(10, 500, true);  // 500 ms of silence ending at byte 0
    clock.Taken(10);
    clock.Seen(0, 600);         // the read emptied the queue: no arrival
    clock.Seen(10, 900, true);  // 400 ms of silence since the last arrival at 500
    clock.Taken(10);
    EXPECT_EQ(clock.QuietBeforeTaken(), 500u);  // both ended at bytes now taken: the longer
    clock.Seen(1, 4294967295u, true);           // the clock wraps: still 4294966395 ms
    clock.Taken(1);
    EXPECT_EQ(clock.QuietBeforeTaken(), 4294966395u);
}

// A look that polls (the watcher's pause, a read) may come late on a
// loaded machine: the bytes it finds came sometime since the look before,
// so only the silence up to that look counts.
TEST(ArrivalClock, APolledLookCountsTheSilenceOnlyUpToThePreviousLook) {
    ArrivalClock clock;
    clock.Restart(0);
    clock.Seen(10, 100, true);  // 100 ms quiet, watched throughout
    clock.Seen(20, 101);        // streaming, looked at each millisecond
    clock.Taken(20);
    EXPECT_EQ(clock.QuietBeforeTaken(), 100u);
    clock.Seen(10, 140);        // the looker did not run for 39 ms
    clock.Taken(10);
    EXPECT_EQ(clock.QuietBeforeTaken(), 0u);
    clock.Seen(0, 150);         // looks that find nothing new confirm the quiet...
    clock.Seen(0, 170);
    clock.Seen(5, 171);         // ...so the 30 ms from 140 to 170 count
    clock.Taken(5);
    EXPECT_EQ(clock.QuietBeforeTaken(), 30u);
}

}  // namespace
