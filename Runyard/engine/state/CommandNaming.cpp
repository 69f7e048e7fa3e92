/*
 * Finds number and copy suffixes at the end of a name with two lazily built patterns, and makes
 * new names from what is found or left. A rename carries the number over to another name; a
 * duplicate strips the old copy suffix first, then counts up until a name is free. Names become
 * QString just for the matching.
 */
#include "Runyard/engine/state/CommandNaming.h"

#include <string_view>

#include <QRegularExpression>
#include <QString>

namespace runyard::CommandNaming {
namespace {

// Compiled once; \d matches every decimal digit, as the catalogue's other programs see it.
const QRegularExpression& numberSuffixPattern() {
    static const QRegularExpression pattern(QStringLiteral(" \\(\\d+\\)$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& copySuffixPattern() {
    static const QRegularExpression pattern(QStringLiteral(" copy( \\d+)?$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

} // namespace

std::string numberSuffix(const std::string& displayName) {
    // Most names end otherwise: no conversion, no match. ("$" also matches before a final line break.)
    std::string_view end(displayName);
    if (!end.empty() && end.back() == '\n') end.remove_suffix(1);
    // Testing one byte is enough in UTF-8, where ')' never occurs inside a longer character.
    if (end.empty() || end.back() != ')') return {};
    const auto& pattern = numberSuffixPattern();
    if (!pattern.isValid()) return {};
    auto match = pattern.match(QString::fromStdString(displayName));
    return match.hasMatch() ? match.captured(0).toStdString() : std::string();
}

std::string renamedDisplayName(const std::string& commandName, const std::string& presentDisplayName) {
    return commandName + numberSuffix(presentDisplayName);
}

// Only the last suffix goes: "Web copy copy" gives "Web copy".
std::string duplicateBase(const std::string& name) {
    const auto& pattern = copySuffixPattern();
    if (!pattern.isValid()) return name;
    const QString text = QString::fromStdString(name);
    auto match = pattern.match(text);
    return match.hasMatch() ? text.left(match.capturedStart(0)).toStdString() : name;
}

// A copy of "Web copy 2", with "Web copy" and "Web copy 2" taken, starts from "Web" and ends at
// "Web copy 3".
std::string duplicateName(const std::string& name, const std::unordered_set<std::string>& takenNames) {
    const std::string base = duplicateBase(name);
    std::string candidate = base + " copy";
    for (int number = 2; takenNames.count(candidate); ++number)
        candidate = base + " copy " + std::to_string(number);
    return candidate;
}

} // namespace runyard::CommandNaming
