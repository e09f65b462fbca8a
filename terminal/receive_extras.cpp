// The receive display's stamp menu (receive_extras.h).
#include "terminal/receive_extras.h"

#include "platform/toolkit/context_menu.h"
#include "terminal/terminal_dlg.h"

using namespace platform::toolkit;

namespace {

// Indexed by StampKind. The entry for index i gets the command ID_STAMP_FIRST + i, so this order
// must match the enum.
const char* const kStampTexts[kStampKindCount] = {"无(&N)", "时钟时间 [时:分:秒.毫秒](&C)",
                                                  "距上一行的时间 [+秒.毫秒](&D)"};

// Builds a plain enabled, unchecked entry with the given command and text. Callers adjust checked,
// enabled or submenu afterwards.
MenuEntry Entry(int id, const char* text) {
    MenuEntry entry;
    entry.id = id;
    entry.text = text;
    return entry;
}

}  // namespace

void CTerminalDlg::InitReceiveExtras() {
    // The lambda reads m_stampKind and the log state only when it runs, so the marks and enabled
    // states reflect that moment.
    SetContextMenuExtras(m_editReceive, [this] {
        // Id 0 stands for an entry that only opens its submenu and sends no command itself.
        MenuEntry stamps = Entry(0, "行首时间戳(&T)");
        for (int i = 0; i < kStampKindCount; ++i) {
            MenuEntry entry = Entry(ID_STAMP_FIRST + i, kStampTexts[i]);
            // Exactly one stamp kind is marked: the one now chosen.
            entry.checked = i == static_cast<int>(m_stampKind);
            stamps.submenu.push_back(entry);
        }
        return std::vector<MenuEntry>{stamps,
                                      LogMenu(),
                                      MenuEntry::Separator(),
                                      Entry(ID_FIND, "查找(&F)...\tCtrl+F"),
                                      Entry(ID_FIND_NEXT, "查找下一个(&N)\tF3"),
                                      Entry(ID_FIND_PREVIOUS, "查找上一个(&V)\tShift+F3")};
    });
}

MenuEntry CTerminalDlg::LogMenu() const {
    // A log counts as open while m_rxLog is set. Start is offered only when none is open, and
    // pause and stop only when one is.
    const bool logging = m_rxLog != nullptr;
    MenuEntry log = Entry(0, "记录到文件(&L)");
    MenuEntry start = Entry(ID_LOG_START, "开始记录(&S)...");
    start.enabled = !logging;
    MenuEntry pause = Entry(ID_LOG_PAUSE, m_bLogPaused ? "继续记录(&R)" : "暂停记录(&P)");
    pause.enabled = logging;
    MenuEntry stop = Entry(ID_LOG_STOP, "停止记录(&T)");
    stop.enabled = logging;
    MenuEntry bytes = Entry(ID_LOG_BYTES, "记录收到的原始字节(&B)");
    // The two record modes share m_bLogDisplay, so exactly one of them carries a mark.
    bytes.checked = !m_bLogDisplay;
    MenuEntry text = Entry(ID_LOG_DISPLAY, "记录显示的文本 (含时间戳)(&D)");
    text.checked = m_bLogDisplay;
    log.submenu = {start, pause, stop, MenuEntry::Separator(), bytes, text};
    return log;
}

void CTerminalDlg::OnStampCommand(int id) {
    // For example, ID_STAMP_FIRST + 2 selects kind 2. The id is expected to lie among the
    // kStampKindCount stamp commands.
    m_stampKind = static_cast<StampKind>(id - ID_STAMP_FIRST);
}
