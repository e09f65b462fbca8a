/*
 * Keeps the installed posting function in an atomic, so a post from any thread reads it without a
 * lock.
 */
#include "port/main_window_link.h"

#include <atomic>

namespace {
std::atomic<MainWindowPostFn> g_post{nullptr};
}

void SetMainWindowPost(MainWindowPostFn post) { g_post.store(post); }

void PostToMainWindow(unsigned message) {
    MainWindowPostFn post = g_post.load();
    if (post != nullptr) post(message);
}
