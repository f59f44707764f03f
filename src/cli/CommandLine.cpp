// The command line as a whole, on CLI11: the commands with their options and help, the
// help command, and usage errors as one line and status 2.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <map>
#include <memory>

#include "cli/Commands.h"

namespace fh::cli {

namespace {

constexpr const char* kDescription =
    "fernhollow-cli: check, list and repair folders of multi-part archives";

// The legend under the list of commands: what the columns, the statuses and the colours mean.
constexpr const char* kLegend =
    R"(Run 'fernhollow-cli help COMMAND' for a command's options and statuses.

Columns: Type (what the row stands for: "rar info" an archive; "disk + sfv",
"disk + par c", "disk + par p" a file on disk that an SFV file or a PAR set lists;
"disk only"; "sfv only", "par only", "gap" a file that ought to be there and is not),
Name, Days (age; an archive: its oldest - newest volume), Size (an archive: counted /
estimated), Status, Info1 (an archive: present / expected volumes, and PAR credit /
recovery volumes in parentheses; a file: the SFV file or PAR volume that lists it),
Info2 (description).

Exit statuses: 0 done and nothing wrong; 1 the folder has a problem, a repair failed, or
output could not be written; 2 a usage error or a folder that cannot be listed; 130
(143) stopped by Ctrl+C (SIGTERM), after printing what was finished.

Colours (on a terminal; --color never, or NO_COLOR, turns them off): dark red bad,
red unreadable, orange not checked yet, grey only listed or nothing wrong, green a file
no list vouches for, blue archive rows among file rows.)";

// Text in lines of at most width columns: a single line end is a blank, an empty line
// ends a paragraph.
std::string Wrap(const std::string& text, std::size_t width) {
    // Finished lines gather in out while line holds the one being filled. For example, "a b\n\nc"
    // becomes "a b\n\nc\n".
    std::string out, line;
    const auto endLine = [&] {
        if (!line.empty()) out += line + "\n";
        line.clear();
    };
    for (std::size_t start = 0; start < text.size();) {
        // A paragraph break closes the current line and adds one empty line. endLine adds nothing
        // when no line is open, so a break at the very start gives just the empty line.
        if (text.compare(start, 2, "\n\n") == 0) {
            endLine();
            out += "\n";
            start += 2;
            continue;
        }
        std::size_t end = text.find_first_of(" \n", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) {
            const std::string word = text.substr(start, end - start);
            // The 1 is the blank before the word: at width 80, a line of 75 takes a word of 4 but
            // not one of 5. A word longer than the width is never split and gets a line to itself.
            if (!line.empty() && line.size() + 1 + word.size() > width) endLine();
            line += (line.empty() ? "" : " ") + word;
        }
        // At a paragraph break start stays on it, so that the next turn sees both line ends;
        // otherwise the single separator is skipped. Stepping past both here would join the
        // paragraphs.
        start = end < text.size() && text.compare(end, 2, "\n\n") == 0 ? end : end + 1;
    }
    endLine();
    return out;
}

// A command's own help opens with what it does; the list of commands shows one line each.
class CHelpFormatter final : public CLI::Formatter {
public:
    // Where the descriptions start, which leaves them 80 - 26 = 54 columns.
    static constexpr std::size_t kColumn = 26;

    CHelpFormatter() {
        column_width(kColumn);
        label("SUBCOMMAND", "COMMAND");
        label("Positionals", "Arguments");
    }

    // Wrap ends its last line, but the formatter places the line ends between options itself, so
    // that one is taken off. An empty description stays empty and must not reach pop_back.
    std::string make_option_desc(const CLI::Option* option) const override {
        std::string text = Wrap(option->get_description(), 80 - kColumn);
        if (!text.empty()) text.pop_back();
        return text;
    }

    std::string make_description(const CLI::App* app) const override {
        if (app->get_parent() == nullptr) return std::string(kDescription) + "\n\n";
        // The long description is looked up by name in the table. The help command is not in it
        // and falls through to the text it was added with.
        for (const CCommand& command : Commands())
            if (app->get_name() == command.name) return Wrap(command.description, 80) + "\n";
        return app->get_description() + "\n\n";
    }
};

// The empty filter makes CLI11 return every command added, whereas get_subcommands() without an
// argument returns those found on the command line. Null when no name matches exactly.
const CLI::App* FindCommand(const CLI::App& app, const std::string& name) {
    for (const CLI::App* sub : app.get_subcommands({}))
        if (sub->get_name() == name) return sub;
    return nullptr;
}

// Goes to the formatter directly because app.help() hands over to the command that was parsed,
// which here would be "help" itself. The caller passes the full name, as in "fernhollow-cli list",
// for the usage line.
std::string HelpOf(const CLI::App& app, const std::string& name) {
    return app.get_formatter()->make_help(&app, name, CLI::AppFormatMode::Normal);
}

// The first argument that is not an option: the command the user meant.
std::string FirstWord(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The value is an argument of its own and must not pass for the command: "--color never
        // lst" gives "lst". Written as "--color=never" it is one argument and is skipped like
        // other options.
        if (arg == "--color") {
            ++i;
        } else if (arg == "--") {
            // After "--" the next argument counts as a word even if it starts with "-".
            return i + 1 < argc ? argv[i + 1] : "";
        } else if (arg.empty() || arg[0] != '-') {
            return arg;
        }
    }
    return "";
}

}  // namespace

// Builds the parser from the table of commands, parses, then runs the one command found; the
// result is the exit status. Parsing writes the options straight into args, which the command's
// function then receives.
int RunCommandLine(int argc, const char* const* argv) {
    CArgs args;
    CLI::App app{kDescription, "fernhollow-cli"};
    app.formatter(std::make_shared<CHelpFormatter>());
    // Set before the commands are added, which take them over: the help flag, and the
    // program's options (--color) after a command's own.
    app.set_help_flag("-h,--help", "Print the help and exit");
    app.fallthrough();
    app.set_version_flag("--version", std::string("fernhollow-cli ") + FERNHOLLOW_VERSION,
                         "Print the version and exit");
    // The check comes before each, so ParseColourChoice is given one of the three words and its
    // result can be dereferenced. A repeated --color is no error: the last one wins.
    app.add_option("--color",
                   "Colour the rows: auto (on a terminal, unless NO_COLOR is set), "
                   "never or always")
        ->type_name("WHEN")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(CLI::IsMember({"auto", "never", "always"}))
        ->each([&args](const std::string& text) { args.colour = *ParseColourChoice(text); });
    app.require_subcommand(1);
    app.footer(Wrap(kLegend, 80));

    // Leads from the parsed command back to its table entry. The pointers stay good because the
    // table is static and app owns the commands.
    std::map<const CLI::App*, const CCommand*> byApp;
    for (const CCommand& command : Commands()) {
        CLI::App* sub = app.add_subcommand(command.name, command.summary);
        sub->group("Commands");
        command.declare(*sub, args);
        std::string footer = std::string("Exit status: ") + command.statuses;
        if (command.coloured)
            footer +=
                "\n\n--color WHEN (auto, never, always) before or after the command "
                "colours the rows.";
        sub->footer(Wrap(footer, 80));
        byApp[sub] = &command;
    }
    // Not in the table and so not in byApp: it needs the finished app to print from, and is dealt
    // with below before the others.
    CLI::App* help = app.add_subcommand("help", "Print the help of a command, or of the program");
    help->group("Commands");
    std::string topic;
    help->add_option("COMMAND", topic, "The command")->type_name("");
    help->footer("Exit status: 0 done; 2 an unknown command.");

    try {
        // CLI11 reports requests for help or the version as exceptions derived from ParseError.
        // They have to be caught first, or the last handler would turn them into usage errors.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // The commands recognised before the error. With one of them the message and the hint name
        // it; without, the first word decides between a missing command, an unknown one and
        // CLI11's own text.
        const auto chosen = app.get_subcommands();
        std::string message = e.what();
        std::string where = "fernhollow-cli";
        if (!chosen.empty()) {
            where += " " + chosen.front()->get_name();
            message = chosen.front()->get_name() + ": " + message;
        } else if (const std::string word = FirstWord(argc, argv);
                   word.empty() && dynamic_cast<const CLI::RequiredError*>(&e)) {
            message = "no command given";
        } else if (!word.empty() && !FindCommand(app, word)) {
            // For example, "fernhollow-cli lst" ends with "unknown command 'lst' (try
            // 'fernhollow-cli --help')".
            message = "unknown command '" + word + "'";
        }
        return UsageError(message + " (try '" + where + " --help')");
    }

    if (help->parsed()) {
        if (topic.empty()) {
            std::fputs(HelpOf(app, "fernhollow-cli").c_str(), stdout);
            return kExitOk;
        }
        // Searches the parser rather than the table, so "help help" works too.
        const CLI::App* sub = FindCommand(app, topic);
        if (!sub)
            return UsageError("help: unknown command '" + topic + "' (try 'fernhollow-cli help')");
        std::fputs(HelpOf(*sub, "fernhollow-cli " + topic).c_str(), stdout);
        return kExitOk;
    }
    // The map is ordered by address, which does not matter here: parsing insists on exactly one
    // command.
    for (const auto& [sub, command] : byApp)
        if (sub->parsed()) return command->run(args);
    return UsageError("no command given (try 'fernhollow-cli --help')");
}

}  // namespace fh::cli
