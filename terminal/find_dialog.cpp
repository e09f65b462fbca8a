/*
 * Builds the find dialog from a template made in code and carries a SearchQuery through it. The
 * constructor copies the query and seeds the int mirrors the check boxes need. DoDataExchange
 * moves the text and the boxes between the controls and the object, then folds the ints back into
 * the query's flags. Only the Previous button has an entry in the message map: it validates the
 * controls and ends the dialog with kFindPrevious.
 */
#include "terminal/find_dialog.h"

#include "platform/toolkit/data_exchange.h"
#include "platform/toolkit/message_map.h"

using namespace platform::toolkit;

namespace {

constexpr int IDC_FIND_TEXT = 0x8150;
constexpr int IDC_FIND_HEX = 0x8151;
constexpr int IDC_FIND_CASE = 0x8152;
constexpr int IDC_FIND_PREVIOUS = 0x8153;
constexpr int IDC_FIND_LABEL = 0x8154;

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

DialogTemplate FindTemplate() {
    constexpr std::uint32_t kTab = WS_VISIBLE | WS_TABSTOP;
    DialogTemplate t;
    t.caption = "查找";
    t.cx = 256;
    t.cy = 60;
    t.style = DS_CAPTION | DS_SYSMENU | DS_VISIBLE;
    auto& c = t.controls;
    c.push_back(Ctl(ControlKind::StaticText, IDC_FIND_LABEL, "查找内容(&N):", 7, 9, 46, 8,
                    WS_VISIBLE | WS_GROUP));
    c.push_back(Ctl(ControlKind::Edit, IDC_FIND_TEXT, "", 54, 7, 128, 12,
                    kTab | WS_BORDER | ES_AUTOHSCROLL));
    c.push_back(Ctl(ControlKind::AutoCheckBox, IDC_FIND_HEX, "HEX 字节(&H)", 7, 27, 70, 10, kTab));
    c.push_back(
        Ctl(ControlKind::AutoCheckBox, IDC_FIND_CASE, "区分大小写(&C)", 80, 27, 80, 10, kTab));
    // Find next is IDOK and carries BS_DEFPUSHBUTTON, so Enter selects it and its result equals
    // kFindNext.
    c.push_back(Ctl(ControlKind::PushButton, IDOK, "查找下一个(&F)", 189, 6, 60, 14,
                    kTab | BS_DEFPUSHBUTTON));
    c.push_back(
        Ctl(ControlKind::PushButton, IDC_FIND_PREVIOUS, "查找上一个(&P)", 189, 23, 60, 14, kTab));
    c.push_back(Ctl(ControlKind::PushButton, IDCANCEL, "取消", 189, 40, 60, 14, kTab));
    return t;
}

}  // namespace

CFindDlg::CFindDlg(const SearchQuery& query, Window* parent)
    : Dialog(FindTemplate(), parent),
      query_(query),
      hex_(query.hex ? 1 : 0),
      matchCase_(query.matchCase ? 1 : 0) {}

void CFindDlg::DoDataExchange(DataExchange& dx) {
    Dialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_FIND_TEXT, query_.text);
    DDX_Check(dx, IDC_FIND_HEX, hex_);
    DDX_Check(dx, IDC_FIND_CASE, matchCase_);
    // The flags are derived after the exchange in both directions; when the exchange only fills
    // the controls, this rewrites the same values.
    query_.hex = hex_ != 0;
    query_.matchCase = matchCase_ != 0;
}

const MessageMap* CFindDlg::GetMessageMap() const {
    using M = MapFor<CFindDlg>;
    static const MessageMap map({
        M::OnCommand(BN_CLICKED, IDC_FIND_PREVIOUS, &CFindDlg::OnFindPrevious),
    });
    return &map;
}

void CFindDlg::OnFindPrevious() {
    // UpdateData(true) reads the controls into query_ first; if that exchange fails, the dialog
    // stays open.
    if (!UpdateData(true)) return;
    EndDialog(kFindPrevious);
}
