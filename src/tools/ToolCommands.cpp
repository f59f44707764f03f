#include "tools/ToolCommands.h"

#include <QCoreApplication>
#include <memory>

#include "model/CParResolver.h"
#include "tools/CDuplicatesDlg.h"
#include "tools/CSelectDlg.h"
#include "tools/QuestionDialogs.h"
#include "tools/core/AutoSelect.h"
#include "tools/core/Duplicates.h"
#include "tools/core/RebuiltFiles.h"
#include "tools/core/RenameToTrueNames.h"

namespace fh {

namespace {

// A log window shown at once, titled for its tool; when the tool cannot start after all,
// it goes again.
CDuplicatesDlg* OpenLogWindow(const QString& title) {
    auto* window = new CDuplicatesDlg(title);
    window->Show();
    return window;
}

}  // namespace

void RunAutoSelect(const CToolContext& context) {
    CSelectDlg dialog(*context.settings, context.parent);
    if (dialog.exec() != QDialog::Accepted) return;
    CFolderModel* model = context.model;
    CFolderView* view = context.view;
    const CAutoSelectRequest request = dialog.Request();
    // The rows are found as an operation and become the selection on this thread, which
    // shows them.
    auto rows = std::make_shared<std::vector<std::size_t>>();
    context.operations->RunOperation(
        [model, view, request, rows] { *rows = FindAutoSelectRows(*model, *view, request); },
        [view, rows] { ApplyAutoSelection(*view, *rows); });
}

void RunDuplicates(const CToolContext& context) {
    const std::function<void()> refresh = context.refreshAndSynchronize;
    const auto refreshAfterwards = [refresh] {
        if (refresh) refresh();
    };
    // The list is rebuilt in full afterwards, also after Cancel.
    if (!ShowQuestionDialog(context.parent, DuplicatesQuestion(), *context.settings)) {
        refreshAfterwards();
        return;
    }
    CDuplicatesDlg* window = OpenLogWindow(
        QCoreApplication::translate("fh::ToolCommands", "Fernhollow - Process Duplicates"));
    CFolderModel* model = context.model;
    std::shared_ptr<CLogChannel> log = window->Channel();
    if (!context.operations->RunOperation([model, log] { ProcessDuplicatePairs(*model, *log); },
                                          refreshAfterwards))
        window->close();
}

void RunParResolver(const CToolContext& context) {
    CDuplicatesDlg* window =
        OpenLogWindow(QCoreApplication::translate("fh::ToolCommands", "Fernhollow - PAR Resolver"));
    CFolderModel* model = context.model;
    std::shared_ptr<CLogChannel> log = window->Channel();
    // The list is not rebuilt; the rebuilt files are checked, and their rows follow.
    const bool started = context.operations->RunOperation(
        [model, log] {
            CParResolver resolver(*model, *log, model->Prompt());
            resolver.ResolvePar();
            QueueRebuiltFilesForCheck(*model, resolver.Outcomes());
        },
        {});
    if (!started) window->close();
}

void RunRenameToTrueNames(const CToolContext& context) {
    // Asked first, as Duplicates asks; the list is rebuilt in full afterwards.
    if (!ShowQuestionDialog(context.parent, RenameToTrueNamesQuestion(), *context.settings)) return;
    CDuplicatesDlg* window = OpenLogWindow(
        QCoreApplication::translate("fh::ToolCommands", "Fernhollow - Rename to True Names"));
    CFolderModel* model = context.model;
    std::shared_ptr<CLogChannel> log = window->Channel();
    const std::function<void()> refresh = context.refreshAndSynchronize;
    if (!context.operations->RunOperation([model, log] { RenameToTrueNames(*model, *log); },
                                          [refresh] {
                                              if (refresh) refresh();
                                          }))
        window->close();
}

}  // namespace fh
