#include "app/FolderToolCommands.h"

#include <QPointer>

namespace fh {

CToolContext ToolContextOf(CFernhollowView& list) {
    CToolContext context;
    context.parent = &list;
    context.model = &list.Model();
    context.view = &list.FolderView();
    context.settings = &list.Settings();
    context.operations = &list.Operations();
    context.refreshAndSynchronize = [target = QPointer<CFernhollowView>(&list)] {
        if (target) target->RefreshAndSynchronize();
    };
    return context;
}

std::span<const CFernhollowView::CEntry> FolderToolCommands() {
    using namespace command;
    using List = CFernhollowView;
    static const CFernhollowView::CEntry table[] = {
        {{toolsAutoSelect, "&AutoSelect", "Automatically select items based on given criteria",
          "AutoSelect", "", "", ":/icons/autoselect.svg", -1, false},
         [](List& list) { RunAutoSelect(ToolContextOf(list)); },
         [](List& list, CCommandState& state) {
             state.enabled = list.FolderView().RowCount() > 0;
         }},
        {{toolsDuplicates, "&Duplicates", "Automatically fix archives and remove duplicate files",
          "Duplicates", "", "", ":/icons/duplicates.svg", -1, false},
         [](List& list) { RunDuplicates(ToolContextOf(list)); }},
        {{toolsParResolver, "&PAR Resolver", "Automatically resolve all Parity Archives",
          "PAR Resolver", "", "", ":/icons/parresolver.svg", -1, false},
         [](List& list) { RunParResolver(ToolContextOf(list)); }},
        {{toolsRenameToTrueNames, "Rename to &true names",
          "Give the files whose names lie the names their content says they have", "", "", "", "",
          -1, false},
         [](List& list) { RunRenameToTrueNames(ToolContextOf(list)); }},
    };
    return table;
}

}  // namespace fh
