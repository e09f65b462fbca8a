// ComboBox: a drop-down list without an edit field and without sorting.
//
// Entries keep the order in which they were added. Adding to an empty list
// selects nothing; deleting the selected entry leaves no selection; deleting
// an entry before it keeps the same entry selected. CBN_SELCHANGE is raised
// when the user picks an entry (the drop-down, arrow keys or the wheel),
// never by SetCurSel. The window text of the list is the text of the
// selected entry (empty when none). An entry may carry a tooltip: shown
// for the entry under the mouse in the dropped list, and for the selected
// entry over the closed box. Texts are code page 936.
// Window thread only.
#pragma once

#include <string>

#include "platform/toolkit/window.h"

namespace platform::toolkit {

class ComboBox : public Window {
public:
    int AddString(const std::string& text);                // index of the new entry
    int InsertString(int index, const std::string& text);  // -1 appends
    int DeleteString(int index);                           // entries left, or CB_ERR
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;     // CB_ERR when none
    int SetCurSel(int index);  // -1 clears; CB_ERR when out of range (and cleared)
    // The first entry after indexStart (-1: from the first) whose whole text
    // equals text, ignoring ASCII letter case, searching round to the
    // start; CB_ERR when none.
    int FindStringExact(int indexStart, const std::string& text) const;
    std::string GetLBText(int index) const;  // empty when out of range
    void GetLBText(int index, std::string& text) const { text = GetLBText(index); }
    int GetLBTextLen(int index) const;  // CB_ERR when out of range
    // The entry's tooltip; an empty text shows none. Out of range: nothing.
    void SetItemTip(int index, const std::string& text);
    std::string GetItemTip(int index) const;  // empty when none or out of range
};

}  // namespace platform::toolkit
