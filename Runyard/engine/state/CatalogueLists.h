#pragma once
// The catalogue's lists as the app holds them: the saved commands (in the catalogue's order), the
// sidebar's separators and the order of the sidebar's rows (ids of live entries and separators). It
// holds them with a change signal each (silent when an equal list is assigned, always after a change
// in place), makes the changes that concern these lists alone (placing an id in the order, moving a
// row, adding, relabelling and removing a separator) and answers the questions asked of them (a
// command or separator by id, the palette's filter, the name a duplicate takes). It touches nothing
// else: no catalogue writes, no live entries, no windows. The application state owns it, stores what
// changed and passes its signals on as its own.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shared/catalogue/CommandConfig.h"
#include "shared/catalogue/SidebarRecords.h"
#include "shared/platform/Uuid.h"

namespace runyard {

class CatalogueLists : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    // The label a separator gets when it is added, or relabelled with blanks alone.
    static constexpr const char* defaultSeparatorLabel = "Category";
    // The catalogue's order of commands: sort order, then name by code point.
    static bool catalogueOrder(const CommandConfig& a, const CommandConfig& b);

    const std::vector<CommandConfig>& savedCommands() const { return savedCommands_; }
    void setSavedCommands(std::vector<CommandConfig> value);
    void modifySavedCommands(const std::function<void(std::vector<CommandConfig>&)>& change);

    const std::vector<SidebarSeparator>& sidebarSeparators() const { return sidebarSeparators_; }
    void setSidebarSeparators(std::vector<SidebarSeparator> value);
    void modifySidebarSeparators(const std::function<void(std::vector<SidebarSeparator>&)>& change);

    const std::vector<platform::Uuid>& sidebarItemOrder() const { return sidebarItemOrder_; }
    void setSidebarItemOrder(std::vector<platform::Uuid> value);
    void modifySidebarItemOrder(const std::function<void(std::vector<platform::Uuid>&)>& change);

    // --- Queries ---
    // The first saved command with this id, or null (valid until the list changes).
    const CommandConfig* command(const platform::Uuid& id) const;
    std::optional<SidebarSeparator> separator(const platform::Uuid& id) const;
    // Commands whose name or command text holds `query`, ignoring case; all of them for an empty query.
    std::vector<CommandConfig> filteredCommands(const QString& query) const;
    // The name a duplicate of a command named `name` takes among the saved commands.
    std::string duplicateName(const std::string& name) const;

    // --- Changes of the sidebar's order and separators ---
    // Puts `id` right after `after` in the order, or at the end when `after` is not in it.
    void insertInOrder(const platform::Uuid& id, const platform::Uuid& after);
    // Moves `moved` to right before `target`, whichever way it moves; false (no change) unless both
    // are in the order and differ.
    bool moveInOrder(const platform::Uuid& moved, const platform::Uuid& target);
    // Adds the separator and puts it right before `before` in the order (at the end when `before` is
    // not in it).
    void addSeparator(const SidebarSeparator& separator, const platform::Uuid& before);
    // A label of blanks alone falls back to the default; any other is kept exactly as typed. False
    // when there is no such separator.
    bool renameSeparator(const platform::Uuid& id, const std::string& label);
    bool setSeparatorIcon(const platform::Uuid& id, const std::optional<std::string>& icon);
    // Removes the separator and its place in the order.
    void removeSeparator(const platform::Uuid& id);

  signals:
    void savedCommandsChanged();
    void sidebarSeparatorsChanged();
    void sidebarItemOrderChanged();

  private:
    std::vector<CommandConfig> savedCommands_;
    std::vector<SidebarSeparator> sidebarSeparators_;
    std::vector<platform::Uuid> sidebarItemOrder_;
};

} // namespace runyard
