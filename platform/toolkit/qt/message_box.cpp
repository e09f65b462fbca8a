/*
 * Shows a modal Qt message box for the classic message-box call. The icon bits choose the Qt icon,
 * the button bits choose OK alone or OK and Cancel, and the answer maps back to IDOK or IDCANCEL.
 * The owner is the caller's window or else the window most likely in front.
 */
#include "platform/toolkit/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include "platform/toolkit/application.h"
#include "platform/toolkit/backend.h"
#include "platform/toolkit/qt/text.h"
#include "platform/toolkit/qt/window_core.h"
#include "platform/toolkit/window.h"

namespace platform::toolkit {

namespace {

QMessageBox::Icon IconOf(unsigned type) {
    // The icon is read from the bits 0xF0; any other value there shows no icon.
    switch (type & 0xF0) {
        case MB_ICONERROR:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONWARNING:
            return QMessageBox::Warning;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// Tries in order the given live window's top-level window, the active modal widget, the active
// window and the application's live main window; null when none applies.
QWidget* OwnerOf(Window* parent) {
    if (parent && parent->IsWindow()) return parent->Core()->widget->window();
    if (QWidget* active = QApplication::activeModalWidget()) return active;
    if (QWidget* active = QApplication::activeWindow()) return active;
    if (Application* app = Application::Current()) {
        Window* main = app->GetMainWindow();
        if (main && main->IsWindow()) return main->Core()->widget;
    }
    return nullptr;
}

}  // namespace

namespace detail {

int ShowMessageBox(Window* parent, const std::string& text, const std::string& caption,
                   unsigned type) {
    // Without a QApplication nothing is shown and the answer is Cancel.
    if (!qApp) return IDCANCEL;
    // Only MB_OKCANCEL adds Cancel; every other button style shows OK alone.
    const bool okCancel = (type & 0x0F) == MB_OKCANCEL;
    QMessageBox box(IconOf(type), FromCp936(caption), FromCp936(text),
                    okCancel ? (QMessageBox::Ok | QMessageBox::Cancel) : QMessageBox::Ok,
                    OwnerOf(parent));
    // Escape answers Cancel, or OK when it is the only button.
    box.setEscapeButton(okCancel ? QMessageBox::Cancel : QMessageBox::Ok);
    DispatchScope scope;  // windows destroyed meanwhile wait for us
    const int answer = box.exec();
    return answer == QMessageBox::Ok ? IDOK : IDCANCEL;
}

}  // namespace detail

}  // namespace platform::toolkit
