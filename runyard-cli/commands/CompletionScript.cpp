/*
 * Generates the text of a bash, zsh or fish completion script from the command line definition
 * itself, so the scripts follow the options as they are declared. completionScript() first
 * flattens the root and its visible subcommands into CommandInfo records, then hands them to the
 * one generator for the requested shell. The generators read only these records, never the CLI11
 * objects, and differ in quoting and in how they express "complete this option's value". The
 * result is returned as a string; nothing is written or run here.
 */
#include "runyard-cli/commands/CompletionScript.h"

#include <sstream>

#include <CLI/CLI.hpp>

namespace runyard::cli {
namespace {

// One visible option in a form all three generators share. The names are stored bare because fish
// wants them without dashes, while bash and zsh add the dashes back.
struct OptionInfo {
    std::vector<std::string> longNames;  // without the dashes
    std::vector<std::string> shortNames; // without the dash
    bool takesValue = false;
    bool repeatable = false;
    std::string description;        // first line only
    std::vector<std::string> words; // fixed value words, empty for file names
};

// The root and each subcommand use the same record. The positionals are read only by the zsh
// generator.
struct CommandInfo {
    std::string name;
    std::string description;
    std::vector<OptionInfo> options;
    std::vector<std::string> positionals;
};

std::string firstLine(const std::string& text) {
    auto end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

// Sorts the visible options of one app into named options and positionals. It looks at this app
// alone; subcommands() calls it again for each child.
CommandInfo describe(const CLI::App& app, const ValueWords& values) {
    CommandInfo info;
    info.name = app.get_name();
    info.description = firstLine(app.get_description());
    for (const CLI::Option* opt : app.get_options()) {
        if (opt->get_group().empty()) continue; // hidden
        // An option declared with both a positional and a dashed name counts as a named option, so
        // it is listed once.
        if (opt->get_positional() && !opt->nonpositional()) {
            info.positionals.push_back(opt->get_name(true, false));
            continue;
        }
        OptionInfo o;
        o.longNames = opt->get_lnames();
        o.shortNames = opt->get_snames();
        // A flag consumes no argument, so one of these two maxima is 0 for it.
        o.takesValue = opt->get_type_size_max() > 0 && opt->get_expected_max() > 0;
        // Repeatable when one use can take several items or when the policy keeps every
        // occurrence.
        o.repeatable = opt->get_items_expected_max() > 1 ||
                       opt->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll;
        o.description = firstLine(opt->get_description());
        // The keys of `values` include the dashes. If several long names have an entry the last
        // one wins, and an option with only short names keeps an empty list and so completes file
        // names.
        for (const auto& name : o.longNames) {
            auto it = values.find("--" + name);
            if (it != values.end()) o.words = it->second;
        }
        info.options.push_back(std::move(o));
    }
    return info;
}

std::vector<CommandInfo> subcommands(const CLI::App& root, const ValueWords& values) {
    std::vector<CommandInfo> result;
    // Given a filter, CLI11 searches all defined subcommands; without one it would return only
    // those parsed in this run. An empty group marks a hidden subcommand.
    for (const CLI::App* sub :
         root.get_subcommands([](const CLI::App* s) { return !s->get_group().empty(); }))
        result.push_back(describe(*sub, values));
    return result;
}

std::string join(const std::vector<std::string>& words, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i) out += separator;
        out += words[i];
    }
    return out;
}

std::vector<std::string> optionWords(const CommandInfo& command) {
    std::vector<std::string> words;
    for (const auto& o : command.options) {
        for (const auto& s : o.shortNames)
            words.push_back("-" + s);
        for (const auto& l : o.longNames)
            words.push_back("--" + l);
    }
    return words;
}

// ---- bash ----

void bashValueCases(std::ostringstream& out, const CommandInfo& command, const std::string& indent) {
    // Writes a case on the previous word, with one branch for each option that takes a value, such
    // as "-o|--output)". Each branch returns from the completion function, so the general word
    // list written after this block is not offered where a value is expected.
    out << indent << "case \"$prev\" in\n";
    for (const auto& o : command.options) {
        if (!o.takesValue) continue;
        std::vector<std::string> names;
        for (const auto& s : o.shortNames)
            names.push_back("-" + s);
        for (const auto& l : o.longNames)
            names.push_back("--" + l);
        out << indent << "    " << join(names, "|") << ")\n";
        if (o.words.empty())
            out << indent << "        COMPREPLY=($(compgen -f -- \"$cur\"))\n";
        else
            out << indent << "        COMPREPLY=($(compgen -W \"" << join(o.words, " ")
                << "\" -- \"$cur\"))\n";
        out << indent << "        return 0 ;;\n";
    }
    out << indent << "esac\n";
}

std::string bashScript(const CommandInfo& root, const std::vector<CommandInfo>& subs) {
    std::vector<std::string> names;
    for (const auto& s : subs)
        names.push_back(s.name);
    // The generated loop stops before the word being typed and takes the first subcommand name it
    // meets. For "runyard edit --na" COMP_CWORD is 2, so i = 1 finds "edit", sub becomes "edit"
    // and cur is "--na".
    std::ostringstream out;
    out << "# bash completion for " << root.name << "\n"
        << "_" << root.name << "() {\n"
        << "    local cur prev sub i\n"
        << "    COMPREPLY=()\n"
        << "    cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
        << "    prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
        << "    sub=\"\"\n"
        << "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        << "        case \"${COMP_WORDS[i]}\" in\n"
        << "            " << join(names, "|") << ") sub=\"${COMP_WORDS[i]}\"; break ;;\n"
        << "        esac\n"
        << "    done\n"
        << "    case \"$sub\" in\n"
        << "        \"\")\n";
    bashValueCases(out, root, "            ");
    // Before a subcommand is chosen, the subcommand names and the root options are offered
    // together.
    std::vector<std::string> rootWords = names;
    for (const auto& w : optionWords(root))
        rootWords.push_back(w);
    out << "            COMPREPLY=($(compgen -W \"" << join(rootWords, " ") << "\" -- \"$cur\")) ;;\n";
    for (const auto& s : subs) {
        out << "        " << s.name << ")\n";
        bashValueCases(out, s, "            ");
        // Options are offered only once a dash is typed. Otherwise COMPREPLY stays empty, and "-o
        // default" in the registration below lets readline complete file names.
        out << "            if [[ \"$cur\" == -* ]]; then\n"
            << "                COMPREPLY=($(compgen -W \"" << join(optionWords(s), " ")
            << "\" -- \"$cur\"))\n"
            << "            fi ;;\n";
    }
    out << "    esac\n"
        << "    return 0\n"
        << "}\n"
        << "complete -o default -F _" << root.name << " " << root.name << " " << root.name << "-cli\n";
    return out.str();
}

// ---- zsh ----

// Text inside a single-quoted zsh word.
std::string zshQuoted(const std::string& text) {
    // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
    // quote added and the word reopened: don't becomes don'\''t.
    std::string out;
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out;
}

// Text inside a single-quoted zsh word, with the characters _arguments treats specially escaped.
std::string zshDescription(const std::string& text) {
    // Brackets delimit the description and colons separate the fields of a spec, so a bare one
    // would end the text early: "Mode: fast" becomes "Mode\: fast".
    std::string out;
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else if (c == '[' || c == ']' || c == ':' || c == '\\') {
            out += '\\';
            out += c;
        } else
            out += c;
    }
    return out;
}

// Every line ends in a continuation backslash, so the caller must write something after the
// result: further specs for the root, the closing ";;" for a subcommand.
std::string zshOptionSpecs(const CommandInfo& command, const std::string& indent) {
    std::ostringstream out;
    for (const auto& o : command.options) {
        std::vector<std::string> names;
        for (const auto& s : o.shortNames)
            names.push_back("-" + s);
        for (const auto& l : o.longNames)
            names.push_back("--" + l);
        std::string action;
        if (o.takesValue) {
            std::string valueName = o.longNames.empty() ? "value" : o.longNames.front();
            // The value part is ":message:action". An option "mode" with the words a and b gives
            // ":mode:(a b)"; without words it gives ":mode:_files".
            action = ":" + valueName + ":" + (o.words.empty() ? "_files" : "(" + join(o.words, " ") + ")");
        }
        std::string star = o.repeatable ? "*" : "";
        // Each name gets a spec of its own; a leading star lets the option be offered again after
        // it was used.
        for (const auto& n : names)
            out << indent << "'" << star << n << "[" << zshDescription(o.description) << "]" << action
                << "' \\\n";
    }
    // Positions count from 1. The action after the last colon is empty, so zsh shows the name as a
    // hint but completes nothing.
    int index = 1;
    for (const auto& p : command.positionals)
        out << indent << "'" << index++ << ":" << zshDescription(p) << ":' \\\n";
    return out.str();
}

std::string zshScript(const CommandInfo& root, const std::vector<CommandInfo>& subs) {
    std::ostringstream out;
    const std::string fn = "_" + root.name;
    // The #compdef tag must be the very first line, where compinit looks for it. The locals
    // receive what _arguments reports back, and keep it out of the user's shell.
    out << "#compdef " << root.name << " " << root.name << "-cli\n\n"
        << fn << "() {\n"
        << "    local context state state_descr line\n"
        << "    typeset -A opt_args\n"
        << "    local -a subcommands\n"
        << "    subcommands=(\n";
    for (const auto& s : subs)
        out << "        '" << s.name << ":" << zshQuoted(s.description) << "'\n";
    // The first argument leads to the "command" state and the rest to "args". The double colon in
    // '*::' narrows $words to the normal arguments, which makes $words[1] the subcommand.
    out << "    )\n"
        << "    _arguments -C \\\n"
        << zshOptionSpecs(root, "        ") << "        '1: :->command' \\\n"
        << "        '*:: :->args'\n"
        << "    case $state in\n"
        << "        command)\n"
        << "            _describe -t commands '" << root.name << " subcommand' subcommands ;;\n"
        << "        args)\n"
        << "            case $words[1] in\n";
    for (const auto& s : subs) {
        out << "                " << s.name << ")\n"
            << "                    _arguments \\\n"
            << zshOptionSpecs(s, "                        ") << "                        ;;\n";
    }
    // When zsh autoloads the file, its body runs as the completion function itself, so the
    // function just defined has to be called at once. When the file is sourced, it is only
    // registered.
    out << "            esac ;;\n"
        << "    esac\n"
        << "}\n\n"
        << "if [ \"$funcstack[1]\" = \"" << fn << "\" ]; then\n"
        << "    " << fn << " \"$@\"\n"
        << "else\n"
        << "    compdef " << fn << " " << root.name << " " << root.name << "-cli\n"
        << "fi\n";
    return out.str();
}

// ---- fish ----

std::string fishQuote(const std::string& text) {
    // Inside fish single quotes only the quote and the backslash need escaping, and both take a
    // backslash.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

// Writes one "complete" line per option, carrying all its names, active only while `condition`
// holds in the shell.
void fishOptions(std::ostringstream& out, const std::string& program, const std::string& condition,
                 const CommandInfo& command) {
    for (const auto& o : command.options) {
        out << "complete -c " << program << " -n " << fishQuote(condition);
        for (const auto& s : o.shortNames)
            out << " -s " << s;
        for (const auto& l : o.longNames)
            out << " -l " << l;
        // Both forms require an argument: -F brings back the file names that fishScript() turns
        // off for the program, while -x allows only the listed words. A flag gets neither.
        if (o.takesValue) out << (o.words.empty() ? " -r -F" : " -x -a " + fishQuote(join(o.words, " ")));
        out << " -d " << fishQuote(o.description) << "\n";
    }
}

std::string fishScript(const CommandInfo& root, const std::vector<CommandInfo>& subs) {
    std::vector<std::string> names;
    for (const auto& s : subs)
        names.push_back(s.name);
    std::ostringstream out;
    out << "# fish completion for " << root.name << "\n";
    // fish registers completions per program name, so the whole set is written once for each of
    // the two.
    for (const std::string& program : {root.name, root.name + "-cli"}) {
        out << "complete -c " << program << " -f\n";
        fishOptions(out, program, "__fish_use_subcommand", root);
        for (const auto& s : subs)
            out << "complete -c " << program << " -n '__fish_use_subcommand' -a " << s.name << " -d "
                << fishQuote(s.description) << "\n";
        for (const auto& s : subs)
            fishOptions(out, program, "__fish_seen_subcommand_from " + s.name, s);
    }
    return out.str();
}

} // namespace

// The shell name must match exactly; any other name gives an empty string, which the caller can
// take as "not supported".
std::string completionScript(const CLI::App& root, const std::string& shell, const ValueWords& values) {
    CommandInfo rootInfo = describe(root, values);
    std::vector<CommandInfo> subs = subcommands(root, values);
    if (shell == "bash") return bashScript(rootInfo, subs);
    if (shell == "zsh") return zshScript(rootInfo, subs);
    if (shell == "fish") return fishScript(rootInfo, subs);
    return {};
}

} // namespace runyard::cli
