// main() of every GUI test suite: one QApplication on the offscreen platform (unless the caller
// chose another), with the app's own style, palette and fonts, in the en_US locale; Qt's own settings
// (the file dialog's history and last folder) in a folder of the run's own, not the user's
// ~/.config/QtProject.conf, which every run of every checkout would share.
#include <QApplication>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Runyard/design/AppStyle.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ::testing::InitGoogleTest(&argc, argv);
    const QTemporaryDir qtSettings;
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, qtSettings.path());
    QApplication app(argc, argv);
    runyard::design::applyAppStyle(app);
    return RUN_ALL_TESTS();
}
