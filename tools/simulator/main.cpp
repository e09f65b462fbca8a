// telvarindo-sim: binds a pseudo-terminal as a COM port and plays a device on
// it, so the terminal can be tried, tested and benchmarked without hardware.
// See options.cpp for the usage text and simulator.h for how it behaves.
#include <csignal>
#include <optional>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/devices/device_map.h"
#include "tools/simulator/com_binding.h"
#include "tools/simulator/options.h"
#include "tools/simulator/simulator.h"

namespace {

using platform::Result;
using platform::Status;
using simulator::DeviceParts;
using simulator::Options;

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

int fail(int exitStatus, const std::string& message) {
    std::fprintf(stderr, "telvarindo-sim: %s\n", message.c_str());
    return exitStatus;
}

// Everything but the binding: signals are blocked first, so a signal that
// comes while the port is being made is handled by the loop, with clean-up.
Result<DeviceParts> makeParts(const Options& options) {
    Result<simulator::SignalFd> signals = simulator::SignalFd::create();
    if (!signals) return signals.status();
    Result<simulator::ByteSink> record = options.recordFile.empty()
                                             ? simulator::ByteSink()
                                             : simulator::ByteSink::create(options.recordFile);
    if (!record) return record.status();
    std::optional<simulator::Generator> generator;
    if (options.generator) {
        Result<simulator::Generator> made = simulator::Generator::create(*options.generator);
        if (!made) return made.status();
        generator = std::move(made.value());
    }
    Result<simulator::PseudoTerminal> pty = simulator::PseudoTerminal::create();
    if (!pty) return pty.status();
    // Watch before anyone can learn the path, so no outside open is missed.
    Result<simulator::OpenWatch> watch = simulator::OpenWatch::create(pty.value().slavePath());
    if (!watch) return watch.status();
    std::string line = options.line ? platform::utf8ToCp936(options.line->text) + "\r\n" : "";
    return DeviceParts{std::move(pty.value()),   std::move(signals.value()),
                       std::move(watch.value()), std::move(record.value()),
                       std::move(generator),     std::move(line)};
}

int runDevice(const Options& options) {
    std::signal(SIGPIPE, SIG_IGN);
    Result<DeviceParts> parts = makeParts(options);
    if (!parts) return fail(kFailed, parts.status().message());
    std::string bindings = platform::DeviceRoots::fromEnvironment().bindings;
    if (bindings.empty())
        return fail(kFailed, "no bindings directory (set TELVARINDO_PORTS or HOME)");
    Result<simulator::ComBinding> binding =
        simulator::ComBinding::create(bindings, options.com, parts.value().pty.slavePath());
    if (!binding)
        return fail(binding.status().code() == simulator::kBindingTaken ? kUsageError : kFailed,
                    binding.status().message());
    Result<simulator::Simulator> device = simulator::Simulator::create(options, parts.value());
    if (!device) return fail(kFailed, device.status().message());
    std::printf("COM%d -> %s\n", options.com, parts.value().pty.slavePath().c_str());
    std::fflush(stdout);
    return device.value().run();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Result<Options> options = simulator::parseOptions(args);
    if (!options) return fail(kUsageError, options.status().message());
    if (options.value().showHelp) {
        std::fputs(simulator::kUsage, stdout);
        return 0;
    }
    return runDevice(options.value());
}
