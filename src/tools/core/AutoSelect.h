#pragma once
// AutoSelect: selects, in one step, the rows of whole RAR archives that are old enough and
// miss more (for Delete) or fewer (for Copy / Request) volumes than a limit. The values
// of the dialog's two pages, their ranges and their stored defaults live here too, so
// that the desktop dialog and the command line agree.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/CVRarInfo.h"
#include "platform/ToolSettings.h"
#include "view/core/CFolderView.h"

namespace fh {

// One page of the dialog: the names of its two stored values, their defaults and ranges.
struct CSelectPage {
    const char* ageValue;
    std::uint32_t ageDefault;
    std::uint32_t ageMin;
    std::uint32_t ageMax;
    const char* partsValue;
    std::uint32_t partsDefault;
    std::uint32_t partsMin;
    std::uint32_t partsMax;
};

// "For Delete": archives that miss MORE than the limit.
inline constexpr CSelectPage kCleanupPage{"select_edit_daylast", 3, 0, 1000,
                                          "select_edit_parts",   5, 0, 1000};
// "For Copy / Request": archives that miss LESS than the limit (which is at least 1).
inline constexpr CSelectPage kRequestPage{"request_edit_daylast", 1, 0, 1000,
                                          "request_edit_parts",   5, 1, 1000};

struct CSelectValues {
    std::uint32_t days = 0;
    std::uint32_t parts = 0;
};

// The page's stored values; a value that is absent gives its default.
CSelectValues ReadSelectValues(const CToolSettings& settings, const CSelectPage& page);
// Stores both values; failures are ignored, as with every tool setting.
void WriteSelectValues(CToolSettings& settings, const CSelectPage& page,
                       const CSelectValues& values);

// An edit field's text as an unsigned number in [min, max], blanks around it allowed;
// nothing for anything else. message tells why, in the words of a dialog's validation.
std::optional<std::uint32_t> ParseSelectValue(const std::string& text, std::uint32_t min,
                                              std::uint32_t max, std::string& message);

struct CAutoSelectRequest {
    std::uint32_t minDays = 0;
    std::uint32_t partsLimit = 0;
    bool requestMode = false;  // the For Copy / Request page
};

// The rule for one archive, with syncTime the list's last synchronisation: even its newest
// file is at least minDays whole days old (the age cut toward zero, so a time in the
// future gives a negative age), and its missing count is below the limit in request mode
// and above it otherwise. An archive with nothing present never qualifies.
bool ArchiveQualifies(const CVRarInfoCont& archive, std::int64_t syncTime,
                      const CAutoSelectRequest& request);

// The command's work, in two halves like a synchronisation: the rows that qualify, read
// from the model and the rows with the progress text "Selecting..." (may run on an
// operation thread while the rows are shown), and making them the list's selection (on
// the thread that shows the rows: the previous selection goes, the new rows are repainted).
std::vector<std::size_t> FindAutoSelectRows(CFolderModel& model, const CFolderView& view,
                                            const CAutoSelectRequest& request);
void ApplyAutoSelection(CFolderView& view, const std::vector<std::size_t>& rows);
// Both halves; the number of rows selected.
std::size_t AutoSelect(CFolderModel& model, CFolderView& view, const CAutoSelectRequest& request);

}  // namespace fh
