#include "Runyard/editor/CommandEditorView.h"

#include <limits>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include "Runyard/design/Colors.h"
#include "Runyard/design/CommandType.h"
#include "Runyard/design/CommandTypeDetection.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/Glyphs.h"
#include "Runyard/design/ScreenFit.h"
#include "Runyard/design/widgets/Buttons.h"
#include "Runyard/design/widgets/CommandIcon.h"
#include "Runyard/design/widgets/SeparatorLine.h"
#include "Runyard/editor/EnvFileLoader.h"
#include "Runyard/editor/EnvironmentVariablesEditor.h"
#include "Runyard/editor/IconPicker.h"
#include "Runyard/editor/RestartDelayValidator.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/services/UiServices.h"

namespace runyard::editor {

using design::Color;

namespace {

// A grouped-form section: rounded, slightly lighter than the sheet.
class FormSection : public QWidget {
  public:
    explicit FormSection(QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 10, 12, 10);
        layout->setSpacing(8);
    }
    QVBoxLayout* body() const { return static_cast<QVBoxLayout*>(layout()); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(design::withOpacity(Color::controlBackground(), 0.6));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent, int pixelSize = 13) {
    QLabel* label = plainLabel(text, parent);
    label->setFont(design::systemFont(pixelSize));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Color::secondaryText());
    label->setPalette(p);
    return label;
}

QFont monoBody() { return design::systemFont(13, QFont::Normal, true); }

// A text longer than a field's most lines can hold even a thousand characters wide fills them all and
// scrolls: known without laying it out.
bool fillsAllLines(qsizetype characters, int maximumLines) {
    constexpr qsizetype charactersPerLineBound = 1000;
    return characters > maximumLines * charactersPerLineBound;
}

// Puts a stored text into a field as setPlainText() does (no undo step, unmodified, the cursor at the
// start), into a first paragraph that keeps what its layout measured (its glyphs, while the editor is
// open): placing the cursor would measure all of the text's characters again otherwise.
void setStoredText(QPlainTextEdit* field, const QString& text) {
    QTextDocument* document = field->document();
    document->firstBlock().layout()->setCacheEnabled(true);
    document->setUndoRedoEnabled(false);
    QTextCursor(document).insertText(text);
    document->setUndoRedoEnabled(true);
    document->setModified(false);
    field->setTextCursor(QTextCursor(document));
}

} // namespace

QString rawFieldText(const QPlainTextEdit& edit) {
    QString text = edit.document()->toRawText();
    text.replace(QChar(QChar::ParagraphSeparator), u'\n');
    text.replace(QChar(QChar::LineSeparator), u'\n');
    return text;
}

CommandEditorView::CommandEditorView(AppState& state, std::optional<CommandConfig> command, QWidget* parent)
    : QDialog(parent), state_(state), command_(std::move(command)) {
    setObjectName(QStringLiteral("commandEditor"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setFixedSize(design::fittedToScreen(QSize(sheetWidth, sheetHeight), parent, minimumSheetSize));
    setWindowTitle(isEditing() ? QStringLiteral("Edit Command") : QStringLiteral("New Command"));
    buildLayout();
    connect(this, &QDialog::finished, this, [this] {
        state_.setCommandEditorVisible(false);
        state_.setPendingAdHocProcessId(std::nullopt);
    });
    loadFromCommand();
}

CommandEditorView::~CommandEditorView() = default;

void CommandEditorView::buildLayout() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 16, 20, 16);
    title_ = plainLabel(windowTitle(), this);
    title_->setObjectName(QStringLiteral("editorTitle"));
    title_->setFont(design::systemFont(15, QFont::Bold));
    header->addWidget(title_);
    header->addStretch(1);
    root->addLayout(header);
    root->addWidget(new design::SeparatorLine(this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes through the fields; the form scrolls to the one it reaches
    auto* content = new QWidget(scroll);
    auto* form = new QVBoxLayout(content);
    form->setContentsMargins(20, 16, 20, 16);
    form->setSpacing(14);
    scroll->setWidget(content);
    root->addWidget(scroll, 1); // it scrolls to the field that takes the focus (the app's focus scrolling)

    // Name.
    auto* nameSection = new FormSection(content);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(plainLabel(QStringLiteral("Name"), nameSection));
    nameField_ = new QLineEdit(nameSection);
    nameField_->setMaxLength(std::numeric_limits<int>::max()); // a stored name of any length is kept whole when edited
    nameField_->setObjectName(QStringLiteral("nameField"));
    nameField_->setPlaceholderText(QStringLiteral("My Command"));
    nameRow->addWidget(nameField_, 1);
    nameSection->body()->addLayout(nameRow);
    form->addWidget(nameSection);

    // Icon.
    auto* iconSection = new FormSection(content);
    auto* iconRow = new QHBoxLayout;
    iconRow->addWidget(plainLabel(QStringLiteral("Icon"), iconSection));
    iconRow->addStretch(1);
    iconPreview_ = new design::CommandIcon(design::CommandType::generic, 16, iconSection);
    iconRow->addWidget(iconPreview_);
    iconText_ = secondaryLabel(QStringLiteral("Auto-Detect"), iconSection);
    iconText_->setObjectName(QStringLiteral("iconText"));
    iconRow->addWidget(iconText_);
    iconPicker_ = new IconPicker(iconSection);
    iconPicker_->setObjectName(QStringLiteral("iconPicker"));
    iconRow->addWidget(iconPicker_);
    iconSection->body()->addLayout(iconRow);
    form->addWidget(iconSection);

    // Working directory.
    auto* directorySection = new FormSection(content);
    auto* directoryRow = new QHBoxLayout;
    directoryRow->addWidget(plainLabel(QStringLiteral("Working Directory"), directorySection));
    directoryField_ = new QLineEdit(directorySection);
    directoryField_->setObjectName(QStringLiteral("directoryField"));
    directoryField_->setPlaceholderText(QStringLiteral("/path/to/directory"));
    directoryField_->setFont(monoBody());
    directoryField_->setText(form_.workingDirectory);
    directoryRow->addWidget(directoryField_, 1);
    auto* browse = new design::SecondaryButton(QStringLiteral("Browse..."), directorySection);
    browse->setObjectName(QStringLiteral("browseDirectory"));
    browseDirectory_ = browse;
    directoryRow->addWidget(browse);
    directorySection->body()->addLayout(directoryRow);
    form->addWidget(directorySection);

    // Command.
    auto* commandSection = new FormSection(content);
    commandSection->body()->addWidget(plainLabel(QStringLiteral("Command"), commandSection));
    commandField_ = new QPlainTextEdit(commandSection);
    commandField_->setObjectName(QStringLiteral("commandField"));
    commandField_->setPlaceholderText(QStringLiteral("npm run dev"));
    commandField_->setFont(monoBody());
    commandField_->setTabChangesFocus(true);
    // Lines are broken anywhere: breaking a very long word only where it reaches the edge, after
    // looking for word boundaries first, takes time that grows with the square of its length
    // (20 s and more for a command at the system's argument limit).
    commandField_->setWordWrapMode(QTextOption::WrapAnywhere);
    commandSection->body()->addWidget(commandField_);
    form->addWidget(commandSection);

    // Pre-command.
    auto* preSection = new FormSection(content);
    preSection->body()->addWidget(plainLabel(QStringLiteral("Before (optional)"), preSection));
    preCommandField_ = new QPlainTextEdit(preSection);
    preCommandField_->setObjectName(QStringLiteral("preCommandField"));
    preCommandField_->setPlaceholderText(QStringLiteral("git pull"));
    preCommandField_->setFont(monoBody());
    preCommandField_->setTabChangesFocus(true);
    preCommandField_->setWordWrapMode(QTextOption::WrapAnywhere);
    preSection->body()->addWidget(preCommandField_);
    form->addWidget(preSection);
    auto* preFooter =
        secondaryLabel(QStringLiteral("Runs before main command. Must succeed for main command to start."), content, 11);
    preFooter->setWordWrap(true);
    preFooter->setContentsMargins(12, 0, 12, 0);
    form->addWidget(preFooter);

    // Restart.
    auto* restartSection = new FormSection(content);
    autoRestart_ = new QCheckBox(QStringLiteral("Restart on crash"), restartSection);
    autoRestart_->setObjectName(QStringLiteral("autoRestartToggle"));
    restartSection->body()->addWidget(autoRestart_);
    restartDelayRow_ = new QWidget(restartSection);
    auto* delayRow = new QHBoxLayout(restartDelayRow_);
    delayRow->setContentsMargins(0, 0, 0, 0);
    delayRow->addWidget(plainLabel(QStringLiteral("Restart delay"), restartDelayRow_));
    delayRow->addStretch(1);
    restartDelay_ = new QLineEdit(restartDelayRow_);
    restartDelay_->setObjectName(QStringLiteral("restartDelayField"));
    restartDelay_->setFixedWidth(60);
    restartDelay_->setAlignment(Qt::AlignRight);
    restartDelay_->setValidator(new RestartDelayValidator(restartDelay_));
    restartDelay_->setText(RestartDelayValidator::format(form_.restartDelaySeconds));
    delayRow->addWidget(restartDelay_);
    delayRow->addWidget(secondaryLabel(QStringLiteral("seconds"), restartDelayRow_));
    restartSection->body()->addWidget(restartDelayRow_);
    restartDelayRow_->setVisible(false);
    form->addWidget(restartSection);

    // Environment variables.
    auto* variablesHeader = secondaryLabel(QStringLiteral("ENVIRONMENT VARIABLES"), content, 11);
    variablesHeader->setContentsMargins(12, 0, 12, 0);
    form->addWidget(variablesHeader);
    auto* variablesSection = new FormSection(content);
    variables_ = new EnvironmentVariablesEditor(variablesSection);
    variablesSection->body()->addWidget(variables_);
    form->addWidget(variablesSection);

    form->addStretch(1);

    // Messages: under the scrolling form, above the buttons, so they are in view whatever the scroll.
    messages_ = new QWidget(this);
    messages_->setObjectName(QStringLiteral("validationMessages"));
    auto* messagesFrame = new QVBoxLayout(messages_);
    messagesFrame->setContentsMargins(20, 8, 20, 8);
    auto* messagesSection = new FormSection(messages_);
    messagesFrame->addWidget(messagesSection);
    messagesLayout_ = messagesSection->body();
    messages_->setVisible(false);
    root->addWidget(new design::SeparatorLine(this));
    root->addWidget(messages_);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 14, 20, 14);
    if (isEditing()) {
        auto* remove = new design::DangerButton(QStringLiteral("Delete"), this);
        remove->setObjectName(QStringLiteral("deleteButton"));
        deleteButton_ = remove;
        footer->addWidget(remove);
        connect(remove, &QAbstractButton::clicked, this, &CommandEditorView::deleteCommand);
    }
    footer->addStretch(1);
    auto* cancel = new design::SecondaryButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_ = cancel;
    footer->addWidget(cancel);
    auto* save = new design::PrimaryButton(isEditing() ? QStringLiteral("Save") : QStringLiteral("Create"), this);
    save->setObjectName(QStringLiteral("saveButton"));
    saveButton_ = save;
    footer->addWidget(save);
    root->addLayout(footer);

    for (QAbstractButton* button : {static_cast<QAbstractButton*>(browse), cancelButton_, saveButton_, deleteButton_})
        if (button) button->setFocusPolicy(Qt::TabFocus);

    connect(nameField_, &QLineEdit::textEdited, this, &CommandEditorView::nameEdited);
    connect(commandField_, &QPlainTextEdit::textChanged, this, &CommandEditorView::commandEdited);
    connect(preCommandField_, &QPlainTextEdit::textChanged, this, [this] {
        form_.preCommand = rawFieldText(*preCommandField_);
        fitTextEdit(preCommandField_, 2, 4);
    });
    connect(directoryField_, &QLineEdit::textEdited, this, &CommandEditorView::directoryEdited);
    // Typing in the folder field ends with Return or when the focus leaves it; only then look for .env files.
    connect(directoryField_, &QLineEdit::editingFinished, this, &CommandEditorView::autoImportEnv);
    connect(browse, &QAbstractButton::clicked, this, &CommandEditorView::chooseDirectory);
    connect(autoRestart_, &QCheckBox::toggled, this, [this](bool on) {
        form_.autoRestart = on;
        restartDelayRow_->setVisible(on);
    });
    connect(restartDelay_, &QLineEdit::textEdited, this, &CommandEditorView::setDelayFromField);
    connect(restartDelay_, &QLineEdit::editingFinished, this,
            [this] { restartDelay_->setText(RestartDelayValidator::format(form_.restartDelaySeconds)); });
    connect(iconPicker_, &IconPicker::valueChanged, this, [this] {
        form_.customIconType = iconPicker_->value();
        updateIconPreview();
    });
    connect(variables_, &EnvironmentVariablesEditor::variablesChanged, this,
            [this] { form_.environmentVariables = variables_->variables(); });
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(save, &QAbstractButton::clicked, this, &CommandEditorView::save);

    fitTextEdit(commandField_, 3, 6);
    fitTextEdit(preCommandField_, 2, 4);
    updateIconPreview();
    updateSaveEnabled();
}

void CommandEditorView::loadFromCommand() {
    if (!command_) return;
    form_ = CommandForm::fromCommand(*command_);
    // The widgets show the stored texts; the form keeps them exactly until the user edits a field.
    // The command texts go into their fields when these are shown (see showStoredTexts()).
    const QSignalBlocker blockName(nameField_);
    const QSignalBlocker blockDirectory(directoryField_);
    nameField_->setText(form_.name);
    directoryField_->setText(form_.workingDirectory);
    {
        const QSignalBlocker blockToggle(autoRestart_);
        autoRestart_->setChecked(form_.autoRestart);
    }
    restartDelayRow_->setVisible(form_.autoRestart);
    restartDelay_->setText(RestartDelayValidator::format(form_.restartDelaySeconds));
    {
        const QSignalBlocker blockVariables(variables_);
        variables_->setVariables(form_.environmentVariables);
    }
    {
        const std::optional<QString> stored = form_.customIconType;
        const QSignalBlocker blockPicker(iconPicker_);
        iconPicker_->setValue(stored);
        form_.customIconType = stored; // an unknown stored type stays as it was
    }
    updateIconPreview();
    updateSaveEnabled();

    // Loaded values that differ from the empty form count as edits: they are checked at once, and a
    // folder other than "~" is looked at for .env files.
    const CommandForm initial;
    if (form_.name != initial.name || form_.commandText != initial.commandText ||
        form_.workingDirectory != initial.workingDirectory)
        validate();
    if (form_.workingDirectory != initial.workingDirectory) autoImportEnv();
}

void CommandEditorView::showStoredTexts() {
    // A plain text field lays its text out as it takes it, at the width it has then, and all of it again
    // at every change of its width, which a hidden field gets when it is shown; a text that turns out to
    // need the scroll bar is laid out again in the narrower width the bar leaves. At the system's
    // argument limit each layout is a long stall, so the texts are set once the fields are shown at
    // their width, into fields that already have the scroll bar when the text is sure to need it: each
    // is laid out once.
    const QSignalBlocker blockCommand(commandField_);
    const QSignalBlocker blockPre(preCommandField_);
    if (fillsAllLines(form_.commandText.size(), 6)) commandField_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (fillsAllLines(form_.preCommand.size(), 4)) preCommandField_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setStoredText(commandField_, form_.commandText);
    setStoredText(preCommandField_, form_.preCommand);
    fitTextEdit(commandField_, 3, 6);
    fitTextEdit(preCommandField_, 2, 4);
}

void CommandEditorView::nameEdited() {
    form_.name = nameField_->text();
    validate();
}

void CommandEditorView::commandEdited() {
    form_.commandText = rawFieldText(*commandField_);
    fitTextEdit(commandField_, 3, 6);
    updateIconPreview();
    validate();
}

void CommandEditorView::directoryEdited() {
    form_.workingDirectory = directoryField_->text();
    validate();
}

void CommandEditorView::setDelayFromField() {
    if (const std::optional<int64_t> value = RestartDelayValidator::parse(restartDelay_->text()))
        form_.restartDelaySeconds = *value;
}

void CommandEditorView::validate() {
    QStringList errors = editor::validate(form_);
    if (errors != validationErrors_ || messages_->isHidden() != errors.isEmpty()) {
        validationErrors_ = std::move(errors);
        showValidationErrors();
    }
    updateSaveEnabled();
}

void CommandEditorView::showValidationErrors() {
    while (QLayoutItem* item = messagesLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& message : validationErrors_) {
        auto* row = new QWidget(messagesLayout_->parentWidget());
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto* icon = new QLabel(row);
        icon->setPixmap(design::glyphPixmap(QStringLiteral("exclamationmark.triangle"), 14, Color::accentRed(),
                                            devicePixelRatioF()));
        layout->addWidget(icon);
        QLabel* text = plainLabel(message, row);
        text->setObjectName(QStringLiteral("validationMessage"));
        QPalette p = text->palette();
        p.setColor(QPalette::WindowText, Color::redText());
        text->setPalette(p);
        layout->addWidget(text, 1);
        messagesLayout_->addWidget(row);
    }
    messages_->setVisible(!validationErrors_.isEmpty());
}

void CommandEditorView::updateSaveEnabled() { saveButton_->setEnabled(isFormComplete(form_)); }

void CommandEditorView::updateIconPreview() {
    std::optional<design::CommandType> chosen;
    if (form_.customIconType) chosen = design::commandTypeFromRawValue(*form_.customIconType);
    if (chosen) {
        iconPreview_->setCommandType(*chosen);
        iconText_->setText(design::displayName(*chosen));
    } else {
        iconPreview_->setCommandType(design::detectCommandType(form_.commandText));
        iconText_->setText(QStringLiteral("Auto-Detect"));
    }
}

void CommandEditorView::autoImportEnv() {
    const std::optional<EnvironmentVariables> imported = autoImportVariables(form_, didAutoImportEnv_);
    if (!imported) return;
    didAutoImportEnv_ = true;
    variables_->setVariables(*imported);
    form_.environmentVariables = variables_->variables();
    variables_->setImportNotice(importNotice(imported->size(), true));
}

void CommandEditorView::chooseDirectory() {
    ui::FileChoice choice;
    choice.title = QStringLiteral("Choose Working Directory");
    const QString current = EnvFileLoader::expandTilde(form_.workingDirectory);
    if (isExistingDirectory(form_.workingDirectory)) choice.directory = current;
    ui::uiServices().dialogs->chooseDirectory(
        this, choice, [guard = QPointer<CommandEditorView>(this)](std::optional<QString> path) {
            if (guard) guard->handleDirectorySelection(path);
        });
}

void CommandEditorView::handleDirectorySelection(const std::optional<QString>& path) {
    if (!path || path->isEmpty()) return;
    directoryField_->setText(*path);
    form_.workingDirectory = *path;
    validate();
    autoImportEnv();
}

void CommandEditorView::save() {
    if (!isFormComplete(form_)) {
        validate();
        return;
    }
    const CommandConfig record = buildRecord(form_, currentRecord(state_.savedCommands(), command_));
    if (command_) {
        // Only what the user changed here is written over the stored record, so an edit the tool made
        // to other fields meanwhile is kept.
        state_.saveCommand(record, editedFields(form_, *command_));
    } else {
        state_.saveCommand(record);
    }
    // The write finishes on the catalogue's worker; a failure shows as the main window's error.
    accept();
}

void CommandEditorView::deleteCommand() {
    if (!command_) return;
    state_.deleteCommand(*command_);
    accept();
}

void CommandEditorView::fitTextEdit(QPlainTextEdit* edit, int minimumLines, int maximumLines) {
    // Any change of the field's width lays its text out again, all of it: for a text of hundreds of
    // kilobytes that is a stall. The line count is only known once the text is laid out, so a long
    // text would be fitted to the default first and grow at the first keystroke; a text that fills all
    // the lines is known without a layout. It keeps its scroll bar (see showStoredTexts()).
    const bool fillsAll = fillsAllLines(edit->document()->characterCount(), maximumLines);
    const int lines =
        fillsAll ? maximumLines : std::clamp(int(edit->document()->size().height()), minimumLines, maximumLines);
    const Qt::ScrollBarPolicy bar = fillsAll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
    if (edit->verticalScrollBarPolicy() != bar) edit->setVerticalScrollBarPolicy(bar);
    const int lineHeight = edit->fontMetrics().lineSpacing();
    const int margins = int(edit->document()->documentMargin() * 2) + edit->frameWidth() * 2 +
                        edit->contentsMargins().top() + edit->contentsMargins().bottom();
    edit->setFixedHeight(lines * lineHeight + margins);
}

void CommandEditorView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    showStoredTexts();
    // Typing goes straight into the first required field still empty (the name when none is).
    QWidget* field = nameField_;
    if (!nameField_->text().trimmed().isEmpty()) {
        if (commandField_->toPlainText().trimmed().isEmpty()) field = commandField_;
        else if (directoryField_->text().trimmed().isEmpty()) field = directoryField_;
    }
    field->setFocus(Qt::OtherFocusReason);
}

void CommandEditorView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // Return is the default key: "Save"/"Create" when the form is complete.
        if (saveButton_->isEnabled()) save();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event); // Escape cancels
}

} // namespace runyard::editor
