// The one file of the serial room that includes the kernel's <asm/termbits.h>
// (for struct termios2, BOTHER and TCGETS2/TCSETS2). It must never include
// <termios.h>, directly or through another header: the two both define
// struct termios, differently. See termios2_linux.h.
#include "platform/serial/termios2_linux.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/serial/device_errors_linux.h"
#include "platform/serial/driver_stand_in.h"

namespace platform::line_control {
namespace {

using serial_errors::deviceGone;
using serial_errors::meansDeviceGone;
using serial_errors::systemFailure;

Status getTermios(int fd, termios2& out) {
    if (::ioctl(fd, TCGETS2, &out) != 0) return systemFailure("read line setting");
    return {};
}

// TCSETS2 takes effect at once, without waiting for output to drain: a
// pseudo-terminal whose other side never reads would otherwise hold us.
int setTermios(int fd, const termios2& settings) { return ::ioctl(fd, TCSETS2, &settings); }

Status refused(std::uint32_t rate, const std::string& reason) {
    return Status::failure(kRefused, "rate " + std::to_string(rate) + " refused: " + reason);
}

// Unix98 pseudo-terminal slaves (devpts) have majors 136 to 143.
bool isPseudoTerminal(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return false;
    const unsigned major = ::major(info.st_rdev);
    return major >= 136 && major <= 143;
}

// Never destroyed, like everything a device may reach while the port
// object, a global, closes at exit.
struct StandInSlot {
    std::mutex lock;
    DriverStandIn standIn;
};

StandInSlot& standInSlot() {
    static StandInSlot* slot = new StandInSlot;
    return *slot;
}

DriverStandIn currentStandIn() {
    StandInSlot& slot = standInSlot();
    std::scoped_lock guard(slot.lock);
    return slot.standIn;
}

void putFlow(termios2& t, FlowControl flow) {
    const FlowFlags f = flowFlags(flow);
    t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(f.controlMask)) | f.controlSet;
    t.c_iflag = (t.c_iflag & ~static_cast<tcflag_t>(f.inputMask)) | f.inputSet;
}

// What a stand-in driver makes of an accepted setting becomes the device's.
Status applyStandIn(int fd, const termios2& accepted) {
    DriverStandIn standIn = currentStandIn();
    if (!standIn) return {};
    LineSettings given = lineSettingsFromFlags(accepted.c_cflag, accepted.c_ospeed);
    given.flow = flowFromFlags(accepted.c_cflag, accepted.c_iflag);
    const LineSettings kept = standIn(given);
    termios2 rewritten = accepted;
    rewritten.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
    rewritten.c_cflag |= static_cast<tcflag_t>(wordFormatFlags(kept));
    putFlow(rewritten, kept.flow);
    rewritten.c_ospeed = kept.baudRate;
    rewritten.c_ispeed = kept.baudRate;
    if (setTermios(fd, rewritten) != 0) return systemFailure("driver stand-in");
    return {};
}

}  // namespace

Status makeRaw(int fd) {
    termios2 t{};
    if (Status got = getTermios(fd, t); !got) return got;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY | INPCK | IGNPAR);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    t.c_cflag |= static_cast<tcflag_t>(CREAD | CLOCAL);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (setTermios(fd, t) != 0) return systemFailure("set raw mode");
    return {};
}

Result<KernelLine> readLine(int fd) {
    termios2 t{};
    if (Status got = getTermios(fd, t); !got) return got;
    return KernelLine{t.c_cflag, t.c_ospeed, t.c_iflag};
}

Status applyLine(int fd, const ControlFlags& flags, std::uint32_t rate, FlowControl flow) {
    termios2 previous{};
    if (Status got = getTermios(fd, previous); !got) return got;

    termios2 wanted = previous;
    wanted.c_cflag &= ~static_cast<tcflag_t>(flags.clear);
    wanted.c_cflag |= static_cast<tcflag_t>(flags.set);
    // The input rate field (CIBAUD) at B0 makes the input rate follow the
    // output rate; c_ispeed is filled in as well for drivers that read it.
    wanted.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    wanted.c_cflag |= static_cast<tcflag_t>(BOTHER);
    wanted.c_ospeed = rate;
    wanted.c_ispeed = rate;
    // Another program may have left the check on; it would turn bytes with
    // a parity error into 0x00.
    wanted.c_iflag &= ~static_cast<tcflag_t>(INPCK | IGNPAR | PARMRK);
    putFlow(wanted, flow);

    if (setTermios(fd, wanted) != 0) {
        const int error = errno;
        setTermios(fd, previous);
        if (meansDeviceGone(error)) return deviceGone("set line setting", error);
        return refused(rate, std::string("the driver answered: ") + std::strerror(error));
    }
    if (Status standIn = applyStandIn(fd, wanted); !standIn) {
        setTermios(fd, previous);
        return standIn;
    }
    termios2 now{};
    if (Status got = getTermios(fd, now); !got) return got;
    Status kept = compareKeptLine({wanted.c_cflag, rate}, {now.c_cflag, now.c_ospeed},
                                  isPseudoTerminal(fd));
    if (kept && flowFromFlags(now.c_cflag, now.c_iflag) != flow)
        kept = Status::failure(kRefused, "line setting refused: the driver did not keep flow control");
    if (!kept) {
        setTermios(fd, previous);
        return kept;
    }
    return {};
}

}  // namespace platform::line_control

namespace platform {

void installDriverStandIn(DriverStandIn standIn) {
    line_control::StandInSlot& slot = line_control::standInSlot();
    std::scoped_lock guard(slot.lock);
    slot.standIn = std::move(standIn);
}

}  // namespace platform
