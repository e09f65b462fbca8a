/* Preloaded into Wine for the Windows tests (LD_PRELOAD, see
 * scripts/wine-run.sh): makes a pseudo-terminal answer like a serial port
 * where Wine needs it to.
 *
 * Wine's serial code waits for comm events by polling the modem lines and
 * the interrupt counters (TIOCMGET, TIOCGICOUNT, and TIOCMIWAIT where it
 * waits for a line change). A pseudo-terminal has no modem lines and refuses
 * all three (ENOTTY), so GetCommModemStatus fails with error 50 and every
 * overlapped WaitCommEvent ends after ~2 ms with error 995 and no events.
 * Here, only after the real call has failed (other than with EIO, the
 * hang-up of a pulled device) and only on a pseudo-terminal:
 *   TIOCMGET     the lines of a connected device (DTR, RTS, CTS, DSR, CD);
 *   TIOCGICOUNT  counters that never move;
 *   TIOCMIWAIT   no line ever changes: waits until the terminal hangs up
 *                or 100 ms pass, then says "look again";
 *   TIOCMBIS, TIOCMBIC, TIOCMSET  DTR and RTS set as asked (nobody sees
 *                them; once TIOCMGET answers, SetCommState sets DTR and RTS
 *                and would fail with error 87 on the refusal).
 * A pseudo-terminal also forces 8 data bits without parity whatever is set
 * (the kernel's pty_set_termios), so a line setting could never be read back
 * as given; worse, glibc's tcsetattr fails with EINVAL when asked for
 * another word size or parity on one (measured on Debian 12), which would
 * make every later SetCommState fail once tcgetattr reported them. For
 * pseudo-terminals only, tcsetattr's word size and parity bits are
 * remembered per terminal and the terminal itself is given what it keeps
 * (8 bits, no parity); tcgetattr reports the remembered bits, as a UART
 * keeps them. Everything else passes through untouched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <linux/serial.h>
#include <poll.h>
#include <pthread.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

/* Unix98 pseudo-terminal slaves: majors 136..143. */
static int is_pty(int fd, dev_t *device) {
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return 0;
    if (major(info.st_rdev) < 136 || major(info.st_rdev) > 143) return 0;
    if (device) *device = info.st_rdev;
    return 1;
}

typedef int (*ioctl_fn)(int, unsigned long, ...);
typedef int (*tcgetattr_fn)(int, struct termios *);
typedef int (*tcsetattr_fn)(int, int, const struct termios *);

int ioctl(int fd, unsigned long request, ...) {
    static ioctl_fn real;
    if (!real) real = (ioctl_fn)dlsym(RTLD_NEXT, "ioctl");
    va_list args;
    va_start(args, request);
    void *argument = va_arg(args, void *);
    va_end(args);
    const int result = real(fd, request, argument);
    /* A terminal that has hung up (its master closed: the device pulled)
     * fails with EIO, as a pulled adapter does; that is passed on. */
    if (result == 0 || errno == EIO || !is_pty(fd, NULL)) return result;
    const int error = errno;
    switch (request) {
        case TIOCMGET:
            *(int *)argument = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR | TIOCM_CD;
            return 0;
        case TIOCGICOUNT:
            memset(argument, 0, sizeof(struct serial_icounter_struct));
            return 0;
        case TIOCMBIS:
        case TIOCMBIC:
        case TIOCMSET:
            return 0;
        case TIOCMIWAIT: {
            struct pollfd hangup = {fd, 0, 0};
            poll(&hangup, 1, 100);
            return 0;
        }
        default:
            errno = error;
            return result;
    }
}

/* The word format last set on each pseudo-terminal. */
#define KEPT_SLOTS 64
#define WORD_FORMAT (CSIZE | PARENB | PARODD | CMSPAR)
static struct {
    dev_t device;
    tcflag_t bits;
} kept[KEPT_SLOTS];
static int kept_count;
static pthread_mutex_t kept_lock = PTHREAD_MUTEX_INITIALIZER;

int tcsetattr(int fd, int when, const struct termios *termios) {
    static tcsetattr_fn real;
    if (!real) real = (tcsetattr_fn)dlsym(RTLD_NEXT, "tcsetattr");
    dev_t device;
    if (!is_pty(fd, &device)) return real(fd, when, termios);
    struct termios given = *termios;
    given.c_cflag = (given.c_cflag & ~WORD_FORMAT) | CS8;
    const int result = real(fd, when, &given);
    if (result != 0) return result;
    pthread_mutex_lock(&kept_lock);
    int slot = 0;
    while (slot < kept_count && kept[slot].device != device) ++slot;
    if (slot == kept_count && kept_count < KEPT_SLOTS) ++kept_count;
    if (slot < KEPT_SLOTS) {
        kept[slot].device = device;
        kept[slot].bits = termios->c_cflag & WORD_FORMAT;
    }
    pthread_mutex_unlock(&kept_lock);
    return result;
}

int tcgetattr(int fd, struct termios *termios) {
    static tcgetattr_fn real;
    if (!real) real = (tcgetattr_fn)dlsym(RTLD_NEXT, "tcgetattr");
    const int result = real(fd, termios);
    dev_t device;
    if (result != 0 || !is_pty(fd, &device)) return result;
    pthread_mutex_lock(&kept_lock);
    for (int slot = 0; slot < kept_count; ++slot) {
        if (kept[slot].device != device) continue;
        termios->c_cflag = (termios->c_cflag & ~WORD_FORMAT) | kept[slot].bits;
        break;
    }
    pthread_mutex_unlock(&kept_lock);
    return result;
}
