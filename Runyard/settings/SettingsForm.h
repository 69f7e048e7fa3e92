#pragma once
// The grouped form of the settings tabs: a scrolling column of sections, each an optional header, a
// rounded group of rows separated by thin lines, and an optional footer caption.
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QString>

class QLineEdit;
class QVBoxLayout;

namespace runyard {

class FormSection : public QWidget {
    Q_OBJECT
  public:
    explicit FormSection(const QString& header, QWidget* parent = nullptr);

    // Appends a row (a separator line goes between rows).
    void addRow(QWidget* row);
    // A row with a label at the leading edge and `value` at the trailing edge.
    QWidget* addLabeledRow(const QString& label, QWidget* value);
    // The caption under the group; hidden while empty.
    QLabel* footer() const { return footer_; }
    void setFooterText(const QString& text);
    QLabel* header() const { return header_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void updateSeparators();
    QLabel* header_;
    QWidget* group_;
    QVBoxLayout* rows_;
    QLabel* footer_;
};

class SettingsForm : public QScrollArea {
    Q_OBJECT
  public:
    explicit SettingsForm(QWidget* parent = nullptr);
    // A new section at the end; `objectName` names it for tests.
    FormSection* addSection(const QString& header, const QString& objectName);
    QWidget* content() const { return content_; }
    // Ends the column with flexible space (call after the last section).
    void finish();

  private:
    QWidget* content_;
    QVBoxLayout* column_;
};

// Plain-text labels in the app's styles.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// Caption size in the secondary colour, wrapping.
QLabel* captionLabel(const QString& text, QWidget* parent = nullptr);
// Body text in the monospaced font and the secondary colour, selectable.
QLabel* monospacedValueLabel(const QString& text, QWidget* parent = nullptr);
// Gives a text field of the form a visible rounded border (the form's rows are as dark as a field, so
// the style's own frame does not show), in the outline colour of the toggles.
void frameField(QLineEdit* field);
// Gives the buttons in `root` at least the width of their label.
void fitButtons(QWidget* root);
// A row widget holding the given widgets left to right with `spacing`, vertically centred; a null
// entry is flexible space.
QWidget* hbox(std::initializer_list<QWidget*> widgets, int spacing = 8, QWidget* parent = nullptr);

} // namespace runyard
