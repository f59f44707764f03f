/*
 * Turns a row's key into the texts and colour of its columns. RowAt() takes key and name from the
 * rows and hands the key to BuildRowTexts(), which asks the model afresh what it knows: an archive
 * summary goes to FillArchiveRow(), anything else is typed by whether it is on disk and which of
 * the PAR, SFV and gap lists name it. A file on disk in none of them is judged by
 * FillDiskOnlyRow(). Ages count from the rows' last synchronisation, not from the present time.
 */
#include "view/core/RowTextBuilder.h"

#include <iterator>

#include "model/NameRules.h"
#include "platform/Text.h"

namespace fh {

// The row must be below RowCount(), as KeyOf() and NameOf() do not check it. When known comes out
// false, key and name are still set.
CRow CRowTextBuilder::RowAt(std::size_t row) {
    CRow result;
    result.key = rows.KeyOf(row);
    result.name = rows.NameOf(row);
    result.known = BuildRowTexts(result.key, result.texts);
    return result;
}

std::vector<CRow> CRowTextBuilder::Rows() {
    std::vector<CRow> all;
    all.reserve(rows.RowCount());
    for (std::size_t row = 0; row < rows.RowCount(); ++row) all.push_back(RowAt(row));
    return all;
}

namespace {

struct CStateText {
    const char* status;
    EColour colour;
};

// Rows of a file with a verdict: what its check state and digest comparison say.
CStateText StateOf(std::uint8_t checkState, bool digestsEqual, const char* okText,
                   const char* badText) {
    // The digest comparison counts only for a checked file; until then unequal digests still read
    // "pending".
    switch (checkState) {
        case kCheckOpenError:
            return {"open error", EColour::darkRed};
        case kChecked:
            return digestsEqual ? CStateText{okText, EColour::black}
                                : CStateText{badText, EColour::darkRed};
        default:
            return {"pending", EColour::orange};
    }
}

}  // namespace

// Apart from summaries, the columns are gathered in a local row and moved into texts only at the
// end, so a false result leaves texts as it was. The summary is looked up first, in keeping with
// CFolderRows::Build(), where a summary row takes over a key it shares with a file.
bool CRowTextBuilder::BuildRowTexts(const std::string& key, CRowTexts& texts) {
    CVRarInfoCont rar;
    if (model.LookupRarInfo(key, rar)) {
        FillArchiveRow(key, rar, texts);
        return true;
    }

    CVDiskCont file;
    // The lookup's result counts only when onDisk is true, so fileColumns and setState below may
    // be called only in the branches for files on disk.
    const bool onDisk = model.LookupFile(key, file);
    // The SFV and PAR maps are keyed by lower-case names and looked up with the key as it
    // is: a gap key in the archive's own case is not one of their names.
    const bool lowerKey = key == MakeLower(key);
    CVSfvCont sfv;
    const bool listedInSfv = lowerKey && model.LookupSfv(key, sfv);
    CVParChildItem child;
    const bool parChild = lowerKey && model.LookupParChild(key, child);
    CVParParentItem parent;
    const bool parVolume = lowerKey && model.LookupParParent(key, parent);
    CVGapCont gap;
    const bool isGap = model.LookupGap(key, gap);
    const auto& descriptions = model.Descriptions();
    const auto description = descriptions.find(key);
    const std::string descr =
        description == descriptions.end() ? std::string() : description->second;

    CRowTexts row;
    // The list naming a PAR child is a lookup of its own; when it finds nothing, the column stays
    // empty.
    const auto childListName = [&] {
        CVParParentItem listing;
        return model.LookupParChildParent(key, listing) ? listing.name : std::string();
    };
    const auto fileColumns = [&] {
        row.days = Format("%lld", static_cast<long long>(rows.AgeOf(file.modified)));
        row.size = FormatSize(static_cast<std::int64_t>(file.size));
        // A file known by its true name says what it is called on disk; one known only
        // by its first bytes, what it is.
        if (!file.trueName.empty())
            row.info2 = "disk name: " + file.name;
        else if (descr.empty())
            row.info2 = DescribeContent(file.content);
        else
            row.info2 = descr;
    };
    const auto setState = [&](bool equal, const char* okText, const char* badText) {
        const CStateText state = StateOf(file.checkState, equal, okText, badText);
        row.status = state.status;
        row.colour = state.colour;
    };

    // PAR membership is tested before SFV and gaps, here and for files on disk, so a name in
    // several lists takes its type, and on disk its expected digest, from PAR.
    if (!onDisk) {
        row.colour = EColour::grey;
        if (parChild) {
            row.type = "par only";
            row.info1 = childListName();
        } else if (parVolume) {
            row.type = "par only";
            row.info1 = parent.name;
        } else if (listedInSfv && !isGap) {
            row.type = "sfv only";
            row.info1 = sfv.sfvName;
        } else if (!listedInSfv && isGap) {
            row.type = "gap";
        } else {
            // No type fits: the key is in none of the lists, or in both the SFV list and the gaps.
            return false;
        }
    } else if (parChild) {
        row.type = "disk + par c";
        fileColumns();
        setState(file.md5 == child.md5, "md5 ok", "md5 bad");
        row.info1 = childListName();
    } else if (parVolume) {
        row.type = "disk + par p";
        fileColumns();
        setState(file.md5 == parent.controlHash, "md5 ok", "md5 bad");
        row.info1 = parent.name;
    } else if (listedInSfv) {
        row.type = "disk + sfv";
        fileColumns();
        setState(file.crc == sfv.crc, "crc ok", "crc bad");
        row.info1 = sfv.sfvName;
    } else if (!isGap) {
        row.type = "disk only";
        fileColumns();
        // On false the columns already filled in the local row are dropped with it.
        if (!FillDiskOnlyRow(key, file, row)) return false;
    } else {
        // A file on disk that the model also calls a gap gets no texts unless PAR or SFV names it.
        return false;
    }
    texts = std::move(row);
    return true;
}

// Judges a file that neither PAR nor SFV lists, first by whether it could be read and then by
// PartSizeOf(). False comes only from noArchive, and the caller then reports the whole row as
// unknown.
bool CRowTextBuilder::FillDiskOnlyRow(const std::string& key, const CVDiskCont& file,
                                      CRowTexts& row) {
    // What the model could not read says so before what its name and size suggest: a
    // list file found damaged, or a file that cannot be read (one that is not a regular
    // file never can).
    const char* unread = file.checkState == kCheckOpenError ? "open error"
                         : model.IsDamagedListFile(key)     ? "damaged"
                                                            : nullptr;
    if (unread) {
        row.status = unread;
        row.colour = EColour::darkRed;
        return true;
    }
    // Green stands for every result that returns true but a bad size. A file that is no part of an
    // archive stays green and gets no status.
    row.colour = EColour::green;
    switch (PartSizeOf(key, file)) {
        case EPartSize::notPart:
            break;
        case EPartSize::noArchive:
            return false;
        case EPartSize::ok:
            row.status = "size ok";
            break;
        case EPartSize::last:
            row.status = "last part";
            break;
        case EPartSize::bad:
            row.status = "size bad";
            row.colour = EColour::darkRed;
            break;
    }
    return true;
}

void CRowTextBuilder::FillArchiveRow(const std::string& key, const CVRarInfoCont& rar,
                                     CRowTexts& row) {
    // Emptied first, because some paths below set nothing: a status beyond the table leaves status
    // unset, and an archive with no candidate volume on disk leaves info2 unset.
    row = CRowTexts();
    row.type = "rar info";
    // The oldest time gives the larger age and comes first: volumes 12 and 3 days old at the last
    // synchronisation read "12 - 3".
    row.days = Format("%lld - %lld", static_cast<long long>(rows.AgeOf(rar.oldestTime)),
                      static_cast<long long>(rows.AgeOf(rar.newestTime)));
    row.size = FormatSize(static_cast<std::int64_t>(rar.countedSize)) + " / " +
               FormatSize(static_cast<std::int64_t>(rar.estimatedSize));

    // The mark qualifies the expected count: 5 present of an estimated 7 read "5 / 7?". A count
    // taken from a list carries none, whatever its countKind.
    char mark = ' ';
    if (!rar.fromList) {
        if (rar.countKind == kCountEstimated) mark = '?';
        if (rar.countKind == kCountAtLeast) mark = '+';
    }
    row.info1 = rar.hasPar ? Format("%u / %u%c (%u / %u)", rar.presentCount, rar.expectedCount,
                                    mark, rar.parCredit, rar.parVolumeCount)
                           : Format("%u / %u%c", rar.presentCount, rar.expectedCount, mark);

    // Statuses from kRarSizeBad up carry the number of volumes concerned.
    static const CStateText statuses[] = {
        {nullptr, EColour::grey},       {"complete?", EColour::black}, {"complete", EColour::black},
        {"size bad", EColour::darkRed}, {"crc bad", EColour::darkRed}, {"pending", EColour::orange},
        {"open error", EColour::red},
    };
    // The status is the index into the table, so the table's order must follow the values of the
    // status constants. A size status that concerns 2 volumes reads "size bad: 2".
    if (rar.status < std::size(statuses)) {
        const CStateText& state = statuses[rar.status];
        row.colour = state.colour;
        // The wording names the strongest evidence at hand: PAR digests before a list's checksums,
        // and sizes when there is neither.
        if (rar.status == kRarNothingWrong)
            row.status = rar.hasPar ? "md5 ok" : rar.fromList ? "crc ok" : "size ok";
        else if (rar.status < kRarSizeBad)
            row.status = state.status;
        else
            row.status = Format("%s: %u", state.status, rar.statusCount);
    }

    // The description of the archive's first volume on disk: the .rar of the first
    // scheme when it is there, else the lowest numbered volume.
    CVHighestCont high;
    if (model.LookupHighest(key, high)) {
        std::vector<std::string> candidates;
        if (high.scheme == 1) candidates.push_back(ArchiveVolumeName(key, high, 0));
        if (high.lowestPart != 0)
            candidates.push_back(ArchiveVolumeName(key, high, high.lowestPart));
        for (const std::string& volume : candidates) {
            CVDiskCont file;
            if (volume.empty() || !model.LookupFile(volume, file)) continue;
            // The first candidate found on disk ends the search, whether or not it has a
            // description.
            model.LookupDescription(volume, row.info2);
            break;
        }
    }

    // Must stay last, as it overrides the colour chosen by status: among file rows only the status
    // text tells how an archive stands.
    if (rows.FilesShown()) row.colour = EColour::blue;
}

}  // namespace fh
