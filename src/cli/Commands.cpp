/*
 * Describes the program's commands as data: a constant table pairs each command name with its help
 * text, a function that declares its options and a function that runs it. The declaring functions
 * bind options to the fields of one CArgs by reference, so that object has to outlive the parse,
 * which writes into it; the run function then gets it as const. An option that a command does not
 * declare is rejected by the parser, and its field keeps the default from CArgs. Option groups
 * that several commands take are declared by small helpers, so that they read alike everywhere.
 */
#include "cli/Commands.h"

#include <CLI/CLI.hpp>

#include <cstdio>

namespace fh::cli {

namespace {

// The two flags are independent and may be given together; with neither, both fields stay false
// and only the summary rows are asked for.
void DeclareFilters(CLI::App& command, CArgs& args) {
    command.add_flag("-e,--existing", args.existing, "Show every file on disk");
    command.add_flag("-m,--missing", args.missing,
                     "Show every file that a list names or an archive's numbering implies "
                     "but that is not there");
}

// Used by check and by repair, which afterwards looks up --quiet by its name to reword it.
// Renaming that flag here without changing the lookup still compiles, but get_option then throws
// when repair's options are declared.
void DeclareCheckOptions(CLI::App& command, CArgs& args) {
    command.add_flag("-n,--no-cache", args.noCache,
                     "Read every file afresh; .sfvdb is neither read nor written");
    command.add_flag("-q,--quiet", args.quiet, "No summary on standard error");
    command.add_flag("-v,--verbose", args.verbose,
                     "The summary also names every archive found good");
}

}  // namespace

// No variable is bound to the option: the lambda given to each() stores the value. The parser runs
// check() and each() in the order they are attached, so an unknown word is refused before the
// lambda dereferences the result of ParseRowFormat; swapping them, or listing a word
// ParseRowFormat does not know, would dereference an empty result. TakeLast lets a repeated option
// through instead of failing: "-f tsv -f json" sets tsv, then json, and json stays. Without the
// option the lambda does not run and the format remains table.
void DeclareFormat(CLI::App& command, CArgs& args) {
    command.add_option("-f,--format", "Output format: table (default), tsv or json")
        ->type_name("FORMAT")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(CLI::IsMember({"table", "tsv", "json"}))
        ->each([&args](const std::string& text) { args.format = *ParseRowFormat(text); });
}

// A positional argument, so where a command calls this among its other positionals matters: the
// parser fills them in order of declaration. The empty type name keeps the parser's own type word
// out of the help.
void DeclareFolder(CLI::App& command, CArgs& args) {
    command.add_option("FOLDER", args.folder, "The folder")->type_name("")->required();
}

// The array is a function-local static, built on the first call and kept until the program ends,
// so the returned span and the pointers in it stay valid for every caller.
std::span<const CCommand> Commands() {
    // Entries are filled by position, in the field order of CCommand. The first four fields are
    // all strings, so a summary, description or statuses text in the wrong place compiles and
    // merely shows up wrongly in the help. The lambdas must capture nothing, since the table holds
    // plain function pointers.
    static const CCommand commands[] = {
        {"list", "Show the rows of a folder",
         "Shows the rows a new folder window shows: with no filter one summary row per "
         "archive; --existing adds every file on disk, --missing every file that ought to be "
         "there and is not. Nothing is read but the folder's lists.",
         "0 done; 2 usage error or a folder that cannot be listed.", true,
         [](CLI::App& command, CArgs& args) {
             DeclareFilters(command, args);
             DeclareFormat(command, args);
             DeclareFolder(command, args);
         },
         RunList},
        {"check", "Check the files, show the rows, and say what is wrong",
         "Checks every file that an SFV file or a PAR set vouches for (CRC-32 and MD5 in one "
         "read; results kept in .sfvdb), then shows the rows as list does. Ends with a summary "
         "on standard error: per archive with a problem, which volumes are missing, bad, "
         "unreadable or not checked, by name, and whether the PAR sets can rebuild them.",
         "0 nothing wrong; 1 a file is bad or unreadable, or an archive is incomplete or "
         "reports a problem, shown or not; 2 usage error or a folder that cannot be listed.",
         true,
         [](CLI::App& command, CArgs& args) {
             DeclareFilters(command, args);
             DeclareFormat(command, args);
             DeclareCheckOptions(command, args);
             DeclareFolder(command, args);
         },
         RunCheck},
        {"repair", "Rebuild missing and damaged files from the PAR sets",
         "Checks as check does, then rebuilds every missing or damaged file that a PAR set can "
         "rebuild from its recovery volumes, checks the rebuilt files again, and prints the log "
         "of each set and the archive rows (with --format tsv or json one record per set, the "
         "log then on standard error). One repair of a folder runs at a time: a second waits "
         "for the first, or with --no-wait ends at once. A rebuilt file replaces its target only "
         "when it is whole "
         "and its MD5 matches the set's file list. --dry-run says which files each set would "
         "rebuild, from which volume, and whether it can, and changes nothing.",
         "0 every set intact or restored and the rebuilt files check good (--dry-run: every "
         "set can be rebuilt); 1 otherwise; 2 usage error, a folder that cannot be listed, or "
         "(--no-wait) another repair of the folder running.",
         true,
         [](CLI::App& command, CArgs& args) {
             // The same field as rename's --dry-run, each with its own help text because the two
             // commands preview different work.
             command.add_flag("--dry-run", args.dryRun,
                              "Say what each set would rebuild; rebuild nothing");
             command.add_flag("--no-wait", args.noWait,
                              "When another repair of the folder runs, end at once (status 2) "
                              "instead of waiting for it");
             DeclareFormat(command, args);
             DeclareCheckOptions(command, args);
             // Must follow DeclareCheckOptions, which creates the flag; get_option throws for a
             // name not declared yet. Only the help text changes, since here the flag silences the
             // log as well: the flag still sets args.quiet.
             command.get_option("--quiet")->description("No log and no summary");
             DeclareFolder(command, args);
         },
         RunRepair},
        {"wanted", "Say whether names are missing volumes of an archive",
         "For each NAME (exact spelling, as list --missing shows it) says whether it is a gap: "
         "a volume that an archive's numbering implies and that neither the disk nor an SFV "
         "file has. Prints NAME<TAB>yes or NAME<TAB>no.",
         "0 done; 2 usage error or a folder that cannot be listed.", false,
         [](CLI::App& command, CArgs& args) {
             DeclareFormat(command, args);
             // Declared before NAME so that the first word is the folder and the rest are names:
             // "wanted /data a.r01 a.r02" gives folder "/data" and two names. At least one name is
             // required.
             DeclareFolder(command, args);
             command.add_option("NAME", args.names, "Names to ask about")
                 ->type_name("")
                 ->required();
         },
         RunWanted},
        {"requests", "Print the request text for the missing files",
         "Prints the request text for every missing file, in name order: one line per "
         "archive with its base name and part numbers, one line per other name.",
         "0 done; 1 nothing is missing; 2 usage error or a folder that cannot be listed.", false,
         [](CLI::App& command, CArgs& args) {
             DeclareFormat(command, args);
             DeclareFolder(command, args);
         },
         RunRequests},
        {"duplicates", "Resolve copies such as name-0001.ext against the file they copy",
         "Resolves copies such as name-0001.ext, name-(0001).ext and \"Copy of name\" against "
         "the file they copy (by the SFV file's CRC when one lists it, else by size) and prints "
         "every step. It deletes and renames files, so it asks first (y/N on a terminal); "
         "--yes answers, and with no terminal and no --yes it refuses. Decisions by CRC use "
         "the checks .sfvdb holds: run check first.",
         "0 done; 2 usage error, a folder that cannot be listed, or nobody to ask and no "
         "--yes.",
         false,
         [](CLI::App& command, CArgs& args) {
             // Read twice by RunDuplicates: it skips the refusal when nobody can be asked, and it
             // picks the prompt that answers yes to every question while still passing warnings
             // on.
             command.add_flag("-y,--yes", args.yes,
                              "Answer the warning before it is asked: go ahead");
             DeclareFolder(command, args);
         },
         RunDuplicates},
        {"rename", "Give files whose names lie the names their content says they have",
         "Renames every file that the folder knows by its content under another name (a "
         "volume or PAR file renamed to a random name, found by its size and first 16 KiB in "
         "a PAR set's file list or by its RAR headers) to that name, and prints each rename "
         "with both names. It never replaces a file, never leaves the folder, and refuses a "
         "name two files claim. --dry-run says what it would rename and renames nothing.",
         "0 every such file renamed (or none to rename); 1 a name was refused or a rename "
         "failed; 2 usage error, a folder that cannot be listed, or a repair of it running.",
         false,
         [](CLI::App& command, CArgs& args) {
             command.add_flag("--dry-run", args.dryRun,
                              "Say what would be renamed; rename nothing");
             DeclareFolder(command, args);
         },
         RunRename},
        {"select", "Print the archive rows that AutoSelect selects",
         "Prints the archive rows that AutoSelect selects: --for-delete, archives at least "
         "--days old that miss more than --parts volumes; --for-request, those that miss "
         "fewer. Unset values are the dialog's last ones (3 and 5, resp. 1 and 5, at first).",
         "0 done; 2 usage error or a folder that cannot be listed.", true,
         [](CLI::App& command, CArgs& args) {
             // The pointer is kept only so that --for-request can exclude this flag; giving both
             // is a usage error. Giving neither passes the parse, with both fields false.
             auto* forDelete = command.add_flag("--for-delete", args.forDelete,
                                                "Old archives that miss many volumes");
             command
                 .add_flag("--for-request", args.forRequest,
                           "Archives that miss few volumes, to request")
                 ->excludes(forDelete);
             // Days and parts stay optional text instead of numbers: an absent option is told
             // apart from every typed value, and "--days abc" gets past the parser, leaving the
             // check of the value to the command.
             command.add_option("--days", args.days, "At least this many days old")->type_name("N");
             command.add_option("--parts", args.parts, "Volumes missing: the threshold")
                 ->type_name("N");
             DeclareFormat(command, args);
             DeclareFolder(command, args);
         },
         RunSelect},
        {"scan", "Judge every folder of a tree, one line each",
         "Finds every folder under ROOT (ROOT itself at depth 0, down to --depth) that holds "
         "a volume, an SFV file or a PAR set, and prints one line for each: the verdict "
         "(good, not checked, repairable, incomplete, broken, unreadable), the folder, and what is "
         "missing, bad, unreadable or not checked, by name, and whether the PAR sets can "
         "rebuild it, in the words of check's summary. Lines come as folders are done. "
         "Without --check each folder is judged from its .sfvdb as list shows it; --check "
         "checks what is not checked yet, folders on different disks at the same time and "
         "one reader per disk; --repair also rebuilds what the PAR sets can rebuild. "
         "Symbolic links are not followed out of ROOT.",
         "0 every folder good; 1 a folder has a problem or cannot be read; 2 usage error or "
         "a ROOT that is no folder.",
         true,
         [](CLI::App& command, CArgs& args) {
             // The check refuses negative numbers, so the default of -1 can only mean that no
             // depth was given. "--depth 0" is accepted and keeps to ROOT alone.
             command.add_option("--depth", args.depth, "Folders at most N below ROOT")
                 ->type_name("N")
                 ->check(CLI::NonNegativeNumber);
             command.add_flag("--check", args.check, "Check the files not checked yet");
             // Independent of --check as far as parsing goes: with --repair alone args.check stays
             // false, so code that reads these fields has to test both to know whether checking
             // was asked for.
             command.add_flag("--repair", args.repair,
                              "Check, then rebuild what the PAR sets can rebuild");
             // Declared here and not through DeclareCheckOptions, which would also bring --quiet
             // and --verbose, options scan does not take.
             command.add_flag("-n,--no-cache", args.noCache,
                              "Read every file afresh; .sfvdb is neither read nor written");
             DeclareFormat(command, args);
             // Stored in args.folder like FOLDER elsewhere; it is declared separately only to
             // carry another name and description in the help.
             command.add_option("ROOT", args.folder, "The top of the tree")
                 ->type_name("")
                 ->required();
         },
         RunScan},
        {"watch", "Follow a folder and print each change of an archive's verdict",
         "Follows the folder as the desktop program's folder window does: files that appear, "
         "grow, are renamed or removed change the folder, and a file that has stopped growing "
         "(closed after writing, or not written for a few seconds) is checked. Prints each "
         "archive's verdict at the start and then each change, one line each (--format tsv: "
         "ARCHIVE<TAB>STATUS<TAB>DETAIL; json: one object per line), until Ctrl+C. The "
         "statuses: good, not checked, incomplete, repairable, broken, gone.",
         "0 stopped by Ctrl+C or SIGTERM; 1 the folder went away or output could not be "
         "written; 2 usage error or a folder that cannot be listed or watched.",
         false,
         [](CLI::App& command, CArgs& args) {
             DeclareFormat(command, args);
             // Shares args.verbose with check and repair but means something else here: progress
             // messages, not a longer summary.
             command.add_flag("-v,--verbose", args.verbose,
                              "Also say on standard error when the folder is refreshed and "
                              "checks start, with the time");
             DeclareFolder(command, args);
         },
         RunWatch},
        {"hash", "Print the CRC-32 and MD5 of files",
         "Prints CRC32  MD5  NAME for each whole FILE, as cksfv and md5sum compute them, PAR "
         "volumes included. --sfv prints an SFV file of the files instead, which cksfv -f "
         "checks; --md5sum prints input for md5sum -c.",
         "0 done; 1 a file could not be read (the others are still hashed), or its name "
         "cannot be an SFV line; 2 usage error.",
         false,
         [](CLI::App& command, CArgs& args) {
             // At most one of the two output forms can be chosen; with neither, both fields are
             // false and the plain CRC32, MD5 and NAME lines are printed.
             auto* sfv = command.add_flag("--sfv", args.sfv, "Print an SFV file of the files");
             command.add_flag("--md5sum", args.md5sum, "Print input for md5sum -c")->excludes(sfv);
             // The files go into args.names, the field wanted uses for its names; hash declares no
             // folder, so args.folder stays empty.
             command.add_option("FILE", args.names, "Files to hash")->type_name("")->required();
         },
         RunHash},
    };
    return commands;
}

// Returns the status so that a caller can report and leave in one statement, as RunDuplicates
// does. The message goes through %s, so a percent sign in a folder name prints as it is; the line
// end is added here and should not be in the message.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "fernhollow-cli: %s\n", message.c_str());
    return kExitUsage;
}

}  // namespace fh::cli
