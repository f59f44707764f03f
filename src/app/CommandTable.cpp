#include "app/CommandTable.h"

#include <QStyle>
#include <algorithm>
#include <array>

namespace fh {

namespace {

using namespace command;

// The prompts and tool tips are the command strings of the desktop program; About keeps
// the framework's standard text.
constexpr std::array kCommands{
    CCommandInfo{fileNew, "&New", "", "", "Ctrl+N", "", "", -1, false},
    CCommandInfo{fileOpen, "&Open Folder...", "Open an existing document", "Open", "Ctrl+O",
                 "document-open", "", QStyle::SP_DialogOpenButton, false},
    CCommandInfo{fileClose, "&Close", "Close the active document", "Close", "", "window-close", "",
                 -1, false},
    CCommandInfo{appExit, "E&xit", "Quit the application; prompts to save documents", "Exit", "",
                 "application-exit", "", -1, false},
    CCommandInfo{editCopy, "&Copy", "Copy the selection and put it on the Clipboard", "Copy",
                 "Ctrl+C;Ctrl+Ins", "edit-copy", ":/icons/copy.svg", -1, false},
    CCommandInfo{editDelete, "&Delete", "Delete selection", "Delete", "Del", "edit-delete", "",
                 QStyle::SP_TrashIcon, false},
    CCommandInfo{viewToolbar, "&Toolbar", "Show or hide the toolbar", "Toggle ToolBar", "", "", "",
                 -1, true},
    CCommandInfo{viewStatusBar, "&Status Bar", "Show or hide the status bar", "Toggle StatusBar",
                 "", "", "", -1, true},
    CCommandInfo{viewDialogBar, "&DialogBar", "Show or hide the dialog bar", "Toggle DialogBar", "",
                 "", "", -1, true},
    CCommandInfo{viewRefresh, "&Refresh", "Refresh", "Refresh", "F5", "view-refresh", "",
                 QStyle::SP_BrowserReload, false},
    CCommandInfo{viewPauseRefresh, "&Pause Refresh", "Pause the refresh process", "", "",
                 "media-playback-pause", "", QStyle::SP_MediaPause, true},
    CCommandInfo{viewExisting, "&Existing Files", "", "", "", "", "", -1, true},
    CCommandInfo{viewMissing, "&Missing Files", "", "", "", "", "", -1, true},
    CCommandInfo{toolsAutoSelect, "&AutoSelect",
                 "Automatically select items based on given criteria", "AutoSelect", "", "",
                 ":/icons/autoselect.svg", -1, false},
    CCommandInfo{toolsDuplicates, "&Duplicates",
                 "Automatically fix archives and remove duplicate files", "Duplicates", "", "",
                 ":/icons/duplicates.svg", -1, false},
    CCommandInfo{toolsRequests, "&Requests", "Automatically generate requests for missing files",
                 "AutoRequests", "", "", ":/icons/requests.svg", -1, false},
    CCommandInfo{toolsParResolver, "&PAR Resolver", "Automatically resolve all Parity Archives",
                 "PAR Resolver", "", "", ":/icons/parresolver.svg", -1, false},
    CCommandInfo{toolsRenameToTrueNames, "Rename to &true names",
                 "Give the files whose names lie the names their content says they have", "", "",
                 "", "", -1, false},
    CCommandInfo{toolsResetSettings, "&Reset Tool Settings",
                 "Reset all tool settings and start showing dialogs you may have hidden", "", "",
                 "", "", -1, false},
    CCommandInfo{windowNew, "&New Window", "Open another window for the active document",
                 "New Window", "", "window-new", "", -1, false},
    CCommandInfo{windowCascade, "&Cascade", "Arrange windows so they overlap", "Cascade Windows",
                 "", "", "", -1, false},
    CCommandInfo{windowTile, "&Tile", "Arrange windows as non-overlapping tiles", "Tile Windows",
                 "", "", "", -1, false},
    CCommandInfo{windowArrange, "&Arrange Icons", "Arrange icons at the bottom of the window",
                 "Arrange Icons", "", "", "", -1, false},
    CCommandInfo{appAbout, "&About Fernhollow...",
                 "Display program information, version number and copyright", "About", "",
                 "help-about", "", QStyle::SP_MessageBoxInformation, false},
};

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

std::span<const CCommandInfo> Commands() {
    return kCommands;
}

const CCommandInfo* FindCommand(unsigned id) {
    const auto found = std::find_if(kCommands.begin(), kCommands.end(),
                                    [id](const CCommandInfo& info) { return info.id == id; });
    return found == kCommands.end() ? nullptr : &*found;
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
