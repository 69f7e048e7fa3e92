#pragma once
// The stored sidebar layout (process rows and separators of "sidebar_items") and the live sidebar and
// menu-bar rows built over the app's process entries.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shared/catalogue/RowValues.h"
#include "shared/db/Connection.h"
#include "shared/platform/Uuid.h"

namespace runyard {

inline constexpr std::string_view sidebarItemsTable = "sidebar_items";
inline constexpr std::string_view sidebarProcessItemType = "process";
inline constexpr std::string_view sidebarSeparatorItemType = "separator";

namespace detail {
// A live entry may expose its fields as members or as accessor functions.
#define RUNYARD_ENTRY_FIELD(name)                                                                            \
    template <class P> auto entry_##name(const P& entry) {                                                   \
        if constexpr (requires { entry->name(); })                                                           \
            return entry->name();                                                                            \
        else                                                                                                 \
            return entry->name;                                                                              \
    }
RUNYARD_ENTRY_FIELD(id)
RUNYARD_ENTRY_FIELD(commandConfigId)
RUNYARD_ENTRY_FIELD(displayName)
RUNYARD_ENTRY_FIELD(isAdHoc)
RUNYARD_ENTRY_FIELD(commandText)
RUNYARD_ENTRY_FIELD(workingDirectory)
#undef RUNYARD_ENTRY_FIELD
} // namespace detail

struct SidebarProcess {
    platform::Uuid id;
    std::optional<platform::Uuid> commandConfigId;
    std::string displayName;
    int64_t sortOrder = 0;
    bool isAdHoc = false;
    std::optional<std::string> commandText;
    std::optional<std::string> workingDirectory;

    enum class Columns {
        id,
        itemType,
        sortOrder,
        commandConfigId,
        displayName,
        isAdHoc,
        commandText,
        workingDirectory
    };
    static std::string_view columnName(Columns column);
    static std::optional<Columns> column(std::string_view name);

    // From a live entry (a pointer-like handle to an object with id, commandConfigId, displayName,
    // isAdHoc, commandText and workingDirectory); the command text and directory only for an ad-hoc entry.
    template <class EntryPtr> static SidebarProcess fromEntry(const EntryPtr& entry, int64_t sortOrder) {
        SidebarProcess row;
        row.id = detail::entry_id(entry);
        row.commandConfigId = detail::entry_commandConfigId(entry);
        row.displayName = detail::entry_displayName(entry);
        row.sortOrder = sortOrder;
        row.isAdHoc = detail::entry_isAdHoc(entry);
        if (row.isAdHoc) {
            row.commandText = std::string(detail::entry_commandText(entry));
            row.workingDirectory = std::string(detail::entry_workingDirectory(entry));
        }
        return row;
    }

    // Never fails on its own columns: a bad id becomes a new random one, a bad command_config_id none,
    // NULL display_name "", NULL is_adhoc false. sort_order is required.
    static SidebarProcess fromRow(const db::Statement& row);
    // Writes item_type "process" and the process columns only.
    RowValues encodeRow() const;

    nlohmann::ordered_json toJson() const; // keys in field order
    static SidebarProcess fromJson(const nlohmann::json& object);
};

struct SidebarSeparator {
    platform::Uuid id;
    std::string label;
    std::optional<std::string> icon;
    int64_t sortOrder = 0;

    enum class Columns { id, itemType, sortOrder, separatorLabel, separatorIcon };
    static std::string_view columnName(Columns column);
    static std::optional<Columns> column(std::string_view name);

    // A bad id becomes a new random one; NULL separator_label reads as "Category".
    static SidebarSeparator fromRow(const db::Statement& row);
    // Writes item_type "separator" and the separator columns only.
    RowValues encodeRow() const;

    nlohmann::ordered_json toJson() const; // keys in field order
    static SidebarSeparator fromJson(const nlohmann::json& object);

    bool operator==(const SidebarSeparator&) const = default;
};

// One row of the stored order: its id, item type and position.
struct SidebarOrderEntry {
    platform::Uuid id;
    std::string itemType;
    int64_t sortOrder = 0;
    bool operator==(const SidebarOrderEntry&) const = default;
};

// "process:" or "separator:" and the upper-case id.
std::string sidebarDragID(bool isProcess, const platform::Uuid& id);
// The kind text and the id of a drag text; none when it has no ":" with text after it or no UUID there.
std::optional<std::pair<std::string, platform::Uuid>> parseSidebarDragID(std::string_view text);

// One row of the live sidebar: a process entry (a shared handle) or a separator.
template <class EntryPtr> class SidebarItem {
  public:
    static SidebarItem process(EntryPtr entry) { return SidebarItem(std::move(entry)); }
    static SidebarItem separator(SidebarSeparator separator) { return SidebarItem(std::move(separator)); }

    bool isProcess() const { return value_.index() == 0; }
    bool isSeparator() const { return value_.index() == 1; }
    const EntryPtr& processEntry() const { return std::get<0>(value_); }
    const SidebarSeparator& separatorValue() const { return std::get<1>(value_); }

    platform::Uuid id() const {
        return isProcess() ? platform::Uuid(detail::entry_id(processEntry())) : separatorValue().id;
    }
    std::string dragID() const { return sidebarDragID(isProcess(), id()); }

    // Two separators compare whole; every other pairing compares ids.
    bool operator==(const SidebarItem& other) const {
        if (isSeparator() && other.isSeparator()) return separatorValue() == other.separatorValue();
        return id() == other.id();
    }

  private:
    explicit SidebarItem(EntryPtr entry) : value_(std::in_place_index<0>, std::move(entry)) {}
    explicit SidebarItem(SidebarSeparator separator) : value_(std::in_place_index<1>, std::move(separator)) {}
    std::variant<EntryPtr, SidebarSeparator> value_;
};

// One row of the menu-bar panel: a section heading or a saved command's live entry.
template <class EntryPtr> class MenuBarItem {
  public:
    static MenuBarItem section(SidebarSeparator separator) { return MenuBarItem(std::move(separator)); }
    static MenuBarItem command(EntryPtr entry) { return MenuBarItem(std::move(entry)); }

    bool isSection() const { return value_.index() == 0; }
    bool isCommand() const { return value_.index() == 1; }
    const SidebarSeparator& sectionValue() const { return std::get<0>(value_); }
    const EntryPtr& commandEntry() const { return std::get<1>(value_); }
    platform::Uuid id() const {
        return isSection() ? sectionValue().id : platform::Uuid(detail::entry_id(commandEntry()));
    }

    // Each heading once, right before the first saved command of its group; ad-hoc entries and entries
    // without a saved command are left out, and so are headings that no saved command follows.
    static std::vector<MenuBarItem> items(const std::vector<SidebarItem<EntryPtr>>& sidebar) {
        std::vector<MenuBarItem> result;
        std::optional<SidebarSeparator> pending;
        for (const auto& item : sidebar) {
            if (item.isSeparator()) {
                pending = item.separatorValue();
                continue;
            }
            const EntryPtr& entry = item.processEntry();
            if (detail::entry_isAdHoc(entry) || !detail::entry_commandConfigId(entry)) continue;
            if (pending) {
                result.push_back(section(std::move(*pending)));
                pending.reset();
            }
            result.push_back(command(entry));
        }
        return result;
    }

  private:
    explicit MenuBarItem(SidebarSeparator separator) : value_(std::in_place_index<0>, std::move(separator)) {}
    explicit MenuBarItem(EntryPtr entry) : value_(std::in_place_index<1>, std::move(entry)) {}
    std::variant<SidebarSeparator, EntryPtr> value_;
};

} // namespace runyard

template <> struct std::hash<runyard::SidebarSeparator> {
    size_t operator()(const runyard::SidebarSeparator& separator) const noexcept;
};
template <class EntryPtr> struct std::hash<runyard::SidebarItem<EntryPtr>> {
    size_t operator()(const runyard::SidebarItem<EntryPtr>& item) const noexcept {
        return std::hash<runyard::platform::Uuid>()(item.id());
    }
};
