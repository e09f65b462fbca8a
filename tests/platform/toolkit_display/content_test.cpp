// The receive display showing a program's content: read where it is laid
// out, painted, copied and saved, never kept; past 4 GiB with 64-bit
// positions; growing at its end as a receive path appends; taken into the
// display's keeping by an edit of the program's; far jumps in a GiB without
// line ends.
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "platform/codepage/codepage.h"
#include "platform/toolkit/keyboard.h"
#include "platform/toolkit/qt/receive_display_widget.h"
#include "platform/toolkit/receive_display.h"
#include "tests/platform/toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

namespace drive = platform::toolkit::testing;
using platform::toolkit::detail::ReceiveDisplayWidget;

constexpr int kDisplay = 500;
constexpr TextPos kGiB = TextPos{1} << 30;

// Lines of 4 KiB made on demand: a 12-digit line number, a blank, letters,
// CR LF. Only the size is kept.
class GeneratedLines : public DisplayContent {
public:
    static constexpr TextPos kLine = 4096;

    TextPos size = 0;

    TextPos Size() const override { return size; }
    void Read(TextPos pos, char* out, std::size_t n) const override {
        while (n > 0) {
            const TextPos line = pos / kLine;
            const auto offset = static_cast<std::size_t>(pos % kLine);
            const std::size_t take = std::min(n, static_cast<std::size_t>(kLine) - offset);
            std::memcpy(out, LineText(line).data() + offset, take);
            pos += static_cast<TextPos>(take);
            out += take;
            n -= take;
        }
    }
    std::string Text(TextPos from, TextPos to) const {
        std::string text(static_cast<std::size_t>(to - from), '\0');
        Read(from, text.data(), text.size());
        return text;
    }

private:
    const std::string& LineText(TextPos line) const {
        if (line != made_) {
            if (text_.empty()) {
                text_.assign(kLine, ' ');
                for (TextPos i = 13; i < kLine - 2; ++i)
                    text_[static_cast<std::size_t>(i)] = static_cast<char>('a' + i % 26);
                text_[kLine - 2] = '\r';
                text_[kLine - 1] = '\n';
            }
            char number[16];
            std::snprintf(number, sizeof number, "%012lld", static_cast<long long>(line));
            std::memcpy(text_.data(), number, 12);
            made_ = line;
        }
        return text_;
    }
    mutable std::string text_;
    mutable TextPos made_ = -1;
};

// Content read from a string that grows.
class GrowingText : public DisplayContent {
public:
    std::string text;
    TextPos Size() const override { return static_cast<TextPos>(text.size()); }
    void Read(TextPos pos, char* out, std::size_t n) const override {
        std::memcpy(out, text.data() + pos, n);
    }
};

// HEX text made on demand, "00 01 .. FF " over and over, without a line end.
class GeneratedHex : public DisplayContent {
public:
    TextPos size = 0;

    GeneratedHex() {
        const char* digits = "0123456789ABCDEF";
        for (int i = 0; i < 256; ++i) period_ += {digits[i >> 4], digits[i & 15], ' '};
    }
    TextPos Size() const override { return size; }
    void Read(TextPos pos, char* out, std::size_t n) const override {
        while (n > 0) {
            const auto offset = static_cast<std::size_t>(pos % 768);
            const std::size_t take = std::min(n, 768 - offset);
            std::memcpy(out, period_.data() + offset, take);
            pos += static_cast<TextPos>(take);
            out += take;
            n -= take;
        }
    }

private:
    std::string period_;
};

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

class ContentDialog : public RecordingDialog {
public:
    ContentDialog()
        : RecordingDialog(Template(200, 150, {[] {
                                       ControlTemplate control =
                                           Ctl(ControlKind::Custom, kDisplay, "", 5, 5, 150, 100,
                                               WS_TABSTOP | WS_VSCROLL | WS_BORDER);
                                       control.className = kReceiveDisplayClass;
                                       return control;
                                   }()})) {}
    void DoDataExchange(DataExchange& dx) override { DDX_Control(dx, kDisplay, display); }
    ReceiveDisplay display;
};

class ContentDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterReceiveDisplayClass();
        dialog_ = std::make_unique<ContentDialog>();
        ASSERT_TRUE(dialog_->Create());
        drive::ProcessEvents();
        widget = dynamic_cast<ReceiveDisplayWidget*>(display().Core()->widget);
        ASSERT_NE(widget, nullptr);
        drive::Focus(*dialog_, kDisplay);
    }
    void TearDown() override {
        dialog_->DestroyWindow();
        drive::ProcessEvents();
    }
    ReceiveDisplay& display() { return dialog_->display; }
    std::pair<TextPos, TextPos> Selection() {
        TextPos start = -1, end = -1;
        display().GetSelection(start, end);
        return {start, end};
    }
    // As the receive path appends: caret to the end, then the content grows.
    void Grow(GeneratedLines& content, TextPos size) {
        display().SetSelection(display().GetTextLength(), -1);
        content.size = size;
        display().ContentAppended();
    }

    std::unique_ptr<ContentDialog> dialog_;
    ReceiveDisplayWidget* widget = nullptr;
};

TEST_F(ContentDisplay, GrowsPastFourGiBWithoutKeepingTheText) {
    const long residentBefore = ResidentKiB();
    auto content = std::make_shared<GeneratedLines>();
    content->size = 2 * kGiB + 100;
    display().ShowContent(content);
    EXPECT_EQ(display().GetTextLength(), 2 * kGiB + 100);
    EXPECT_EQ(Selection(), std::make_pair(TextPos{0}, TextPos{0}));

    // The last line ends 20 bytes into line 2^20 + 5: it fits one row.
    const TextPos end = 4 * kGiB + 5 * GeneratedLines::kLine + 20;
    for (TextPos size : {4 * kGiB - 3, 4 * kGiB + 7, end}) {
        Grow(*content, size);
        EXPECT_EQ(display().GetTextLength(), size);
        EXPECT_EQ(Selection(), std::make_pair(size, size));  // the caret at the end
    }
    QScrollBar* bar = widget->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 1000000);
    EXPECT_EQ(bar->value(), bar->maximum());              // the end is in view
    EXPECT_EQ(display().GetWindowTextLength(), INT_MAX);  // the int calls say no more

    // A selection across the 2 GiB and 4 GiB marks.
    const TextPos from = 2 * kGiB - 1000, to = 4 * kGiB + 1000;
    display().SetSelection(from, to);
    EXPECT_EQ(Selection(), std::make_pair(from, to));
    int start = 0, stop = 0;
    display().GetSel(start, stop);
    EXPECT_EQ(std::make_pair(start, stop), std::make_pair(static_cast<int>(from), INT_MAX));
    EXPECT_EQ(display().GetTextRange(4 * kGiB - 50, 4 * kGiB + 50),
              content->Text(4 * kGiB - 50, 4 * kGiB + 50));

    // Copying the last line with the keys.
    drive::PressKey(VK_END, MOD_CONTROL);
    drive::PressKey(VK_HOME, MOD_SHIFT);
    EXPECT_EQ(Selection(), std::make_pair(end - 20, end));
    QGuiApplication::clipboard()->setText(QString());
    drive::PressKey('C', MOD_CONTROL);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("000001048581 nopqrst"));

    // Saving the last 3 MiB as a save does, piece by piece.
    std::string tail;
    for (TextPos at = end - 3 * (TextPos{1} << 20); at < end; at += TextPos{1} << 20)
        tail += display().GetTextRange(at, std::min(end, at + (TextPos{1} << 20)));
    EXPECT_TRUE(tail == content->Text(end - 3 * (TextPos{1} << 20), end));

    // Nothing of the 4 GiB is kept: the layout's index and a few blocks.
    EXPECT_LT(ResidentKiB() - residentBefore, 256 * 1024);
}

TEST_F(ContentDisplay, AppendsRaiseNoticesAndAnEditTakesTheTextIntoKeeping) {
    auto content = std::make_shared<GeneratedLines>();
    content->size = 30;
    display().ShowContent(content);
    EXPECT_EQ(display().GetWindowText(), content->Text(0, 30));
    dialog_->notices.clear();
    Grow(*content, 5000);
    const std::vector<RecordingDialog::Notice> expected = {{EN_UPDATE, kDisplay},
                                                           {EN_CHANGE, kDisplay}};
    EXPECT_EQ(dialog_->notices, expected);
    EXPECT_EQ(display().GetWindowText(), content->Text(0, 5000));

    // The program's own edit: from now on the text is the display's.
    display().SetSelection(5000, -1);
    display().ReplaceSel("end");
    content->size = 9000;
    EXPECT_EQ(display().GetWindowText(), content->Text(0, 5000) + "end");
    display().ShowContent(content);
    EXPECT_EQ(display().GetWindowText(), content->Text(0, 9000));
    display().SetWindowText("own");
    EXPECT_EQ(display().GetWindowText(), "own");
}

// Small appends to content whose lines depend on every byte: the block at
// the end is read again as it grows, so the lines laid out are those of the
// same text kept by the display itself.
TEST_F(ContentDisplay, LinesOfGrowingContentAreThoseOfTheSameTextKept) {
    auto content = std::make_shared<GrowingText>();
    display().ShowContent(content);
    std::mt19937 random(9);
    const std::string tokens[] = {"ab ", "\r\n", "啊", "wordy ", "\r", "\n", "  "};
    while (content->text.size() < 30000) {
        display().SetSelection(display().GetTextLength(), -1);
        for (auto i = random() % 5 + 1; i > 0; --i) content->text += tokens[random() % 7];
        display().ContentAppended();
    }
    const std::vector<TextPos> shown = widget->LineStarts(0, 100000);
    display().SetWindowText(content->text);
    EXPECT_EQ(shown, widget->LineStarts(0, 100000));
}

// Each far jump in a GiB of HEX without a line end (the keys, the bar, a
// search's match) lays out about a MiB around its target, where wrapping
// the text before it would cost the whole GiB and seconds.
TEST_F(ContentDisplay, FarJumpsInAGiBWithoutLineEndsLayOutOnlyNearTheirTarget) {
    auto content = std::make_shared<GeneratedHex>();
    content->size = kGiB;
    QScrollBar* bar = widget->verticalScrollBar();
    const auto caretShown = [this] {
        const TextPos caret = Selection().second;
        const std::vector<TextPos> rows =
            widget->LineStarts(widget->TopLineStart(), widget->VisibleLines());
        return widget->Layout().LineStartOf(caret) >= rows.front() &&
               widget->Layout().LineStartOf(caret) <= rows.back();
    };
    struct Jump {
        const char* name;
        std::function<void()> go;
        std::function<bool()> done;
    };
    const std::vector<Jump> jumps = {
        {"Ctrl+End", [] { drive::PressKey(VK_END, MOD_CONTROL); },
         [&] { return Selection() == std::make_pair(kGiB, kGiB) && caretShown(); }},
        {"the bar dragged to its end", [bar] { bar->setValue(bar->maximum()); },
         [&] { return widget->TopLineStart() > kGiB - 4096; }},
        {"the bar dragged to its middle", [bar] { bar->setValue(bar->maximum() / 2); },
         [&] { return std::abs(widget->TopLineStart() - kGiB / 2) < kGiB / 8; }},
        {"Ctrl+A, then Right",
         [] {
             drive::PressKey('A', MOD_CONTROL);
             drive::PressKey(VK_RIGHT);
         },
         [&] { return Selection() == std::make_pair(kGiB, kGiB) && caretShown(); }},
        {"a match near the end selected and scrolled to",
         [this] { display().SetSelection(kGiB - 1000, kGiB - 997); },
         [&] { return Selection() == std::make_pair(kGiB - 1000, kGiB - 997) && caretShown(); }},
    };
    using Clock = std::chrono::steady_clock;
    for (const Jump& jump : jumps) {
        SCOPED_TRACE(jump.name);
        display().ShowContent(content);  // laid out anew: nothing wrapped yet
        drive::ProcessEvents();
        const std::int64_t before = widget->Layout().BytesLaidOut();
        const auto start = Clock::now();
        jump.go();
        drive::ProcessEvents();  // the paint
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_TRUE(jump.done()) << "top " << widget->TopLineStart() << ", selection "
                                 << Selection().first << "-" << Selection().second;
        EXPECT_LT(widget->Layout().BytesLaidOut() - before, 8 << 20);
        EXPECT_LT(seconds, 2.0);  // a debug build on a loaded machine; the GiB takes ~10 s
    }
}

// After a jump, the rows shown and those met paging back up are the rows
// met scrolling down to them from the start, across the places where the
// long line starts again.
TEST_F(ContentDisplay, RowsAroundAFarJumpAreThoseMetScrollingThere) {
    auto content = std::make_shared<GeneratedHex>();
    content->size = 3 * (TextPos{1} << 20) + 5000;
    const TextPos target = 2 * (TextPos{1} << 20) + 300;
    display().ShowContent(content);
    display().SetSelection(target, target + 3);
    const int rows = widget->VisibleLines();
    std::vector<std::vector<TextPos>> views = {widget->LineStarts(widget->TopLineStart(), rows)};
    for (int i = 0; i < 8; ++i) {
        drive::PressKey(VK_PRIOR);
        views.push_back(widget->LineStarts(widget->TopLineStart(), rows));
    }
    ASSERT_LT(views.back().front(), 2 * (TextPos{1} << 20));  // paged back across the mark

    display().ShowContent(content);  // a new layout, walked from the start
    const std::vector<TextPos> walked = widget->LineStarts(0, 1 << 20);
    ASSERT_EQ(walked.back(), widget->Layout().LineStartOf(content->size));
    for (const std::vector<TextPos>& view : views) {
        const auto at = std::lower_bound(walked.begin(), walked.end(), view.front());
        ASSERT_TRUE(at != walked.end() && *at == view.front()) << view.front();
        ASSERT_TRUE(std::equal(view.begin(), view.end(), at)) << view.front();
    }
}

}  // namespace
}  // namespace toolkit_test
