#pragma once
// The plan of one PAR set: for every protected file whether it is intact, where each of its
// bytes would come from when it is not (PAR2: per slice, in place, found moved in it or in
// another file of the folder, or rebuilt; PAR1: the whole file, or rebuilt), and which
// recovery blocks (PAR2) or volumes (PAR1) are usable and which are used. The PAR layer
// makes it (CVPar::PlanParSet); the archive judgement, the folder summary, the dry run and
// the restore all read the same plan, and the restore carries it out.

#include <cstdint>
#include <string>
#include <vector>

#include "checksums/CMd5.h"

namespace fh {

// Where the bytes of a slice (PAR2) or of a whole file (PAR1) come from.
enum class EParSource : std::uint8_t {
    inPlace,    // intact where they belong, in the file itself
    moved,      // intact in the file itself, at another offset
    elsewhere,  // intact in another file of the folder (a renamed copy, a piece of a split)
    rebuilt,    // rebuilt from the recovery data
};

struct CParSliceSource {
    EParSource kind = EParSource::rebuilt;
    std::string file;  // the file read, spelled as on disk; empty for rebuilt
    std::uint64_t offset = 0;
};

// What the plan makes of one entry of a set's file list.
enum class EParFileState : std::uint8_t {
    intact,       // checked and found whole: read as it is
    rebuild,      // missing, damaged, unreadable or not yet checked: written anew
    unprotected,  // not in the recovery data (a file of the non-recovery set): never written
    leftAlone,    // a name the restore must not write (leftAloneWhy says why)
};

struct CParFilePlan {
    std::string name;      // as the set names it
    std::string diskName;  // the record's spelling when the file is there, else name
    // What the model and every front end call it: its true name when its name on disk lies
    // (CVDiskCont::TrueName), else diskName.
    std::string modelName;
    std::int32_t index = 0;  // 1-based position in the file list
    std::uint64_t size = 0;
    CMd5 md5;
    bool inParity = false;
    EParFileState state = EParFileState::unprotected;
    bool onDisk = false;
    bool unreadable = false;   // the check could not read it
    bool damaged = false;      // checked, and found not to match
    bool pending = false;      // on disk, not checked yet
    std::string leftAloneWhy;  // the end of "Left NAME alone: ..."
    // PAR2: one source per slice (for an intact file all in place). PAR1: one source for
    // the whole file when it is found whole under another name, else none.
    std::vector<CParSliceSource> slices;
    std::uint64_t slicesToRebuild = 0;  // PAR2: those rebuilt from recovery data
    std::size_t firstSlice = 0;         // PAR2: the number of its first slice in the recovery set
    // Found whole under another name (a file of the folder with its size and MD5).
    std::string foundAs;
    // PAR1: the recovery volume that rebuilds it; empty when none is left.
    std::string volume;
    // Whether the restore writes it: a file to rebuild that is not left alone.
    bool IsTarget() const { return state == EParFileState::rebuild; }
    // Damaged, missing or unreadable, and not a file the restore could write.
    bool IsLostUnprotected() const {
        return state == EParFileState::unprotected && (damaged || unreadable || !onDisk);
    }
};

// One recovery block (PAR2) or volume (PAR1) the restore reads.
struct CParRecoveryUse {
    std::string file;          // spelled as on disk
    std::uint64_t offset = 0;  // of its data
    std::uint64_t length = 0;
    std::uint32_t exponent = 0;  // PAR2: the block's exponent; PAR1: the volume number
};

struct CParSetPlan {
    CMd5 setHash;
    std::string setName;
    bool par2 = false;
    // Every entry of the file list, in list order.
    std::vector<CParFilePlan> files;
    // The order the restore takes them in (indexes into files): PAR1 by the set's children
    // (by MD5), then the entries a shared MD5 kept out of them; PAR2 in list order.
    std::vector<std::size_t> order;
    // PAR2: the slice size; 0 for PAR1.
    std::uint64_t sliceSize = 0;
    // PAR2: the recovery blocks the restore reads, one per lost slice while there are
    // enough; PAR1: the volumes chosen, one per file to rebuild.
    std::vector<CParRecoveryUse> recovery;
    // PAR2: the slices to rebuild, and the distinct recovery blocks (exponents) usable.
    // PAR1: the files to rebuild, and the recovery volumes usable (distinct numbers).
    std::uint64_t blocksNeeded = 0;
    std::uint64_t blocksAvailable = 0;

    // Why nothing of the set can be rebuilt, when something makes it so (one line each).
    // No volume holds the whole file list: which files the set protects is not known.
    bool listIncomplete = false;
    // Too many files or slices for a restore, or a main packet that cannot be used.
    bool unrepresentable = false;
    std::string unrepresentableWhy;
    // A recovery file or volume was passed over because it has not been checked yet.
    bool volumesUnchecked = false;
    // The plan was made from the records alone, with a file of the set not yet checked:
    // no damaged file was looked into.
    bool provisional = false;

    // The recovery data rebuilds every file of the parity that needs it.
    bool CanRebuildParity() const;
    // ... and nothing the set lists is lost beyond that: every file the set names is intact
    // or rebuilt, none left alone.
    bool CanRebuildAll() const;
    // A file of the set is to be written, left alone or lost.
    bool NeedsWork() const;
    // The files the restore writes, and the names it leaves alone.
    std::vector<const CParFilePlan*> Targets() const;
    std::vector<std::string> LeftAlone() const;
};

}  // namespace fh
