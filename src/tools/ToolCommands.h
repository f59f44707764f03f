#pragma once
// The Tools menu's commands of a folder window that are tools of their own: AutoSelect,
// Duplicates, the PAR Resolver and Rename to true names. The application adds them to each
// folder list (app/FolderToolCommands.*), which hands them what they work on; each runs its
// long steps as operations of the document and talks to the person through the document's
// prompt.

#include <functional>

#include "model/CFolderModel.h"
#include "platform/ToolSettings.h"
#include "view/core/CFolderView.h"
#include "view/core/OperationHost.h"

class QWidget;

namespace fh {

struct CToolContext {
    QWidget* parent = nullptr;  // the folder window: dialogs are its children
    CFolderModel* model = nullptr;
    CFolderView* view = nullptr;
    CToolSettings* settings = nullptr;
    COperationHost* operations = nullptr;
    // The list's full refresh and synchronisation, run as an operation (after Duplicates).
    std::function<void()> refreshAndSynchronize;
};

void RunAutoSelect(const CToolContext& context);
void RunDuplicates(const CToolContext& context);
void RunParResolver(const CToolContext& context);
void RunRenameToTrueNames(const CToolContext& context);

}  // namespace fh
