// The dialog font as Qt draws it. Toolkit-internal (Qt-facing).
#pragma once

#include <QFont>
#include <string>

#include "platform/toolkit/dialog_units.h"

namespace platform::toolkit::detail {

QFont DialogFont(const std::string& face, int pointSize);
BaseUnits BaseUnitsOf(const QFont& font);

}  // namespace platform::toolkit::detail
