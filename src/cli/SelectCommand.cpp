// fernhollow-cli select: AutoSelect on a new folder window's rows, the selected rows printed.

#include <cstdio>

#include "cli/CliDesktop.h"
#include "cli/CliDocument.h"
#include "cli/CliPrompt.h"
#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/Options.h"
#include "cli/RowFormat.h"
#include "tools/core/AutoSelect.h"

namespace fh::cli {

int RunSelect(const std::vector<std::string>& args) {
    COptions options;
    std::string error;
    const COptionSpec spec{{"--for-delete", "--for-request"}, {"--days", "--parts", "--format"}};
    if (!ParseOptions(args, spec, options, error)) return UsageError("select: " + error);
    if (options.positional.size() != 1) return UsageError("select needs one FOLDER");
    const bool forDelete = options.Has("--for-delete"), forRequest = options.Has("--for-request");
    if (forDelete == forRequest)
        return UsageError("select needs one of --for-delete and --for-request");
    ERowFormat format = ERowFormat::table;
    if (auto text = options.Value("--format")) {
        auto parsed = ParseRowFormat(*text);
        if (!parsed)
            return UsageError("select: unknown format '" + *text + "' (table, tsv or json)");
        format = *parsed;
    }

    // The values the dialog's page would show, unless given; checked as the page checks them.
    CToolSettings settings;
    const CSelectPage& page = forRequest ? kRequestPage : kCleanupPage;
    CSelectValues values = ReadSelectValues(settings, page);
    const auto take = [&](const char* option, std::uint32_t min, std::uint32_t max,
                          std::uint32_t& value) {
        const auto text = options.Value(option);
        if (!text) return true;
        std::string message;
        const auto number = ParseSelectValue(*text, min, max, message);
        if (!number) {
            UsageError(std::string("select: ") + option + ": " + message);
            return false;
        }
        value = *number;
        return true;
    };
    if (!take("--days", page.ageMin, page.ageMax, values.days) ||
        !take("--parts", page.partsMin, page.partsMax, values.parts))
        return kExitUsage;

    CCliPrompt prompt{settings};
    CCliDesktop desktop;
    CFolderDocument<CCliDocument> document;
    document.SetPrompt(&prompt);
    document.SetDesktop(&desktop);
    const CStopTarget stopTarget{document};
    if (!document.Open(options.positional[0], error)) return UsageError(error);
    // Stopped (Ctrl+C): nothing is judged on a half-built model; main gives the status.
    if (!document.Refresh()) return kExitProblem;
    CFolderView view{document, settings};
    view.SynchronizeDisplay();
    AutoSelect(document, view, {values.days, values.parts, forRequest});

    std::vector<CRow> rows;
    for (std::size_t row = 0; row < view.RowCount(); ++row)
        if (view.IsSelected(row)) rows.push_back(view.RowAt(row));
    const std::string text = FormatRows(rows, format);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitOk;
}

}  // namespace fh::cli
