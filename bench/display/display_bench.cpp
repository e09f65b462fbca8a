// The receive display under a growing HEX text, as the receive path feeds
// it: 4 KiB pieces, each appended at the end (caret to the end, replace,
// scroll to the caret), with a paint after each MiB. Prints the time per
// successive MiB (first, median, last, max), the memory per stored byte, the
// time to paint the view at the end, to scroll to the top, middle and end,
// and what a new width and a whole new text (a view switch) cost at the end.
//
//   bench_display [MiB]     (256 by default; QT_QPA_PLATFORM=offscreen if unset)
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/toolkit/application.h"
#include "platform/toolkit/dialog.h"
#include "platform/toolkit/edit.h"
#include "platform/toolkit/qt/receive_display_widget.h"
#include "platform/toolkit/receive_display.h"
#include "platform/toolkit/testing/test_driver.h"

namespace tk = platform::toolkit;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDisplayId = 1002;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// The terminal's window: the display fills 361 x 173 dialog units.
tk::DialogTemplate DisplayTemplate() {
    tk::ControlTemplate display;
    display.kind = tk::ControlKind::Custom;
    display.className = tk::kReceiveDisplayClass;
    display.id = kDisplayId;
    display.cx = 361;
    display.cy = 173;
    display.style = tk::WS_VISIBLE | tk::WS_VSCROLL | tk::WS_BORDER | tk::WS_TABSTOP;
    tk::DialogTemplate t;
    t.caption = "bench";
    t.cx = 361;
    t.cy = 273;
    t.controls = {display};
    return t;
}

// HEX text of 4 KiB less one byte: "00 01 02 ... ".
std::string HexPiece(int seed) {
    const char* digits = "0123456789ABCDEF";
    std::string piece;
    for (int i = seed; piece.size() + 3 <= 4096; ++i)
        piece += {digits[(i >> 4) & 15], digits[i & 15], ' '};
    return piece;
}

void Report(const char* what, std::vector<double> ms) {
    const double first = ms.front(), last = ms.back();
    std::sort(ms.begin(), ms.end());
    std::printf("%s: first %.2f ms  median %.2f ms  last %.2f ms  max %.2f ms  (%zu MiB)\n", what,
                first, ms[ms.size() / 2], last, ms.back(), ms.size());
}

double TimedPaint(tk::detail::ReceiveDisplayWidget& widget) {
    const auto start = Clock::now();
    widget.viewport()->repaint();
    return MsSince(start);
}

double ScrollTo(tk::detail::ReceiveDisplayWidget& widget, double fraction) {
    QScrollBar* bar = widget.verticalScrollBar();
    const auto start = Clock::now();
    bar->setValue(static_cast<int>(bar->maximum() * fraction));
    widget.viewport()->repaint();
    return MsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    const int mebibytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 256;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tk::ToolkitSession session(argc, argv);
    tk::RegisterReceiveDisplayClass();
    tk::Dialog dialog(DisplayTemplate());
    if (!dialog.Create()) return 1;
    tk::testing::ProcessEvents();
    auto& edit = *dynamic_cast<tk::Edit*>(dialog.GetDlgItem(kDisplayId));
    auto& widget = *dynamic_cast<tk::detail::ReceiveDisplayWidget*>(edit.Core()->widget);
    edit.SetFocus();

    std::vector<std::string> pieces;
    for (int i = 0; i < 16; ++i) pieces.push_back(HexPiece(i * 37));
    const long residentBefore = ResidentKiB();
    std::vector<double> perMiB;
    std::size_t stored = 0, piece = 0;
    for (int mib = 1; mib <= mebibytes; ++mib) {
        const auto start = Clock::now();
        while (stored < (std::size_t{1} << 20) * static_cast<std::size_t>(mib)) {
            const std::string& bytes = pieces[piece++ % pieces.size()];
            const int end = edit.GetWindowTextLength();
            edit.SetSel(end, -1);
            edit.ScrollCaret();
            edit.ReplaceSel(bytes);
            stored += bytes.size();
        }
        tk::testing::ProcessEvents();  // the paint a notice's reads end with
        perMiB.push_back(MsSince(start));
    }
    const long residentAfter = ResidentKiB();

    std::printf("display %d x %d px, %d lines visible, %.1f MiB of HEX text in 4 KiB pieces\n",
                widget.viewport()->width(), widget.viewport()->height(), widget.VisibleLines(),
                static_cast<double>(stored) / (1 << 20));
    Report("append per MiB (256 pieces + one paint)", perMiB);
    std::printf("  at each eighth:");
    for (std::size_t i = 0; i < 8; ++i) {
        const std::size_t from = perMiB.size() * i / 8,
                          to = std::max(from + 1, perMiB.size() * (i + 1) / 8);
        std::vector<double> part(perMiB.begin() + static_cast<std::ptrdiff_t>(from),
                                 perMiB.begin() + static_cast<std::ptrdiff_t>(to));
        std::sort(part.begin(), part.end());
        std::printf(" %.2f", part[part.size() / 2]);
    }
    std::printf(" ms (median of each)\n");
    std::printf(
        "memory: %.3f bytes of VmRSS per stored byte (%ld MiB for %.0f MiB)\n",
        static_cast<double>(residentAfter - residentBefore) * 1024.0 / static_cast<double>(stored),
        (residentAfter - residentBefore) / 1024, static_cast<double>(stored) / (1 << 20));
    auto start = Clock::now();
    widget.grab();
    std::printf("grab of the display at the end: %.2f ms; viewport repaint %.2f ms\n",
                MsSince(start), TimedPaint(widget));
    const double toTop = ScrollTo(widget, 0.0);
    const double toMiddle = ScrollTo(widget, 0.5);
    const double toEnd = ScrollTo(widget, 1.0);
    std::printf("scroll + paint: top %.2f ms, middle %.2f ms, end %.2f ms, line count %lld\n",
                toTop, toMiddle, toEnd, static_cast<long long>(widget.Layout().LineCount()));

    // What the re-wrap after a resize costs (it runs once the size has
    // settled): the one long line is wrapped again from the anchor before
    // the end, not from its start.
    start = Clock::now();
    widget.Layout().SetWidth(widget.Layout().Width() - 40 * 64);
    edit.ScrollCaret();
    widget.viewport()->repaint();
    std::printf("new width, caret at the end shown: %.1f ms (wraps from the last anchor)\n",
                MsSince(start));
    const std::string text = edit.GetWindowText();
    start = Clock::now();
    edit.SetWindowText(text);
    edit.SetSel(edit.GetWindowTextLength(), -1);
    edit.ScrollCaret();
    widget.viewport()->repaint();
    std::printf("whole text set again (a view switch), caret at the end shown: %.1f ms\n",
                MsSince(start));
    start = Clock::now();
    std::string copy = edit.GetWindowText();
    std::printf("GetWindowText of %.0f MiB: %.1f ms\n",
                static_cast<double>(copy.size()) / (1 << 20), MsSince(start));

    // The text view of line-based data: lines end in CR LF, so only the
    // stretch that is looked at needs wrapping.
    std::string lines;
    lines.reserve(stored + 64);
    for (int i = 0; lines.size() < stored; ++i)
        lines += "Rx frame " + std::to_string(i) + ": temperature 21.5 C, status OK\r\n";
    start = Clock::now();
    edit.SetWindowText(lines);
    edit.SetSel(edit.GetWindowTextLength(), -1);
    edit.ScrollCaret();
    widget.viewport()->repaint();
    std::printf("text view (%.0f MiB in lines) set, caret at the end shown: %.1f ms\n",
                static_cast<double>(lines.size()) / (1 << 20), MsSince(start));
    const double linesTop = ScrollTo(widget, 0.0);
    const double linesMiddle = ScrollTo(widget, 0.5);
    const double linesEnd = ScrollTo(widget, 1.0);
    std::printf(
        "scroll + paint: top %.2f ms, middle %.2f ms, end %.2f ms, line count %lld"
        " (estimated where not wrapped)\n",
        linesTop, linesMiddle, linesEnd, static_cast<long long>(widget.Layout().LineCount()));
    dialog.DestroyWindow();
    tk::testing::ProcessEvents();
    return 0;
}
