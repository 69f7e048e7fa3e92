#pragma once
// The app's diagnostics: one Qt logging category per area, and one path for all of them. A message of
// these categories is one line that goes to the system log under the area's name (the part after
// "runyard.") and, by how it is written, also to a stream:
//   toOutput:   standard output, for failures the app carries on from and notices
//   toError:    standard error
//   systemOnly: the system log alone
// Failures that the user must see are shown in the window as well (AppState's alert); these lines are
// for whoever reads the terminal the app was started from or the system log. Other categories (Qt's
// own) keep Qt's handling. Safe on any thread.
#include <QLoggingCategory>
#include <string_view>

namespace runyard::log {

const QLoggingCategory& app();         // start-up of the app and its single instance
const QLoggingCategory& catalogue();   // loading, reloading and writing the catalogue
const QLoggingCategory& settings();    // the settings file
const QLoggingCategory& registry();    // the runtime registry and the runs found in it
const QLoggingCategory& engine();      // background work of the process engine
const QLoggingCategory& terminals();   // run scripts and launch files for terminal apps
const QLoggingCategory& updates();     // the update framework
const QLoggingCategory& menuBar();     // where the menu-bar (tray) item is shown

void toOutput(const QLoggingCategory& category, std::string_view line);
void toError(const QLoggingCategory& category, std::string_view line);
void systemOnly(const QLoggingCategory& category, std::string_view line);

// Sends the messages of these categories along the path above; done by the first message, and by the
// app at start-up so that Qt's handler is in place before anything logs.
void installHandler();

} // namespace runyard::log
