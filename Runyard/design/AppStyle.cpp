#include "Runyard/design/AppStyle.h"

#include <QApplication>
#include <QStyleFactory>

namespace runyard::design {

void applyAppStyle(QApplication& app) {
    app.setStyle(QStyleFactory::create("Fusion"));
}

} // namespace runyard::design
