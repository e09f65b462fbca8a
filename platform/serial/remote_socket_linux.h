// The Linux pieces of the remote port's socket door (internal to the serial
// room; the calls and the wake are in remote_socket.h): the socket is an
// owned file descriptor, and a wake is an eventfd, by which a caller
// blocked in poll beside its socket is released.
#pragma once

#include "platform/unique_fd.h"

namespace platform::remote_socket {

using SocketValue = int;
using UniqueSocket = UniqueFd;

}  // namespace platform::remote_socket
