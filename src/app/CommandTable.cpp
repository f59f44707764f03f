#include "app/CommandTable.h"

#include <QCoreApplication>
#include <array>

#include "app/CFernhollowApp.h"
#include "app/CMainFrame.h"
#include "app/FolderToolCommands.h"
#include "view/CFernhollowView.h"

namespace fh {

namespace {

using namespace command;

constexpr unsigned kMainFile[] = {fileOpen, kSeparator, fileMruFirst, kSeparator, appExit};
constexpr unsigned kMainView[] = {viewToolbar, viewStatusBar, kSeparator, viewCheckOnOpen};
constexpr unsigned kHelp[] = {appAbout};
constexpr std::array kMainMenus{
    CMenuInfo{QT_TRANSLATE_NOOP("fh::command", "&File"), kMainFile},
    CMenuInfo{QT_TRANSLATE_NOOP("fh::command", "&View"), kMainView},
    CMenuInfo{QT_TRANSLATE_NOOP("fh::command", "&Help"), kHelp},
};

constexpr unsigned kFolderFile[] = {fileOpen,     fileClose,  kSeparator,
                                    fileMruFirst, kSeparator, appExit};
constexpr unsigned kFolderEdit[] = {editCopy, editDelete};
constexpr unsigned kFolderView[] = {viewToolbar,  viewStatusBar,    viewDialogBar,   kSeparator,
                                    viewRefresh,  viewPauseRefresh, viewCheckOnOpen, kSeparator,
                                    viewExisting, viewMissing};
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
