/*
 * Builds the General tab from the settings store and writes the user's changes back to it. Most
 * controls call a store setter as soon as they change; the font size is set deferred and flushed
 * by a timer, and the terminal section is given the same scheduling call. The chosen family and
 * size are also kept in members, because the preview needs both when either one changes. The
 * destructor flushes, so the store has to outlive this view.
 */
#include "Runyard/settings/GeneralSettingsView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QSignalBlocker>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include "Runyard/design/Fonts.h"
#include "Runyard/design/OutputFont.h"
#include "Runyard/design/TooltipText.h"
#include "Runyard/design/widgets/StyledButton.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/services/UiServices.h"
#include "Runyard/settings/FontPreview.h"
#include "Runyard/settings/FontSizeControls.h"
#include "Runyard/settings/SettingsForm.h"
#include "Runyard/settings/TerminalSettingsSection.h"
#include "shared/catalogue/AppSettings.h"

namespace runyard {

namespace {

// Counted from the latest change: changes at 0, 300 and 600 ms lead to one flush at about 1350 ms.
constexpr int writeDelayMs = 750;

// The state is set before the caller connects to the box, so showing the stored value does not
// write it back.
QCheckBox* toggle(const QString& text, const QString& objectName, bool checked) {
    auto* box = new QCheckBox(text);
    box->setObjectName(objectName);
    box->setChecked(checked);
    return box;
}

QComboBox* picker(const QString& objectName) {
    auto* box = new QComboBox;
    box->setObjectName(objectName);
    box->setMinimumWidth(160);
    return box;
}

// A stored family as the Font box shows it: its name, marked when no font of it is installed.
QString storedFontFamilyLabel(const QString& family) {
    return design::isFontFamilyInstalled(family) ? family : family + QStringLiteral(" (not installed)");
}

// Selects the stored family. One the box does not offer (missing, or not fixed-pitch) goes first, as
// stored, so the box never reads empty and nothing is written until the user picks another. With no
// family stored and the default one not installed, that first entry names what the output is drawn in:
// the system's fixed-width font.
void showStoredFontFamily(QComboBox* picker, const QString& family, bool stored) {
    // Looks up the item data, which is the bare family name, and not the visible label, which may
    // carry a note. The result is -1 when the box does not offer the family.
    int index = picker->findData(family);
    if (index < 0 && !family.isEmpty() && !stored && !design::isFontFamilyInstalled(family)) {
        // The data stays the stored family name even though the label describes the system font,
        // so the label text can never end up in the settings.
        picker->insertItem(0, systemFixedFontLabel(), family);
        index = 0;
    } else if (index < 0 && !family.isEmpty()) {
        picker->insertItem(0, storedFontFamilyLabel(family), family);
        index = 0;
        if (!design::isFontFamilyInstalled(family)) {
            // QFontInfo tells which font is really used in place of the missing one. Only the
            // family is read from it, so the size 12 has no influence.
            const QString used = QFontInfo(design::outputFont(family, 12)).family();
            picker->setItemData(
                index, design::wrappedTooltip(QStringLiteral("Output is drawn in %1 until %2 is installed.").arg(used, family)),
                Qt::ToolTipRole);
        }
    }
    picker->setCurrentIndex(index);
    // Copies the entry's tooltip to the box, so the note can be read with the list closed. An
    // entry without one clears the tooltip.
    picker->setToolTip(picker->itemData(index, Qt::ToolTipRole).toString());
}

} // namespace

QString systemFixedFontLabel() {
    return QStringLiteral("System fixed-width font (%1)").arg(design::fixedPitchFamily());
}

// Gives "1 run" for 1 and "5 runs" for 5.
QString retainedRunsLabel(int runs) {
    return runs == 1 ? QStringLiteral("1 run") : QString::number(runs) + QStringLiteral(" runs");
}

QString outputHistoryFooter(bool persistOutput) {
    return persistOutput ? QStringLiteral("Output is saved so you can read it back later with `runyard logs`, including "
                                          "after a command has finished. Off, output lives only in this window.")
                         : QStringLiteral("Output lives only in this window's buffer and is gone when the process is "
                                          "removed.");
}

// The constructor fills the picker in this order and uses each number as the entry's data.
const QList<int>& retainedRunsChoices() {
    static const QList<int> choices = {1, 3, 5, 10, 20};
    return choices;
}

// Controls get their stored values before their signals are connected, or under a signal blocker,
// so opening the tab writes no setting. The timer is a child of the view and goes with it.
GeneralSettingsView::GeneralSettingsView(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), store_(state.settingsStore()), writeTimer_(new QTimer(this)) {
    writeTimer_->setSingleShot(true);
    writeTimer_->setInterval(writeDelayMs);
    connect(writeTimer_, &QTimer::timeout, this, [this] { store_.flush(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(this);
    form->setObjectName(QStringLiteral("generalForm"));
    layout->addWidget(form);

    // 1. The tray icon (the menu-bar item of other desktops), bound live to its key.
    FormSection* tray = form->addSection(QString(), QStringLiteral("traySection"));
    showInTray_ = toggle(QStringLiteral("Show Runyard in the system tray"), QStringLiteral("showInMenuBarToggle"),
                         store_.showInMenuBar());
    tray->addRow(showInTray_);
    QString trayFooter = QStringLiteral("While the main window is closed, Runyard lives in the system tray.");
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Only the control is disabled; the stored choice still shows and is not changed.
        showInTray_->setEnabled(false);
        trayFooter += QStringLiteral(" This desktop has no system tray.");
    }
    tray->setFooterText(trayFooter);
    connect(showInTray_, &QCheckBox::toggled, this, [this](bool on) { store_.setShowInMenuBar(on); });
    connect(&store_, &SettingsStore::showInMenuBarChanged, this, [this] {
        // The box and the store follow each other. Without the blocker, a change coming from the
        // store would make the box emit toggled and call the setter again.
        const QSignalBlocker blocker(showInTray_);
        showInTray_->setChecked(store_.showInMenuBar());
    });

    // 2. Quit warning.
    FormSection* quit = form->addSection(QString(), QStringLiteral("quitSection"));
    auto* warn = toggle(QStringLiteral("Warn on exit if running commands"), QStringLiteral("warnOnExitToggle"),
                        store_.warnOnExitIfRunning());
    quit->addRow(warn);
    // This box is filled once and only writes; unlike the tray box it does not listen for changes
    // made elsewhere.
    connect(warn, &QCheckBox::toggled, this, [this](bool on) { store_.setWarnOnExitIfRunning(on); });

    // 3. Ad-hoc history.
    FormSection* history = form->addSection(QStringLiteral("Command History"), QStringLiteral("commandHistorySection"));
    auto* historyText = new QWidget;
    auto* historyColumn = new QVBoxLayout(historyText);
    historyColumn->setContentsMargins(0, 0, 0, 0);
    historyColumn->setSpacing(4);
    historyColumn->addWidget(plainLabel(QStringLiteral("Ad-hoc command history")));
    // Left empty here, as refreshHistory() below writes the count and sets the button's state.
    historyCount_ = captionLabel(QString());
    historyCount_->setObjectName(QStringLiteral("historyCountLabel"));
    historyColumn->addWidget(historyCount_);
    auto* clear = new design::SecondaryButton(QStringLiteral("Clear History"));
    clear->setObjectName(QStringLiteral("clearHistoryButton"));
    clearHistory_ = clear;
    history->addRow(hbox({historyText, nullptr, clear}));
    connect(clear, &QAbstractButton::clicked, this, [this] { confirmClearHistory(); });
    // Keeps count and button current while the tab is open, also when commands run elsewhere add
    // to the history.
    connect(&state_, &AppState::adHocHistoryChanged, this, [this] { refreshHistory(); });
    refreshHistory();

    // 4. Output font.
    fontFamily_ = store_.outputFontFamily();
    // The size the output is drawn at: a stored size out of range shows as the nearest one used.
    fontSizeValue_ = design::clampedOutputFontSize(store_.outputFontSize());
    FormSection* appearance = form->addSection(QStringLiteral("Terminal Appearance"), QStringLiteral("appearanceSection"));
    fontPicker_ = picker(QStringLiteral("fontPicker"));
    {
        const QSignalBlocker blocker(fontPicker_);
        // The family is both label and data; the data is what gets stored when the user picks an
        // entry.
        for (const QString& family : design::monospaceFontFamilies())
            fontPicker_->addItem(family, family);
        // hasValue() separates a family the user chose from the built-in default, which decides
        // how a missing font is labelled.
        showStoredFontFamily(fontPicker_, fontFamily_, store_.hasValue(settings::outputFontFamilyKey));
    }
    appearance->addLabeledRow(QStringLiteral("Font"), fontPicker_);
    fontSize_ = new FontSizeControls(fontSizeValue_);
    appearance->addLabeledRow(QStringLiteral("Size"), fontSize_);
    auto* previewBox = new QGroupBox(QStringLiteral("Preview"));
    previewBox->setObjectName(QStringLiteral("previewGroup"));
    auto* previewLayout = new QVBoxLayout(previewBox);
    preview_ = new FontPreview;
    preview_->setObjectName(QStringLiteral("fontPreview"));
    // Uses the same two members as the later updates, so the preview is right before anything is
    // changed.
    preview_->setPreviewFont(design::outputFont(fontFamily_, fontSizeValue_));
    previewLayout->addWidget(preview_);
    appearance->addRow(previewBox);
    // activated fires for the user's choice only, not when code sets the index, so filling the box
    // cannot write a setting.
    connect(fontPicker_, &QComboBox::activated, this, [this](int index) {
        if (index < 0) return;
        fontFamily_ = fontPicker_->itemData(index).toString();
        store_.setOutputFontFamily(fontFamily_);
        fontPicker_->setToolTip(fontPicker_->itemData(index, Qt::ToolTipRole).toString());
        preview_->setPreviewFont(design::outputFont(fontFamily_, fontSizeValue_));
    });
    connect(fontSize_, &FontSizeControls::sizeChanged, this, [this](double size) {
        fontSizeValue_ = size;
        // Typing "14" reports size 1 and then 14, and a held arrow reports one size after another.
        // Deferring lets a burst like this end in one flush, while the preview below follows at
        // once.
        store_.setValueDeferred(settings::outputFontSizeKey, size);
        scheduleWrite();
        preview_->setPreviewFont(design::outputFont(fontFamily_, fontSizeValue_));
    });

    // 5. Output buffer.
    FormSection* buffer = form->addSection(QStringLiteral("Output Buffer"), QStringLiteral("outputBufferSection"));
    QComboBox* bufferPicker = picker(QStringLiteral("bufferSizePicker"));
    {
        const QSignalBlocker blocker(bufferPicker);
        for (const auto& option : SettingsStore::outputBufferSizeOptions())
            bufferPicker->addItem(option.label, QVariant::fromValue<qlonglong>(option.lines));
        // Entries and search value are both wrapped as qlonglong, so they compare as the same
        // type. The index is -1 when the stored size is not among the options, and the setting is
        // left as it is.
        bufferPicker->setCurrentIndex(bufferPicker->findData(QVariant::fromValue<qlonglong>(store_.outputBufferSize())));
    }
    buffer->addLabeledRow(QStringLiteral("Buffer size"), bufferPicker);
    buffer->setFooterText(QStringLiteral("Larger buffers use more memory but retain more output history."));
    connect(bufferPicker, &QComboBox::activated, this, [this, bufferPicker](int index) {
        if (index >= 0) store_.setOutputBufferSize(bufferPicker->itemData(index).toLongLong());
    });

    // 6. Output capture.
    const bool persist = store_.persistOutput();
    outputHistorySection_ = form->addSection(QStringLiteral("Output History"), QStringLiteral("outputHistorySection"));
    auto* save = toggle(QStringLiteral("Save output to disk"), QStringLiteral("persistOutputToggle"), persist);
    outputHistorySection_->addRow(save);
    runsPicker_ = picker(QStringLiteral("retainedRunsPicker"));
    {
        const QSignalBlocker blocker(runsPicker_);
        for (int runs : retainedRunsChoices())
            runsPicker_->addItem(retainedRunsLabel(runs), runs);
        // Cast to int because the entries hold int.
        runsPicker_->setCurrentIndex(runsPicker_->findData(int(store_.outputRetainedRuns())));
    }
    runsPicker_->setEnabled(persist);
    outputHistorySection_->addLabeledRow(QStringLiteral("Runs kept per command"), runsPicker_);
    outputHistorySection_->setFooterText(outputHistoryFooter(persist));
    // The switch changes three things together: the setting, whether the run count can be edited,
    // and the footer. The picker keeps its selection while disabled.
    connect(save, &QCheckBox::toggled, this, [this](bool on) {
        store_.setPersistOutput(on);
        runsPicker_->setEnabled(on);
        outputHistorySection_->setFooterText(outputHistoryFooter(on));
    });
    connect(runsPicker_, &QComboBox::activated, this, [this](int index) {
        // toInt() gives 0 for data that is no number; the lower bound of 1 keeps that from being
        // stored as "keep no runs". The offered choices, 1 to 20, pass unchanged.
        if (index >= 0) store_.setOutputRetainedRuns(std::max(1, runsPicker_->itemData(index).toInt()));
    });

    // 7 and 8. Shell and external terminal.
    terminalSection_ = new TerminalSettingsSection(store_, *form, [this] { scheduleWrite(); }, this);
    // Called after the terminal section has been given the form, as the last step of building it.
    form->finish();
}

// A size changed within the last 750 ms has not been flushed yet, and the timer ends with the
// view.
GeneralSettingsView::~GeneralSettingsView() {
    flushPendingWrites();
}

// Starting a running timer begins the wait anew, which is what gathers quick changes into one
// flush.
void GeneralSettingsView::scheduleWrite() {
    writeTimer_->start();
}

// The timer is stopped first, so that it does not flush a second time later. The flush runs
// whether or not a write was waiting.
void GeneralSettingsView::flushPendingWrites() {
    writeTimer_->stop();
    store_.flush();
}

// The locale groups the digits, for example 1,250 in US English. With no entries there is nothing
// to clear, so the button is disabled.
void GeneralSettingsView::refreshHistory() {
    const qsizetype count = qsizetype(state_.adHocHistory().size());
    historyCount_->setText(QLocale().toString(qlonglong(count)) + QStringLiteral(" entries"));
    clearHistory_->setEnabled(count > 0);
}

// Returns without clearing anything; that happens in the callback, once the user has answered. The
// count is not updated here but through adHocHistoryChanged.
void GeneralSettingsView::confirmClearHistory() {
    ui::Alert alert;
    alert.title = QStringLiteral("Clear Command History?");
    alert.message = QStringLiteral("This will remove all ad-hoc command history. This cannot be undone.");
    // The order matters: the callback gets the position in this list, so 0 is Cancel and 1 is
    // Clear. Swapping the two would make Cancel delete the history.
    alert.buttons = {{QStringLiteral("Cancel"), ui::AlertButton::Role::Cancel},
                     {QStringLiteral("Clear"), ui::AlertButton::Role::Destructive}};
    // The view may be destroyed while the alert is open; the guard is then null and the answer is
    // ignored.
    ui::uiServices().dialogs->showAlert(window(), alert, [guard = QPointer<GeneralSettingsView>(this)](int button) {
        if (guard && button == 1) guard->state_.clearAdHocHistory();
    });
}

} // namespace runyard
