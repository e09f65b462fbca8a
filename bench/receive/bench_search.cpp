// Search over a large receive store: how long F3 takes to the first match
// near the end, and the window's longest stall meanwhile.
//
//   bench_search                  the part below, in a process of its own
//   bench_search large [MiB]      a store of 1024 MiB (text view), the match
//                                 in its last KiB; the search forward from
//                                 the start in the text view, then in the
//                                 HEX view (three times the bytes shown)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/receive/rx_harness.h"
#include "platform/toolkit/testing/test_driver.h"
#include "terminal/terminal_dlg.h"

namespace tk = platform::toolkit;
using namespace rx_bench;

namespace {

void SearchLarge(Bench& bench, bool hexView, std::size_t mib) {
    bench.Show(hexView);
    CTerminalDlg& dlg = bench.dlg();
    std::string chunk(kMiB, '\0');
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>('a' + i % 23);
    for (std::size_t i = 0; i < mib; ++i)
        dlg.m_rxStore->AddRead(reinterpret_cast<const std::uint8_t*>(chunk.data()),
                               static_cast<std::uint32_t>(chunk.size()), true, false);
    const std::string last = "END-OF-FLOOD";
    dlg.m_rxStore->AddRead(reinterpret_cast<const std::uint8_t*>(last.data()),
                           static_cast<std::uint32_t>(last.size()), true, false);
    dlg.m_rxStore->ShowView(hexView ? RxStore::View::Hex : RxStore::View::Text);
    dlg.m_editReceive.ShowContent(RxStore::Shown(dlg.m_rxStore));
    // The display takes in its new content first (apart: the search's own
    // stalls are the figure).
    const auto shown = Clock::now();
    tk::testing::ProcessEvents();
    const double settleMs = Seconds(Clock::now() - shown) * 1000;
    dlg.m_findQuery = hexView ? SearchQuery{"45 4E 44 2D", true, false}
                              : SearchQuery{"end-of-flood", false, false};
    dlg.m_editReceive.SetSelection(0, 0);
    const auto start = Clock::now();
    dlg.FindAgain(true);
    // The last turn selects the match and scrolls it into view.
    std::vector<double> turnMs;
    double lastTurn = 0;
    while (dlg.m_search) {
        const auto before = Clock::now();
        tk::testing::ProcessEvents();
        lastTurn = Seconds(Clock::now() - before) * 1000;
        if (dlg.m_search) turnMs.push_back(lastTurn);
    }
    std::sort(turnMs.begin(), turnMs.end());
    const int turns = static_cast<int>(turnMs.size()) + 1;
    const double longest = turnMs.empty() ? 0 : turnMs.back();
    const double p99 = turnMs.empty() ? 0 : turnMs[turnMs.size() * 99 / 100];
    const auto over100 =
        std::count_if(turnMs.begin(), turnMs.end(), [](double ms) { return ms > 100; });
    const double s = Seconds(Clock::now() - start);
    tk::TextPos from = 0, to = 0;
    dlg.m_editReceive.GetSelection(from, to);
    const double shownMiB = static_cast<double>(dlg.m_rxStore->ShownSize()) / kMiB;
    std::printf(
        "%s view, %.0f MiB shown (taken in by the display in %.0f ms): match at %lld "
        "(%s), %.2f s to it (%.0f MiB/s); turns of the window while searching: longest "
        "%.1f ms, 99th percentile %.1f ms, %ld over 100 ms, of %d; the last turn (select "
        "and scroll) %.1f ms\n",
        hexView ? "HEX " : "text", shownMiB, settleMs, static_cast<long long>(from),
        to > from ? "found" : "NOT FOUND", s, shownMiB / s, longest, p99,
        static_cast<long>(over100), turns, lastTurn);
    std::fflush(stdout);
}

int RunPart(int argc, char** argv) {
    const std::string part = argv[1];
    Bench bench(argc, argv);
    if (part != "large") {
        std::printf("unknown part %s\n", part.c_str());
        return 2;
    }
    const std::size_t mib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1024;
    SearchLarge(bench, false, mib);
    SearchLarge(bench, true, mib);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return BenchMain(argc, argv, RunPart, {{"large"}}); }
