/*
 * Turns the argument words into an Options or a refusal in Russian. One pass over the words
 * collects flags, values and the command; the checks of which option belongs to which command wait
 * until the pass is over, since an option may stand before its command. The first problem found
 * ends the parse, so an unknown word is refused even when --help was given.
 */
#include "cli/options.h"

#include <cstddef>
#include <utility>

namespace kt17::cli {
namespace {

std::optional<Command> CommandNamed(const std::string& word) {
    if (word == "list") return Command::List;
    if (word == "status") return Command::Status;
    if (word == "update") return Command::Update;
    if (word == "history") return Command::History;
    return std::nullopt;
}

ParsedOptions Refuse(std::string error) { return {std::nullopt, std::move(error)}; }

std::string Quoted(const std::string& word) { return "«" + word + "»"; }

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
    Options options;
    bool help = false;
    bool version = false;
    std::optional<Command> command;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // An option that takes a value: the next word, or the part after "=".
        auto value = [&](const std::string& name) -> std::optional<std::string> {
            // The text compared is the name plus "=", one character longer than the name, hence
            // the size test before it. "--device=A=B" gives "A=B", because the name ends at the
            // first "=".
            if (word.size() > name.size() && word.compare(0, name.size() + 1, name + "=") == 0) {
                return word.substr(name.size() + 1);
            }
            if (word != name) return std::nullopt;
            // With no word left the value is empty, which the caller refuses just as it refuses
            // "--serial=".
            if (i + 1 >= arguments.size()) return std::string();
            // Moves the outer loop past the value, so it is not read again as a command or option.
            // The next word is taken whatever it looks like: "--device --json" names a device
            // "--json". word stays bound to the option itself.
            return arguments[++i];
        };
        auto takes = [&](const std::string& name) {
            return word == name || word.compare(0, name.size() + 1, name + "=") == 0;
        };
        if (word == "--help" || word == "-h") {
            help = true;
        } else if (word == "--version") {
            version = true;
        } else if (word == "--json") {
            options.json = true;
        } else if (word == "--csv") {
            options.csv = true;
        } else if (word == "--watch") {
            options.watch = true;
        } else if (word == "--all") {
            options.all = true;
        } else if (takes("--device") || takes("--serial") || takes("--since")) {
            // Without "=" find gives npos and substr keeps the whole word.
            const std::string name = word.substr(0, word.find('='));
            std::optional<std::string> given = value(name);
            if (!given || given->empty()) return Refuse("параметру " + Quoted(name) + " нужно значение");
            (name == "--device" ? options.device : name == "--serial" ? options.serial : options.since) = *given;
        } else if (!word.empty() && word[0] == '-') {
            return Refuse("неизвестный параметр " + Quoted(word));
        } else if (!command) {
            command = CommandNamed(word);
            if (!command) return Refuse("неизвестная команда " + Quoted(word));
        } else {
            return Refuse("лишний аргумент " + Quoted(word));
        }
    }
    // Decided before the checks below, so help is given even with no command or with an option
    // that belongs to another one.
    if (help) {
        options.command = Command::Help;
        return {options, {}};
    }
    if (version) {
        if (command) return Refuse("«--version» не сочетается с командой");
        options.command = Command::Version;
        return {options, {}};
    }
    if (!command) return Refuse("не указана команда");
    options.command = *command;

    // From here the command is known, and each option is held against it whatever their order on
    // the line.
    const bool history = *command == Command::History;
    if (options.watch && *command != Command::Status) return Refuse("«--watch» бывает только у команды status");
    if (options.all && *command != Command::Update) return Refuse("«--all» бывает только у команды update");
    if (options.all && options.device) return Refuse("«--device» и «--all» вместе не указываются");
    if (options.device && *command != Command::Status && *command != Command::Update) {
        return Refuse("«--device» бывает только у команд status и update");
    }
    if (!history && (options.serial || options.since || options.csv)) {
        return Refuse("«--serial», «--since» и «--csv» бывают только у команды history");
    }
    if (options.csv && options.json) return Refuse("«--json» и «--csv» вместе не указываются");
    return {options, {}};
}

}  // namespace kt17::cli
