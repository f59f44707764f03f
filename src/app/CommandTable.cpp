#include "app/CommandTable.h"

#include <array>

#include "app/CFernhollowApp.h"
#include "app/CMainFrame.h"
#include "app/FolderToolCommands.h"
#include "view/CFernhollowView.h"

namespace fh {

namespace {

using namespace command;

constexpr unsigned kMainFile[] = {fileOpen, kSeparator, fileMruFirst, kSeparator, appExit};
constexpr unsigned kMainView[] = {viewToolbar, viewStatusBar};
constexpr unsigned kHelp[] = {appAbout};
constexpr std::array kMainMenus{
    CMenuInfo{"&File", kMainFile},
    CMenuInfo{"&View", kMainView},
    CMenuInfo{"&Help", kHelp},
};

constexpr unsigned kFolderFile[] = {fileOpen,     fileClose,  kSeparator,
                                    fileMruFirst, kSeparator, appExit};
constexpr unsigned kFolderEdit[] = {editCopy, editDelete};
constexpr unsigned kFolderView[] = {viewToolbar, viewStatusBar, viewDialogBar,
                                    kSeparator,  viewRefresh,   viewPauseRefresh,
                                    kSeparator,  viewExisting,  viewMissing};
constexpr unsigned kFolderTools[] = {toolsAutoSelect,   toolsDuplicates,        toolsRequests,
                                     toolsParResolver,  toolsRenameToTrueNames, kSeparator,
                                     toolsResetSettings};
constexpr unsigned kFolderWindow[] = {windowNew, windowCascade, windowTile, windowArrange};
constexpr std::array kFolderMenus{
    CMenuInfo{"&File", kFolderFile},     CMenuInfo{"&Edit", kFolderEdit},
    CMenuInfo{"&View", kFolderView},     CMenuInfo{"&Tools", kFolderTools},
    CMenuInfo{"&Window", kFolderWindow}, CMenuInfo{"&Help", kHelp},
};

constexpr unsigned kToolBar[] = {fileOpen,      viewRefresh,     viewPauseRefresh, kSeparator,
                                 editCopy,      editDelete,      kSeparator,       toolsAutoSelect,
                                 toolsRequests, toolsDuplicates, toolsParResolver, kSeparator,
                                 appAbout};

}  // namespace

const std::vector<CCommandInfo>& Commands() {
    static const std::vector<CCommandInfo> infos = [] {
        std::vector<CCommandInfo> all;
        const auto add = [&all](const auto& table) {
            for (const auto& entry : table)
                if (entry.info.text) all.push_back(entry.info);
        };
        add(CFernhollowApp::OwnCommands());
        add(CMainFrame::OwnCommands());
        add(CFernhollowView::OwnCommands());
        add(FolderToolCommands());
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
std::span<const unsigned> ToolBarButtons() {
    return kToolBar;
}

}  // namespace fh
