// Ingest from a remote port against a local one, in one run.
//
// Remote: ser2net (/usr/sbin/ser2net, started here with its own YAML on
// 127.0.0.1 and a free port) serves a pseudo-terminal as rfc2217://; the
// benchmark writes into the pseudo-terminal's master and reads through
// SerialDevice on the URL, as the port's watcher does (waitEvent, then read
// what is queued). Local: the same bytes through a pseudo-terminal opened
// directly. Printed for each: MB/s and the reading thread's CPU time per MiB.
// The bytes are random, so about one in 256 is an 0xFF the server doubles;
// a third run sends nothing but 0xFF (every byte doubled on the wire).
//   remote_ingest_bench [MiB]   (default 64)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "bench/serial/bench_pty.h"
#include "platform/serial/serial_device.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;


double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

pid_t startSer2net(const std::string& slave, int port, const std::string& dir) {
    const std::string config = dir + "/ser2net.yaml";
    std::ofstream(config) << "%YAML 1.1\n---\nconnection: &line\n"
                          << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << port << "\n"
                          << "  connector: serialdev," << slave << ",921600n81,local\n";
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string pidFile = dir + "/ser2net.pid";
        ::execl("/usr/sbin/ser2net", "ser2net", "-n", "-d", "-c", config.c_str(), "-P",
                pidFile.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

struct Figures {
    double seconds = 0;
    double cpuSeconds = 0;
    bool complete = false;
    std::size_t wakes = 0;  // waitEvent returns
};

// Writes `data` into the master on a thread while this one reads it through
// the device as the watcher would.
Figures ingest(platform::SerialDevice& device, int master, const std::string& data) {
    std::thread writer([&] {
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(master, data.data() + done, std::min<std::size_t>(65536, data.size() - done));
            if (n > 0) done += static_cast<std::size_t>(n);
            else std::this_thread::sleep_for(100us);
        }
    });
    device.setEventMask(platform::kEventRxChar);
    std::string buffer(1 << 16, '\0');
    std::size_t got = 0;
    std::size_t wakes = 0;
    const auto started = Clock::now();
    const double cpuAtStart = threadCpuSeconds();
    while (got < data.size() && Clock::now() - started < 120s) {
        auto event = device.waitEvent();
        if (!event) break;
        ++wakes;
        for (;;) {
            auto n = device.read(buffer.data(), buffer.size());
            if (!n || n.value() == 0) break;
            got += n.value();
        }
    }
    Figures f{std::chrono::duration<double>(Clock::now() - started).count(),
              threadCpuSeconds() - cpuAtStart, got == data.size(), wakes};
    writer.join();
    return f;
}

void print(const char* what, const Figures& f, std::size_t bytes) {
    const double mib = static_cast<double>(bytes) / (1 << 20);
    std::printf("%-28s %8.1f MB/s  %7.2f ms CPU per MiB  %6.0f wakes per MiB%s\n", what,
                static_cast<double>(bytes) / 1e6 / f.seconds, f.cpuSeconds * 1000 / mib,
                static_cast<double>(f.wakes) / mib, f.complete ? "" : "  (INCOMPLETE)");
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    std::string randomBytes(mib << 20, '\0');
    std::mt19937 generator(27);
    for (char& c : randomBytes) c = static_cast<char>(generator());
    std::string allFF(mib << 20, '\xff');

    char dir[] = "/tmp/remote-bench-XXXXXX";
    if (::mkdtemp(dir) == nullptr) return 1;
    for (const auto* data : {&randomBytes, &allFF}) {
        BenchPty local;
        platform::SerialDevice localDevice;
        if (!localDevice.open(local.slavePath).ok()) return 1;
        print(data == &randomBytes ? "local pty, random" : "local pty, all 0xFF", ingest(localDevice, local.master, *data),
              data->size());
        localDevice.close();

        BenchPty served;
        const int port = freePort();
        const pid_t server = startSer2net(served.slavePath, port, dir);
        platform::SerialDevice remote;
        platform::Status opened;
        for (int i = 0; i < 200; ++i) {
            opened = remote.open("rfc2217://127.0.0.1:" + std::to_string(port));
            if (opened.ok()) break;
            std::this_thread::sleep_for(20ms);
        }
        if (!opened.ok()) {
            std::fprintf(stderr, "%s\n", opened.message().c_str());
            return 1;
        }
        remote.configure({921600, 8, platform::Parity::None, platform::StopBits::One});
        print(data == &randomBytes ? "ser2net loopback, random" : "ser2net loopback, all 0xFF",
              ingest(remote, served.master, *data), data->size());
        remote.close();
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
    }
    std::remove((std::string(dir) + "/ser2net.yaml").c_str());
    std::remove((std::string(dir) + "/ser2net.pid").c_str());
    ::rmdir(dir);
    return 0;
}
