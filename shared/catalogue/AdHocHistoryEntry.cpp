/*
 * Stores and lists commands that were run without being saved, and shortens their text for
 * display. Rows come in through fromRow and go out through encodeRow, while the JSON pair carries
 * the same five fields under camel-case keys. recordRun keeps one entry per command and directory
 * by looking for a match before it inserts. It does not limit the table, so the history grows
 * until trim is called. The database functions open no transaction of their own and rely on the
 * caller's.
 */
#include "shared/catalogue/AdHocHistoryEntry.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>

#include "shared/catalogue/RecordSupport.h"

namespace runyard {

namespace {

// Indexed by the value of Columns, so the names must stay in the order of that enum.
constexpr std::array<std::string_view, 5> columnNames = {"id", "command", "working_directory", "created_at",
                                                         "last_run_at"};
constexpr const char* selectColumns =
    "SELECT id, command, working_directory, created_at, last_run_at FROM adhoc_history";
constexpr int32_t displayLimit = 50;

bool isLineBreak(UChar32 c) {
    // The range 0x0A to 0x0D takes in line feed, vertical tab, form feed and carriage return; the
    // others are next line, line separator and paragraph separator.
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}
bool isTrimmed(UChar32 c) {
    // A tab is a control character in Unicode, not a space separator, so it needs its own test.
    return c == '\t' || isLineBreak(c) || u_charType(c) == U_SPACE_SEPARATOR;
}

// The grapheme-cluster boundaries of a text (offsets in UTF-16 units, starting with 0).
std::vector<int32_t> characterBoundaries(const icu::UnicodeString& text) {
    // The list ends with the text's length, so it holds one more entry than there are characters;
    // an empty text gives just {0}. The root locale keeps the result independent of the user's
    // language.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::vector<int32_t> boundaries;
    if (U_FAILURE(status) || !iterator) {
        // No break data: fall back to code points.
        for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
            boundaries.push_back(i);
        boundaries.push_back(text.length());
        return boundaries;
    }
    iterator->setText(text);
    for (int32_t b = iterator->first(); b != icu::BreakIterator::DONE; b = iterator->next())
        boundaries.push_back(b);
    return boundaries;
}

} // namespace

std::string adHocDisplayText(std::string_view command) {
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(command.data(), int32_t(command.size())));
    int32_t start = 0;
    int32_t end = text.length();
    // Leading breaks go before the search for a line break below; otherwise "\nls\npwd" would give
    // an empty line instead of "ls".
    while (start < end && isTrimmed(text.char32At(start)))
        start = text.moveIndex32(start, 1);
    while (end > start) {
        // Steps back a whole code point, so a surrogate pair is not tested by halves.
        int32_t previous = text.moveIndex32(end, -1);
        if (!isTrimmed(text.char32At(previous))) break;
        end = previous;
    }
    for (int32_t i = start; i < end; i = text.moveIndex32(i, 1)) {
        if (isLineBreak(text.char32At(i))) {
            end = i;
            break;
        }
    }
    icu::UnicodeString line(text, start, end - start);
    std::vector<int32_t> boundaries = characterBoundaries(line);
    int32_t characters = int32_t(boundaries.size()) - 1;
    std::string result;
    if (characters <= displayLimit) {
        line.toUTF8String(result);
        return result;
    }
    // boundaries[47] is the offset just after the 47th character, so a 51-character line becomes
    // 47 characters and three dots, 50 in all. Cutting at a boundary keeps an accent or a joined
    // emoji whole.
    icu::UnicodeString cut(line, 0, boundaries[displayLimit - 3]);
    cut.toUTF8String(result);
    return result + "...";
}

std::string AdHocHistoryEntry::displayText() const {
    return adHocDisplayText(command);
}

std::string_view AdHocHistoryEntry::columnName(Columns column) {
    return columnNames[static_cast<size_t>(column)];
}

std::optional<AdHocHistoryEntry::Columns> AdHocHistoryEntry::column(std::string_view name) {
    return detail::caseForName<Columns>(columnNames, name);
}

AdHocHistoryEntry AdHocHistoryEntry::fromRow(const db::Statement& row) {
    AdHocHistoryEntry entry;
    entry.id = detail::requiredUuid(row, "id");
    entry.command = row.text("command");
    entry.workingDirectory = row.text("working_directory");
    entry.createdAt = detail::requiredDate(row, "created_at");
    entry.lastRunAt = detail::requiredDate(row, "last_run_at");
    return entry;
}

RowValues AdHocHistoryEntry::encodeRow() const {
    RowValues row;
    row.set("id", id);
    row.set("command", command);
    row.set("working_directory", workingDirectory);
    row.set("created_at", createdAt);
    row.set("last_run_at", lastRunAt);
    return row;
}

nlohmann::ordered_json AdHocHistoryEntry::toJson() const {
    nlohmann::ordered_json object;
    object["id"] = id.toString();
    object["command"] = command;
    object["workingDirectory"] = workingDirectory;
    object["createdAt"] = platform::formatStoredDate(createdAt);
    object["lastRunAt"] = platform::formatStoredDate(lastRunAt);
    return object;
}

AdHocHistoryEntry AdHocHistoryEntry::fromJson(const nlohmann::json& object) {
    AdHocHistoryEntry entry;
    entry.id = detail::jsonUuid(object, "id");
    // at() throws when the key is missing and get() when the value is not a string, so a damaged
    // object gives an exception and not a half-filled entry.
    entry.command = object.at("command").get<std::string>();
    entry.workingDirectory = object.at("workingDirectory").get<std::string>();
    entry.createdAt = detail::jsonDate(object, "createdAt");
    entry.lastRunAt = detail::jsonDate(object, "lastRunAt");
    return entry;
}

std::vector<AdHocHistoryEntry> AdHocHistoryEntry::fetchRecent(db::Connection& connection) {
    db::Statement statement =
        connection.prepare(std::string(selectColumns) + " ORDER BY last_run_at DESC LIMIT ?");
    statement.bind(1, historyLimit);
    std::vector<AdHocHistoryEntry> entries;
    while (statement.step())
        entries.push_back(fromRow(statement));
    return entries;
}

AdHocHistoryEntry AdHocHistoryEntry::recordRun(db::Connection& connection, const std::string& command,
                                               const std::string& workingDirectory) {
    db::Statement statement = connection.prepare(std::string(selectColumns) +
                                                 " WHERE command = ? AND working_directory = ? LIMIT 1");
    statement.bindAll(command, workingDirectory);
    if (statement.step()) {
        // The entry is copied out before the reset, because the row can no longer be read after
        // it. The reset also ends the read before the same table is written. The id and createdAt
        // of the first run are kept.
        AdHocHistoryEntry entry = fromRow(statement);
        statement.reset();
        entry.lastRunAt = platform::now();
        updateRow(connection, tableName, entry.encodeRow());
        return entry;
    }
    AdHocHistoryEntry entry{platform::Uuid::random(), command, workingDirectory, platform::now(),
                            platform::now()};
    insertRow(connection, tableName, entry.encodeRow());
    return entry;
}

bool AdHocHistoryEntry::deleteOne(db::Connection& connection, const platform::Uuid& id) {
    // True when a row was deleted, false when no entry has this id.
    return connection.run("DELETE FROM adhoc_history WHERE id = ?", id.toString()) > 0;
}

int64_t AdHocHistoryEntry::deleteMatching(db::Connection& connection, const std::string& command,
                                          const std::string& workingDirectory) {
    return connection.run("DELETE FROM adhoc_history WHERE command = ? AND working_directory = ?", command,
                          workingDirectory);
}

void AdHocHistoryEntry::trim(db::Connection& connection, int64_t keep) {
    // SQLite reads a negative LIMIT as no limit, so a negative keep would spare every row; as 0 it
    // empties the history.
    keep = std::max<int64_t>(keep, 0);
    int64_t count = connection.scalarInt("SELECT COUNT(*) FROM adhoc_history").value_or(0);
    // Skips the delete when there is nothing to remove. With 103 rows and a keep of 100, the
    // statement below removes the 3 whose last run is oldest.
    if (count <= keep) return;
    connection.run("DELETE FROM adhoc_history WHERE id NOT IN "
                   "(SELECT id FROM adhoc_history ORDER BY last_run_at DESC LIMIT ?)",
                   keep);
}

int64_t AdHocHistoryEntry::deleteAll(db::Connection& connection) {
    return connection.run("DELETE FROM adhoc_history");
}

} // namespace runyard

// Mixes in the same five fields that the defaulted operator== compares, so equal entries hash
// alike. A field added to the struct can be added here too, but one left out of the comparison
// must not be.
size_t
std::hash<runyard::AdHocHistoryEntry>::operator()(const runyard::AdHocHistoryEntry& entry) const noexcept {
    using runyard::detail::hashValue;
    size_t seed = 0;
    hashValue(seed, entry.id);
    hashValue(seed, entry.command);
    hashValue(seed, entry.workingDirectory);
    hashValue(seed, entry.createdAt);
    hashValue(seed, entry.lastRunAt);
    return seed;
}
