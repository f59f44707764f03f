/*
 * Reads and checks the limits of an AutoSelect page, then finds and selects the archives that meet
 * them. FindAutoSelectRows only collects row numbers, testing each archive with ArchiveQualifies;
 * ApplyAutoSelection alone changes the view. AutoSelect runs both in turn on the calling thread.
 */
#include "tools/core/AutoSelect.h"

#include <cctype>

#include "platform/Text.h"

namespace fh {

CSelectValues ReadSelectValues(const CToolSettings& settings, const CSelectPage& page) {
    return {settings.Read(page.ageValue).value_or(page.ageDefault),
            settings.Read(page.partsValue).value_or(page.partsDefault)};
}

void WriteSelectValues(CToolSettings& settings, const CSelectPage& page,
                       const CSelectValues& values) {
    settings.Write(page.ageValue, values.days);
    settings.Write(page.partsValue, values.parts);
}

std::optional<std::uint32_t> ParseSelectValue(const std::string& text, std::uint32_t min,
                                              std::uint32_t max, std::string& message) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    std::uint64_t value = 0;
    // Empty or all-blank text has no digits left after trimming and is refused like a letter.
    bool valid = begin < end;
    // A sign or an inner blank ends the loop as invalid, so "-1" and "1 0" both fail. Once value
    // has passed 32 bits, further digits are still checked but no longer added, and the range test
    // below refuses the number.
    for (std::size_t i = begin; valid && i < end; ++i) {
        valid = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        // Anything beyond 32 bits is out of range anyway; stop before it can wrap.
        if (valid && value <= 0xFFFFFFFFull) value = value * 10 + (text[i] - '0');
    }
    if (!valid) {
        message = "Please enter a positive integer.";
        return std::nullopt;
    }
    if (value < min || value > max) {
        message = Format("Please enter an integer between %u and %u.", min, max);
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

bool ArchiveQualifies(const CVRarInfoCont& archive, std::int64_t syncTime,
                      const CAutoSelectRequest& request) {
    if (archive.presentCount == 0) return false;
    // Whole days, cut toward zero as a signed division does.
    const std::int64_t age = (syncTime - archive.newestTime) / 86400;
    if (age < static_cast<std::int64_t>(request.minDays)) return false;
    // Both counts are unsigned: 10 expected and 12 present would wrap to a huge number, so a
    // surplus counts as 0 missing.
    const std::uint32_t missing = archive.expectedCount > archive.presentCount
                                      ? archive.expectedCount - archive.presentCount
                                      : 0;
    // Both comparisons are strict. With a limit of 5, an archive missing 6 qualifies for Delete,
    // one missing 4 for Copy / Request, and one missing exactly 5 for neither.
    return request.requestMode ? missing < request.partsLimit : missing > request.partsLimit;
}

std::vector<std::size_t> FindAutoSelectRows(CFolderModel& model, const CFolderView& view,
                                            const CAutoSelectRequest& request) {
    std::vector<std::size_t> rows;
    model.BeginProgress();
    const std::size_t count = model.RarInfoCount();
    std::size_t index = 0;
    for (const auto& [key, archive] : model.RarInfos()) {
        model.SetProgress("Selecting...", static_cast<int>(static_cast<float>(index) /
                                                           static_cast<float>(count) * 100.0f));
        ++index;
        const long row = view.RowOfKey(key);
        // A negative row is dropped before the cast, which would turn it into an enormous index.
        if (row >= 0 && ArchiveQualifies(archive, view.SyncTime(), request))
            rows.push_back(static_cast<std::size_t>(row));
    }
    model.EndProgress();
    return rows;
}

void ApplyAutoSelection(CFolderView& view, const std::vector<std::size_t>& rows) {
    // The old selection has to go first, or its rows would stay selected among the new ones.
    view.ClearSelection();
    for (std::size_t row : rows) {
        view.SelectRow(row, true);
        view.RedrawRowOfKey(view.KeyOf(row));
    }
}

std::size_t AutoSelect(CFolderModel& model, CFolderView& view, const CAutoSelectRequest& request) {
    const std::vector<std::size_t> rows = FindAutoSelectRows(model, view, request);
    ApplyAutoSelection(view, rows);
    return rows.size();
}

}  // namespace fh
