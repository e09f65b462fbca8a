// The one file of the serial room that includes the kernel's <asm/termbits.h>
// (for struct termios2, BOTHER and TCGETS2/TCSETS2). It must never include
// <termios.h>, directly or through another header: the two both define
// struct termios, differently. See termios2_linux.h.
#include "platform/serial/termios2_linux.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/serial/device_errors_linux.h"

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

bool rateWithinTolerance(std::uint32_t asked, std::uint32_t reported) {
    const std::uint64_t difference = asked > reported ? asked - reported : reported - asked;
    return difference * 100 <= std::uint64_t{asked} * kRateTolerancePercent;
}

Status refused(std::uint32_t rate, const std::string& reason) {
    return Status::failure(kRefused, "rate " + std::to_string(rate) + " refused: " + reason);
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
    return KernelLine{t.c_cflag, t.c_ospeed, (t.c_iflag & INPCK) != 0};
}

Status applyLine(int fd, const ControlFlags& flags, std::uint32_t rate, bool checkParity) {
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
    if (checkParity)
        wanted.c_iflag |= static_cast<tcflag_t>(INPCK);
    else
        wanted.c_iflag &= ~static_cast<tcflag_t>(INPCK);

    if (setTermios(fd, wanted) != 0) {
        const int error = errno;
        setTermios(fd, previous);
        if (meansDeviceGone(error)) return deviceGone("set line setting", error);
        return refused(rate, std::string("the driver answered: ") + std::strerror(error));
    }
    termios2 now{};
    if (Status got = getTermios(fd, now); !got) return got;
    if (!rateWithinTolerance(rate, now.c_ospeed)) {
        setTermios(fd, previous);
        return refused(rate, "the driver set " + std::to_string(now.c_ospeed));
    }
    return {};
}

}  // namespace platform::line_control
