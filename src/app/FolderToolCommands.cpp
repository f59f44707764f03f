/*
 * Joins the folder list to the tools that run on it. Each table entry pairs a command's texts and
 * icon with a handler that receives the list, builds a new context from it through ToolContextOf
 * and passes that to the tool.
 */
#include "app/FolderToolCommands.h"

#include <QCoreApplication>
#include <QPointer>

namespace fh {

// The context borrows from the list and owns nothing, so its plain pointers hold only while the
// list lives. Only the refresh callback guards itself: QPointer turns null when the list is
// destroyed, and a late call then does nothing.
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
    // Static, because the returned span points into it. The handlers capture nothing and get their
    // list as an argument, so one table serves every list.
    static const CFernhollowView::CEntry table[] = {
        {{toolsAutoSelect, QT_TRANSLATE_NOOP("fh::command", "&AutoSelect"),
          QT_TRANSLATE_NOOP("fh::command", "Automatically select items based on given criteria"),
          QT_TRANSLATE_NOOP("fh::command", "AutoSelect"), "", "", ":/icons/autoselect.svg", -1,
          false},
         [](List& list) { RunAutoSelect(ToolContextOf(list)); },
         [](List& list, CCommandState& state) {
             // Counts the rows of the list's view: with 0 rows the command is off, with 1 or more
             // it is on. The other three entries give no update rule.
             state.enabled = list.FolderView().RowCount() > 0;
         }},
        {{toolsDuplicates, QT_TRANSLATE_NOOP("fh::command", "&Duplicates"),
          QT_TRANSLATE_NOOP("fh::command", "Automatically fix archives and remove duplicate files"),
          QT_TRANSLATE_NOOP("fh::command", "Duplicates"), "", "", ":/icons/duplicates.svg", -1,
          false},
         [](List& list) { RunDuplicates(ToolContextOf(list)); }},
        {{toolsParResolver, QT_TRANSLATE_NOOP("fh::command", "&PAR Resolver"),
          QT_TRANSLATE_NOOP("fh::command", "Automatically resolve all Parity Archives"),
          QT_TRANSLATE_NOOP("fh::command", "PAR Resolver"), "", "", ":/icons/parresolver.svg", -1,
          false},
         [](List& list) { RunParResolver(ToolContextOf(list)); }},
        {{toolsRenameToTrueNames, QT_TRANSLATE_NOOP("fh::command", "Rename to &true names"),
          QT_TRANSLATE_NOOP(
              "fh::command",
              "Give the files whose names lie the names their content says they have"),
          "", "", "", "", -1, false},
         [](List& list) { RunRenameToTrueNames(ToolContextOf(list)); }},
    };
    return table;
}

}  // namespace fh
