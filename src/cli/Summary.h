#pragma once
// The lines that check and repair end with, on standard error, for people: the folder
// summary of the core as text (model/FolderSummary.h).

#include <string>
#include <vector>

#include "model/CParResolver.h"
#include "model/FolderSummary.h"

namespace fh {
class CBatchDocument;
class CFolderModel;
}  // namespace fh

namespace fh::cli {

// The PAR sets' plans once the checks are done: the refresh that follows the checks makes
// them, looking into the files the checks found damaged.
std::vector<CParSetPlan> PlanAfterChecks(CBatchDocument& document);

// Writes the summary of the model (SummarizeFolder: its plans as the last refresh made
// them) on standard error, after the rows on standard output are out.
void PrintSummary(const CFolderSummary& summary, const std::string& folder, bool verbose);

}  // namespace fh::cli
