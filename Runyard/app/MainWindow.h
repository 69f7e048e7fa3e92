#pragma once
// The main window: the sidebar and the detail column side by side, the menus, the palette overlay,
// the editor dialog, the quit and error alerts (one at a time), and the Control-key actions. Closing
// it hides it; the app keeps running and shows it again on reopen.
#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <functional>

#include "Runyard/app/ViewFactories.h"

class QDialog;
class QSplitter;

namespace runyard {

class AppIntegrations;
class AppState;
class ControlKeyFilter;
class MainMenus;
class SidebarDivider;
struct ShellActions;

class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    static constexpr int minimumWidth = 700;
    static constexpr int minimumHeight = 500;

    MainWindow(AppState& state, const ViewFactories& views, AppIntegrations& integrations,
               const ShellActions& actions, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shown (also minimised).
    bool isOpen() const { return isVisible(); }
    // Shown, restored from minimised, raised and activated.
    void present();
    // Puts the stored frame (placed on a screen) and divider in place; before the first show.
    void restoreGeometryFromSettings();
    // Stores the frame: the normal one while maximised or full screen.
    void saveFrame();
    // Menus and keys act on nothing once quitting has begun.
    void setQuitting();

    MainMenus& menus() const { return *menus_; }
    QSplitter* splitter() const { return splitter_; }
    QWidget* content() const { return content_; }
    QWidget* sidebarView() const { return sidebar_; }
    QWidget* detailView() const { return detail_; }
    QWidget* paletteView() const { return palette_; }
    QDialog* editorView() const { return editor_; }

  signals:
    void openChanged(bool open);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void updatePalette();
    void updateEditor();
    void updateAlerts();
    void showQuitAlert();
    void showErrorAlert();

    AppState& state_;
    ViewFactories views_;
    std::function<void()> requestQuit_;
    QWidget* content_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* sidebar_ = nullptr;
    QWidget* detail_ = nullptr;
    MainMenus* menus_ = nullptr;
    SidebarDivider* divider_ = nullptr;
    ControlKeyFilter* keys_ = nullptr;
    QPointer<QWidget> palette_;
    QPointer<QDialog> editor_;
    bool showingAlert_ = false;
    bool reportedOpen_ = false;
};

} // namespace runyard
