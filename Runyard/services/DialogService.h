#pragma once
// Modal questions and file choosers, always asynchronous (window-modal, opened with open()): the
// answer arrives in a callback on the main thread. Tests substitute a fake that answers at once or
// when told to.
#include <QKeySequence>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace runyard::ui {

struct AlertButton {
    QString title;
    enum class Role { Default, Cancel, Destructive } role = Role::Default;
};

struct Alert {
    QString title;           // plain text
    QString message;         // plain text
    std::vector<AlertButton> buttons; // empty: one "OK"
    enum class Style { Informational, Warning, Critical } style = Style::Warning;
    // A key that chooses the first button as Return does (empty: none).
    QKeySequence firstButtonShortcut;
    // Kept above the app's other windows (an alert with no window to belong to).
    bool staysOnTop = false;
};

struct FileChoice {
    QString title;
    QString directory;       // where the chooser starts; empty for the user's home
    QString suggestedName;   // save choosers only
    QStringList nameFilters; // e.g. "SQLite database (*.sqlite)"; empty for every file
    bool showHiddenFiles = false; // list dot files too (e.g. ".env")
    QString acceptLabel;     // the accept button's title; empty for the chooser's own
    QString defaultSuffix;   // save choosers: added to a name typed without one (e.g. "sqlite")
};

class DialogService {
  public:
    virtual ~DialogService() = default;
    // `done` receives the index of the button chosen (the cancel button's when the alert is dismissed).
    virtual void showAlert(QWidget* parent, const Alert& alert, std::function<void(int)> done) = 0;
    // `done` receives the chosen path, or nothing when the user cancelled.
    virtual void chooseExistingFile(QWidget* parent, const FileChoice& choice,
                                    std::function<void(std::optional<QString>)> done) = 0;
    virtual void chooseSaveFile(QWidget* parent, const FileChoice& choice,
                                std::function<void(std::optional<QString>)> done) = 0;
    virtual void chooseDirectory(QWidget* parent, const FileChoice& choice,
                                 std::function<void(std::optional<QString>)> done) = 0;
};

// Where alerts take their icon from (the design system registers its symbols at start-up); without
// one, the style's standard icons.
using AlertIconSource = std::function<QPixmap(Alert::Style, qreal devicePixelRatio)>;
void setAlertIconSource(AlertIconSource source);

// The size file choosers open at (within the screen): wide enough for the name, size, type and date
// columns.
inline constexpr QSize fileDialogSize{900, 560};

// Window-modal QMessageBox and non-native QFileDialog, each deleted when answered. Alerts are at least
// 400 px wide, fixed in size, with the design system's icons; their text breaks only between words.
class WidgetDialogService final : public DialogService {
  public:
    void showAlert(QWidget* parent, const Alert& alert, std::function<void(int)> done) override;
    void chooseExistingFile(QWidget* parent, const FileChoice& choice,
                            std::function<void(std::optional<QString>)> done) override;
    void chooseSaveFile(QWidget* parent, const FileChoice& choice,
                        std::function<void(std::optional<QString>)> done) override;
    void chooseDirectory(QWidget* parent, const FileChoice& choice,
                         std::function<void(std::optional<QString>)> done) override;
};

} // namespace runyard::ui
