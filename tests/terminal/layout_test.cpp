// The terminal window's layout: every control's rectangle for client sizes
// narrower than, equal to and wider than the template, with and without the
// extension panel; docking and undocking; minimising; sizes from 1 x 1 to
// 4000 x 3000 and fast repeated resizing; and the screenshots.
#include "terminal/layout.h"

#include <algorithm>
#include <filesystem>

#include "panel/extend_panel.h"
#include "platform/toolkit/button.h"
#include "platform/toolkit/testing/test_driver.h"
#include "resources/resource.h"
#include "resources/terminal_template.h"
#include "terminal/globals.h"
#include "tests/terminal/terminal_fixture.h"

namespace platform::toolkit {
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}
void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
}  // namespace platform::toolkit

namespace {

namespace tk = platform::toolkit;

// A control's rectangle in the template, in pixels of the window's units.
tk::Rect TemplateRect(const tk::Dialog& dlg, int id) {
    for (const auto& c : TerminalTemplate().controls)
        if (c.id == id) return tk::DluToPixels(c.x, c.y, c.cx, c.cy, dlg.GetBaseUnits());
    ADD_FAILURE() << "no control " << id;
    return {};
}

tk::Rect Placed(const tk::Window& dialog, const tk::Window& window) {
    tk::Rect r = window.GetWindowRect();
    dialog.ScreenToClient(&r);
    return r;
}

tk::Rect At(int x, int y, int width, int height) { return {x, y, x + width, y + height}; }

class LayoutTest : public TerminalTest {
protected:
    CTerminalDlg& startWindow() {
        CTerminalDlg& dlg = start();
        units_ = dlg.GetBaseUnits();
        client0_ = tk::DluToPixels(TerminalTemplate().cx, TerminalTemplate().cy, units_);
        return dlg;
    }
    // Gives the window a client area of cx x cy (the window is sized with
    // its frame).
    void resize(int cx, int cy, bool wait = true) {
        const tk::Rect window = dlg_->GetWindowRect(), client = dlg_->GetClientRect();
        dlg_->SetWindowPos(nullptr, 0, 0, cx + window.Width() - client.Width(),
                           cy + window.Height() - client.Height(),
                           tk::SWP_NOMOVE | tk::SWP_NOZORDER);
        if (wait) tk::testing::ProcessEvents();
    }
    void setExtend(bool on) {
        if ((dlg_->m_bExtend == 1) != on) tk::testing::Click(*dlg_, IDC_EXTEND);
        ASSERT_EQ(dlg_->m_bExtend, on ? 1 : 0);
    }
    tk::Rect placed(int id) const { return Placed(*dlg_, *dlg_->GetDlgItem(id)); }
    // The panel's width: the window group's right margin in the template
    // (the panel template's own width) and 2 more.
    int panelWidth() const { return client0_.cx - TemplateRect(*dlg_, IDC_WINDOW_GROUP).left + 2; }
    int rxBottomGap() const { return client0_.cy - TemplateRect(*dlg_, IDC_RECEIVE).bottom; }

    // Every control where the layout rules put it for the client size.
    void expectLayout(int cx, int cy, bool extend) {
        SCOPED_TRACE(testing::Message()
                     << cx << " x " << cy << (extend ? " with" : " without") << " the panel");
        ASSERT_EQ(dlg_->GetClientRect(), (tk::Rect{0, 0, cx, cy}));
        const int dy = cy - client0_.cy;  // every bottom control moves down by this
        for (int id : g_anchorIds) {
            const tk::Rect t = TemplateRect(*dlg_, id);
            const tk::Rect r = placed(id);
            EXPECT_EQ(r.TopLeft(), (tk::Point{t.left, t.top + dy})) << id;
            // Widths stay; a drop-down list keeps its closed height.
            EXPECT_EQ(r.Width(), t.Width()) << id;
        }
        const tk::Rect group = TemplateRect(*dlg_, IDC_SEND_GROUP);
        const int spare = client0_.cx - group.Width();
        EXPECT_EQ(placed(IDC_SEND_GROUP), At(group.left, group.top + dy,
                                             std::max(cx - spare, group.Width()), group.Height()));
        const tk::Rect edit = TemplateRect(*dlg_, IDC_SEND_TEXT);
        EXPECT_EQ(placed(IDC_SEND_TEXT),
                  At(edit.left, edit.top + dy, std::max(0, cx - (client0_.cx - edit.Width())),
                     edit.Height()));
        const int rxHeight = std::max(0, cy - rxBottomGap());
        const int rxWidth = std::max(0, extend ? cx - panelWidth() : cx);
        EXPECT_EQ(placed(IDC_RECEIVE), At(0, 0, rxWidth, rxHeight));
        EXPECT_EQ(g_extendPanel.IsWindowVisible(), extend);
        if (extend) {
            EXPECT_EQ(Placed(*dlg_, g_extendPanel),
                      At(cx - panelWidth() + 2, 0, panelWidth(), rxHeight));
        }
        const tk::Rect bar = Placed(*dlg_, g_statusBar);
        EXPECT_EQ(bar, At(0, cy - bar.Height(), cx, bar.Height()));
        // The bar covers no control: the lowest group boxes end above it.
        EXPECT_LE(placed(IDC_SEND_GROUP).bottom, bar.top);
        EXPECT_LE(placed(IDC_SETTINGS_GROUP).bottom, bar.top);
    }

    tk::BaseUnits units_;
    tk::Size client0_;
};

TEST_F(LayoutTest, EveryControlFollowsTheTableForSizesAroundTheTemplate) {
    CTerminalDlg& dlg = startWindow();
    ASSERT_EQ(dlg.GetClientRect(), (tk::Rect{0, 0, client0_.cx, client0_.cy}));
    struct Case {
        int cx, cy;
        bool extend;
    };
    const int w = client0_.cx, h = client0_.cy;
    const Case cases[] = {
        {w, h, false},
        {w, h, true},  // the template's size
        {1000, 700, false},
        {1000, 700, true},  // wider and taller
        {w - 150, h - 60, false},
        {w - 150, h - 60, true},  // narrower and lower
        {300, 200, false},
        {300, 200, true},  // narrower than the panel
        {w + 40, h, true},
        {w + 40, h, false},
    };
    for (const Case& c : cases) {
        setExtend(c.extend);
        resize(c.cx, c.cy);
        expectLayout(c.cx, c.cy, c.extend);
    }
}

// The figures of the template spelled out once, at the base units of the
// dialog font of each system (7 x 13; 6 x 13 for Wine's 宋体): the panel
// keeps the window group's margin (147 units: 257 px at 7, 221 px at 6) and
// 2 px more, and so reaches 2 px past the right edge; the receive display
// ends 2 px before it. The send group ends 7 px (6 px) before the edge.
TEST_F(LayoutTest, PanelDocksAtTheRightEdgeBesideTheReceiveDisplay) {
    struct Figures {
        tk::BaseUnits units;
        int panelWidth;
        tk::Rect panel, receive;
        int sendGroupRight;
    };
    const Figures figuresByUnits[] = {
        {{7, 13}, 259, {743, 0, 1002, 537}, {0, 0, 741, 537}, 993},
        {{6, 13}, 223, {779, 0, 1002, 537}, {0, 0, 777, 537}, 994},
    };
    CTerminalDlg& dlg = startWindow();
    const auto figures = std::find_if(std::begin(figuresByUnits), std::end(figuresByUnits),
                                      [&](const Figures& f) { return f.units == units_; });
    ASSERT_NE(figures, std::end(figuresByUnits))
        << "no figures for base units " << units_.x << " x " << units_.y;
    EXPECT_FALSE(g_extendPanel.IsWindowVisible());
    EXPECT_EQ(dlg.m_nPanelWidth, figures->panelWidth);
    setExtend(true);
    resize(1000, 700);
    EXPECT_EQ(Placed(dlg, g_extendPanel), figures->panel);
    EXPECT_EQ(placed(IDC_RECEIVE), figures->receive);
    // The bottom controls stay where they are across; the send group widens.
    EXPECT_EQ(placed(IDC_EXTEND).left, TemplateRect(dlg, IDC_EXTEND).left);
    EXPECT_EQ(placed(IDC_SEND_GROUP).right, figures->sendGroupRight);
    // The panel's controls keep their template places: at 537 px of height
    // the rows of slots 1 to 20 are within it, slot 21's is not.
    const tk::Rect slot20 = Placed(g_extendPanel, *g_extendPanel.GetDlgItem(IDC_SLOT_TEXT[19]));
    const tk::Rect slot21 = Placed(g_extendPanel, *g_extendPanel.GetDlgItem(IDC_SLOT_TEXT[20]));
    EXPECT_LE(slot20.bottom, 537);
    EXPECT_GT(slot21.bottom, 537);
    EXPECT_EQ(slot20.top, tk::MulDiv(89 + 12 * 19, 13, 8));
}

// The moved bottom controls leave their old places behind, which the
// layout repaints itself (where the window system does not do it for the
// moved controls). A size message for the size the window has moves
// nothing, so the only paint that follows is the one the layout asks for.
TEST_F(LayoutTest, ASizeMessageRepaintsTheBottomStrip) {
    CTerminalDlg& dlg = startWindow();
    resize(800, 500);
    tk::testing::RunEventLoopFor(100);
    const std::vector<tk::Rect> painted = tk::testing::PaintedWhile(
        dlg, [&] { dlg.SendMessage(tk::WM_SIZE, tk::SIZE_RESTORED, tk::MakeLParam(800, 500)); });
    tk::Rect covered{};
    for (const tk::Rect& r : painted) {
        covered =
            covered.Width() == 0
                ? r
                : tk::Rect{std::min(covered.left, r.left), std::min(covered.top, r.top),
                           std::max(covered.right, r.right), std::max(covered.bottom, r.bottom)};
    }
    EXPECT_EQ(covered, At(0, 500 - rxBottomGap(), 800, rxBottomGap()));
}

TEST_F(LayoutTest, UntickingExtendGivesTheDisplayTheFullWidthAtOnce) {
    CTerminalDlg& dlg = startWindow();
    resize(900, 600);
    setExtend(true);
    EXPECT_EQ(placed(IDC_RECEIVE).Width(), 900 - dlg.m_nPanelWidth);
    EXPECT_TRUE(g_extendPanel.IsWindowVisible());
    setExtend(false);  // no resize in between
    EXPECT_EQ(placed(IDC_RECEIVE), At(0, 0, 900, 600 - rxBottomGap()));
    EXPECT_FALSE(g_extendPanel.IsWindowVisible());
}

TEST_F(LayoutTest, MinimisingMovesNothingAndRestoringPlacesForTheSize) {
    CTerminalDlg& dlg = startWindow();
    setExtend(true);
    resize(800, 500);
    const tk::Rect send = placed(IDC_SEND), receive = placed(IDC_RECEIVE);
    // What a minimised window is told: a size of 0 x 0.
    dlg.SendMessage(tk::WM_SIZE, tk::SIZE_MINIMIZED, 0);
    EXPECT_EQ(placed(IDC_SEND), send);
    EXPECT_EQ(placed(IDC_RECEIVE), receive);
    dlg.ShowWindow(tk::SW_MINIMIZE);
    tk::testing::ProcessEvents();
    EXPECT_EQ(placed(IDC_SEND), send);
    dlg.ShowWindow(tk::SW_RESTORE);
    tk::testing::ProcessEvents();
    expectLayout(800, 500, true);
}

// Sizes from 1 x 1 to 4000 x 3000 and a burst of resizes: no negative size
// is applied, nothing crashes, and the last size wins. A size beyond what
// the window system lets a window take (Windows makes none narrower than
// its caption's buttons or larger than the screen) is brought within first.
TEST_F(LayoutTest, ExtremeSizesAndFastResizing) {
    startWindow();
    setExtend(true);
    const tk::testing::ClientSizeLimits limits = tk::testing::SystemClientSizeLimits(*dlg_);
    const tk::Size sizes[] = {{1, 1}, {4000, 3000}, {1, 3000}, {4000, 1}, {2, 2}, {163, 164}};
    for (const tk::Size& s : sizes) {
        resize(s.cx, s.cy);
        expectLayout(std::clamp(s.cx, limits.smallest.cx, limits.largest.cx),
                     std::clamp(s.cy, limits.smallest.cy, limits.largest.cy), true);
    }
    setExtend(false);
    for (int i = 0; i < 400; ++i) {
        resize(1 + (i * 37) % 2000, 1 + (i * 53) % 1500, false);
        if (i % 50 == 0) setExtend(i % 100 == 0);
    }
    resize(777, 555);
    expectLayout(777, 555, dlg_->m_bExtend == 1);
}

TEST_F(LayoutTest, ScreenshotsWithThePanelShown) {
    bind(3);
    CTerminalDlg& dlg = startWindow();
    setExtend(true);
    for (int n = 0; n < 6; ++n) {
        g_extendPanel.SetDlgItemText(IDC_SLOT_TEXT[n], n % 2 ? "AT+RST" : "01 02 03 0A");
        if (n % 2 == 0) {
            auto* box = dynamic_cast<tk::Button*>(g_extendPanel.GetDlgItem(IDC_SLOT_HEX[n]));
            ASSERT_NE(box, nullptr);
            box->SetCheck(tk::BST_CHECKED);
        }
    }
    std::filesystem::create_directories(SCREENSHOT_DIR);
    const std::string dir = std::string(SCREENSHOT_DIR) + "/";
    ASSERT_TRUE(tk::testing::GrabWindow(dlg, dir + "terminal_panel_template_size.png"));
    resize(1000, 700);
    ASSERT_TRUE(tk::testing::GrabWindow(dlg, dir + "terminal_panel_1000x700.png"));
    EXPECT_GT(std::filesystem::file_size(dir + "terminal_panel_1000x700.png"), 1000u);
}

}  // namespace
