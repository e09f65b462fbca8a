// Search in the receive display from the window (rx_search.h): the find
// dialog (Ctrl+F), find next and previous (F3, Shift+F3), and the search
// run in steps between which the window serves its other work.
#include "platform/timer/timer_service.h"
#include "platform/toolkit/message_box.h"
#include "terminal/find_dialog.h"
#include "terminal/globals.h"
#include "terminal/receive_extras.h"
#include "terminal/terminal_dlg.h"

using namespace platform::toolkit;

namespace {

// One step looks at this much of the display, and a step ends once it has
// taken this long, so that the window answers well within 100 ms.
constexpr std::size_t kSearchPiece = std::size_t{64} << 10;
constexpr std::uint32_t kSearchStepMs = 10;

}  // namespace

void CTerminalDlg::OnFindCommand(int id) {
    if (id == ID_FIND)
        OnFind();
    else
        FindAgain(id == ID_FIND_NEXT);
}

void CTerminalDlg::OnFind() {
    CFindDlg dialog(m_findQuery, this);
    const int result = dialog.DoModal();
    if (result != CFindDlg::kFindNext && result != CFindDlg::kFindPrevious) return;
    m_findQuery = dialog.Query();
    StartSearch(result == CFindDlg::kFindNext);
}

void CTerminalDlg::FindAgain(bool forward) {
    if (m_findQuery.text.empty()) return OnFind();
    StartSearch(forward);
}

// Forward from the end of the selection (after the match found last),
// backward from its start.
void CTerminalDlg::StartSearch(bool forward) {
    CancelSearch();
    const auto needle = SearchNeedle(m_findQuery, m_bHexShow != 0);
    if (!needle) {
        MessageBox("HEX 字节的写法: 两位一个字节, 如 \"0D 0A\"。", MB_OK | MB_ICONWARNING);
        return;
    }
    TextPos start = 0, end = 0;
    m_editReceive.GetSelection(start, end);
    m_search = std::make_unique<ShownSearch>(RxStore::Shown(m_rxStore), *needle,
                                             m_findQuery.matchCase, forward ? end : start, forward);
    PostMessage(WM_SEARCH_STEP, ++m_searchRun);
}

// Each search has its own run of posted steps: a step of a search that was
// cancelled or replaced meanwhile ends that run, so there is never more than
// one step to a turn of the window.
LResult CTerminalDlg::OnSearchStep(WParam run, LParam) {
    if (!m_search || run != m_searchRun) return 0;
    const std::uint32_t began = platform::clockMs();
    ShownSearch::State state = ShownSearch::State::Going;
    while (state == ShownSearch::State::Going && platform::clockMs() - began < kSearchStepMs)
        state = m_search->Step(kSearchPiece);
    if (state == ShownSearch::State::Going) {
        g_statusBar.SetText(kMessagePane, "正在查找... " + std::to_string(m_search->PercentDone()) +
                                              "% (Esc 取消)");
        PostMessage(WM_SEARCH_STEP, m_searchRun);
        return 0;
    }
    const std::unique_ptr<ShownSearch> search = std::move(m_search);
    g_statusBar.SetText(kMessagePane, IdleMessage());
    if (state == ShownSearch::State::Found) {
        const TextPos at = search->Match();
        m_editReceive.SetSelection(at, at + static_cast<TextPos>(search->Length()));
        m_editReceive.ScrollCaret();
        return 0;
    }
    MessageBox("找不到 \"" + m_findQuery.text + "\"", MB_OK | MB_ICONINFORMATION);
    return 0;
}

// A clear or a switch changes what the positions mean: the search ends.
void CTerminalDlg::CancelSearch() {
    if (!m_search) return;
    m_search.reset();
    g_statusBar.SetText(kMessagePane, IdleMessage());
}
