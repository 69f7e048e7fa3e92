// A bare Qt window of the same make as the app's (menus, splitter, a list of 550 rows, a text view):
// prints "painted <resident KB>" when its window is first painted, then ends.
#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

class PaintProbe : public QObject {
  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            QTimer::singleShot(0, [] {
                std::printf("painted %ld\n", residentKb());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }
    bool done_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    for (const char* title : {"Runyard", "File", "Commands", "Window", "Help"}) {
        QMenu* menu = window.menuBar()->addMenu(title);
        for (int i = 0; i < 8; ++i)
            menu->addAction(QStringLiteral("Item %1").arg(i));
    }
    auto* splitter = new QSplitter(&window);
    auto* list = new QListWidget(splitter);
    for (int i = 0; i < 550; ++i)
        list->addItem(QStringLiteral("Command %1").arg(i));
    auto* text = new QPlainTextEdit(splitter);
    text->setPlainText(QStringLiteral("No process selected"));
    window.setCentralWidget(splitter);
    window.resize(900, 600);
    PaintProbe probe;
    window.installEventFilter(&probe);
    window.show();
    return app.exec();
}
