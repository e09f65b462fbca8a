#include "platform/toolkit/application.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <string>

#include "platform/toolkit/backend.h"
#include "platform/toolkit/messages.h"
#include "platform/toolkit/qt/keyboard_router.h"
#include "platform/toolkit/qt/qt_translations.h"
#include "platform/toolkit/qt/termination_requests.h"
#include "platform/toolkit/qt/text.h"
#include "platform/toolkit/window.h"

namespace platform::toolkit {

namespace {

// A request to quit from outside (a signal): Qt's modal dialogs open are
// cancelled, then the main window is closed as by its close button, so its
// own close runs (what it keeps is saved). Until the main window is gone
// this is done again every 100 ms: a box shown later (the window may still
// be starting, or its close may ask something) is cancelled too, and the
// window closes once it is made.
void CloseForQuitRequest() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible() && dialog->isModal()) dialog->reject();
    }
    Application* app = Application::Current();
    Window* main = app ? app->GetMainWindow() : nullptr;
    if (!main) return;
    if (main->IsWindow()) main->PostMessage(WM_CLOSE);
    QTimer::singleShot(100, &CloseForQuitRequest);
}

// Arguments for a QApplication made without any: it keeps a reference.
int g_argc = 1;
char g_arg0[] = "application";
char* g_argv[] = {g_arg0, nullptr};

}  // namespace

namespace detail {

std::string ExecutableName() {
    QString path = qApp ? QCoreApplication::applicationFilePath() : QString();
    if (path.isEmpty()) return "application";
    path = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot > 0) path.truncate(dot);
    return ToCp936(path);
}

}  // namespace detail

// --- ToolkitSession

namespace {
int g_sessionDepth = 0;  // sessions nest: only the outermost starts and stops
}  // namespace

ToolkitSession::ToolkitSession(int argc, char** argv) {
    if (g_sessionDepth++ > 0) return;
    if (!qApp) {
        static int storedArgc = 0;
        if (argc > 0 && argv) {
            storedArgc = argc;
            new QApplication(storedArgc, argv);
        } else {
            new QApplication(g_argc, g_argv);
        }
        ownsApplication_ = true;
    }
    detail::InstallQtTranslations();
    detail::StartWindowThreadService();
    detail::InstallKeyboardRouter();
}

ToolkitSession::~ToolkitSession() {
    if (--g_sessionDepth > 0) return;
    detail::RemoveKeyboardRouter();
    detail::StopWindowThreadService();
    detail::RemoveQtTranslations();
    if (ownsApplication_) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete qApp;
    }
}

// --- Application

int Application::Run(int argc, char** argv) {
    ToolkitSession session(argc, argv);
    detail::PublishAppTitle(appName_.empty() ? detail::ExecutableName() : appName_);
    detail::InstallTerminationRequests(&CloseForQuitRequest);
    if (InitInstance()) {
        // Serve messages until the main window is gone.
        while (mainWindow_ && mainWindow_->IsWindow())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    detail::RemoveTerminationRequests();
    return ExitInstance();
}

}  // namespace platform::toolkit
