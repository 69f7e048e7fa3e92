#pragma once
// Saved commands whose rows cannot be read are left out of the app's lists; each is named once in a
// warning of the catalogue's category, whichever load or reload met it first.
namespace runyard {

// Installs the warning for the whole process; later calls change nothing.
void warnAboutUnreadableCommands();

} // namespace runyard
