// The windowed app's entry point.
#include <QCoreApplication>
#include <QTextStream>

#include "shared/platform/Version.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Runyard");
    const std::string version = runyard::platform::runyardVersion();
    QTextStream(stdout) << "Runyard " << (version.empty() ? QString("(development build)") : QString::fromStdString(version))
                        << ": the main window is not available yet; use runyard-cli next to this program.\n";
    return 0;
}
