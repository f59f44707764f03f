/*
 * Refreshes a document before handing out its PAR plans, and writes a folder's summary to standard
 * error once standard output is flushed.
 */
#include "cli/Summary.h"

#include <cstdio>

#include "cli/Terminal.h"
#include "model/CBatchDocument.h"

namespace fh::cli {

std::vector<CParSetPlan> PlanAfterChecks(CBatchDocument& document) {
    document.Refresh();
    return document.ParPlans();
}

void PrintSummary(const CFolderSummary& summary, const std::string& folder, bool verbose) {
    std::fflush(stdout);
    WriteText(stderr, SummaryText(summary, folder, verbose));
}

}  // namespace fh::cli
