/*
 * Builds the extension panel's control list once and hands out the same template on every call.
 * Ctl fills one ControlTemplate from its arguments, and AddSlotRow adds the three controls of one
 * preset slot, taking their ids from the slot tables. MakeExtendTemplate pushes everything in one
 * sequence, and push order is tab order. Tabbing therefore runs through slots 1 to 10, then the
 * loop-send row, then slots 11 to 25, then the file row.
 */
#include "resources/extend_template.h"

#include <string>

#include "resources/resource.h"

namespace {

using namespace platform::toolkit;
using K = ControlKind;

// Every control is made visible. kTab adds a tab stop, kLabel starts a new group, and kEdit adds a
// border and horizontal scrolling to kTab.
constexpr std::uint32_t kChild = WS_VISIBLE;
constexpr std::uint32_t kTab = kChild | WS_TABSTOP;
constexpr std::uint32_t kLabel = kChild | WS_GROUP;
constexpr std::uint32_t kEdit = kTab | WS_BORDER | ES_AUTOHSCROLL;

ControlTemplate Ctl(ControlKind kind, int id, const char* caption, int x, int y, int cx, int cy,
                    std::uint32_t style) {
    ControlTemplate c;
    c.kind = kind;
    c.id = id;
    c.caption = caption;
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    c.style = style;
    return c;
}

// Slot n (1 to 25) is one row: its HEX box, its edit and its send button
// captioned n, 12 units below the row before.
void AddSlotRow(std::vector<ControlTemplate>& controls, int n) {
    // n must be 1..kSlotCount, because i indexes the id tables. Slot 1 sits at y 89 and slot 25 at
    // 89 + 12 * 24 = 377, so its 12-unit row ends at 389, inside the group box that ends at 2 +
    // 396 = 398.
    const int i = n - 1;
    const int y = 89 + 12 * i;
    // The check box is 10 units high, so the 1-unit offset centres it in the 12-unit row.
    controls.push_back(Ctl(K::AutoCheckBox, IDC_SLOT_HEX[i], "", 5, y + 1, 10, 10, kTab));
    controls.push_back(Ctl(K::Edit, IDC_SLOT_TEXT[i], "", 15, y, 106, 12, kEdit));
    // The button caption is the slot number in decimal, so slot 12 shows 12.
    const std::string caption = std::to_string(n);
    controls.push_back(Ctl(K::PushButton, IDC_SLOT_SEND[i], caption.c_str(), 121, y, 19, 12, kTab));
}

void AddSlotRows(std::vector<ControlTemplate>& controls, int first, int last) {
    for (int n = first; n <= last; ++n) AddSlotRow(controls, n);
}

DialogTemplate MakeExtendTemplate() {
    DialogTemplate t;
    t.id = IDD_EXTEND;
    t.cx = 147;
    t.cy = 400;
    t.fontFace = "宋体";
    t.fontPointSize = 9;
    t.style = DS_CHILD;
    auto& c = t.controls;
    c.push_back(Ctl(K::GroupBox, IDC_EXT_GROUP, "扩展", 0, 2, 143, 396, kChild));
    c.push_back(Ctl(K::AutoCheckBox, IDC_NEWLINE, "自动换行", 5, 48, 40, 12, kTab));
    c.push_back(Ctl(K::StaticText, IDC_FRAME_GAP_LABEL, ",帧间最小间隔", 47, 50, 53, 8,
                    kLabel | SS_CENTER));
    c.push_back(Ctl(K::Edit, IDC_FRAME_GAP, "", 103, 48, 25, 11, kEdit | ES_NUMBER));
    c.push_back(Ctl(K::StaticText, IDC_FRAME_GAP_UNIT, "ms", 131, 49, 9, 8, kLabel | SS_CENTER));
    // This column heading sits above the first slot row at y 89 and has no id of its own.
    c.push_back(Ctl(K::StaticText, -1, "HEX?        字符串           发送", 5, 78, 135, 8,
                    kLabel | SS_LEFT));
    AddSlotRows(c, 1, 10);
    c.push_back(Ctl(K::AutoCheckBox, IDC_LOOP_SEND, "循环发送以下数据", 5, 62, 73, 12, kTab));
    c.push_back(Ctl(K::Edit, IDC_LOOP_INTERVAL, "", 103, 62, 25, 11, kEdit | ES_NUMBER));
    c.push_back(
        Ctl(K::StaticText, IDC_LOOP_INTERVAL_LABEL, ",间隔", 79, 64, 21, 8, kLabel | SS_CENTER));
    c.push_back(
        Ctl(K::StaticText, IDC_LOOP_INTERVAL_UNIT, "ms", 131, 63, 9, 8, kLabel | SS_CENTER));
    AddSlotRows(c, 11, 25);
    c.push_back(Ctl(K::Edit, IDC_FILE_PATH, "", 5, 13, 134, 12, kEdit));
    c.push_back(Ctl(K::PushButton, IDC_CHOOSE_FILE, "选择文件", 46, 29, 42, 14, kTab));
    c.push_back(Ctl(K::PushButton, IDC_SEND_FILE, "发送文件", 95, 29, 42, 14, kTab));
    return t;
}

}  // namespace

const DialogTemplate& ExtendTemplate() {
    // Built on the first call only, and every caller shares this one object.
    static const DialogTemplate t = MakeExtendTemplate();
    return t;
}
