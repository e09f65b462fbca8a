// The open and save dialogs of the Windows backend: the system's dialog with
// our filter's descriptions, the default extension added, the working
// directory kept; paths split as Windows paths without cutting a character;
// the test seam. Run under Wine with a display.
#include "platform/toolkit/win32/windows_toolkit.h"

#include <dlgs.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/application.h"
#include "platform/toolkit/file_dialog.h"
#include "platform/toolkit/modal_seam.h"

namespace {

using namespace platform::toolkit;

// What the timer saw in the dialog, and the name it typed.
struct Driver {
    std::wstring title;
    std::wstring typedName;
    std::vector<std::wstring> filterTexts;
    bool found = false;
};
Driver* g_driver = nullptr;

BOOL CALLBACK FindDialog(HWND hwnd, LPARAM found) {
    wchar_t title[256] = {};
    ::GetWindowTextW(hwnd, title, 256);
    if (::IsWindowVisible(hwnd) && g_driver->title == title) {
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Looks for the dialog; once it is up, reads its file types, types the name
// and presses OK (Enter's command).
void CALLBACK DriveDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) return;
    ::KillTimer(nullptr, timer);
    g_driver->found = true;
    HWND types = ::GetDlgItem(dialog, cmb1);
    const int count = static_cast<int>(::SendMessageW(types, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        ::SendMessageW(types, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        g_driver->filterTexts.push_back(text);
    }
    if (!::SetDlgItemTextW(dialog, cmb13, g_driver->typedName.c_str()))
        ::SetDlgItemTextW(dialog, edt1, g_driver->typedName.c_str());
    ::PostMessageW(dialog, WM_COMMAND, platform::toolkit::win32::sys::IDOK, 0);
}

std::wstring CurrentDirectory() {
    wchar_t dir[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, dir);
    return dir;
}

std::wstring TempFolder() {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    return temp;
}

TEST(WinFileDialog, SaveDialogShowsTheDescriptionsAddsTheExtensionAndKeepsTheDirectory) {
    ToolkitSession session;
    Driver driver;
    driver.title = L"保存接收数据";
    driver.typedName = TempFolder() + L"日志";
    g_driver = &driver;
    const std::wstring before = CurrentDirectory();
    FileDialog dialog(false, "txt", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                      "文本文件 (*.txt)|*.txt|所有文件 (*.*)|*.*||");
    dialog.SetTitle("保存接收数据");
    ::SetTimer(nullptr, 0, 100, DriveDialog);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(driver.found);
    EXPECT_EQ(driver.filterTexts,
              (std::vector<std::wstring>{L"文本文件 (*.txt)", L"所有文件 (*.*)"}));
    EXPECT_EQ(dialog.GetFileName(), "日志.txt");
    EXPECT_EQ(platform::win32::wideFromCp936(dialog.GetPathName()), driver.typedName + L".txt");
    EXPECT_EQ(dialog.GetNativePath().bytes.substr(dialog.GetNativePath().bytes.size() - 10),
              "\xE6\x97\xA5\xE5\xBF\x97.txt");  // 日志.txt in UTF-8
    EXPECT_EQ(CurrentDirectory(), before);
    g_driver = nullptr;
}

TEST(WinFileDialog, TheSeamAnswersAndNamesSplitAtSeparatorsOnly) {
    modal_seam::EnableTestMode(true);
    // 0x5C, the backslash, is also the trail byte of some characters.
    const std::string trailed = "\x81\x5C";
    for (const std::string& path : {"C:\\数据\\" + trailed + ".txt", "D:/a/" + trailed + ".txt"}) {
        modal_seam::QueueFileAnswer(path);
        FileDialog dialog(true, "txt", "", OFN_HIDEREADONLY, "文本文件 (*.txt)|*.txt||");
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.GetPathName(), path);
        EXPECT_EQ(dialog.GetFileName(), trailed + ".txt");
    }
    modal_seam::QueueFileAnswer(std::nullopt);
    FileDialog cancelled(true);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.GetPathName(), "");
    modal_seam::EnableTestMode(false);
}

}  // namespace
