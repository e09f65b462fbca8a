/*
 * Gives the refused-access message as strerror words EACCES.
 */
#include <cerrno>
#include <cstring>

#include "tests/support/system_error_text.h"

namespace testing_support {

std::string AccessDeniedText() { return std::strerror(EACCES); }

}  // namespace testing_support
