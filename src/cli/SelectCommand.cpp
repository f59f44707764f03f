// fernhollow-cli select: AutoSelect on a new folder window's rows, the selected rows printed.

#include <cstdio>

#include "cli/Commands.h"
#include "cli/FolderSession.h"
#include "cli/RowFormat.h"
#include "tools/core/AutoSelect.h"

namespace fh::cli {

int RunSelect(const CArgs& args) {
    std::string error;
    const bool forRequest = args.forRequest;
    if (args.forDelete == args.forRequest)
        return UsageError(
            "select needs one of --for-delete and --for-request (try 'fernhollow-cli select "
            "--help')");

    CFolderSession session;
    // The values the dialog's page would show, unless given; checked as the page checks them.
    const CSelectPage& page = forRequest ? kRequestPage : kCleanupPage;
    CSelectValues values = ReadSelectValues(session.settings, page);
    const auto take = [&](const char* option, const std::optional<std::string>& text,
                          std::uint32_t min, std::uint32_t max, std::uint32_t& value) {
        if (!text) return true;
        std::string message;
        const auto number = ParseSelectValue(*text, min, max, message);
        if (!number) {
            UsageError(std::string("select: ") + option + ": " + message +
                       " (try 'fernhollow-cli select --help')");
            return false;
        }
        value = *number;
        return true;
    };
    if (!take("--days", args.days, page.ageMin, page.ageMax, values.days) ||
        !take("--parts", args.parts, page.partsMin, page.partsMax, values.parts))
        return kExitUsage;

    CFolderDocument<CCliDocument>& document = session.document;
    CFolderView& view = session.view;
    if (!document.Open(args.folder, error)) return UsageError(error);
    // Stopped (Ctrl+C): nothing is judged on a half-built model; main gives the status.
    if (!RefreshWithoutTemporaries(document)) return kExitProblem;
    view.SynchronizeDisplay();
    AutoSelect(document, view, {values.days, values.parts, forRequest});

    const std::string text = FormatRows(
        ListedRows(view, document, [&](std::size_t row) { return view.IsSelected(row); }),
        args.format, UseColour(args.colour, stdout));
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitOk;
}

}  // namespace fh::cli
