#pragma once
// Commands of the menus, the tool bar and the keys, by their ids, and how they reach the
// window that handles them: the frames ask the active folder window's list first, as the
// update pass and the command routing of the desktop program both do, and fall back on
// their own defaults while no folder window is active.
//
// Each command target (the folder list, the main frame, the application, and the tool
// commands the application adds to each list) keeps one table of CCommandEntry: the
// command's texts, keys and icon beside its handler and its update rule. The frame makes
// its actions from all the tables; the menus and the tool bar are lists of ids.

#include <algorithm>
#include <span>
#include <string>

namespace fh {

namespace command {
inline constexpr unsigned fileNew = 57600;
inline constexpr unsigned fileOpen = 57601;
inline constexpr unsigned fileClose = 57602;
inline constexpr unsigned fileSave = 57603;
inline constexpr unsigned filePrint = 57607;
inline constexpr unsigned fileMruFirst = 57616;  // the recent folders, 57616 to 57631
inline constexpr unsigned editCopy = 57634;
inline constexpr unsigned editCut = 57635;
inline constexpr unsigned editPaste = 57637;
inline constexpr unsigned editUndo = 57643;
inline constexpr unsigned windowNew = 57648;
inline constexpr unsigned windowArrange = 57649;
inline constexpr unsigned windowCascade = 57650;
inline constexpr unsigned windowTile = 57651;
inline constexpr unsigned appAbout = 57664;
inline constexpr unsigned appExit = 57665;
inline constexpr unsigned viewToolbar = 59392;
inline constexpr unsigned viewStatusBar = 59393;
inline constexpr unsigned editDelete = 32771;
inline constexpr unsigned toolsAutoSelect = 32773;
inline constexpr unsigned toolsDuplicates = 32774;
inline constexpr unsigned toolsRequests = 32775;
inline constexpr unsigned toolsParResolver = 32776;
inline constexpr unsigned viewRefresh = 32777;
inline constexpr unsigned toolsResetSettings = 32781;
inline constexpr unsigned viewPauseRefresh = 32782;
inline constexpr unsigned viewDialogBar = 32786;
inline constexpr unsigned viewCheckOnOpen = 32799;
inline constexpr unsigned toolsRenameToTrueNames = 32787;
// The library window's.
inline constexpr unsigned fileOpenLibrary = 32800;
inline constexpr unsigned libraryRefresh = 32801;
inline constexpr unsigned libraryCheck = 32802;
inline constexpr unsigned libraryProblemsOnly = 32803;
inline constexpr unsigned viewExisting = 1001;
inline constexpr unsigned viewMissing = 1002;
// The status bar's information panes, updated like commands.
inline constexpr unsigned paneSelected = 59145;
inline constexpr unsigned paneFolder = 59143;
inline constexpr unsigned paneFree = 59144;
}  // namespace command

// What an update pass learns of one command or pane.
struct CCommandState {
    bool enabled = false;
    bool checked = false;
    std::string text;  // panes only
};

// How a command shows: its texts, keys and icon. A status pane has no text: it makes no
// action, and only its update rule counts (which fills in the pane's text).
struct CCommandInfo {
    unsigned id;
    const char* text;       // menu text with its mnemonic; null for a pane
    const char* prompt;     // status-bar prompt
    const char* toolTip;    // empty: none of its own
    const char* keys;       // key sequences separated by ';', may be empty
    const char* themeIcon;  // freedesktop icon name, may be empty
    const char* ownIcon;    // icon we ship (resource path), may be empty
    int standardIcon;       // QStyle::StandardPixmap fallback, -1 for none
    bool checkable;
};

// One command of a target: how it shows, what it does, and when it is enabled or checked.
template <class Target>
struct CCommandEntry {
    CCommandInfo info;
    void (*run)(Target& target);
    // Null: always enabled, never checked. The state comes in cleared.
    void (*update)(Target& target, CCommandState& state) = nullptr;
};

// The entry of id in a table, or null.
template <class Target>
const CCommandEntry<Target>* FindEntry(std::span<const CCommandEntry<Target>> table, unsigned id) {
    const auto found = std::find_if(table.begin(), table.end(),
                                    [id](const auto& entry) { return entry.info.id == id; });
    return found == table.end() ? nullptr : &*found;
}

// The update rule's answer for an entry.
template <class Target>
CCommandState StateOf(const CCommandEntry<Target>& entry, Target& target) {
    CCommandState state;
    if (entry.update)
        entry.update(target, state);
    else
        state.enabled = true;
    return state;
}

class CCommandTarget {
public:
    virtual ~CCommandTarget() = default;
    // True when this target handled the command.
    virtual bool OnCommand(unsigned id) = 0;
    // True when this target decides the command's state (filled in state).
    virtual bool OnUpdateCommand(unsigned id, CCommandState& state) = 0;
};

}  // namespace fh
