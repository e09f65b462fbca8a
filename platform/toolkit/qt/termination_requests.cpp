/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call on the window thread through a self-pipe. The
 * handler writes one byte to a non-blocking pipe. A QSocketNotifier on the read end wakes the
 * event loop, and ServeRequest drains the pipe and calls the stored callback. A second install
 * while installed does nothing, and so does a failed pipe2. Remove does nothing unless installed,
 * and only resets handlers that are still OnSignal.
 */
#include "platform/toolkit/qt/termination_requests.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace platform::toolkit::detail {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
QSocketNotifier* g_notifier = nullptr;
std::function<void()> g_onRequest;

void OnSignal(int) {
    // errno is saved and restored because sigaction and write may change it under the code the
    // signal interrupted.
    const int saved = errno;
    // The next one is not asked again: a quit that hangs can still be ended.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int number : kSignals) ::sigaction(number, &defaults, nullptr);
    const char byte = 1;
    // If the pipe is full the non-blocking write fails, but the bytes already pending still wake
    // the reader.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void ServeRequest() {
    char bytes[16];
    // Reads until the non-blocking pipe is empty, so several signals before one wake-up give a
    // single request.
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    if (g_onRequest) g_onRequest();
}

}  // namespace

void InstallTerminationRequests(std::function<void()> onRequest) {
    if (g_notifier) return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_onRequest = std::move(onRequest);
    g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(g_notifier, &QSocketNotifier::activated, [] { ServeRequest(); });
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals) {
        // A signal the program was started to ignore (nohup) stays ignored.
        struct sigaction before {};
        if (::sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(number, &action, nullptr);
    }
}

void RemoveTerminationRequests() {
    if (!g_notifier) return;
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int number : kSignals) {
        struct sigaction now {};
        if (::sigaction(number, nullptr, &now) == 0 && now.sa_handler == &OnSignal)
            ::sigaction(number, &defaults, nullptr);
    }
    delete g_notifier;
    g_notifier = nullptr;
    g_onRequest = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

}  // namespace platform::toolkit::detail
