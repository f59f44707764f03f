#pragma once
// Where the commands show: the menus of the three states and the tool bar, as lists of
// ids. What each command is (texts, keys, icon, handler, update rule) is an entry in the
// table of the target that handles it: CFernhollowApp, CMainFrame, CFernhollowView,
// CLibraryFrame, and the tools' commands (FolderToolCommands) that the application adds
// to every list.

#include <span>
#include <vector>

#include "view/core/CommandTarget.h"

namespace fh {

// Marks a separator in the lists below; the recent folders stand at fileMruFirst.
inline constexpr unsigned kSeparator = 0;

struct CMenuInfo {
    const char* title;
    std::span<const unsigned> items;
};

// How every command with an action shows, from all the targets' tables.
const std::vector<CCommandInfo>& Commands();
// The menus while no window is active, while a folder window is, and while a library
// window is.
std::span<const CMenuInfo> MainMenus();
std::span<const CMenuInfo> FolderMenus();
std::span<const CMenuInfo> LibraryMenus();
std::span<const unsigned> ToolBarButtons();

}  // namespace fh
