#pragma once
// The lines that check and repair end with, on standard error, for people: the folder
// summary of the core (model/FolderSummary.h) as text, and one line when all is well.

#include <string>
#include <vector>

#include "model/CParResolver.h"
#include "model/FolderSummary.h"

namespace fh {
class CFolderModel;
}  // namespace fh

namespace fh::cli {

class CCliDocument;

// The summary's text; folder as the user gave it, for the command to run; verbose also
// names every archive found good.
std::string SummaryText(const CFolderSummary& summary, const std::string& folder,
                        bool verbose = false);

// The PAR sets' plans once the checks are done: the refresh that follows the checks makes
// them, looking into the files the checks found damaged.
std::vector<CParSetPlan> PlanAfterChecks(CCliDocument& document);

// Writes the summary of the model (its plans as the last refresh made them) on standard
// error, after the rows on standard output are out.
void PrintSummary(CFolderModel& model, const std::string& folder, bool verbose);

// The folder quoted for a POSIX shell when it needs it.
std::string ShellWord(const std::string& text);

}  // namespace fh::cli
