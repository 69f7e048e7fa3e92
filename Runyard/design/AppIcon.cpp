#include "Runyard/design/AppIcon.h"

// The resource lives in this static library; naming its initialiser keeps the linker from dropping it.
static void initAppIconResource() {
    Q_INIT_RESOURCE(app);
}

namespace runyard::design {

QString applicationIconPath() {
    static const bool registered = (initAppIconResource(), true);
    (void)registered;
    return QStringLiteral(":/app/com.zorvane.Runyard.svg");
}

QIcon applicationIcon() { return QIcon(applicationIconPath()); }

} // namespace runyard::design
