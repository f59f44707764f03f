/*
 * Holds the menu and tool bar layouts as constant lists of command ids, and gathers the display
 * data of the commands from the tables of the targets that handle them. The two halves meet only
 * through the ids: a layout says where a command stands, and the entry that Commands() collects
 * says how it looks there. The layouts are constants of static storage, so the spans handed out
 * stay valid for the whole run.
 */
#include "app/CommandTable.h"

#include <QCoreApplication>
#include <array>

#include "app/CFernhollowApp.h"
#include "app/CLibraryFrame.h"
#include "app/CMainFrame.h"
#include "app/FolderToolCommands.h"
#include "view/CFernhollowView.h"

namespace fh {

namespace {

using namespace command;

// The zeros between the ids are separators, so 0 can't serve as a command id in these lists.
constexpr unsigned kMainFile[] = {fileOpen,     fileOpenLibrary, kSeparator,
                                  fileMruFirst, kSeparator,      appExit};
constexpr unsigned kMainView[] = {viewToolbar, viewStatusBar, kSeparator, viewCheckOnOpen};
constexpr unsigned kHelp[] = {appAbout};
// QT_TRANSLATE_NOOP only marks a title for translation and leaves the English text in place;
// whoever shows it must look it up in the same context, "fh::command".
constexpr std::array kMainMenus{
    CMenuInfo{QT_TRANSLATE_NOOP("fh::command", "&File"), kMainFile},
    CMenuInfo{QT_TRANSLATE_NOOP("fh::command", "&View"), kMainView},
    CMenuInfo{QT_TRANSLATE_NOOP("fh::command", "&Help"), kHelp},
};

constexpr unsigned kFolderFile[] = {fileOpen,     fileOpenLibrary, fileClose, kSeparator,
                                    fileMruFirst, kSeparator,      appExit};
constexpr unsigned kFolderEdit[] = {editCopy, editDelete};
constexpr unsigned kFolderView[] = {viewToolbar,  viewStatusBar,    viewDialogBar,   kSeparator,
                                    viewRefresh,  viewPauseRefresh, viewCheckOnOpen, kSeparator,
                                    viewExisting, viewMissing};
// These ids come from more than one table: toolsRequests and toolsResetSettings have no entry in
// FolderToolCommands(), while the other four do.
constexpr unsigned kFolderTools[] = {toolsAutoSelect,   toolsDuplicates,        toolsRequests,
                                     toolsParResolver,  toolsRenameToTrueNames, kSeparator,
                                     toolsResetSettings};
constexpr unsigned kFolderWindow[] = {windowNew, windowCascade, windowTile, windowArrange};
constexpr std::array kFolderMenus{
    CMenuInfo{QT_TRANSLATE_NOOP("fh::command", "&File"), kFolderFile},
    CMenuInfo{QT_TRANSLATE_NOOP("fh::command", "&Edit"), kFolderEdit},
    CMenuInfo{QT_TRANSLATE_NOOP("fh::command", "&View"), kFolderView},
    CMenuInfo{QT_TRANSLATE_NOOP("fh::command", "&Tools"), kFolderTools},
    CMenuInfo{QT_TRANSLATE_NOOP("fh::command", "&Window"), kFolderWindow},
    CMenuInfo{QT_TRANSLATE_NOOP("fh::command", "&Help"), kHelp},
};

constexpr unsigned kLibraryFile[] = {fileOpen,     fileOpenLibrary, fileClose, kSeparator,
                                     fileMruFirst, kSeparator,      appExit};
constexpr unsigned kLibraryView[] = {viewToolbar,         viewStatusBar, kSeparator,
                                     libraryRefresh,      libraryCheck,  kSeparator,
                                     libraryProblemsOnly, kSeparator,    viewCheckOnOpen};
// Unlike the folder windows' list, this one leaves out windowNew.
constexpr unsigned kLibraryWindow[] = {windowCascade, windowTile, windowArrange};
constexpr std::array kLibraryMenus{
    CMenuInfo{QT_TRANSLATE_NOOP("fh::command", "&File"), kLibraryFile},
    CMenuInfo{QT_TRANSLATE_NOOP("fh::command", "&View"), kLibraryView},
    CMenuInfo{QT_TRANSLATE_NOOP("fh::command", "&Window"), kLibraryWindow},
    CMenuInfo{QT_TRANSLATE_NOOP("fh::command", "&Help"), kHelp},
};

// One list serves all three states, so the folder commands keep their buttons even while no folder
// window is active.
constexpr unsigned kToolBar[] = {fileOpen,      viewRefresh,     viewPauseRefresh, kSeparator,
                                 editCopy,      editDelete,      kSeparator,       toolsAutoSelect,
                                 toolsRequests, toolsDuplicates, toolsParResolver, kSeparator,
                                 appAbout};

}  // namespace

const std::vector<CCommandInfo>& Commands() {
    // Built on the first call and kept, so the returned reference stays valid and later calls cost
    // nothing. The entries are copies: a table changed afterwards would not show here.
    static const std::vector<CCommandInfo> infos = [] {
        std::vector<CCommandInfo> all;
        const auto add = [&all](const auto& table) {
            // An entry with a null text has a handler but nothing to show, so it is left out. An
            // empty text is not null and would be kept.
            for (const auto& entry : table)
                if (entry.info.text) all.push_back(entry.info);
        };
        // The order of these calls is the order of the result, and an id found in two tables would
        // appear twice, as nothing here removes duplicates.
        add(CFernhollowApp::OwnCommands());
        add(CMainFrame::OwnCommands());
        add(CFernhollowView::OwnCommands());
        add(FolderToolCommands());
        add(CLibraryFrame::OwnCommands());
        return all;
    }();
    return infos;
}

std::span<const CMenuInfo> MainMenus() {
    return kMainMenus;
}
std::span<const CMenuInfo> FolderMenus() {
    return kFolderMenus;
}
std::span<const CMenuInfo> LibraryMenus() {
    return kLibraryMenus;
}
std::span<const unsigned> ToolBarButtons() {
    return kToolBar;
}

}  // namespace fh
