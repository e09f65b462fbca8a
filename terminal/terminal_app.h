// The application: runs the terminal window modally and ends with it.
#pragma once

#include "platform/toolkit/application.h"

// Lets the port's watcher post its notices to the application's main window
// (dropped while there is none).
void InstallMainWindowPost();

class CTerminalApp : public platform::toolkit::Application {
public:
    CTerminalApp();
    // Runs the terminal window; always false, so the application ends once
    // the window has closed.
    bool InitInstance() override;
};
