// How port code reaches the application's main window.
//
// The watcher posts its notices through the function installed here; the
// application installs one that posts to its main window and drops the
// notice once that window is gone. Installing is done while no port is open
// (start-up, tests); posting may come from any thread.
#pragma once

using MainWindowPostFn = void (*)(unsigned message);

void SetMainWindowPost(MainWindowPostFn post);
// Posts message to the main window, or drops it when none is installed.
void PostToMainWindow(unsigned message);
