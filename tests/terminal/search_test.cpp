// Search in the receive display: the search in pieces over a display's
// content, and in the window: Ctrl+F, F3 and Shift+F3, HEX bytes, not
// found, and a long search cancelled while the window keeps answering.
#include <chrono>
#include <string>

#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"
#include "resources/resource.h"
#include "terminal/globals.h"
#include "terminal/receive_extras.h"
#include "terminal/rx_search.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

namespace tk = platform::toolkit;
using Clock = std::chrono::steady_clock;

// Tests ShownSearch, a search that walks display content in budgeted steps, and the receive
// window's find commands built on it. The Search helper wraps a StringContent in a ShownSearch and
// calls Step until it reports Found or NotFound, so each table case runs at budgets from 1 to 1 <<
// 20 and must give the same answer. The SearchTest fixture drives the window: feed pushes bytes
// through the dialog's receive entry point, a find key or menu entry sets m_search, and searchEnds
// pumps events until m_search is null again before the selection is read. The long test times each
// event turn while a search runs and checks that Esc or a clear drops it.
class StringContent : public tk::DisplayContent {
public:
    explicit StringContent(std::string text) : text_(std::move(text)) {}
    // A position equal to Size is the end of the text, which is where the backward case from 1000
    // starts.
    tk::TextPos Size() const override { return static_cast<tk::TextPos>(text_.size()); }
    void Read(tk::TextPos pos, char* out, std::size_t n) const override {
        // std::string::copy copies at most n bytes from pos and stops at the string's end; it
        // throws std::out_of_range if pos is past the size.
        text_.copy(out, n, static_cast<std::size_t>(pos));
    }

private:
    std::string text_;
};

// Runs a search to its end in steps of budget; the match, or -1.
tk::TextPos Search(const std::string& text, const std::string& needle, bool matchCase,
                   tk::TextPos from, bool forward, std::size_t budget) {
    ShownSearch search(std::make_shared<StringContent>(text), needle, matchCase, from, forward);
    // Going means the step spent its budget without a result, so Step is called again; the loop
    // exits only on Found or NotFound.
    for (;;) {
        switch (search.Step(budget)) {
            case ShownSearch::State::Found:
                return search.Match();
            case ShownSearch::State::NotFound:
                return -1;
            case ShownSearch::State::Going:
                break;
        }
    }
}

// The match at 254 straddles the first piece's end and the one at 600 differs only in case, so
// case folding, piece joins and both directions are each exercised.
TEST(ShownSearchRules, FindsInPiecesAcrossTheirBoundsBothWays) {
    std::string text(1000, '.');
    text.replace(254, 4, "abCD");  // across the first piece's end at 256
    text.replace(600, 4, "ABCD");
    struct Case {
        const char* what;
        std::string needle;
        bool matchCase;
        tk::TextPos from;
        // Forward matches start at or after from and backward matches start before it: from 255
        // forward skips 254, and from 600 or 254 backward skips the match at that position.
        bool forward;
        // The expected match start, or -1 when there is none.
        tk::TextPos found;
    } cases[] = {
        {"across a piece's end", "abCD", true, 0, true, 254},
        {"the next one, any case", "abcd", false, 255, true, 600},
        {"case matters", "abcd", true, 0, true, -1},
        {"from a match's end", "ABCD", true, 258, true, 600},
        {"backward from the end", "abcd", false, 1000, false, 600},
        {"backward from a match's start", "abcd", false, 600, false, 254},
        {"backward across a piece's start", "abCD", true, 700, false, 254},
        {"nothing before", "abcd", false, 254, false, -1},
        {"not there", "abcde", false, 0, true, -1},
        {"the whole text", std::string(1000, '.').replace(254, 4, "abCD").replace(600, 4, "ABCD"),
         true, 0, true, 0},
        {"longer than the text", std::string(1001, '.'), true, 0, true, -1},
    };
    for (const Case& c : cases) {
        for (const std::size_t budget :
             {std::size_t{1}, std::size_t{7}, std::size_t{256}, std::size_t{1} << 20}) {
            // Each case must give the same position whether the search takes one step per byte or
            // finishes the 1000 bytes in a single step.
            EXPECT_EQ(Search(text, c.needle, c.matchCase, c.from, c.forward, budget), c.found)
                << c.what << ", pieces of " << budget;
        }
    }
}

TEST(ShownSearchRules, HexQueriesAreBytesAsTheViewShowsThem) {
    // With the HEX flag set, the query's digits become the HEX view's text when the second
    // argument is true (upper case, space-separated) and raw bytes otherwise; "41,42" shows commas
    // also separate bytes. An odd digit count, a non-hex digit or an empty query gives nullopt,
    // and without the flag the text is kept as typed.
    EXPECT_EQ(SearchNeedle({"0d0a", true, false}, true), "0D 0A");
    EXPECT_EQ(SearchNeedle({"0D 0A", true, false}, false), "\r\n");
    EXPECT_EQ(SearchNeedle({"41,42", true, false}, false), "AB");
    EXPECT_EQ(SearchNeedle({"0D 0", true, false}, true), std::nullopt);
    EXPECT_EQ(SearchNeedle({"0G", true, false}, true), std::nullopt);
    EXPECT_EQ(SearchNeedle({"", false, false}, true), std::nullopt);
    EXPECT_EQ(SearchNeedle({"0D 0A", false, false}, true), "0D 0A");  // text as typed
}

class SearchTest : public TerminalTest {
protected:
    // Bytes go in through the dialog's own receive entry point, so they reach the display as
    // received data does.
    void feed(const std::string& bytes) {
        dlg_->TakeReceivedBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                static_cast<std::uint32_t>(bytes.size()), 0);
    }
    // Both start at -1, so a GetSelection that sets nothing shows as (-1, -1), never a real
    // position.
    std::pair<tk::TextPos, tk::TextPos> selection() {
        tk::TextPos start = -1, end = -1;
        dlg_->m_editReceive.GetSelection(start, end);
        return {start, end};
    }
    // Every search ends by clearing m_search, whether it found, missed or was cancelled; this
    // returns false if that has not happened within the 60000 limit.
    bool searchEnds() {
        return tk::testing::ProcessEventsUntil([&] { return dlg_->m_search == nullptr; }, 60000);
    }
};

TEST_F(SearchTest, CtrlFThenF3AndShiftF3SelectTheMatches) {
    start();
    tk::testing::Click(*dlg_, IDC_HEX_SHOW);  // the text view
    // In the text view "one\r\n" fills 0..4, "Two" is 5..7, "two" is 9..11 and "TWO" is 20..22, so
    // selections are half-open pairs such as (5, 8).
    feed("one\r\nTwo two\r\nthree TWO\r\n");
    tk::testing::Focus(*dlg_, IDC_RECEIVE);
    std::string title;
    // The handler is registered before the key press that shows the dialog, and title is read
    // right after that press returns.
    tk::testing::WhenModalShown([&] {
        title = tk::testing::ModalTitle();
        tk::testing::TypeText("two");
        tk::testing::PressKey(tk::VK_RETURN);
    });
    tk::testing::PressKey('F', tk::MOD_CONTROL);
    EXPECT_EQ(title, "查找");
    EXPECT_EQ(dlg_->m_findQuery.text, "two");
    ASSERT_TRUE(searchEnds());
    // From the caret at the end: nothing after it.
    ASSERT_EQ(tk::modal_seam::Boxes().size(), 1u);
    EXPECT_EQ(boxTexts()[0], "找不到 \"two\"");
    // With the caret at 0, F3 (VK_F1 + 2) searches forward without case, and each later F3 starts
    // after the current match, giving 5, then 9, then 20.
    dlg_->m_editReceive.SetSelection(0, 0);
    tk::testing::PressKey(tk::VK_F1 + 2);
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(selection(), std::make_pair(tk::TextPos{5}, tk::TextPos{8}));  // "Two"
    tk::testing::PressKey(tk::VK_F1 + 2);
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(selection(), std::make_pair(tk::TextPos{9}, tk::TextPos{12}));
    tk::testing::PressKey(tk::VK_F1 + 2);
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(selection(), std::make_pair(tk::TextPos{20}, tk::TextPos{23}));
    // Shift+F3 searches backward from before the selection at 20, so it lands on 9 rather than on
    // 20 again.
    tk::testing::PressKey(tk::VK_F1 + 2, tk::MOD_SHIFT);
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(selection(), std::make_pair(tk::TextPos{9}, tk::TextPos{12}));

    // Match case, by the dialog's check box (Tab past the HEX one, Space);
    // Esc in the dialog searches nothing.
    tk::testing::WhenModalShown([&] {
        tk::testing::PressKey(tk::VK_TAB);
        tk::testing::PressKey(tk::VK_TAB);
        tk::testing::PressKey(tk::VK_SPACE);
        tk::testing::PressKey(tk::VK_RETURN);
    });
    // From 0 with match case on, "Two" at 5 no longer matches, so the first hit is the lower-case
    // one at 9.
    dlg_->m_editReceive.SetSelection(0, 0);
    tk::testing::PressKey('F', tk::MOD_CONTROL);
    ASSERT_TRUE(searchEnds());
    EXPECT_TRUE(dlg_->m_findQuery.matchCase);
    EXPECT_EQ(selection(), std::make_pair(tk::TextPos{9}, tk::TextPos{12}));
    // Esc closes the dialog without starting a search: m_search stays null and the selection is
    // left where it was.
    tk::testing::WhenModalShown([&] { tk::testing::PressKey(tk::VK_ESCAPE); });
    tk::testing::PressKey('F', tk::MOD_CONTROL);
    EXPECT_TRUE(dlg_->m_search == nullptr);
    EXPECT_EQ(selection(), std::make_pair(tk::TextPos{9}, tk::TextPos{12}));
}

TEST_F(SearchTest, HexBytesAreFoundInTheHexViewFromTheMenu) {
    start();
    feed(std::string("\x01\x03\x0D\x0A\x05\x0D\x0A", 7));  // the HEX view: "01 03 0D 0A 05 0D 0A "
    // The query is set directly with the HEX flag on. In the view each byte takes three
    // characters, so the second 0D 0A pair covers 15..19 and the expected selection (15, 20)
    // leaves out the trailing space.
    dlg_->m_findQuery = {"0d 0a", true, false};
    dlg_->m_editReceive.SetSelection(0, 0);
    std::vector<tk::testing::ShownMenuEntry> top;
    // The entry is clicked inside the menu handler; searching backward from 21, the view's end, it
    // finds the later pair at 15 and not the one at 6.
    tk::testing::WhenMenuShown([&] {
        top = tk::testing::ShownMenuEntries();
        tk::testing::ClickMenuEntry(top.back().text);  // 查找上一个
    });
    dlg_->m_editReceive.SetSelection(21, 21);
    tk::testing::RightClick(*dlg_, IDC_RECEIVE);
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(selection(), std::make_pair(tk::TextPos{15}, tk::TextPos{20}));
    ASSERT_GE(top.size(), 3u);
    // rfind(x, 0) == 0 tests for a prefix, so the third entry from the end must begin with the
    // find label.
    EXPECT_EQ(top[top.size() - 3].text.rfind("查找", 0), 0u);
    // Bytes that are not whole: said, nothing searched.
    dlg_->m_findQuery = {"0D 0", true, false};
    tk::modal_seam::ClearRecords();
    // An unfinished byte makes SearchNeedle give nullopt, so F3 shows the format box and never
    // creates m_search.
    tk::testing::PressKey(tk::VK_F1 + 2);
    EXPECT_TRUE(dlg_->m_search == nullptr);
    ASSERT_EQ(boxTexts().size(), 1u);
    EXPECT_EQ(boxTexts()[0], "HEX 字节的写法: 两位一个字节, 如 \"0D 0A\"。");
}

// A display of 192 MiB (64 MiB received, HEX view) searched for what is not
// there: the window turns its loop every few milliseconds throughout, Esc
// ends the search, and a clear ends one too.
TEST_F(SearchTest, ALongSearchKeepsTheWindowAnsweringAndEscCancelsIt) {
    start();
    // Bytes cycle through 0..250, so 0xFF never occurs and the search must scan the whole 192 MiB
    // view.
    std::string chunk(std::size_t{1} << 20, '\0');
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i % 251);
    for (int i = 0; i < 64; ++i)
        dlg_->m_rxStore->AddRead(reinterpret_cast<const std::uint8_t*>(chunk.data()),
                                 static_cast<std::uint32_t>(chunk.size()), true, false);
    // The store is filled directly, so the view is switched and the edit given the shown content
    // afterwards for it to display the new data.
    dlg_->m_rxStore->ShowView(RxStore::View::Hex);
    dlg_->m_editReceive.ShowContent(RxStore::Shown(dlg_->m_rxStore));
    dlg_->m_findQuery = {"FF FF", true, false};
    dlg_->m_editReceive.SetSelection(0, 0);
    tk::testing::Focus(*dlg_, IDC_RECEIVE);
    tk::modal_seam::ClearRecords();
    // F3 pressed again and again: each press starts the search anew, and
    // the searches replaced take no more turns of the window.
    for (int i = 0; i < 20; ++i) tk::testing::PressKey(tk::VK_F1 + 2);
    // Each ProcessEvents call is timed. Five turns with m_search still set show the work is split
    // across turns, and no single turn may reach 100.
    double longest = 0;
    int turns = 0;
    while (dlg_->m_search && turns < 5) {
        const auto before = Clock::now();
        tk::testing::ProcessEvents();
        longest = std::max(
            longest, std::chrono::duration<double, std::milli>(Clock::now() - before).count());
        ++turns;
    }
    ASSERT_TRUE(dlg_->m_search != nullptr) << "the search ended within five turns";
    // While the search runs, the message pane must begin with the searching text.
    EXPECT_EQ(pane(kMessagePane).rfind("正在查找... ", 0), 0u) << pane(kMessagePane);
    EXPECT_LT(longest, 100.0);
    // Esc ends the search at once, restores the idle pane text and leaves the caret at 0; the
    // extra 100 of event processing shows no late not-found box appears.
    tk::testing::PressKey(tk::VK_ESCAPE);
    EXPECT_TRUE(dlg_->m_search == nullptr);
    EXPECT_EQ(pane(kMessagePane), kIdleText);
    tk::testing::ProcessEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_EQ(selection(), std::make_pair(tk::TextPos{0}, tk::TextPos{0}));

    // Clearing the receive display while a search runs also drops m_search.
    tk::testing::PressKey(tk::VK_F1 + 2);
    ASSERT_TRUE(dlg_->m_search != nullptr);
    tk::testing::Click(*dlg_, IDC_CLEAR_RECEIVE);
    EXPECT_TRUE(dlg_->m_search == nullptr);

    // To the end: a match in the last bytes.
    for (int i = 0; i < 64; ++i)
        dlg_->m_rxStore->AddRead(reinterpret_cast<const std::uint8_t*>(chunk.data()),
                                 static_cast<std::uint32_t>(chunk.size()), true, false);
    // These two 0xFF bytes are the only ones in the data, so the single match is at the very end.
    const std::string last = "\xFF\xFF";
    dlg_->m_rxStore->AddRead(reinterpret_cast<const std::uint8_t*>(last.data()), 2, true, false);
    dlg_->m_rxStore->ShowView(RxStore::View::Hex);
    dlg_->m_editReceive.ShowContent(RxStore::Shown(dlg_->m_rxStore));
    dlg_->m_editReceive.SetSelection(0, 0);
    tk::testing::PressKey(tk::VK_F1 + 2);
    ASSERT_TRUE(searchEnds());
    // At three characters a byte, 64 MiB plus 2 bytes give end = 3 * (64 * 2^20 + 2); "FF FF"
    // starts 6 before end and stops 1 before it, leaving out the trailing space.
    const tk::TextPos end = 3 * (64 * (tk::TextPos{1} << 20) + 2);
    EXPECT_EQ(selection(), std::make_pair(end - 6, end - 1));
}

}  // namespace
