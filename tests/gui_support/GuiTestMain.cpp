// main() of every GUI test suite: one QApplication on the offscreen platform (unless the caller
// chose another), with the app's own style, palette and fonts, in the en_US locale.
#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

#include "Runyard/design/AppStyle.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    runyard::design::applyAppStyle(app);
    return RUN_ALL_TESTS();
}
