#pragma once
// The folder document's logic that every front end shares: the refresh cycle, the
// queue of the CRC checks, and the automation question. The desktop document and the
// CLI's document derive from it and supply the callbacks.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/CVRarInfo.h"

namespace fh {

// What a check queue holds that the worker will read: files and bytes.
struct CCrcQueueSize {
    std::size_t files = 0;
    std::uint64_t bytes = 0;
};

// A file's part of the folder's problem verdict (CFolderModel::HasProblem).
enum class EFileProblem { none, unreadable, md5Bad, crcBad, pending, damaged };

// A disk-only file against its archive: not an archive volume; a volume of an archive the
// highest-part layer does not know; of the archive's volume size; short as the last volume
// may be; or neither ("size bad").
enum class EPartSize { notPart, noArchive, ok, last, bad };

class CFolderModel : public CVRarInfo {
public:
    // The refresh chain between BeginProgress and EndProgress. False when it stopped at a
    // layer's step (StopRequested, or SetProgress said false): the layers below it are
    // new, the ones above as they were, so the model needs a whole refresh before its
    // verdicts are trusted again.
    bool RefreshModel(bool quick);
    // Queues every SFV or PAR child not yet checked and every PAR volume, sorted by
    // name, and starts the worker on them.
    bool StartCrcChecks();
    // The queue StartCrcChecks hands over, for front ends that report its size.
    std::unique_ptr<CSortableStringArray> BuildCrcQueue();
    // The files the worker will read for a queue, and their bytes: a file whose result is
    // proven already (a PAR volume checked before) is passed over and not counted, and a
    // result outside the queue that is not proven is taken again and counted.
    CCrcQueueSize MeasureCrcQueue(const CSortableStringArray& queue);

    // The files a PAR restore rebuilt, checked again whatever their records say (a rebuilt
    // file that replaced one of the same size within the same second would keep the old
    // result): their records become pending and the worker starts on them, and on what a
    // run under way had left; its AllFilesChecked ends the recheck, as for
    // StartCrcChecks. Refresh first, so that files the restore created have records.
    // False when the worker could not start.
    bool StartRecheck(const std::vector<std::string>& names);
    // After the recheck and a refresh: whether a rebuilt file checks good against its set.
    bool IsRebuiltFileGood(const std::string& name);

    // The folder's problem verdict, whatever rows are shown: whatever the folder summary
    // names (FolderSummary.h): a file the check found bad or unreadable, a file a list or a
    // PAR set names that is missing, a listed file still not verified, a damaged list file,
    // a PAR set whose file list no volume holds whole, or an archive that is incomplete or
    // reports "size bad", "crc bad", "pending" or "open error". What makes `check` exit 1.
    bool HasProblem();
    // Its parts: a file on disk (key and record as the file walk gives them) that could not
    // be read, that its PAR set or SFV list finds bad, that a list vouches for and that is
    // still pending after the check, or a list file found damaged; an archive that is incomplete or
    // reports a status from "size bad" on.
    EFileProblem FileProblem(const std::string& key, const CVDiskCont& record);
    // The same, with the file's PAR and SFV verdicts already looked up (GetParVerdict,
    // GetSfvVerdict) by a caller that needs them too.
    EFileProblem FileProblem(const std::string& key, const CVDiskCont& record, bool isPar,
                             EParVerdict par, bool isSfv, ESfvVerdict sfv) const;
    static bool IsArchiveProblem(const CVRarInfoCont& info);
    // The size of a file on disk against the volumes of the archive its key names.
    EPartSize PartSizeOf(const std::string& key, const CVDiskCont& file) const;
    // Whether the name, exactly as given, is a missing volume of an archive.
    bool GetFileWanted(const std::string& name) const;
};

}  // namespace fh
