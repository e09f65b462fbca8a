/*
 * Defines FileDialog's constructor, which only stores its arguments in members; it shows no dialog
 * and checks nothing.
 */
#include "platform/toolkit/file_dialog.h"

namespace platform::toolkit {

// The strings are moved into their members, and parent is kept as a plain pointer.
FileDialog::FileDialog(bool openFileDialog, std::string defaultExt, std::string fileName,
                       unsigned flags, std::string filter, Window* parent)
    : open_(openFileDialog),
      defaultExt_(std::move(defaultExt)),
      fileName_(std::move(fileName)),
      flags_(flags),
      filter_(std::move(filter)),
      parent_(parent) {}

}  // namespace platform::toolkit
