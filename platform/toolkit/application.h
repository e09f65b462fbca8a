// The application: the toolkit's start, the main window and the title.
//
// ToolkitSession starts the toolkit for its lifetime (the window system
// connection, the key pre-translation, the backend's own texts in Simplified
// Chinese like the windows' texts, the window thread is the thread that made
// it). Sessions nest; the outermost one starts and ends the toolkit.
// Application::Run makes a session, calls InitInstance and, when that returns
// true, serves messages until the main window is gone; then ExitInstance. While
// Run runs, the system's requests to end the program from outside (on Linux
// SIGTERM, SIGINT and SIGHUP) are requests to quit: the message boxes and file
// dialogs open, or shown until the main window is gone, are cancelled and the
// main window is sent WM_CLOSE, as when the user closes it; a second such
// request ends the process at once. An Application object may be a static
// object: it touches nothing of the window system until Run.
//
// The main window is what SetMainWnd names. Destroying it starts the
// teardown of window-thread requests (window_thread.h); setting a new main
// window, or the end of the Application object, ends it. GetMainWnd() gives its handle
// to any thread while the window exists, and an empty handle before it is
// made and after it is gone. The application's title is the name given to
// the constructor, or the executable's name without directory and
// extension; message boxes without a caption take it.
//
// Threads: GetMainWnd and GetAppTitle from any thread; the rest on the
// window thread.
#pragma once

#include <string>

#include "platform/toolkit/window_handle.h"

namespace platform::toolkit {

class Window;

class ToolkitSession {
public:
    ToolkitSession(int argc = 0, char** argv = nullptr);
    ~ToolkitSession();
    ToolkitSession(const ToolkitSession&) = delete;
    ToolkitSession& operator=(const ToolkitSession&) = delete;

private:
    bool ownsApplication_ = false;
};

class Application {
public:
    explicit Application(std::string appName = {});  // code page 936
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    int Run(int argc, char** argv);
    virtual bool InitInstance() { return false; }
    virtual int ExitInstance() { return 0; }

    // Makes window the main window (nullptr: none); clears the teardown of
    // requests (window_thread.h) when window is not null.
    void SetMainWnd(Window* window);
    Window* GetMainWindow() const { return mainWindow_; }

    static Application* Current();

private:
    std::string appName_;
    Window* mainWindow_ = nullptr;
};

WindowHandle GetMainWnd();
std::string GetAppTitle();  // code page 936

}  // namespace platform::toolkit
