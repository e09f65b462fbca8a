// Qt's own texts (the file dialogs, the standard buttons, the menus Qt draws
// itself) in Simplified Chinese, the language of every text of the windows,
// whatever the user's locale says. Toolkit-internal.
#pragma once

namespace platform::toolkit::detail {

// Loads Qt's Simplified Chinese catalogue from Qt's translations directory
// and installs it into the application; false (and one line on stderr) when
// the catalogue is missing, in which case Qt's texts stay in English.
bool InstallQtTranslations();
void RemoveQtTranslations();

}  // namespace platform::toolkit::detail
