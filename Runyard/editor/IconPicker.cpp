/*
 * Fills a combo box once, at construction, with a no-choice row and headed groups of types, and
 * keeps the chosen value beside it. Each type row carries its raw value under Qt::UserRole; a
 * user's pick reads it from there, and setValue searches the same role to find the row.
 */
#include "Runyard/editor/IconPicker.h"

#include <QStandardItemModel>

#include "Runyard/design/CommandIconResolver.h"
#include "Runyard/design/CommandType.h"
#include "Runyard/design/Fonts.h"

namespace runyard::editor {

IconPicker::IconPicker(QWidget* parent) : QComboBox(parent) {
    setAccessibleName(QStringLiteral("Icon"));
    setIconSize(QSize(16, 16));
    setMaxVisibleItems(20);
    auto* items = new QStandardItemModel(this);
    auto* autoDetect = new QStandardItem(QStringLiteral("Auto-Detect"));
    items->appendRow(autoDetect);
    for (const design::CommandTypeGroup& group : design::groupedTypes()) {
        auto* header = new QStandardItem(design::title(group.category));
        // Without flags a header can be neither selected nor picked; it also holds no UserRole
        // data, so findData cannot land on it.
        header->setFlags(Qt::NoItemFlags);
        header->setFont(design::systemFont(11, QFont::DemiBold));
        items->appendRow(header);
        for (design::CommandType type : group.types) {
            auto* item = new QStandardItem(design::commandTypeIcon(type), design::displayName(type));
            item->setData(design::rawValue(type), Qt::UserRole);
            items->appendRow(item);
        }
    }
    setModel(items);
    setCurrentIndex(0);
    // Connected after the model and first index are set, so filling the box emits no valueChanged.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (settingValue_) return;
        const QVariant raw = itemData(index, Qt::UserRole);
        value_ = raw.isValid() ? std::optional<QString>(raw.toString()) : std::nullopt;
        emit valueChanged();
    });
}

void IconPicker::setValue(const std::optional<QString>& value) {
    value_ = value;
    int index = 0;
    if (value) {
        const int found = findData(*value, Qt::UserRole);
        if (found >= 0) index = found;
    }
    // The flag keeps the slot from overwriting value_: an unknown value moves the box to row 0,
    // whose missing data would otherwise reset it to none.
    settingValue_ = true;
    setCurrentIndex(index);
    settingValue_ = false;
    emit valueChanged();
}

} // namespace runyard::editor
