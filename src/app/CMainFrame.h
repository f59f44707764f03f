#pragma once
// The main window: the area of the folder and library windows, the tool bar, the dialog
// bar with the two display filters, the status bar with its three information panes, and
// the menus of the three states (no window active, a folder window active, a library
// window active). Every action comes from the one command table; a command goes to the
// active folder window's list (or the active library window) first, then to the frames'
// defaults, then to the application.

#include <QMainWindow>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "view/core/CommandTarget.h"

class QAction;
class QCheckBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolBar;

namespace fh {

class CChildFrame;
class CFernhollowApp;
class CLibraryFrame;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(CFernhollowApp& app);
    ~CMainFrame() override;

    QMdiArea* MdiArea() const { return mdiArea; }
    CChildFrame* ActiveChild() const;
    CLibraryFrame* ActiveLibrary() const;
    // A folder or a library window.
    void AddChild(QMdiSubWindow* frame);

    QAction* Action(unsigned id) const;
    QToolBar* ToolBar() const { return toolBar; }
    QToolBar* DialogBar() const { return dialogBar; }
    QCheckBox* ExistingBox() const { return existingBox; }
    QCheckBox* MissingBox() const { return missingBox; }
    // The text of pane 59145, 59143 or 59144.
    QString PaneText(unsigned id) const;
    // Pane 0 as it stands under any prompt that covers it.
    QString MessageText() const;
    // The menus of the bar as it stands (the state follows the active window).
    QList<QMenu*> Menus() const;

    // The frame's own commands: the bars, closing and the folder windows.
    using CEntry = CCommandEntry<CMainFrame>;
    static std::span<const CEntry> OwnCommands();

    // Runs a command as a menu item, button or key would.
    void RunCommand(unsigned id);
    // The update pass: enabled and checked states of every action and the panes.
    void UpdateCommands();
    void SetRecentFolders(const std::vector<std::string>& folders);
    // Size, place, bars as the last run left them (in the settings file, outside the
    // tool settings), kept within the screen; the first time, a size the screen holds.
    void RestoreWindowState(bool fromSettings = true);
    void SaveWindowState();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateActions();
    void CreateBars();
    QMenu* BuildMenu(const char* title, std::span<const unsigned> items);
    void FillMenu(QMenu* menu, std::span<const unsigned> items);
    void ApplyMenuState();
    void OnChildActivated();
    QString Title() const;
    void UpdateTitle();
    // The tool bar, the status bar or the dialog bar that a View command shows or hides.
    QWidget* BarOf(unsigned id) const;
    void ToggleBar(unsigned id);
    void BarState(unsigned id, CCommandState& state) const;
    // The update rule of the commands that need a folder window, and of those that need
    // any window.
    static void WhenChild(CMainFrame& frame, CCommandState& state);
    static void WhenWindow(CMainFrame& frame, CCommandState& state);
    // Where a command goes first: the active folder window's list or library window.
    CCommandTarget* ActiveTarget() const;
    // The state of a command no folder window's list decides: the frame's, the
    // application's, and the folder commands' default (off).
    CCommandState DefaultState(unsigned id);
    void ArrangeIcons();

    CFernhollowApp& app;
    QMdiArea* mdiArea;
    std::map<unsigned, QAction*> actions;
    QToolBar* toolBar = nullptr;
    QToolBar* dialogBar = nullptr;
    QCheckBox* existingBox = nullptr;
    QCheckBox* missingBox = nullptr;
    std::map<unsigned, QLabel*> panes;
    QList<QMenu*> mainMenus;
    QList<QMenu*> folderMenus;
    QList<QMenu*> libraryMenus;
    // The File menus of both states, rebuilt when the recent folders change.
    std::vector<std::pair<QMenu*, std::span<const unsigned>>> fileMenus;
    QList<QAction*> recentActions;
    // The Window menu's list of the open folder windows, made anew each time it opens.
    QList<QAction*> windowListActions;
    void FillWindowList(QMenu* menu);
    enum class EMenus { none, main, folder, library };
    EMenus menusShown = EMenus::none;
    // Pane 0: the active folder window's line, else the idle text.
    void ShowLine(const QString& text);
    QLabel* messagePane = nullptr;
    // The active folder's progress inside a large file, shown in pane 0, and the line of
    // the active folder window's list.
    QMetaObject::Connection fileProgress;
    QMetaObject::Connection checkWaiting;
    QMetaObject::Connection listStatus;
    QMetaObject::Connection libraryStatus;
    QTimer* updateTimer;
};

}  // namespace fh
