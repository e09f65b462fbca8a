// The receive display as a real widget in a dialog under the offscreen
// platform, driven through the toolkit's Edit calls and with keys and the
// mouse as a user would: exact bytes, selection, copy, wrapping, scrolling,
// notifications, the key pre-translation, and an append cost that does not
// grow with the text.
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QMenu>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/toolkit/edit.h"
#include "platform/toolkit/keyboard.h"
#include "platform/toolkit/qt/receive_display_widget.h"
#include "platform/toolkit/receive_display.h"
#include "tests/platform/toolkit/paint_counter.h"
#include "tests/platform/toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

namespace drive = platform::toolkit::testing;
using platform::toolkit::detail::ReceiveDisplayWidget;
using Pos = ReceiveDisplayWidget::Pos;

// Control ids that tie the template's two controls to DDX_Control, GetDlgItem, drive::Focus and
// the notices; they must differ.
constexpr int kDisplay = 500, kButton = 501;

// The rules a program puts on the display through pre-translation (the
// terminal's are these): characters are eaten except Ctrl+A, which selects
// all, and Ctrl+C, which the display then copies. Records what it is offered.
class GuardedDisplay : public Edit {
public:
    // Offers are recorded before any rule applies, so eaten characters show up in offered too.
    // Key-downs go on (false). Ctrl+A arrives as the character 1: it selects all and is eaten.
    // Ctrl+C arrives as 3 and is let through so the display copies. Every other character is
    // eaten: 'a' with no Ctrl gives !(false && …), which is true.
    bool PreTranslateMessage(const Msg& msg) override {
        if (msg.message == WM_KEYDOWN || msg.message == WM_CHAR)
            offered.emplace_back(msg.message, msg.wParam);
        if (msg.message != WM_CHAR) return false;
        // A negative key state means Control is down, as with Win32 GetKeyState.
        const bool ctrl = GetKeyState(VK_CONTROL) < 0;
        if (ctrl && msg.wParam == 1) {
            // An end of -1 stands for the text's end, as the (4, -1) to (3, 14) check in the key
            // test shows.
            SetSel(0, -1);
            ScrollCaret();
            return true;
        }
        return !(ctrl && msg.wParam == 3);
    }
    // Message and wParam pairs in the order offered; key-ups are not kept.
    std::vector<std::pair<unsigned, WParam>> offered;
};

// The display is a custom control whose class name makes the dialog build a receive display. The
// push button is a second tab stop that focus can move to, for the focus notices.
DialogTemplate DisplayTemplate() {
    ControlTemplate display =
        Ctl(ControlKind::Custom, kDisplay, "", 5, 5, 150, 100, WS_TABSTOP | WS_VSCROLL | WS_BORDER);
    // The class is named after Ctl builds the control, and it must be registered before Create,
    // which Open does.
    display.className = kReceiveDisplayClass;
    return Template(
        200, 150,
        {display, Ctl(ControlKind::PushButton, kButton, "按钮", 5, 120, 40, 14, WS_TABSTOP)});
}

class DisplayDialog : public RecordingDialog {
public:
    // With attach false no GuardedDisplay is bound, so the display runs with no pre-translation
    // rules.
    explicit DisplayDialog(bool attach) : RecordingDialog(DisplayTemplate()), attach_(attach) {}
    void DoDataExchange(DataExchange& dx) override {
        if (attach_) DDX_Control(dx, kDisplay, display);
    }
    GuardedDisplay display;

private:
    bool attach_;
};

class Display : public ::testing::Test {
protected:
    void SetUp() override { Open(true); }
    // Events are processed after destroying so deferred work from one dialog does not run into the
    // next test.
    void TearDown() override {
        dialog_->DestroyWindow();
        drive::ProcessEvents();
    }
    // Open can be called again mid-test and replaces the dialog; edit and widget then point at the
    // new one. The dynamic_cast to ReceiveDisplayWidget checks that the control really got the
    // receive display's widget.
    void Open(bool attach) {
        RegisterReceiveDisplayClass();
        if (dialog_) dialog_->DestroyWindow();
        dialog_ = std::make_unique<DisplayDialog>(attach);
        ASSERT_TRUE(dialog_->Create());
        drive::ProcessEvents();
        edit = dynamic_cast<Edit*>(dialog_->GetDlgItem(kDisplay));
        ASSERT_NE(edit, nullptr);
        widget = dynamic_cast<ReceiveDisplayWidget*>(edit->Core()->widget);
        ASSERT_NE(widget, nullptr);
        // Focus is put on the display so keys and typed text from drive reach it.
        drive::Focus(*dialog_, kDisplay);
    }
    // As the receive path appends: caret to the end, then replace.
    void Append(const std::string& bytes) {
        const int end = edit->GetWindowTextLength();
        edit->SetSel(end, -1);
        edit->ReplaceSel(bytes);
    }
    std::pair<int, int> Selection() const {
        int start = -1, end = -1;
        edit->GetSel(start, end);
        return {start, end};
    }
    // The y lands mid-row: with a 16-pixel line, row 1 gives 1 + 16 + 8 = 25.
    QPoint PointOf(int row, int x) const {
        const int lineHeight = QFontMetrics(widget->font()).height();
        return {x, 1 + row * lineHeight + lineHeight / 2};
    }

    std::unique_ptr<DisplayDialog> dialog_;
    Edit* edit = nullptr;
    ReceiveDisplayWidget* widget = nullptr;
};

// The fixed seed repeats the same bytes every run, and the range 1..255 keeps zero bytes out.
std::string RandomBytesWithoutZeros(std::size_t size) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> byte(1, 255);
    std::string bytes(size, ' ');
    for (char& b : bytes) b = static_cast<char>(byte(random));
    return bytes;
}

// Turns CP936 bytes into the text Qt draws, by way of UTF-8, so widths can be measured on it.
QString Unicode(const std::string& cp936) {
    const std::string utf8 = platform::cp936ToUtf8(cp936);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

TEST_F(Display, GivesBackExactlyTheBytesItHolds) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"random bytes", RandomBytesWithoutZeros(200000)},
        {"all lead bytes", std::string(1001, '\x81')},
        {"lone trail bytes", "\x40\x7E\xA1\xFE\x80\xFF"},
        {"CR without LF", "a\rb\r\r\n\r"},
        {"line feeds", "\n\n"},
        {"empty", ""},
    };
    // Pieces of 1 to 5000 bytes make appends end inside double-byte pairs and between CR and LF;
    // the fixed seed keeps the cuts the same each run.
    std::mt19937 random(1);
    std::uniform_int_distribution<std::size_t> pieceSize(1, 5000);
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        edit->SetWindowText(bytes);
        EXPECT_EQ(edit->GetWindowText(), bytes);
        EXPECT_EQ(edit->GetWindowTextLength(), static_cast<int>(bytes.size()));
        edit->SetWindowText("");
        for (std::size_t at = 0; at < bytes.size();) {
            // min keeps the last piece inside the text; for the empty case the loop never runs.
            const std::size_t n = std::min(pieceSize(random), bytes.size() - at);
            Append(bytes.substr(at, n));
            at += n;
        }
        EXPECT_EQ(edit->GetWindowText(), bytes);
        // Each append leaves the caret collapsed at the end, so after the last one it sits at the
        // text's length.
        EXPECT_EQ(Selection(),
                  std::make_pair(static_cast<int>(bytes.size()), static_cast<int>(bytes.size())));
    }
}

TEST_F(Display, KeysMoveOverWholeCharactersAndSelectWithShift) {
    // abc CR LF 啊啊 CR LF xyz: 0-2, 3-4, 5-8, 9-10, 11-13.
    edit->SetWindowText("abc\r\n啊啊\r\nxyz");
    struct Step {
        unsigned key;
        unsigned modifiers;
        std::pair<int, int> selection;
    };
    edit->SetSel(0, 0);
    const Step steps[] = {
        {VK_END, MOD_SHIFT, {0, 3}},
        {VK_RIGHT, 0, {3, 3}},  // collapses to the selection's end
        {VK_RIGHT, 0, {5, 5}},  // over CR LF
        {VK_RIGHT, 0, {7, 7}},  // over 啊
        {VK_RIGHT, MOD_SHIFT, {7, 9}},
        {VK_LEFT, MOD_SHIFT, {7, 7}},
        {VK_HOME, 0, {5, 5}},
        {VK_DOWN, 0, {11, 11}},
        {VK_UP, MOD_SHIFT, {5, 11}},
        {VK_LEFT, 0, {5, 5}},
        {VK_LEFT, 0, {3, 3}},
        {VK_END, MOD_CONTROL, {14, 14}},
        {VK_HOME, MOD_CONTROL | MOD_SHIFT, {0, 14}},
        {VK_NEXT, 0, {11, 11}},  // a page down from line 0, at the caret's column
        {VK_PRIOR, MOD_SHIFT, {0, 11}},
    };
    // Each step starts from the selection the previous step left.
    for (const Step& step : steps) {
        drive::PressKey(step.key, step.modifiers);
        EXPECT_EQ(Selection(), step.selection) << "key " << step.key;
    }
    edit->SetSel(6, 8);  // inside the characters: each falls back to its start
    EXPECT_EQ(Selection(), std::make_pair(5, 7));
    edit->SetSel(4, -1);  // between CR and LF
    // 4 falls back to the CR at 3, and -1 as end stands for the text's length, 14.
    EXPECT_EQ(Selection(), std::make_pair(3, 14));
}

// Tries every way a user could edit: typing, Backspace, Delete, Enter, Space, Ctrl+V/X/Z/Y,
// Shift+Insert (paste) and Shift+Delete (cut). Both the text and the selection must come through
// unchanged.
void ExpectUserCannotChangeText(Edit& edit) {
    const std::string text = "hello world";
    edit.SetWindowText(text);
    edit.SetSel(0, 5);
    // The clipboard holds something, so a paste that got through would show in the text.
    QGuiApplication::clipboard()->setText(QStringLiteral("PASTE"));
    drive::TypeText("abc");
    for (unsigned key : {VK_BACK, VK_DELETE, VK_RETURN, VK_SPACE}) drive::PressKey(key);
    for (unsigned key : {'V', 'X', 'Z', 'Y'}) drive::PressKey(key, MOD_CONTROL);
    drive::PressKey(VK_INSERT, MOD_SHIFT);
    drive::PressKey(VK_DELETE, MOD_SHIFT);
    EXPECT_EQ(edit.GetWindowText(), text);
    int start = -1, end = -1;
    edit.GetSel(start, end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 5));
}

TEST_F(Display, TypingDeletingPastingAndCuttingChangeNothing) {
    {
        SCOPED_TRACE("with the program's rules attached");
        ExpectUserCannotChangeText(*edit);
    }
    // This rebuilds the dialog without GuardedDisplay, so the display alone must refuse the edits.
    Open(false);
    {
        SCOPED_TRACE("on its own");
        ExpectUserCannotChangeText(*edit);
    }
}

// Typing 'a' offers a key-down for the virtual key 'A' and then the character 'a'. Ctrl+A offers
// key-downs for Control and 'A', then the character 1, which the rule turns into select all. The
// text stays the same because 'a' is eaten.
TEST_F(Display, PreTranslationSeesTheKeysAndCharactersBoundForIt) {
    edit->SetWindowText("0123456789");
    edit->SetSel(2, 2);
    GuardedDisplay& display = dialog_->display;
    // Cleared so keys from earlier setup are not counted.
    display.offered.clear();
    drive::TypeText("a");
    drive::PressKey('A', MOD_CONTROL);
    const std::vector<std::pair<unsigned, WParam>> expected = {{WM_KEYDOWN, 'A'},
                                                               {WM_CHAR, 'a'},
                                                               {WM_KEYDOWN, VK_CONTROL},
                                                               {WM_KEYDOWN, 'A'},
                                                               {WM_CHAR, 1}};
    EXPECT_EQ(display.offered, expected);
    EXPECT_EQ(Selection(), std::make_pair(0, 10));  // the attached rule selected all
    EXPECT_EQ(edit->GetWindowText(), "0123456789");
}

TEST_F(Display, CopyGivesTheSelectionAsUnicode) {
    // The literal is split because "\xFFend" would read the e as part of the hex escape. 0xFF
    // starts no character and is copied as U+FFFD.
    const std::string bytes =
        "Rx: 啊\r\n\xFF"
        "end";
    edit->SetWindowText(bytes);
    // Ctrl+A selects everything through GuardedDisplay's rule.
    drive::PressKey('A', MOD_CONTROL);
    EXPECT_EQ(Selection(), std::make_pair(0, static_cast<int>(bytes.size())));
    EXPECT_EQ(widget->SelectedText(), QString::fromUtf16(u"Rx: 啊\r\n\uFFFDend"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Emptied first, so the later check proves that Ctrl+C wrote the clipboard.
    clipboard->setText(QString());
    drive::PressKey('C', MOD_CONTROL);
    EXPECT_EQ(clipboard->text(), QString::fromUtf16(u"Rx: 啊\r\n\uFFFDend"));
    // Bytes 4 and 5 are the double-byte character, and Ctrl+Insert copies just as Ctrl+C does.
    edit->SetSel(4, 6);
    drive::PressKey(VK_INSERT, MOD_CONTROL);
    EXPECT_EQ(clipboard->text(), QString::fromUtf16(u"啊"));
}

TEST_F(Display, ContextMenuOffersCopyAndSelectAllOnly) {
    edit->SetWindowText("some text");
    edit->SetSel(9, 9);
    std::unique_ptr<QMenu> menu = widget->MakeContextMenu();
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QString::fromUtf16(u"复制(&C)"));
    EXPECT_EQ(actions[1]->text(), QString::fromUtf16(u"全选(&A)"));
    // With a collapsed caret there is nothing to copy, and select all still has work to do.
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isEnabled());
    actions[1]->trigger();
    EXPECT_EQ(Selection(), std::make_pair(0, 9));
    // The menu is built again to read the new state: with everything selected, copy turns on and
    // select all turns off.
    menu = widget->MakeContextMenu();
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    QGuiApplication::clipboard()->setText(QString());
    menu->actions()[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("some text"));
}

TEST_F(Display, RaisesFocusAndChangeNoticesAsAnEdit) {
    // Cleared so the focus notices from Open are not counted; moving focus away and back yields
    // kill then set.
    dialog_->notices.clear();
    drive::Focus(*dialog_, kButton);
    drive::Focus(*dialog_, kDisplay);
    edit->SetWindowText("set by the program");  // a multi-line edit raises nothing here
    // SetWindowText raises nothing, while Append's ReplaceSel raises EN_UPDATE and then EN_CHANGE.
    Append("more");
    using Notice = RecordingDialog::Notice;
    const std::vector<Notice> expected = {{EN_KILLFOCUS, kDisplay},
                                          {EN_SETFOCUS, kDisplay},
                                          {EN_UPDATE, kDisplay},
                                          {EN_CHANGE, kDisplay}};
    EXPECT_EQ(dialog_->notices, expected);
}

// Whether each line's shown characters fit the view, measured as Qt draws;
// the last start's line runs to the end of the text unless partOnly.
void ExpectLinesFit(ReceiveDisplayWidget& widget, const std::string& text,
                    const std::vector<Pos>& starts, bool partOnly = false) {
    QFont font = widget.font();
    // With kerning off, the width is the sum of the character advances, with no pair adjustments.
    font.setKerning(false);
    const QFontMetrics metrics(font);
    const int room = widget.viewport()->width() - 4;
    // With partOnly the last start is skipped, because its line's end is not among the starts.
    for (std::size_t i = 0; i + (partOnly ? 1 : 0) < starts.size(); ++i) {
        // A line ends at the next start, or at the text's end for the last one.
        const Pos end = i + 1 < starts.size() ? starts[i + 1] : static_cast<Pos>(text.size());
        std::string line = text.substr(static_cast<std::size_t>(starts[i]),
                                       static_cast<std::size_t>(end - starts[i]));
        while (!line.empty() && line.back() == ' ') line.pop_back();  // blanks may hang
        // Qt rounds the whole line's width once, the layout each character's.
        EXPECT_LE(metrics.horizontalAdvance(Unicode(line)), room + 1) << "line " << i;
    }
}

TEST_F(Display, HexLineWrapsAtBlanksWithinTheWidth) {
    const char* digits = "0123456789ABCDEF";
    std::string hex;  // 100 bytes as the HEX view shows them: "00 01 02 ... 63 "
    // Appends three characters at once: two hex digits and a blank.
    for (int i = 0; i < 100; ++i) hex += {digits[i / 16], digits[i % 16], ' '};
    edit->SetWindowText(hex);
    for (int width : {300, 120}) {
        widget->resize(width, widget->height());
        drive::ProcessEvents();
        const std::vector<Pos> starts = widget->LineStarts(0, 1000);
        SCOPED_TRACE("width " + std::to_string(width) + ", lines " + std::to_string(starts.size()));
        EXPECT_GT(starts.size(), 2u);
        for (std::size_t i = 1; i < starts.size(); ++i)
            EXPECT_EQ(hex[static_cast<std::size_t>(starts[i]) - 1], ' ') << "line " << i;
        ExpectLinesFit(*widget, hex, starts);
        EXPECT_EQ(edit->GetLineCount(), static_cast<int>(starts.size()));
    }
    EXPECT_EQ(edit->GetWindowText(), hex);
}

TEST_F(Display, ABigTextRewrapsOnceItsNewWidthHasSettled) {
    std::string hex;
    while (hex.size() < (std::size_t{5} << 20)) hex += "5A A5 ";
    edit->SetWindowText(hex);
    const std::vector<Pos> before = widget->LineStarts(0, 50);
    widget->resize(widget->width() / 2, widget->height());
    // The rewrap is deferred, so right after the resize the first 50 lines are unchanged.
    EXPECT_EQ(widget->LineStarts(0, 50), before);  // still the old wrapping
    ASSERT_TRUE(
        drive::ProcessEventsUntil([&] { return widget->LineStarts(0, 50) != before; }, 5000));
    ExpectLinesFit(*widget, hex, widget->LineStarts(0, 50), true);
    EXPECT_EQ(edit->GetWindowText(), hex);
}

TEST_F(Display, DoubleByteCharactersNeverSplitAcrossLines) {
    // After "A", each double-byte character starts at an odd offset (1, 3, 5, …), so any line
    // start other than 0 that is even would split a pair.
    std::string text = "A";
    for (int i = 0; i < 300; ++i) text += "啊";
    edit->SetWindowText(text);
    const std::vector<Pos> starts = widget->LineStarts(0, 1000);
    EXPECT_GT(starts.size(), 5u);
    for (Pos start : starts) EXPECT_TRUE(start == 0 || start % 2 == 1) << start;
    ExpectLinesFit(*widget, text, starts);
}

TEST_F(Display, MouseSelectsByClickDragShiftClickAndDoubleClick) {
    // "hello world" is bytes 0 to 10, with the CR LF at 11 and 12.
    edit->SetWindowText("hello world\r\nsecond line");  // line 1 starts at 13, ends at 24
    QWidget* view = widget->viewport();
    const QFontMetrics metrics(widget->font());
    const int wordMiddle = 2 + metrics.horizontalAdvance(QStringLiteral("hello wo"));
    // The x falls inside "world", so the double-click selects 6 to 11.
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, PointOf(0, wordMiddle));
    EXPECT_EQ(Selection(), std::make_pair(6, 11));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, PointOf(0, view->width() - 3));
    EXPECT_EQ(Selection(), std::make_pair(11, 11));  // past the end: before the break
    // x = 1 on row 1 is byte 13, the start of the second line, so the selection extends from the
    // caret at 11.
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, PointOf(1, 1));
    EXPECT_EQ(Selection(), std::make_pair(11, 13));
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, PointOf(0, 1));
    QTest::mouseMove(view, PointOf(1, view->width() - 3));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, PointOf(1, view->width() - 3));
    // The drag runs from the text's start to past the end of row 1, which is byte 24.
    EXPECT_EQ(Selection(), std::make_pair(0, 24));
}

// A device that floods the port appends at every turn of the event loop:
// the view and its scroll bar are painted about once a frame, not at every
// append, and the last append is painted too.
TEST_F(Display, AFloodOfAppendsIsPaintedAboutOnceAFrameAndToTheEnd) {
    // The condition never holds, so the loop runs for the whole time and lets pending paints
    // finish before counting starts.
    drive::ProcessEventsUntil([] { return false; }, 50);
    PaintCounter view(widget->viewport()), bar(widget->verticalScrollBar());
    constexpr int kAppends = 300;
    const auto start = std::chrono::steady_clock::now();
    auto lastAppend = start;
    for (int i = 0; i < kAppends; ++i) {
        Append("line " + std::to_string(i) + "\r\n");
        lastAppend = std::chrono::steady_clock::now();
        // One turn of the event loop per append, as a flooding device gives.
        drive::ProcessEvents();
    }
    // Time for the last append's frame to be painted.
    drive::ProcessEventsUntil([] { return false; }, 60);
    for (const PaintCounter* painted : {&view, &bar}) {
        // Paints are bounded by the time the appends took and by half the appends, and the last
        // paint must come after the last append.
        EXPECT_LE(painted->count, PaintsAllowed(lastAppend - start));
        EXPECT_LT(painted->count, kAppends / 2);
        EXPECT_GE(painted->last, lastAppend);
    }
    // The bar at its maximum means the view followed the end.
    EXPECT_EQ(widget->verticalScrollBar()->value(), widget->verticalScrollBar()->maximum());
}

TEST_F(Display, ScrollsToTheCaretWithKeysAndWithTheBar) {
    for (int i = 0; i < 200; ++i) Append("line " + std::to_string(i) + "\r\n");
    // "line 0\r\n" .. "line 9\r\n" take 8 bytes, "line 10\r\n" .. "line 99\r\n" 9.
    const auto lineStart = [](int k) { return k <= 10 ? 8 * k : 80 + 9 * (k - 10); };
    const int rows = widget->VisibleLines();
    ASSERT_GT(rows, 3);
    ASSERT_LT(rows, 50);
    QScrollBar* bar = widget->verticalScrollBar();
    // The caret, on the empty last line, is the bottom line of the view.
    EXPECT_EQ(widget->FirstVisibleLine(), 200 - rows + 1);
    EXPECT_EQ(bar->value(), widget->FirstVisibleLine());
    EXPECT_EQ(bar->maximum(), 201 - rows);
    drive::PressKey(VK_HOME, MOD_CONTROL);
    EXPECT_EQ(widget->FirstVisibleLine(), 0);
    drive::PressKey(VK_NEXT);  // a page is the view's lines less one
    EXPECT_EQ(widget->FirstVisibleLine(), rows - 1);
    EXPECT_EQ(Selection().first, lineStart(rows - 1));
    // Scrolling by the bar moves the view but not the caret.
    bar->setValue(50);
    EXPECT_EQ(widget->FirstVisibleLine(), 50);
    EXPECT_EQ(widget->TopLineStart(), lineStart(50));
    edit->ScrollCaret();  // the caret is above: its line becomes the top
    EXPECT_EQ(widget->FirstVisibleLine(), rows - 1);
    const QPointF middle = QRectF(widget->viewport()->rect()).center();
    // A delta of -120 is one notch down, which scrolls by wheelScrollLines lines.
    QWheelEvent notch(middle, widget->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget->viewport(), &notch);
    EXPECT_EQ(widget->FirstVisibleLine(), rows - 1 + QApplication::wheelScrollLines());
}

TEST_F(Display, AppendCostStaysFlatAsTheTextGrows) {
    // 64 MiB of HEX text in pieces of 4 KiB, as the receive path appends.
    constexpr std::size_t kTotal = std::size_t{64} << 20;
    constexpr int kBlock = 100;
    std::string piece;
    // Tokens of three bytes while they fit in 4096 give 1365 tokens, 4095 bytes; the digits wrap
    // after 256 tokens.
    for (int i = 0; piece.size() + 3 <= 4096; ++i) {
        const char* digits = "0123456789ABCDEF";
        piece += {digits[(i / 16) % 16], digits[i % 16], ' '};
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> blockMs;
    // The end is checked only between blocks, so the last block runs past 64 MiB; the length check
    // below counts whole blocks for that reason.
    for (std::size_t total = 0; total < kTotal;) {
        const auto start = Clock::now();
        for (int i = 0; i < kBlock; ++i, total += piece.size()) {
            Append(piece);
            // ScrollCaret is timed with each append, as the receive path shows the end after each
            // one.
            edit->ScrollCaret();
        }
        blockMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        drive::ProcessEvents();  // paints, outside the timing
    }
    ASSERT_GE(blockMs.size(), 10u);
    // The fastest of the first five and of the last five blocks are compared, to damp noise. The
    // last may take at most three times the first plus 2 ms.
    const double first = *std::min_element(blockMs.begin(), blockMs.begin() + 5);
    const double last = *std::min_element(blockMs.end() - 5, blockMs.end());
    EXPECT_LE(last, 3 * first + 2.0) << "first " << first << " ms, last " << last << " ms";
    EXPECT_EQ(edit->GetWindowTextLength(),
              static_cast<int>(blockMs.size() * kBlock * piece.size()));
    // The first piece is still intact at the start.
    EXPECT_EQ(edit->GetWindowText().substr(0, piece.size()), piece);
}

}  // namespace
}  // namespace toolkit_test
