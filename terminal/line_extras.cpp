// The port group's line-control menu, the modem-line pane and their
// settings (line_extras.h).
#include "terminal/line_extras.h"

#include <algorithm>
#include <iterator>

#include "platform/toolkit/context_menu.h"
#include "platform/toolkit/message_box.h"
#include "port/com_port.h"
#include "settings/extras_file.h"
#include "terminal/globals.h"
#include "terminal/terminal_dlg.h"

using namespace platform::toolkit;

namespace {

// Indexed by the flow-control value 0 to 2; the same index picks the menu text below and the
// offset from ID_LINE_FLOW_FIRST.
const char* const kFlowTexts[] = {"无", "RTS/CTS", "XON/XOFF"};
const char* const kFlowMenuTexts[] = {"无(&N)", "RTS/CTS 硬件流控(&H)", "XON/XOFF 软件流控(&X)"};
// Indexed by pulseLines - 1, so pulseLines 1, 2 and 3 name DTR, RTS and both; OnLineCommand sets
// pulseLines the same way from the command id.
const char* const kPulseLineTexts[] = {"DTR(&D)", "RTS(&R)", "DTR 和 RTS(&A)"};
const char* const kPulseLineNames[] = {"DTR", "RTS", "DTR 和 RTS"};

std::string Ms(int ms) { return std::to_string(ms) + " 毫秒"; }

// Builds one menu entry; tip carries the reason the entry is disabled, and is empty when it is
// enabled.
MenuEntry Entry(int id, std::string text, bool checked = false, bool enabled = true,
                std::string tip = {}) {
    MenuEntry e;
    e.id = id;
    e.text = std::move(text);
    e.checked = checked;
    e.enabled = enabled;
    e.tip = std::move(tip);
    return e;
}

MenuEntry Submenu(std::string text) {
    MenuEntry e;
    e.text = std::move(text);
    return e;
}

template <std::size_t N>
std::vector<MenuEntry> Lengths(const int (&lengths)[N], int firstId, int chosen) {
    std::vector<MenuEntry> entries;
    for (std::size_t i = 0; i < N; ++i)
        entries.push_back(Entry(firstId + static_cast<int>(i), Ms(lengths[i]), lengths[i] == chosen));
    return entries;
}

// Why an entry that acts on the open port cannot: empty when it can.
std::string ActionRefusal(unsigned lines) {
    if (!g_comPort.IsOpen()) return "串口未打开";
    return g_comPort.OutputLinesRefusal(lines);
}

}  // namespace

std::string LinesPaneText(int modemLines, int flowControl) {
    // flowControl is clamped to 0 to 2 before indexing, so an out-of-range value shows as none or
    // XON/XOFF instead of reading past the table.
    const std::string flow = std::string(" 流控:") + kFlowTexts[std::clamp(flowControl, 0, 2)];
    // A negative modemLines means the line states are not known, and all four are shown as unknown
    // together.
    if (modemLines < 0) return " CTS DSR DCD RI: 未知" + flow;
    const struct {
        const char* name;
        unsigned line;
    } lines[] = {{"CTS", platform::kLineCts}, {"DSR", platform::kLineDsr},
                 {"DCD", platform::kLineDcd}, {"RI", platform::kLineRi}};
    std::string text;
    // A line shows a filled circle when its bit is set in modemLines, else a hollow one. For
    // example, only CTS set gives " CTS● DSR○ DCD○ RI○" and then the flow part.
    for (const auto& l : lines)
        text += std::string(" ") + l.name + ((modemLines & static_cast<int>(l.line)) ? "●" : "○");
    return text + flow;
}

void CTerminalDlg::InitLineExtras() {
    // Loads the line settings from the extras file into the port object's opening settings and
    // into m_lineChoices. It then attaches the line menu to both the port list and the open
    // button. The lambda builds a fresh LineMenu each time it is called, so the menu reflects the
    // state at that moment.
    const ExtrasValues v = ReadExtrasFile(kExtrasFileName);
    g_comPort.m_bDtrAtOpen = v.dtrAtOpen;
    g_comPort.m_bRtsAtOpen = v.rtsAtOpen;
    g_comPort.m_nFlowControl = static_cast<std::uint8_t>(v.flowControl);
    m_lineChoices = {static_cast<unsigned>(v.pulseLines), v.pulseMs, v.breakMs, v.showLines != 0,
                     v.reopenOnReturn != 0};
    auto menu = [this] { return LineMenu(); };
    SetContextMenuExtras(m_comboPort, menu);
    SetContextMenuExtras(m_btnOpen, menu);
}

std::vector<MenuEntry> CTerminalDlg::LineMenu() const {
    const LineChoices& c = m_lineChoices;
    const unsigned out = g_comPort.OutputLines();
    std::vector<MenuEntry> menu;
    for (unsigned line : {platform::kLineDtr, platform::kLineRts}) {
        const std::string refusal = ActionRefusal(line);
        menu.push_back(Entry(line == platform::kLineDtr ? ID_LINE_DTR : ID_LINE_RTS,
                             line == platform::kLineDtr ? "DTR 有效(&D)" : "RTS 有效(&R)",
                             (out & line) != 0, refusal.empty(), refusal));
    }
    // Turns pulseLines 1 to 3 into the 0-based index for kPulseLineNames and for the pulse
    // submenu's check.
    const int pulseIndex = static_cast<int>(c.pulseLines) - 1;
    const std::string pulseRefusal = ActionRefusal(c.pulseLines);
    menu.push_back(Entry(ID_LINE_PULSE,
                         "发送复位脉冲 (" + std::string(kPulseLineNames[pulseIndex]) + ", " +
                             Ms(c.pulseMs) + ")(&P)",
                         false, pulseRefusal.empty() && !g_comPort.LineActionBusy(), pulseRefusal));
    // Break needs only an open port, not the output-line check. Pulse and Break are also disabled
    // while another line action is busy.
    const std::string breakRefusal = g_comPort.IsOpen() ? "" : "串口未打开";
    menu.push_back(Entry(ID_LINE_BREAK, "发送中断信号 Break (" + Ms(c.breakMs) + ")(&B)", false,
                         breakRefusal.empty() && !g_comPort.LineActionBusy(), breakRefusal));
    menu.push_back(MenuEntry::Separator());

    // The entries from here on are never disabled because they change stored choices; a
    // flow-control choice is applied at once to an open port.
    MenuEntry pulse = Submenu("复位脉冲设置(&U)");
    for (int i = 0; i < 3; ++i)
        pulse.submenu.push_back(Entry(ID_LINE_PULSE_LINES_FIRST + i, kPulseLineTexts[i], i == pulseIndex));
    pulse.submenu.push_back(MenuEntry::Separator());
    for (MenuEntry& e : Lengths(kPulseLengths, ID_LINE_PULSE_MS_FIRST, c.pulseMs))
        pulse.submenu.push_back(e);
    menu.push_back(pulse);
    MenuEntry breakLength = Submenu("中断信号时长(&L)");
    breakLength.submenu = Lengths(kBreakLengths, ID_LINE_BREAK_MS_FIRST, c.breakMs);
    menu.push_back(breakLength);
    menu.push_back(Entry(ID_LINE_DTR_AT_OPEN, "打开串口时 DTR 有效(&T)", g_comPort.m_bDtrAtOpen != 0));
    menu.push_back(Entry(ID_LINE_RTS_AT_OPEN, "打开串口时 RTS 有效(&S)", g_comPort.m_bRtsAtOpen != 0));
    MenuEntry flow = Submenu("流控(&F)");
    for (int i = 0; i < 3; ++i)
        flow.submenu.push_back(Entry(ID_LINE_FLOW_FIRST + i, kFlowMenuTexts[i], i == g_comPort.m_nFlowControl));
    menu.push_back(flow);
    menu.push_back(MenuEntry::Separator());
    menu.push_back(Entry(ID_LINE_REOPEN, "设备拔出后重新插入时自动打开(&O)", c.reopenOnReturn));
    menu.push_back(Entry(ID_LINE_SHOW, "在状态栏显示控制线(&M)", c.showLines));
    menu.push_back(MenuEntry::Separator());
    for (MenuEntry& e : RemotePortMenu()) menu.push_back(std::move(e));
    return menu;
}

void CTerminalDlg::OnLineCommand(int id) {
    LineChoices& c = m_lineChoices;
    if (id == ID_LINE_DTR || id == ID_LINE_RTS) {
        const unsigned line = id == ID_LINE_DTR ? platform::kLineDtr : platform::kLineRts;
        // Toggles the line by passing the opposite of its current state; on failure the port's
        // error text is shown.
        if (!g_comPort.SetOutputLine(line, (g_comPort.OutputLines() & line) ? 0 : 1))
            MessageBox(g_comPort.GetError());
    } else if (id == ID_LINE_PULSE) {
        if (!g_comPort.PulseLines(c.pulseLines, static_cast<unsigned>(c.pulseMs)))
            MessageBox(g_comPort.GetError());
    } else if (id == ID_LINE_BREAK) {
        if (!g_comPort.SendBreak(static_cast<unsigned>(c.breakMs))) MessageBox(g_comPort.GetError());
    } else if (id == ID_LINE_DTR_AT_OPEN) {
        g_comPort.m_bDtrAtOpen = !g_comPort.m_bDtrAtOpen;
    } else if (id == ID_LINE_RTS_AT_OPEN) {
        g_comPort.m_bRtsAtOpen = !g_comPort.m_bRtsAtOpen;
    } else if (id == ID_LINE_SHOW) {
        c.showLines = !c.showLines;
    } else if (id == ID_LINE_REOPEN) {
        c.reopenOnReturn = !c.reopenOnReturn;
        // Turning reopening off also forgets any device that was being awaited for reopening.
        if (!c.reopenOnReturn) m_awaitedDevice.reset();
    } else if (id >= ID_LINE_PULSE_LINES_FIRST && id < ID_LINE_PULSE_LINES_FIRST + 3) {
        // For example, the second entry, ID_LINE_PULSE_LINES_FIRST + 1, sets pulseLines to 2,
        // which names RTS.
        c.pulseLines = static_cast<unsigned>(id - ID_LINE_PULSE_LINES_FIRST + 1);
    } else if (id >= ID_LINE_PULSE_MS_FIRST &&
               id < ID_LINE_PULSE_MS_FIRST + static_cast<int>(std::size(kPulseLengths))) {
        // The range test uses the array's size, so the offset always indexes inside kPulseLengths.
        c.pulseMs = kPulseLengths[id - ID_LINE_PULSE_MS_FIRST];
    } else if (id >= ID_LINE_BREAK_MS_FIRST &&
               id < ID_LINE_BREAK_MS_FIRST + static_cast<int>(std::size(kBreakLengths))) {
        c.breakMs = kBreakLengths[id - ID_LINE_BREAK_MS_FIRST];
    } else if (id >= ID_LINE_FLOW_FIRST && id < ID_LINE_FLOW_FIRST + 3) {
        ChooseFlowControl(id - ID_LINE_FLOW_FIRST);
    }
    // Every command ends by refreshing the extras panes, including one that failed.
    ShowExtrasPanes();
}

// Applied at once to an open port, and read back as the line fields are:
// a driver that does not keep it leaves the choice as it was.
void CTerminalDlg::ChooseFlowControl(int flow) {
    // The previous value is kept so that a refusal by ApplySettings restores it before the message
    // is shown.
    const std::uint8_t before = g_comPort.m_nFlowControl;
    g_comPort.m_nFlowControl = static_cast<std::uint8_t>(flow);
    if (!g_comPort.ApplySettings(CComPort::kFlagFlowControl)) {
        g_comPort.m_nFlowControl = before;
        MessageBox(std::string("当前串口不支持流控 ") + kFlowTexts[flow] + "！");
    }
}

// Handles the port's line-change message. It refreshes the panes only while the line pane is
// shown, then shows any failure text that TakeLineFailure returns.
LResult CTerminalDlg::OnPortLines(WParam, LParam) {
    // Without the pane the bar is left alone, exactly as the design has it.
    if (m_lineChoices.showLines) ShowExtrasPanes();
    // A line set on the line thread (a port on another machine) failed.
    if (const std::string failure = g_comPort.TakeLineFailure(); !failure.empty())
        MessageBox(failure);
    return 0;
}

// The reverse of InitLineExtras: copies the port's opening settings and m_lineChoices into v, the
// values ReadExtrasFile reads back, with booleans stored as 0 or 1.
void CTerminalDlg::PutLineExtras(ExtrasValues& v) const {
    v.dtrAtOpen = g_comPort.m_bDtrAtOpen;
    v.rtsAtOpen = g_comPort.m_bRtsAtOpen;
    v.flowControl = g_comPort.m_nFlowControl;
    v.pulseLines = static_cast<int>(m_lineChoices.pulseLines);
    v.pulseMs = m_lineChoices.pulseMs;
    v.breakMs = m_lineChoices.breakMs;
    v.showLines = m_lineChoices.showLines ? 1 : 0;
    v.reopenOnReturn = m_lineChoices.reopenOnReturn ? 1 : 0;
}
