// FileDialog: the modal open and save dialogs.
//
// The filter is written in the classic form, pairs of description and
// patterns separated by '|' and ended by "||":
//   "Text (*.txt)|*.txt|All (*.*)|*.*||"   (patterns within a pair by ';').
// "*.*" matches every file. The default extension is added to a typed name
// that has none. A save dialog with OFN_OVERWRITEPROMPT asks before it
// chooses an existing file. DoModal gives IDOK when the user chose a file,
// IDCANCEL otherwise; GetPathName is the full path, GetFileName its last
// part, both in code page 936 for showing; GetNativePath is the chosen path
// as the file system spells it, which is what a file is opened by (a name
// may hold characters code page 936 lacks). The filter's descriptions are
// shown as written. In test mode (modal_seam.h) no dialog is shown: the
// answer, a code page 936 path, comes from the seam. Texts are code page
// 936. Window thread only.
#pragma once

#include <string>

#include "platform/files/file.h"

namespace platform::toolkit {

class Window;

inline constexpr unsigned OFN_HIDEREADONLY = 0x0004;
inline constexpr unsigned OFN_OVERWRITEPROMPT = 0x0002;

class FileDialog {
public:
    FileDialog(bool openFileDialog, std::string defaultExt = {}, std::string fileName = {},
               unsigned flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, std::string filter = {},
               Window* parent = nullptr);

    void SetTitle(std::string title) { title_ = std::move(title); }
    int DoModal();
    std::string GetPathName() const { return path_; }
    std::string GetFileName() const;
    const platform::NativePath& GetNativePath() const { return nativePath_; }

private:
    bool open_;
    std::string defaultExt_;
    std::string fileName_;
    unsigned flags_;
    std::string filter_;
    Window* parent_;
    std::string title_;
    std::string path_;
    platform::NativePath nativePath_;
};

}  // namespace platform::toolkit
