// A bare Qt window of the same make as the app's (menus, splitter, a list of 550 rows, a text view):
// prints "painted <resident KB>" when its window is first painted, then ends.
#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>

#include "PaintProbe.h"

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
    runyard::bench::FirstPaintProbe probe;
    window.installEventFilter(&probe);
    window.show();
    return app.exec();
}
