/*
 * Builds bare widgets to fill each slot of the view factories. The sidebar and detail panes and
 * the settings window show fixed text and ignore the application state. The palette and the editor
 * hold a reference to it, which must outlive their use, and clear their visibility flag there when
 * they close. Those two and the settings window delete themselves on close, so a caller must not
 * keep a plain pointer past that point.
 */
#include "tests/gui_support/PlaceholderViews.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "Runyard/engine/state/AppState.h"

namespace runyard {

namespace {

QLabel* paneLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Command names reach this label, so one such as "<b>x</b>" has to appear literally and not as
    // bold text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QWidget* pane(const QString& text, QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->addWidget(paneLabel(text, widget));
    return widget;
}

// Covers its host, follows the host's size, and closes on Escape.
class PlaceholderPalette final : public QWidget {
  public:
    PlaceholderPalette(AppState& state, QWidget* host) : QWidget(host), state_(state) {
        setAttribute(Qt::WA_DeleteOnClose);
        setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(paneLabel(QStringLiteral("Command palette (Escape closes)"), this));
        // No layout of the host manages this widget: the filter follows later resizes, and the
        // geometry set next covers the size the host already has.
        host->installEventFilter(this);
        setGeometry(host->rect());
        raise();
        show();
        // Key presses go to the focused widget, so without this Escape would not reach
        // keyPressEvent until the user clicked here.
        setFocus();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        // Never consumes the event, so the host still handles its own resize.
        return false;
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        // The base class ignores the key, which lets it travel on to the host.
        QWidget::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        // Done here and not in the Escape branch, so any other call of close() updates the state
        // too.
        state_.setCommandPaletteVisible(false);
        QWidget::closeEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 120));
    }

  private:
    AppState& state_;
};

// Returns the dialog unshown; the caller opens it. A command named "Build" gives the title "Edit
// Command" and the label "Build", while an empty optional gives the new-command texts.
QDialog* placeholderEditor(AppState& state, std::optional<CommandConfig> command, QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFixedSize(500, 680);
    dialog->setWindowTitle(command ? QStringLiteral("Edit Command") : QStringLiteral("New Command"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(paneLabel(command ? QString::fromStdString(command->name) : QStringLiteral("New command"), dialog));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Finished covers Cancel, Escape and the window's close button alike. Passing the state as
    // context drops the connection if the state is destroyed first.
    QObject::connect(dialog, &QDialog::finished, &state, [&state] { state.setCommandEditorVisible(false); });
    return dialog;
}

QWidget* placeholderSettings(AppState&, QWidget* parent) {
    auto* window = pane(QStringLiteral("Settings"), parent);
    // With a parent, a plain widget would be embedded in it; this flag makes it a separate window
    // that the parent still owns.
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Settings > General"));
    window->setFixedSize(480, 520);
    // Unlike QDialog, a plain QWidget has no Escape handling of its own. These shortcuts work
    // whichever child of the window has the focus.
    for (const char* key : {"Escape", "Ctrl+."}) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(key)), window);
        QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }
    return window;
}

} // namespace

ViewFactories placeholderViews() {
    ViewFactories views;
    views.sidebar = [](AppState&, QWidget* parent) { return pane(QStringLiteral("Sidebar"), parent); };
    views.detail = [](AppState&, QWidget* parent) { return pane(QStringLiteral("No process selected"), parent); };
    views.palette = [](AppState& state, QWidget* host) -> QWidget* { return new PlaceholderPalette(state, host); };
    views.editor = placeholderEditor;
    views.settings = placeholderSettings;
    return views;
}

} // namespace runyard
