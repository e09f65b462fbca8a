/*
 * Routes each message box, with its caption resolved, to the test seam in test mode or to the
 * backend otherwise.
 */
#include "platform/toolkit/message_box.h"

#include "platform/toolkit/application.h"
#include "platform/toolkit/backend.h"
#include "platform/toolkit/modal_seam.h"

namespace platform::toolkit {

int MessageBox(const std::string& text, unsigned type) {
    return MessageBox(nullptr, text, std::string(), type);
}

int MessageBox(Window* parent, const std::string& text, const std::string& caption, unsigned type) {
    // Resolved before the test check, so a recorded caption matches what a shown box would carry.
    const std::string title = caption.empty() ? GetAppTitle() : caption;
    if (modal_seam::IsTestMode()) return modal_seam::AnswerBox(text, title, type);
    return detail::ShowMessageBox(parent, text, title, type);
}

}  // namespace platform::toolkit
