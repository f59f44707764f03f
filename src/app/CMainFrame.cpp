/*
 * Builds the main window from the command tables and keeps it in step with the active sub-window.
 * One action is made per command and shared by the menus, the tool bar and the keys; a trigger
 * goes through RunCommand, which offers it to the active window's target, then to the frame's own
 * table, then to the application. UpdateCommands asks in the same order for the state of each
 * action and pane, and runs from a timer, when a menu opens, after a command and on activation.
 * Activating a window also swaps the menu set and moves the status line's connections to that
 * window.
 */
#include "app/CMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <string_view>

#include "app/CChildFrame.h"
#include "app/CFernhollowApp.h"
#include "app/CFernhollowDoc.h"
#include "app/CLibraryFrame.h"
#include "app/CommandTable.h"
#include "view/CFernhollowView.h"

namespace fh {

namespace {

// The idle text of pane 0.
const char* const kIdleText =
    QT_TRANSLATE_NOOP("fh::CMainFrame", "Fernhollow - every volume accounted for");

// A pane of 100 pixels as the panes were drawn for, wider when its text needs it; in a
// window too narrow for all of them it gives way (its text cut) rather than overlap.
class CPaneLabel : public QLabel {
public:
    // The dash stands until the first update pass writes the pane's text.
    explicit CPaneLabel(QWidget* parent) : QLabel(QStringLiteral("-"), parent) {}
    QSize sizeHint() const override {
        const QSize hint = QLabel::sizeHint();
        return {std::max(hint.width(), 100), hint.height()};
    }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
};

// The icon of the desktop's theme wins when the theme has it; otherwise the command's own icon is
// used, or else the style's standard one. A negative standardIcon means none, and a command with
// none of the three gets an empty icon. The strings are tested by their first character, so they
// may be empty but not null.
QIcon IconOf(const CCommandInfo& info, const QStyle* style) {
    QIcon fallback;
    if (*info.ownIcon)
        fallback = QIcon(QString::fromLatin1(info.ownIcon));
    else if (info.standardIcon >= 0)
        fallback = style->standardIcon(static_cast<QStyle::StandardPixmap>(info.standardIcon));
    if (!*info.themeIcon) return fallback;
    return QIcon::fromTheme(QString::fromLatin1(info.themeIcon), fallback);
}

// A command's text in the language of the program (the tables hold the source texts).
QString Translated(const char* text) {
    return *text ? QCoreApplication::translate("fh::command", text) : QString();
}

// For tool tips, where the mnemonic mark would show: "&New Window" becomes "New Window".
QString PlainText(const char* menuText) {
    return Translated(menuText).remove('&');
}

}  // namespace

CMainFrame::CMainFrame(CFernhollowApp& application)
    : app(application), mdiArea(new QMdiArea(this)), updateTimer(new QTimer(this)) {
    setWindowTitle(QStringLiteral("Fernhollow"));
    setObjectName(QStringLiteral("CMainFrame"));
    setCentralWidget(mdiArea);
    setAcceptDrops(true);
    // The actions come first: the bars and menus fetch them with at(), which throws for an id that
    // has no action yet.
    CreateActions();
    CreateBars();
    for (const CMenuInfo& menu : MainMenus()) mainMenus.append(BuildMenu(menu.title, menu.items));
    for (const auto& [infos, built] :
         {std::pair{FolderMenus(), &folderMenus}, std::pair{LibraryMenus(), &libraryMenus}})
        for (const CMenuInfo& menu : infos) {
            QMenu* one = BuildMenu(menu.title, menu.items);
            // The comparison is with the source text of the table, not the translated title, so it
            // holds in any language. The list is filled as the menu opens because windows come, go
            // and change their titles in between.
            if (std::string_view(menu.title) == "&Window")
                connect(one, &QMenu::aboutToShow, this, [this, one] { FillWindowList(one); });
            built->append(one);
        }
    ApplyMenuState();
    connect(mdiArea, &QMdiArea::subWindowActivated, this, &CMainFrame::OnChildActivated);
    // The update pass runs when a menu opens and from a short idle timer.
    connect(updateTimer, &QTimer::timeout, this, &CMainFrame::UpdateCommands);
    // Four passes a second, so a state that changes without telling the frame still shows within
    // about 250 ms.
    updateTimer->start(250);
    UpdateCommands();
}

CMainFrame::~CMainFrame() {
    // The area and its windows tell of their going while they are destroyed: not to this
    // frame, whose own part is gone by then.
    disconnect(mdiArea, nullptr, this, nullptr);
    for (QMdiSubWindow* window : mdiArea->subWindowList())
        disconnect(window, nullptr, this, nullptr);
}

namespace {

// Saving and restoring share these names; a changed name would leave what was saved under the old
// one unread.
constexpr char kGeometryName[] = "main_geometry";
constexpr char kStateName[] = "main_state";
// The first size, as the window was drawn for; at most this share of a smaller screen.
constexpr QSize kFirstSize(900, 600);
constexpr double kScreenShare = 0.9;

}  // namespace

// Without fromSettings both reads come back empty, so nothing is restored and the window takes its
// first size, centred on the screen.
void CMainFrame::RestoreWindowState(bool fromSettings) {
    CToolSettings& settings = app.Settings();
    const auto read = [&](const char* name) {
        if (!fromSettings) return QByteArray();
        return QByteArray::fromBase64(QByteArray::fromStdString(settings.ReadWindowState(name)));
    };
    const QByteArray geometry = read(kGeometryName);
    const QByteArray state = read(kStateName);
    // Settings that are missing or that Qt refuses leave restored false, which leads to the first
    // size below.
    const bool restored = !geometry.isEmpty() && restoreGeometry(geometry);
    if (!state.isEmpty()) restoreState(state);
    const QScreen* shown = screen();
    if (!shown) {
        if (!restored) resize(kFirstSize);
        return;
    }
    // A window larger than the screen (another screen then, or another scale) or off it
    // comes back within it, centred.
    const QRect area = shown->availableGeometry();
    // An available area of 1920 by 1040 allows 1728 by 936, so the first size of 900 by 600
    // stands; one of 800 by 600 allows 720 by 540, and the window is cut to that.
    const QSize most(static_cast<int>(area.width() * kScreenShare),
                     static_cast<int>(area.height() * kScreenShare));
    // The frame geometry includes the title bar and borders, so a restored window is left alone
    // when all of it, and not just its contents, lies on the screen.
    if (restored && area.contains(frameGeometry())) return;
    const QSize size = (restored ? this->size() : kFirstSize).boundedTo(most);
    resize(size);
    QRect place(QPoint(0, 0), size);
    place.moveCenter(area.center());
    move(place.topLeft());
}

void CMainFrame::SaveWindowState() {
    CToolSettings& settings = app.Settings();
    // Qt gives both states as binary data; Base64 makes them plain text for the settings, and
    // RestoreWindowState undoes it.
    settings.WriteWindowState(kGeometryName, saveGeometry().toBase64().toStdString());
    settings.WriteWindowState(kStateName, saveState().toBase64().toStdString());
}

void CMainFrame::CreateActions() {
    for (const CCommandInfo& info : Commands()) {
        auto* action = new QAction(IconOf(info, style()), Translated(info.text), this);
        QList<QKeySequence> keys;
        // Several keys for one command are separated by semicolons: "Ctrl+C;Ctrl+Ins" would give
        // two sequences. An empty string gives none, as empty parts are skipped.
        for (const QString& key : QString::fromLatin1(info.keys).split(';', Qt::SkipEmptyParts))
            keys.append(QKeySequence(key));
        action->setShortcuts(keys);
        action->setStatusTip(Translated(info.prompt));
        // A command without a tool tip of its own shows its menu text without the ampersand.
        action->setToolTip(*info.toolTip ? Translated(info.toolTip) : PlainText(info.text));
        action->setCheckable(info.checkable);
        action->setIconVisibleInMenu(false);
        // The keys work whichever menu is shown; the update pass decides what is enabled.
        addAction(action);
        const unsigned id = info.id;
        // All ways to a command, from menu, button or key, meet in this one connection. The id is
        // captured by value, since info is gone when the action is triggered.
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        actions[id] = action;
    }
}

void CMainFrame::CreateBars() {
    toolBar = addToolBar(tr("Toolbar"));
    // saveState and restoreState know a tool bar by its object name; without one its place could
    // not be restored.
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setIconSize(QSize(16, 16));
    for (unsigned id : ToolBarButtons()) {
        if (id == kSeparator)
            toolBar->addSeparator();
        else
            toolBar->addAction(actions.at(id));
    }

    dialogBar = addToolBar(tr("Dialog Bar"));
    dialogBar->setObjectName(QStringLiteral("dialogBar"));
    auto* show = new QLabel(tr("Show:"), dialogBar);
    show->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    show->setMinimumWidth(40);
    show->setContentsMargins(0, 0, 8, 0);
    dialogBar->addWidget(show);
    existingBox = new QCheckBox(tr("&Existing"), dialogBar);
    missingBox = new QCheckBox(tr("&Missing"), dialogBar);
    dialogBar->addWidget(existingBox);
    dialogBar->addWidget(missingBox);
    // A click leaves the focus in the folder window, as a tool bar button does (Tab still
    // reaches the boxes).
    existingBox->setFocusPolicy(Qt::TabFocus);
    missingBox->setFocusPolicy(Qt::TabFocus);
    // Alt+E is the Edit menu's: the box's own mnemonic counts only while the focus is in
    // the dialog bar, as a dialog's mnemonics do.
    existingBox->setShortcut(QKeySequence());
    // The shortcut belongs to the dialog bar and its children, so it acts while one of them has
    // the focus and leaves the key to the menu otherwise.
    auto* existingKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_E), dialogBar);
    existingKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(existingKey, &QShortcut::activated, existingBox, [this] {
        existingBox->setFocus(Qt::ShortcutFocusReason);
        // click() emits clicked as the mouse does, so the key runs the command through the same
        // connection as a click on the box.
        existingBox->click();
    });
    // The boxes send the View menu's filter commands; the update pass sets their state.
    connect(existingBox, &QCheckBox::clicked, this, [this] { RunCommand(command::viewExisting); });
    // The signal is clicked, not toggled: the update pass calls setChecked on the boxes, which
    // would emit toggled and run the command again.
    connect(missingBox, &QCheckBox::clicked, this, [this] { RunCommand(command::viewMissing); });

    QStatusBar* bar = statusBar();
    // Pane 0: the active folder window's line, else the idle text; the commands' prompts
    // cover it while a menu item is under the pointer. It takes what room is left and
    // never pushes the other panes.
    messagePane = new QLabel(tr(kIdleText), bar);
    messagePane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(messagePane, 1);
    for (unsigned id : {command::paneSelected, command::paneFolder, command::paneFree}) {
        auto* pane = new CPaneLabel(bar);
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        bar->addPermanentWidget(pane);
        // A pane is stored under a command id, so UpdateCommands can ask for its text just as it
        // asks for the state of an action.
        panes[id] = pane;
    }
}

QMenu* CMainFrame::BuildMenu(const char* title, std::span<const unsigned> items) {
    auto* menu = new QMenu(Translated(title), this);
    FillMenu(menu, items);
    // A menu that holds the recent folders is remembered with its items, because SetRecentFolders
    // has to fill it again whenever the list changes. The span is kept and not the ids themselves,
    // so the table behind it has to outlive the frame.
    if (std::find(items.begin(), items.end(), command::fileMruFirst) != items.end())
        fileMenus.emplace_back(menu, items);
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommands);
    return menu;
}

void CMainFrame::FillMenu(QMenu* menu, std::span<const unsigned> items) {
    // Clearing deletes the separators, which the menu owns, but merely takes out the command
    // actions, which belong to the frame and are added again below.
    menu->clear();
    for (unsigned id : items) {
        if (id == kSeparator) {
            menu->addSeparator();
        } else if (id == command::fileMruFirst) {
            // One id in the table stands for the whole list: three recent folders give three
            // entries here, and an empty list gives none.
            menu->addActions(recentActions);
        } else {
            menu->addAction(actions.at(id));
        }
    }
}

void CMainFrame::FillWindowList(QMenu* menu) {
    // As the frameworks people know do it: one numbered entry per window, the active one
    // checked, so that a window hidden behind a maximised one can still be reached.
    for (QAction* action : windowListActions) {
        // The entries of the last opening go first, the separator among them, or the list would
        // grow each time the menu opens. The menu's fixed items are not in windowListActions and
        // stay.
        menu->removeAction(action);
        action->deleteLater();
    }
    windowListActions.clear();
    const QList<QMdiSubWindow*> windows = mdiArea->subWindowList();
    if (windows.isEmpty()) return;
    windowListActions.append(menu->addSeparator());
    int number = 0;
    for (QMdiSubWindow* window : windows) {
        ++number;
        const QString title = window->windowTitle();
        // The first nine windows get their digit as mnemonic; from the tenth on the number is
        // plain text, since a mnemonic is a single character.
        const QString text = number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(title)
                                         : QStringLiteral("%1 %2").arg(number).arg(title);
        QAction* action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(window == mdiArea->activeSubWindow());
        // The entries live until the menu is next opened, and the window may be closed before
        // that. The QPointer is null then, and the entry does nothing.
        connect(action, &QAction::triggered, this, [this, target = QPointer(window)] {
            if (target) mdiArea->setActiveSubWindow(target);
        });
        windowListActions.append(action);
    }
}

void CMainFrame::SetRecentFolders(const std::vector<std::string>& folders) {
    // Deleted later, not at once, because one of these actions may be the very one whose handler
    // led here. The menus may still hold them until they are filled again at the end.
    for (QAction* action : recentActions) action->deleteLater();
    recentActions.clear();
    int number = 0;
    for (const std::string& folder : folders) {
        const QString path = QString::fromStdString(folder);
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(++number).arg(path), this);
        action->setStatusTip(tr("Open this folder"));
        connect(action, &QAction::triggered, this, [this, path] {
            // A folder that is gone leaves the list, as a person would expect.
            if (!app.OpenFolder(path)) app.RemoveRecentFolder(path);
        });
        recentActions.append(action);
    }
    for (auto& [menu, items] : fileMenus) FillMenu(menu, items);
}

// The kind of the active window chooses the menus: a folder window, a library window, or neither.
// The bar is rebuilt when the kind changes, so going from one folder window to another leaves it
// untouched.
void CMainFrame::ApplyMenuState() {
    const EMenus wanted = ActiveChild()     ? EMenus::folder
                          : ActiveLibrary() ? EMenus::library
                                            : EMenus::main;
    if (wanted == menusShown) return;
    menusShown = wanted;
    // The menus have the frame as parent, so clearing the bar removes them from it without
    // deleting them, and a later change can put them back.
    menuBar()->clear();
    for (QMenu* menu : Menus()) menuBar()->addMenu(menu);
}

QList<QMenu*> CMainFrame::Menus() const {
    switch (menusShown) {
        case EMenus::folder:
            return folderMenus;
        case EMenus::library:
            return libraryMenus;
        default:
            return mainMenus;
    }
}

CLibraryFrame* CMainFrame::ActiveLibrary() const {
    return qobject_cast<CLibraryFrame*>(mdiArea->activeSubWindow());
}

// The first to be asked about a command. It is null when no window is active or the active one is
// of neither kind, and callers have to test for that.
CCommandTarget* CMainFrame::ActiveTarget() const {
    if (const CChildFrame* child = ActiveChild()) return child->Target();
    return ActiveLibrary();
}

CChildFrame* CMainFrame::ActiveChild() const {
    return qobject_cast<CChildFrame*>(mdiArea->activeSubWindow());
}

void CMainFrame::AddChild(QMdiSubWindow* frame) {
    // Asked before the new frame is added, so the answer is about the window active until now. The
    // first window opens maximised, and later ones follow the active window.
    const bool maximised = !mdiArea->activeSubWindow() || mdiArea->activeSubWindow()->isMaximized();
    mdiArea->addSubWindow(frame);
    const auto retitle = [this, frame] {
        // A title that changes in a window behind the active one does not concern the main
        // window's title.
        if (frame == mdiArea->activeSubWindow()) UpdateTitle();
    };
    connect(frame, &QMdiSubWindow::windowStateChanged, this, retitle);
    connect(frame, &QWidget::windowTitleChanged, this, retitle);
    if (maximised)
        frame->showMaximized();
    else
        frame->show();
    mdiArea->setActiveSubWindow(frame);
}

void CMainFrame::OnChildActivated() {
    ApplyMenuState();
    const CChildFrame* child = ActiveChild();
    // The connections to the window active before are cut first, or its progress would still reach
    // the status line beside the new window's. Disconnecting one that was never made does nothing.
    disconnect(fileProgress);
    disconnect(checkWaiting);
    disconnect(listStatus);
    disconnect(libraryStatus);
    auto* list = child ? qobject_cast<CFernhollowView*>(child->List()) : nullptr;
    if (list) {
        // The view is the context of the connection, so Qt drops it when the view is destroyed and
        // the captured pointer is not used after that.
        fileProgress = connect(
            &child->Document(), &CFernhollowDoc::fileProgress, list,
            [list](const QByteArray& name, quint64 done, quint64 size) {
                // A size of zero would divide by zero below, and a finished file needs no progress
                // line. With 512 of 2048 bytes done the text says 25%.
                if (size == 0 || done >= size) return;
                list->ShowStatusText(
                    tr("Checking %1: %2%").arg(QString::fromUtf8(name)).arg(done * 100 / size));
            });
        checkWaiting = connect(&child->Document(), &CFernhollowDoc::checkWaiting, list,
                               [list](const QString& text) { list->ShowStatusText(text); });
        listStatus = connect(list, &CFernhollowView::statusText, this, &CMainFrame::ShowLine);
    }
    const CLibraryFrame* library = ActiveLibrary();
    if (library)
        libraryStatus = connect(library, &CLibraryFrame::statusText, this, &CMainFrame::ShowLine);
    // The window's present line is fetched at once, as its signal tells only of later changes.
    // Without a folder list or a library the text is empty, which ShowLine turns into the idle
    // text.
    ShowLine(list ? list->StatusLine() : library ? library->StatusLine() : QString());
    UpdateTitle();
    UpdateCommands();
}

void CMainFrame::ShowLine(const QString& text) {
    const QString line = text.isEmpty() ? tr(kIdleText) : text;
    // The update pass comes here several times a second; setting the label only on a change spares
    // it needless repaints.
    if (messagePane->text() != line) messagePane->setText(line);
}

QString CMainFrame::MessageText() const {
    return messagePane->text();
}

QString CMainFrame::Title() const {
    const QMdiSubWindow* child = mdiArea->activeSubWindow();
    if (!child) return QStringLiteral("Fernhollow");
    // A maximised window's title in brackets, as multiple-document windows show it.
    return child->isMaximized() ? QStringLiteral("Fernhollow - [%1]").arg(child->windowTitle())
                                : QStringLiteral("Fernhollow - ") + child->windowTitle();
}

void CMainFrame::UpdateTitle() {
    const QString title = Title();
    // The comparison also ends a circle: setWindowTitle raises the change event whose handler
    // calls this again, and the second time the titles are equal.
    if (windowTitle() != title) setWindowTitle(title);
}

void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // A maximised subwindow writes its own title into this window's, after the one it
    // found here ("Fernhollow - a - [a]"): the title is put right whoever set it.
    if (event->type() == QEvent::WindowTitleChange) UpdateTitle();
}

QAction* CMainFrame::Action(unsigned id) const {
    const auto found = actions.find(id);
    return found == actions.end() ? nullptr : found->second;
}

QString CMainFrame::PaneText(unsigned id) const {
    const auto found = panes.find(id);
    return found == panes.end() ? QString() : found->second->text();
}

std::span<const CMainFrame::CEntry> CMainFrame::OwnCommands() {
    using namespace command;
    using Frame = CMainFrame;
    // The table is static, so the span returned stays valid. Its functions take the frame as a
    // parameter and capture nothing, so one table serves whatever frame it is run with.
    // QT_TRANSLATE_NOOP merely marks the texts; Translated looks them up when the actions are
    // made.
    static const CEntry table[] = {
        {{fileClose, QT_TRANSLATE_NOOP("fh::command", "&Close"),
          QT_TRANSLATE_NOOP("fh::command", "Close the active document"),
          QT_TRANSLATE_NOOP("fh::command", "Close"), "", "window-close", "", -1, false},
         [](Frame& frame) {
             // The action's enabled state is as old as the last update pass, so the child is
             // looked up again and may be null.
             if (CChildFrame* child = frame.ActiveChild())
                 frame.app.CloseDocument(&child->Document());
         },
         WhenChild},
        {{viewToolbar, QT_TRANSLATE_NOOP("fh::command", "&Toolbar"),
          QT_TRANSLATE_NOOP("fh::command", "Show or hide the toolbar"),
          QT_TRANSLATE_NOOP("fh::command", "Toggle ToolBar"), "", "", "", -1, true},
         [](Frame& frame) { frame.ToggleBar(viewToolbar); },
         [](Frame& frame, CCommandState& state) { frame.BarState(viewToolbar, state); }},
        {{viewStatusBar, QT_TRANSLATE_NOOP("fh::command", "&Status Bar"),
          QT_TRANSLATE_NOOP("fh::command", "Show or hide the status bar"),
          QT_TRANSLATE_NOOP("fh::command", "Toggle StatusBar"), "", "", "", -1, true},
         [](Frame& frame) { frame.ToggleBar(viewStatusBar); },
         [](Frame& frame, CCommandState& state) { frame.BarState(viewStatusBar, state); }},
        {{viewDialogBar, QT_TRANSLATE_NOOP("fh::command", "&DialogBar"),
          QT_TRANSLATE_NOOP("fh::command", "Show or hide the dialog bar"),
          QT_TRANSLATE_NOOP("fh::command", "Toggle DialogBar"), "", "", "", -1, true},
         [](Frame& frame) { frame.ToggleBar(viewDialogBar); },
         [](Frame& frame, CCommandState& state) { frame.BarState(viewDialogBar, state); }},
        {{windowNew, QT_TRANSLATE_NOOP("fh::command", "&New Window"),
          QT_TRANSLATE_NOOP("fh::command", "Open another window for the active document"),
          QT_TRANSLATE_NOOP("fh::command", "New Window"), "", "window-new", "", -1, false},
         [](Frame& frame) {
             if (CChildFrame* child = frame.ActiveChild()) frame.app.NewWindow(child->Document());
         },
         WhenChild},
        {{windowCascade, QT_TRANSLATE_NOOP("fh::command", "&Cascade"),
          QT_TRANSLATE_NOOP("fh::command", "Arrange windows so they overlap"),
          QT_TRANSLATE_NOOP("fh::command", "Cascade Windows"), "", "", "", -1, false},
         [](Frame& frame) { frame.mdiArea->cascadeSubWindows(); },
         WhenWindow},
        {{windowTile, QT_TRANSLATE_NOOP("fh::command", "&Tile"),
          QT_TRANSLATE_NOOP("fh::command", "Arrange windows as non-overlapping tiles"),
          QT_TRANSLATE_NOOP("fh::command", "Tile Windows"), "", "", "", -1, false},
         [](Frame& frame) { frame.mdiArea->tileSubWindows(); },
         WhenWindow},
        {{windowArrange, QT_TRANSLATE_NOOP("fh::command", "&Arrange Icons"),
          QT_TRANSLATE_NOOP("fh::command", "Arrange icons at the bottom of the window"),
          QT_TRANSLATE_NOOP("fh::command", "Arrange Icons"), "", "", "", -1, false},
         [](Frame& frame) { frame.ArrangeIcons(); },
         WhenWindow},
    };
    return table;
}

void CMainFrame::RunCommand(unsigned id) {
    CCommandTarget* target = ActiveTarget();
    // A target that returns false has not handled the command, and it passes on to the frame and
    // then the application. The target is not touched after its call, as a command may close its
    // window.
    if (!(target && target->OnCommand(id))) {
        if (const CEntry* entry = FindEntry(OwnCommands(), id))
            entry->run(*this);
        else
            app.OnCommand(id);
    }
    // The new states show at once instead of at the timer's next pass.
    UpdateCommands();
}

void CMainFrame::ToggleBar(unsigned id) {
    QWidget* bar = BarOf(id);
    // isHidden tells whether the bar itself was hidden; isVisible would also be false while the
    // main window is not shown. BarState uses the same test, so the check mark and the toggle
    // agree. BarOf returns null for other ids, so callers pass only those of the three bars.
    bar->setVisible(bar->isHidden());
}

void CMainFrame::BarState(unsigned id, CCommandState& state) const {
    state.enabled = true;
    state.checked = !BarOf(id)->isHidden();
}

void CMainFrame::WhenChild(CMainFrame& frame, CCommandState& state) {
    state.enabled = frame.ActiveChild() != nullptr;
}

// Any sub-window will do here, a library included, while WhenChild asks for a folder window.
void CMainFrame::WhenWindow(CMainFrame& frame, CCommandState& state) {
    state.enabled = frame.mdiArea->activeSubWindow() != nullptr;
}

QWidget* CMainFrame::BarOf(unsigned id) const {
    switch (id) {
        case command::viewToolbar:
            return toolBar;
        case command::viewStatusBar:
            return statusBar();
        case command::viewDialogBar:
            return dialogBar;
        default:
            return nullptr;
    }
}

void CMainFrame::ArrangeIcons() {
    int x = 0;
    for (QMdiSubWindow* window : mdiArea->subWindowList()) {
        if (!window->isMinimized()) continue;
        // The minimised windows form one row from the left along the bottom edge: two of width 160
        // go to x 0 and 160, each raised by its own height. Windows that are not minimised keep
        // their place and take no room in the row.
        window->move(x, mdiArea->viewport()->height() - window->height());
        x += window->width();
    }
}

CCommandState CMainFrame::DefaultState(unsigned id) {
    // The order is that of RunCommand, frame before application, so the state shown comes from the
    // same entry that would run.
    if (const CEntry* entry = FindEntry(OwnCommands(), id)) return StateOf(*entry, *this);
    if (const CFernhollowApp::CEntry* entry = FindEntry(CFernhollowApp::OwnCommands(), id))
        return StateOf(*entry, app);
    // The filters, the panes and the folder commands: off until a folder window says
    // otherwise.
    return {};
}

void CMainFrame::UpdateCommands() {
    CChildFrame* child = ActiveChild();
    CCommandTarget* target = ActiveTarget();
    auto stateOf = [&](unsigned id) {
        CCommandState state;
        // The state is replaced as a whole when the target does not know the command, so nothing
        // it may have written before refusing is kept.
        if (!(target && target->OnUpdateCommand(id, state))) state = DefaultState(id);
        return state;
    };
    for (const auto& [id, action] : actions) {
        const CCommandState state = stateOf(id);
        action->setEnabled(state.enabled);
        // setChecked does not emit triggered, so showing a state here does not run the command.
        if (action->isCheckable()) action->setChecked(state.checked);
    }
    // The dialog bar's boxes show what their actions were just given. A box disabled
    // while it has the focus would pass it on to the next widget, another folder
    // window's list perhaps, which the area would then activate: it goes back to the
    // active folder window first.
    for (const auto& [box, id] : {std::pair{existingBox, command::viewExisting},
                                  std::pair{missingBox, command::viewMissing}}) {
        // This loop has to follow the one over the actions, whose fresh states it copies to the
        // boxes.
        const QAction* action = actions.at(id);
        if (!action->isEnabled() && box->hasFocus() && child) child->List()->setFocus();
        box->setEnabled(action->isEnabled());
        box->setChecked(action->isChecked());
    }
    for (const auto& [id, pane] : panes) {
        // A pane's id goes through the same chain as a command's; if nobody answers for it, the
        // text is that of a default state.
        const QString text = QString::fromStdString(stateOf(id).text);
        if (pane->text() != text) pane->setText(text);
    }
    const auto* list = child ? qobject_cast<const CFernhollowView*>(child->List()) : nullptr;
    const CLibraryFrame* library = ActiveLibrary();
    ShowLine(list ? list->StatusLine() : library ? library->StatusLine() : QString());
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (!app.RequestQuit()) {
        // The application ends by itself once every folder has finished closing.
        event->ignore();
        return;
    }
    event->accept();
    // Quitting is left to the event loop, so this close event is finished before the application
    // ends.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

namespace {

// Keeps the local directories of a drag; files, remote addresses and paths that do not exist are
// passed over. Data that is null or has no addresses gives an empty list.
QStringList FoldersOf(const QMimeData* data) {
    QStringList folders;
    if (!data || !data->hasUrls()) return folders;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir())
            folders.append(url.toLocalFile());
    return folders;
}

}  // namespace

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // A drag without a folder is not accepted, so Qt does not deliver its drop here.
    if (!FoldersOf(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    // The data is filtered again, so a drop of one file and two folders opens the two folders.
    for (const QString& folder : FoldersOf(event->mimeData())) app.OpenFolder(folder);
    event->acceptProposedAction();
}

}  // namespace fh
