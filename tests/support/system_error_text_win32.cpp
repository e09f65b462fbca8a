/*
 * Gives the refused-access message as Windows words ERROR_ACCESS_DENIED, through systemMessage.
 */
#include "platform/win32/windows_api.h"

#include "tests/support/system_error_text.h"

namespace testing_support {

std::string AccessDeniedText() { return platform::win32::systemMessage(ERROR_ACCESS_DENIED); }

}  // namespace testing_support
