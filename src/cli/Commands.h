#pragma once
// The commands of fernhollow-cli: what each takes, its help, and the function that runs it.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/RowFormat.h"
#include "cli/Terminal.h"

namespace CLI {
class App;
}

namespace fh::cli {

// Exit statuses shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitProblem = 1;
inline constexpr int kExitUsage = 2;

// Everything a command line can say; each command declares the part it takes.
struct CArgs {
    EColourChoice colour = EColourChoice::automatic;
    ERowFormat format = ERowFormat::table;
    bool existing = false;
    bool missing = false;
    bool noCache = false;
    bool quiet = false;
    bool verbose = false;
    bool dryRun = false;
    bool noWait = false;
    bool sfv = false;
    bool md5sum = false;
    bool yes = false;
    bool forDelete = false;
    bool forRequest = false;
    bool check = false;  // scan's --check and --repair
    bool repair = false;
    int depth = -1;                   // scan's --depth; -1 for any
    std::optional<std::string> days;  // select's values, checked as its dialog checks them
    std::optional<std::string> parts;
    std::string folder;
    std::vector<std::string> names;  // wanted's NAMEs, hash's FILEs, help's COMMAND
};

struct CCommand {
    const char* name;
    const char* summary;      // one line, for the list of commands
    const char* description;  // what it does, for its own help
    const char* statuses;     // its exit statuses, for its own help
    bool coloured;            // prints the table's rows, which --color colours
    // Declares the command's options and arguments, bound to args.
    void (*declare)(CLI::App& command, CArgs& args);
    int (*run)(const CArgs& args);
};

std::span<const CCommand> Commands();

// The whole command line: parses it (usage errors are status 2, with one line on
// standard error) and runs the command.
int RunCommandLine(int argc, const char* const* argv);

// Prints "fernhollow-cli: <message>" on standard error and returns kExitUsage.
int UsageError(const std::string& message);

// The options several commands share.
void DeclareFormat(CLI::App& command, CArgs& args);
void DeclareFolder(CLI::App& command, CArgs& args);

int RunHash(const CArgs& args);
int RunList(const CArgs& args);
int RunCheck(const CArgs& args);
int RunWanted(const CArgs& args);
int RunRequests(const CArgs& args);
int RunRepair(const CArgs& args);
int RunDuplicates(const CArgs& args);
int RunRename(const CArgs& args);
int RunSelect(const CArgs& args);
int RunScan(const CArgs& args);
int RunWatch(const CArgs& args);

}  // namespace fh::cli
