#pragma once
// The naming rules of saved commands and their sidebar entries: the copy number of a second or later
// entry of one command ("API (2)"), and the name of a duplicated command ("API copy", "API copy 2").
#include <string>
#include <unordered_set>

namespace runyard::CommandNaming {

// The copy number at the very end of an entry's name: " (2)" of "Web (2)"; empty when there is none
// ("Web (2) old", "Web(2)").
std::string numberSuffix(const std::string& displayName);

// The name an entry gets when its command is now called `commandName`: that name plus the entry's
// present copy number, if any ("Web (2)" of a command renamed to "API" becomes "API (2)").
std::string renamedDisplayName(const std::string& commandName, const std::string& presentDisplayName);

// The name without a trailing " copy" or " copy <n>" (case-sensitive): "Web copy 2" → "Web".
std::string duplicateBase(const std::string& name);

// The first free copy name of `name` among `takenNames` (exact comparison): "<base> copy", then
// "<base> copy 2", "<base> copy 3", ...
std::string duplicateName(const std::string& name, const std::unordered_set<std::string>& takenNames);

} // namespace runyard::CommandNaming
