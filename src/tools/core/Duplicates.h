#pragma once
// Duplicates processing: files that a download program or a file manager saved under a
// changed name (name-0001.ext, name-(0001).ext, Copy of name, Copy (2) of name) are
// resolved against the file they copy. The better of the two is kept under the
// ORIGINAL's name, by CRC-32 when an SFV file lists the ORIGINAL and by size otherwise;
// a DUPLICATE whose ORIGINAL is missing takes its name. Every step goes to a log.

#include <functional>
#include <string>

#include "model/CFolderModel.h"
#include "platform/Prompt.h"

namespace fh {

// The warning asked before a run; the desktop program shows CDuplicatesConfirmDlg for it.
CQuestion DuplicatesQuestion();

struct CDuplicatesCounters {
    int deleted = 0;
    int renamed = 0;
};

// The ORIGINAL name a DUPLICATE stands for (Movie-(0003).r05 and Copy (2) of Movie.r05
// give Movie.r05); false when the name has no duplicate form.
bool OriginalNameOf(const std::string& duplicate, std::string& original);

// One pass over the files of the model as it stands: every decision is made on the
// records and SFV lists read before the pass, whatever the pass itself changes on disk.
// Texts go to log in order; the last one is the summary of the counters. A stop of the
// model (StopRequested) ends the pass between two files; the summary is still posted.
CDuplicatesCounters ProcessDuplicatePairs(CFolderModel& model, CLog& log);

// The whole tool: the warning through the model's prompt; when it is accepted (or
// hidden), openLog gives the log the pass writes to, and the pass runs. False when the
// warning was cancelled: nothing was opened or changed.
bool ProcessDuplicates(CFolderModel& model, const std::function<CLog&()>& openLog);

}  // namespace fh
