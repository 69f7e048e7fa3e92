#pragma once
// The command editor: a window-modal dialog (fixed 500 × 680) that creates a saved command or changes
// one — name, icon, working directory, command, pre-command, restart settings and environment
// variables — checking the form as the user types and importing the folder's .env files once. It saves
// and deletes only through the application state. Open it with open(); it deletes itself when closed
// and then clears the state's editor flag.
#include <QDialog>
#include <optional>

#include "Runyard/editor/CommandForm.h"
#include "shared/catalogue/CommandConfig.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class QWidget;

namespace runyard {
class AppState;
}

namespace runyard::design {
class CommandIcon;
}

namespace runyard::editor {

class EnvironmentVariablesEditor;
class IconPicker;

class CommandEditorView : public QDialog {
    Q_OBJECT
  public:
    static constexpr int sheetWidth = 500;
    static constexpr int sheetHeight = 680;
    // On a screen too small for the sheet it shrinks to this at most; its form scrolls.
    static constexpr QSize minimumSheetSize{360, 320};

    CommandEditorView(AppState& state, std::optional<CommandConfig> command, QWidget* parent = nullptr);
    ~CommandEditorView() override;

    bool isEditing() const { return command_.has_value(); }
    const CommandForm& form() const { return form_; }
    bool didAutoImportEnv() const { return didAutoImportEnv_; }

    // Operations.
    void validate();
    void autoImportEnv();
    void save();
    void deleteCommand();
    void chooseDirectory();
    void handleDirectorySelection(const std::optional<QString>& path);

    // Parts, for tests.
    QLabel* titleLabel() const { return title_; }
    QLineEdit* nameField() const { return nameField_; }
    QLineEdit* directoryField() const { return directoryField_; }
    QPlainTextEdit* commandField() const { return commandField_; }
    QPlainTextEdit* preCommandField() const { return preCommandField_; }
    QCheckBox* autoRestartToggle() const { return autoRestart_; }
    QLineEdit* restartDelayField() const { return restartDelay_; }
    QWidget* restartDelayRow() const { return restartDelayRow_; }
    IconPicker* iconPicker() const { return iconPicker_; }
    design::CommandIcon* iconPreview() const { return iconPreview_; }
    QLabel* iconText() const { return iconText_; }
    EnvironmentVariablesEditor* variablesEditor() const { return variables_; }
    QWidget* messagesSection() const { return messages_; }
    QAbstractButton* saveButton() const { return saveButton_; }
    QAbstractButton* cancelButton() const { return cancelButton_; }
    QAbstractButton* deleteButton() const { return deleteButton_; }
    QAbstractButton* browseDirectoryButton() const { return browseDirectory_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void buildLayout();
    void loadFromCommand();
    void showStoredTexts();
    void nameEdited();
    void commandEdited();
    void directoryEdited();
    void updateIconPreview();
    void updateSaveEnabled();
    void showValidationErrors();
    void fitTextEdit(QPlainTextEdit* edit, int minimumLines, int maximumLines);
    void setDelayFromField();

    AppState& state_;
    std::optional<CommandConfig> command_;
    CommandForm form_;
    QStringList validationErrors_;
    bool didAutoImportEnv_ = false;
    bool shownOnce_ = false; // the first showing put the texts in their fields and the focus in a field

    QLabel* title_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QLineEdit* directoryField_ = nullptr;
    QAbstractButton* browseDirectory_ = nullptr;
    QPlainTextEdit* commandField_ = nullptr;
    QPlainTextEdit* preCommandField_ = nullptr;
    QCheckBox* autoRestart_ = nullptr;
    QWidget* restartDelayRow_ = nullptr;
    QLineEdit* restartDelay_ = nullptr;
    IconPicker* iconPicker_ = nullptr;
    design::CommandIcon* iconPreview_ = nullptr;
    QLabel* iconText_ = nullptr;
    EnvironmentVariablesEditor* variables_ = nullptr;
    QWidget* messages_ = nullptr;
    QVBoxLayout* messagesLayout_ = nullptr;
    QAbstractButton* saveButton_ = nullptr;
    QAbstractButton* cancelButton_ = nullptr;
    QAbstractButton* deleteButton_ = nullptr;
};

// The text of a multi-line field as typed: line and paragraph separators become "\n", every other
// character (also a no-break space) stays as it is.
QString rawFieldText(const QPlainTextEdit& edit);

} // namespace runyard::editor

namespace runyard {
using editor::CommandEditorView;
}
