/*
 * Shows a command's environment variables as a list with an add row, and imports .env files by
 * browsing or dropping. The model holds the variables; typed additions, removals and imports go
 * through it, and its change signal resizes the list before the editor passes the signal on. Both
 * import routes end in importEnvFile, which merges the result and sets the notice. Clicks on a
 * row's remove glyph are caught by an event filter on the list's viewport, using the same
 * rectangle the delegate paints in.
 */
#include "Runyard/editor/EnvironmentVariablesEditor.h"

#include <limits>

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/Glyphs.h"
#include "Runyard/editor/EnvImport.h"
#include "Runyard/editor/VariablesModel.h"
#include "Runyard/services/UiServices.h"

namespace runyard::editor {

using design::Color;

namespace {

constexpr int removeSize = 16;
constexpr int visibleRows = 8;

QFont monoBody(QFont::Weight weight = QFont::Normal) { return design::systemFont(13, weight, true); }

// Used for both the delegate's size hint and the list's fixed height; if the two differed, the
// list would cut rows off or leave a gap.
int variableRowHeight() { return QFontMetrics(monoBody()).height() + 8; }

// Shared by painting and hit testing, so the glyph and its clickable area coincide. For a row at
// 0,0 of 300 by 24 pixels, right() is 299 and the centre is at y 11, so the square starts at x
// 281, y 4.
QRect removeRectIn(const QRect& row) {
    return QRect(row.right() - removeSize - 2, row.center().y() - removeSize / 2 + 1, removeSize, removeSize);
}

// Paints a row as key, "=", value and remove glyph. The glyph is only drawn here; no button widget
// exists, and the editor's event filter handles the clicks.
class VariableRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), variableRowHeight());
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect;
        const QRect remove = removeRectIn(row);
        const QString key = index.data(VariablesModel::KeyRole).toString();
        const QString value = index.data(VariablesModel::ValueRole).toString();
        const QFont keyFont = monoBody(QFont::Medium);
        const QFont valueFont = monoBody();
        const int available = remove.left() - 8 - row.left();
        painter->setFont(keyFont);
        const QFontMetrics keyMetrics = painter->fontMetrics();
        painter->setFont(valueFont);
        const QFontMetrics valueMetrics = painter->fontMetrics();
        const int equalsWidth = valueMetrics.horizontalAdvance(QStringLiteral("=")) + 8;
        // A long key is capped at two thirds of the space, but not below 40 pixels, so that the
        // value stays visible. In a row 300 wide, available is 273 and the cap 182; longer keys
        // are elided.
        const int keyWidth = std::min(keyMetrics.horizontalAdvance(key) + 2, std::max(40, available * 2 / 3));
        int x = row.left();
        painter->setFont(keyFont);
        painter->setPen(Color::primaryText());
        painter->drawText(QRect(x, row.top(), keyWidth, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          keyMetrics.elidedText(key, Qt::ElideRight, keyWidth));
        x += keyWidth + 4;
        painter->setFont(valueFont);
        painter->setPen(Color::secondaryText());
        painter->drawText(QRect(x, row.top(), equalsWidth, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          QStringLiteral("="));
        x += equalsWidth - 4;
        // The value takes what is left before the glyph; the clamp keeps the width from going
        // negative in a very narrow row.
        const int valueWidth = std::max(0, remove.left() - 8 - x);
        painter->drawText(QRect(x, row.top(), valueWidth, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          valueMetrics.elidedText(value, Qt::ElideRight, valueWidth));
        design::paintGlyph(painter, remove, QStringLiteral("minus.circle"), Color::accentRed());
        painter->restore();
    }
};

} // namespace

EnvironmentVariablesEditor::EnvironmentVariablesEditor(QWidget* parent)
    : QWidget(parent), model_(new VariablesModel(this)) {
    // The editor itself takes the drops. The list and both text fields refuse them below, so a
    // drag over those children reaches this widget instead of being taken as text.
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(8);

    auto* importRow = new QHBoxLayout;
    browseButton_ = new QPushButton(QStringLiteral("Browse for .env file or drop here"), this);
    browseButton_->setObjectName(QStringLiteral("browseEnvFile"));
    browseButton_->setFlat(true);
    // Inside a dialog, an auto-default button could be pressed by Enter typed in a field, which
    // would open the file chooser.
    browseButton_->setAutoDefault(false);
    browseButton_->setFocusPolicy(Qt::TabFocus);
    browseButton_->setIcon(design::glyphIcon(QStringLiteral("arrow.down.doc"), Color::accentText()));
    browseButton_->setCursor(Qt::PointingHandCursor);
    browseButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; text-align: left; padding: 0; }")
                                     .arg(Color::accentText().name()));
    connect(browseButton_, &QPushButton::clicked, this, &EnvironmentVariablesEditor::browseForEnvFile);
    importRow->addWidget(browseButton_);
    importRow->addStretch(1);
    noticeLabel_ = new QLabel(this);
    noticeLabel_->setObjectName(QStringLiteral("envImportNotice"));
    noticeLabel_->setTextFormat(Qt::PlainText);
    noticeLabel_->setFont(design::systemFont(11));
    QPalette noticePalette = noticeLabel_->palette();
    noticePalette.setColor(QPalette::WindowText, Color::secondaryText());
    noticeLabel_->setPalette(noticePalette);
    noticeLabel_->hide();
    importRow->addWidget(noticeLabel_);
    layout->addLayout(importRow);
    layout->addSpacing(4);

    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("variablesList"));
    list_->setModel(model_);
    list_->setItemDelegate(new VariableRowDelegate(list_));
    // Lets the view measure one row for all, which holds because the delegate gives every row the
    // same height.
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->viewport()->setAutoFillBackground(false);
    // Mouse events go to the viewport, not to the list, so the filter has to sit there.
    list_->viewport()->installEventFilter(this);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change on hover.
    list_->viewport()->setMouseTracking(true);
    list_->setAcceptDrops(false);
    list_->viewport()->setAcceptDrops(false);
    layout->addWidget(list_);

    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(6);
    keyField_ = new QLineEdit(this);
    keyField_->setObjectName(QStringLiteral("newVariableKey"));
    keyField_->setPlaceholderText(QStringLiteral("KEY"));
    keyField_->setFont(monoBody());
    keyField_->setFixedWidth(120);
    keyField_->setAcceptDrops(false);
    addRow->addWidget(keyField_);
    auto* equals = new QLabel(QStringLiteral("="), this);
    addRow->addWidget(equals);
    valueField_ = new QLineEdit(this);
    valueField_->setMaxLength(std::numeric_limits<int>::max()); // a pasted value is never cut
    valueField_->setObjectName(QStringLiteral("newVariableValue"));
    valueField_->setPlaceholderText(QStringLiteral("value"));
    valueField_->setFont(monoBody());
    valueField_->setAcceptDrops(false);
    addRow->addWidget(valueField_, 1);
    addButton_ = new QToolButton(this);
    addButton_->setObjectName(QStringLiteral("addVariable"));
    addButton_->setAutoRaise(true);
    addButton_->setIcon(design::glyphIcon(QStringLiteral("plus.circle"), Color::accentBlue()));
    addButton_->setIconSize(QSize(16, 16));
    addButton_->setToolTip(QStringLiteral("Add Variable"));
    // The key field starts empty and textChanged has not fired yet, so the starting state is set
    // by hand.
    addButton_->setEnabled(false);
    addRow->addWidget(addButton_);
    layout->addLayout(addRow);

    connect(keyField_, &QLineEdit::textChanged, this,
            [this](const QString& key) { addButton_->setEnabled(!key.isEmpty()); });
    connect(addButton_, &QToolButton::clicked, this, &EnvironmentVariablesEditor::addVariable);
    // The height is updated first, so receivers of the editor's signal find the list already
    // resized.
    connect(model_, &VariablesModel::variablesChanged, this, [this] {
        updateListHeight();
        emit variablesChanged();
    });
    // The model has not signalled a change yet, so the starting height and visibility are set
    // here.
    updateListHeight();
}

const EnvironmentVariables& EnvironmentVariablesEditor::variables() const { return model_->variables(); }

void EnvironmentVariablesEditor::setVariables(const EnvironmentVariables& variables) { model_->setVariables(variables); }

void EnvironmentVariablesEditor::updateListHeight() {
    // The list grows up to eight rows and scrolls beyond that: 3 variables give three row heights,
    // 20 give eight. Without rows it is hidden.
    const int rows = std::min(model_->rowCount(), visibleRows);
    list_->setFixedHeight(rows * variableRowHeight());
    list_->setVisible(rows > 0);
}

void EnvironmentVariablesEditor::setImportNotice(const std::optional<QString>& notice) {
    // This also quiets leftover timers: one that fires when no notice is showing compares none
    // with none and emits nothing.
    if (notice == importNotice_) {
        // The same text again still restarts no wait of its own: nothing changed.
        return;
    }
    // Stored before the signal, so a receiver that calls importNotice() gets the new value.
    importNotice_ = notice;
    noticeLabel_->setText(notice.value_or(QString()));
    noticeLabel_->setVisible(notice.has_value());
    if (notice) {
        // Each notice gets its own wait; when it ends it clears whatever notice is showing then.
        QTimer::singleShot(noticeDuration_, this, [this] { setImportNotice(std::nullopt); });
    }
    emit importNoticeChanged();
}

void EnvironmentVariablesEditor::addVariable() {
    const QString key = keyField_->text();
    // The disabled button only blocks clicks; this method can also be called directly.
    if (key.isEmpty()) return;
    model_->setVariable(key.toStdString(), valueField_->text().toStdString());
    // Clearing the key also disables the add button, through textChanged.
    keyField_->clear();
    valueField_->clear();
}

void EnvironmentVariablesEditor::removeVariable(const QString& key) { model_->removeVariable(key.toStdString()); }

void EnvironmentVariablesEditor::browseForEnvFile() {
    ui::FileChoice choice;
    choice.title = QStringLiteral("Select .env File");
    choice.showHiddenFiles = true;
    // The callback holds a QPointer, which turns null when the editor is destroyed, so a later
    // answer does nothing. An answer without a path leaves the variables and the notice alone.
    ui::uiServices().dialogs->chooseExistingFile(window(), choice,
                                                 [guard = QPointer<EnvironmentVariablesEditor>(this)](std::optional<QString> path) {
                                                     if (guard && path) guard->importEnvFile(*path);
                                                 });
}

void EnvironmentVariablesEditor::importEnvFile(const QString& path) {
    const EnvFileImport imported = readEnvFileForImport(path);
    // After a failed read the set is empty, and the notice alone reports the failure.
    model_->merge(imported.variables);
    setImportNotice(imported.notice);
}

// The result is in viewport coordinates, like the mouse positions eventFilter compares it with.
QRect EnvironmentVariablesEditor::removeButtonRect(int row) const {
    return removeRectIn(list_->visualRect(model_->index(row)));
}

void EnvironmentVariablesEditor::setDropTargeted(bool targeted) {
    // Repaints only on a real change, since the flag decides whether paintEvent draws the outline.
    if (targeted == isDropTargeted_) return;
    isDropTargeted_ = targeted;
    update();
}

void EnvironmentVariablesEditor::dragEnterEvent(QDragEnterEvent* event) {
    // Any URL is welcome at this point; whether it is a local file is checked on the drop.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        setDropTargeted(true);
    } else {
        event->ignore();
    }
}

// Qt asks again while the drag moves, so the test of dragEnterEvent is repeated here.
void EnvironmentVariablesEditor::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void EnvironmentVariablesEditor::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void EnvironmentVariablesEditor::dropEvent(QDropEvent* event) {
    // No leave event follows a drop, so the outline has to be cleared here as well.
    setDropTargeted(false);
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Only the first item counts; anything that is not a local file is passed over.
    const QUrl first = urls.first();
    if (!first.isLocalFile()) return;
    const QString path = first.toLocalFile();
    // The file is read only after the drop handler has returned, so the drag source does not wait
    // for it. The path is copied because the event is gone by then, and passing this as context
    // drops the call if the editor is destroyed first.
    QTimer::singleShot(0, this, [this, path] { importEnvFile(path); });
}

// Watches the viewport for two things: a left release on a remove glyph deletes that row's
// variable, and movement over a glyph switches to the hand cursor. Apart from a handled release,
// events continue to the normal handling.
bool EnvironmentVariablesEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint position = mouse->position().toPoint();
            const QModelIndex index = list_->indexAt(position);
            // The index is invalid below the last row, so it is checked before its row number is
            // used.
            if (mouse->button() == Qt::LeftButton && index.isValid() &&
                removeButtonRect(index.row()).contains(position)) {
                // The key is converted to its own string first, so it does not depend on the row
                // that is about to go.
                removeVariable(QString::fromStdString(model_->keyAt(index.row())));
                return true;
            }
        } else if (event->type() == QEvent::MouseMove) {
            const QPoint position = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QModelIndex index = list_->indexAt(position);
            if (index.isValid() && removeButtonRect(index.row()).contains(position))
                list_->viewport()->setCursor(Qt::PointingHandCursor);
            else
                list_->viewport()->unsetCursor();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EnvironmentVariablesEditor::paintEvent(QPaintEvent*) {
    if (!isDropTargeted_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Color::accentBlue(), 2);
    painter.setPen(pen);
    // The pen is 2 pixels wide and centred on its path, so an inset of 1 keeps the whole outline
    // inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
}

} // namespace runyard::editor
