// The system's own words for an access to a file it refused, as its error
// messages give them (code page 936): what a box that shows the system's
// reason must hold. Linux: strerror(EACCES). Windows: the message of
// ERROR_ACCESS_DENIED, in the system's language.
#pragma once

#include <string>

namespace testing_support {

std::string AccessDeniedText();

}  // namespace testing_support
