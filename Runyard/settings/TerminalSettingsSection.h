#pragma once
// The General tab's "Shell" and "External Terminal" sections: the detected login shell, the default
// terminal for "Open in" and "Run in", and one custom terminal with its argument templates.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "Runyard/engine/settings/TerminalTypes.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace runyard {

class FormSection;
class SettingsForm;
class SettingsStore;

class TerminalSettingsSection : public QObject {
    Q_OBJECT
  public:
    // Adds the two sections to `form`. `deferredWrite` is called after each keystroke's change.
    TerminalSettingsSection(SettingsStore& store, SettingsForm& form, std::function<void()> deferredWrite,
                            QObject* parent = nullptr);

    const std::optional<CustomTerminal>& customTerminal() const { return customTerminal_; }

    // The application picked in "Choose Other App…" / "Change…".
    void applyChosenApplication(const QString& path);
    void removeCustomTerminal();
    // Opens the chooser (through the dialog service).
    void chooseTerminalApp();

  private:
    void rebuildPicker();
    void refreshCustomRows();
    void setPreferred(const std::string& id);
    void editArgument(bool openArguments, const QString& text);

    SettingsStore& store_;
    std::function<void()> deferredWrite_;
    std::string preferredTerminalId_;
    std::optional<CustomTerminal> customTerminal_;

    FormSection* terminalSection_ = nullptr;
    QComboBox* picker_ = nullptr;
    QWidget* customRow_ = nullptr;
    QLabel* customIcon_ = nullptr;
    QLabel* customName_ = nullptr;
    QWidget* openRow_ = nullptr;
    QWidget* runRow_ = nullptr;
    QLineEdit* openArguments_ = nullptr;
    QLineEdit* runArguments_ = nullptr;
    QWidget* notListedRow_ = nullptr;
};

} // namespace runyard
