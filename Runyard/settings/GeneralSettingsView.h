#pragma once
// The General tab: tray icon, quit warning, ad-hoc history, output font, buffer size, output capture,
// the shell and the external terminal. Every control writes its setting as it changes; text typed in
// fields is stored at once and written to the file shortly after (and when the window closes).
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace runyard {

class AppState;
class FontPreview;
class FontSizeControls;
class SettingsStore;
class TerminalSettingsSection;
class FormSection;

// The Font box's entry for the default when its family is not installed: "System fixed-width font (<family>)".
QString systemFixedFontLabel();
// The label of a "Runs kept per command" choice: "1 run", "3 runs".
QString retainedRunsLabel(int runs);
// The footer of the output history section.
QString outputHistoryFooter(bool persistOutput);
// The choices of "Runs kept per command".
const QList<int>& retainedRunsChoices();

class GeneralSettingsView : public QWidget {
    Q_OBJECT
  public:
    explicit GeneralSettingsView(AppState& state, QWidget* parent = nullptr);
    ~GeneralSettingsView() override;

    // Writes the settings file now when typed changes are waiting.
    void flushPendingWrites();
    TerminalSettingsSection& terminalSection() const { return *terminalSection_; }

  private:
    void scheduleWrite();
    void refreshHistory();
    void confirmClearHistory();

    AppState& state_;
    SettingsStore& store_;
    QTimer* writeTimer_;
    QCheckBox* showInTray_;
    QLabel* historyCount_;
    QWidget* clearHistory_;
    QComboBox* fontPicker_;
    FontSizeControls* fontSize_;
    FontPreview* preview_;
    QComboBox* runsPicker_;
    FormSection* outputHistorySection_;
    TerminalSettingsSection* terminalSection_;
    QString fontFamily_;
    double fontSizeValue_;
};

} // namespace runyard
