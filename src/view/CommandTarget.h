#pragma once
// Commands of the menus, the tool bar and the keys, by their ids, and how they reach the
// window that handles them: the frames ask the active folder window's list first, as the
// update pass and the command routing of the desktop program both do, and fall back on
// their own defaults while no folder window is active.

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
inline constexpr unsigned toolsRenameToTrueNames = 32787;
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

class CCommandTarget {
public:
    virtual ~CCommandTarget() = default;
    // True when this target handled the command.
    virtual bool OnCommand(unsigned id) = 0;
    // True when this target decides the command's state (filled in state).
    virtual bool OnUpdateCommand(unsigned id, CCommandState& state) = 0;
};

}  // namespace fh
