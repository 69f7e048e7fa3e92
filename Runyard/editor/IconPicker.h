#pragma once
// The editor's icon choice: "Auto-Detect" first, then one titled section per icon category with its
// types by display name, each with its 16-point image. The value is a type's raw value, or none.
#include <QComboBox>
#include <optional>

namespace runyard::editor {

class IconPicker : public QComboBox {
    Q_OBJECT
  public:
    explicit IconPicker(QWidget* parent = nullptr);

    // The chosen raw value; none for "Auto-Detect". A stored value that names no known type is kept
    // as it is (and shows as "Auto-Detect") until the user picks an entry.
    std::optional<QString> value() const { return value_; }
    void setValue(const std::optional<QString>& value);

  signals:
    void valueChanged();

  private:
    std::optional<QString> value_;
    bool settingValue_ = false;
};

} // namespace runyard::editor
