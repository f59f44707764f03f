#pragma once
// Every command of the menus, the tool bar and the keys in one table: its texts, keys
// and icon; the menus and the tool bar are lists of ids into it. The frames build their
// actions from these tables, and the update pass walks them.

#include <span>

#include "view/CommandTarget.h"

namespace fh {

struct CCommandInfo {
    unsigned id;
    const char* text;       // menu text with its mnemonic
    const char* prompt;     // status-bar prompt
    const char* toolTip;    // empty: none of its own
    const char* keys;       // key sequences separated by ';', may be empty
    const char* themeIcon;  // freedesktop icon name, may be empty
    const char* ownIcon;    // icon we ship (resource path), may be empty
    int standardIcon;       // QStyle::StandardPixmap fallback, -1 for none
    bool checkable;
};

// Marks a separator in the lists below; the recent folders stand at fileMruFirst.
inline constexpr unsigned kSeparator = 0;

struct CMenuInfo {
    const char* title;
    std::span<const unsigned> items;
};

std::span<const CCommandInfo> Commands();
const CCommandInfo* FindCommand(unsigned id);
// The menus while no folder window is active, and while one is.
std::span<const CMenuInfo> MainMenus();
std::span<const CMenuInfo> FolderMenus();
std::span<const unsigned> ToolBarButtons();

}  // namespace fh
