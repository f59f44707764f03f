// The main window's two menu states, the update defaults, the dialog bar and the keys.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QDialog>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <map>
#include <set>

#include "AppTestSupport.h"
#include "app/CommandTable.h"
#include "view/core/CommandTarget.h"

namespace fh::test {
namespace {

using namespace command;

// Titles keep their "&" marks, so a comparison also covers the Alt key of each menu.
QStringList TitlesOf(const QList<QMenu*>& menus) {
    QStringList titles;
    for (const QMenu* menu : menus) titles.append(menu->title());
    return titles;
}

// Separators become "-", which lets one list comparison check the grouping as well as the items
// and their order.
QStringList TextsOf(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

class Frames : public CAppFixture {};

// The targets' tables and the menus are kept apart: every id a menu or the tool bar names
// has exactly one entry with a text, and no two entries share an id.
TEST(CommandTables, EveryPlacedCommandHasOneEntry) {
    std::multiset<unsigned> ids;
    for (const CCommandInfo& info : Commands()) ids.insert(info.id);
    for (const unsigned id : ids) EXPECT_EQ(ids.count(id), 1u) << id;
    std::vector<std::span<const unsigned>> places{ToolBarButtons()};
    for (const auto& menus : {MainMenus(), FolderMenus()})
        for (const CMenuInfo& menu : menus) places.push_back(menu.items);
    for (const std::span<const unsigned> items : places)
        for (const unsigned id : items) {
            if (id != kSeparator && id != fileMruFirst) {
                EXPECT_EQ(ids.count(id), 1u) << id;
            }
        }
}

// Every tool bar button has an icon of the set we ship, drawn in one style, as the
// fall-back of the desktop theme's icon where the theme has one of that meaning; none is
// the widget style's own picture.
TEST(CommandTables, ToolBarIconsAreOursWithTheThemesFirst) {
    std::map<unsigned, CCommandInfo> infos;
    for (const CCommandInfo& info : Commands()) infos.emplace(info.id, info);
    for (const unsigned id : ToolBarButtons()) {
        if (id == kSeparator) continue;
        const CCommandInfo& info = infos.at(id);
        EXPECT_TRUE(QString::fromLatin1(info.ownIcon).startsWith(":/icons/")) << id;
        EXPECT_FALSE(QIcon(QString::fromLatin1(info.ownIcon)).isNull()) << id;
        EXPECT_EQ(info.standardIcon, -1) << id;
    }
    for (const unsigned id :
         {fileOpen, viewRefresh, viewPauseRefresh, editCopy, editDelete, appAbout})
        EXPECT_STRNE(infos.at(id).themeIcon, "") << id;
}

TEST_F(Frames, NoFolderOpenShowsTheMainMenuAndTheFramesDefaults) {
    Start();
    EXPECT_TRUE(Frame().isVisible());
    EXPECT_TRUE(Frame().MdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(TitlesOf(Frame().Menus()), QStringList({"&File", "&View", "&Help"}));
    EXPECT_EQ(TextsOf(Frame().Menus()[0]),
              QStringList({"&Open Folder...", "Open &Library...", "-", "-", "E&xit"}));
    EXPECT_EQ(TextsOf(Frame().Menus()[1]),
              QStringList({"&Toolbar", "&Status Bar", "-", "Check on &Open"}));

    struct {
        unsigned id;
        bool enabled, checked;
    } const expected[] = {
        {fileOpen, true, false},          {appAbout, true, false},
        {appExit, true, false},           {viewToolbar, true, true},
        {viewStatusBar, true, true},      {viewDialogBar, true, true},
        {fileClose, false, false},        {editCopy, false, false},
        {editDelete, false, false},       {viewRefresh, false, false},
        {viewPauseRefresh, false, false}, {viewExisting, false, false},
        {viewMissing, false, false},      {toolsAutoSelect, false, false},
        {toolsParResolver, false, false}, {windowNew, false, false},
    };
    for (const auto& command : expected) {
        SCOPED_TRACE(command.id);
        EXPECT_EQ(Action(command.id).isEnabled(), command.enabled);
        EXPECT_EQ(Action(command.id).isChecked(), command.checked);
    }
    EXPECT_FALSE(Frame().ExistingBox()->isEnabled());
    EXPECT_FALSE(Frame().ExistingBox()->isChecked());
    EXPECT_FALSE(Frame().MissingBox()->isEnabled());
    for (unsigned pane : {paneSelected, paneFolder, paneFree})
        EXPECT_EQ(Frame().PaneText(pane), "");
}

TEST_F(Frames, AFolderWindowShowsTheFolderMenuWithItsItems) {
    CTempDir folder;
    folder.Write("a.rar", "x");
    Start(Q(folder.Path()));
    ASSERT_NE(Frame().ActiveChild(), nullptr);
    EXPECT_EQ(TitlesOf(Frame().Menus()),
              QStringList({"&File", "&Edit", "&View", "&Tools", "&Window", "&Help"}));
    const QList<QMenu*> menus = Frame().Menus();
    EXPECT_EQ(TextsOf(menus[0]).mid(0, 3),
              QStringList({"&Open Folder...", "Open &Library...", "&Close"}));
    EXPECT_EQ(TextsOf(menus[1]), QStringList({"&Copy", "&Delete"}));
    EXPECT_EQ(TextsOf(menus[2]), QStringList({"&Toolbar", "&Status Bar", "&DialogBar", "-",
                                              "&Refresh", "&Pause Refresh", "Check on &Open", "-",
                                              "&Existing Files", "&Missing Files"}));
    EXPECT_EQ(TextsOf(menus[3]),
              QStringList({"&AutoSelect", "&Duplicates", "&Requests", "&PAR Resolver",
                           "Rename to &true names", "-", "&Reset Tool Settings"}));
    EXPECT_EQ(TextsOf(menus[4]),
              QStringList({"&New Window", "&Cascade", "&Tile", "&Arrange Icons"}));
    EXPECT_EQ(TextsOf(menus[5]), QStringList({"&About Fernhollow..."}));

    CFernhollowDoc& document = Frame().ActiveChild()->Document();
    ASSERT_TRUE(WaitFor([&] { return document.OperationsFinished() > 0 && !document.IsBusy(); }));
    Frame().UpdateCommands();
    for (unsigned id : {fileClose, windowNew, windowCascade, viewExisting, viewMissing})
        EXPECT_TRUE(Action(id).isEnabled()) << id;
    EXPECT_TRUE(Frame().ExistingBox()->isEnabled());
    EXPECT_EQ(Frame().windowTitle(), "Fernhollow - [" + Q(folder.Path()).chopped(1) + "]");

    // Opened, the Window menu lists the folder windows, the active one checked.
    emit menus[4]->aboutToShow();
    const QStringList windows = TextsOf(menus[4]);
    ASSERT_EQ(windows.size(), 6);
    EXPECT_EQ(windows[4], "-");
    EXPECT_EQ(windows[5], "&1 " + Q(folder.Path()).chopped(1));
    EXPECT_TRUE(menus[4]->actions().back()->isChecked());
    emit menus[4]->aboutToShow();  // made anew, not added again
    EXPECT_EQ(TextsOf(menus[4]).size(), 6);
}

// The bar is switched once through its action and once through RunCommand(), and the check mark
// has to follow on both ways. isHidden() is asked because it tells whether the bar itself was
// hidden, whatever the state of the window around it.
TEST_F(Frames, DialogBarToggleHidesAndShowsTheBarAndItsCheckMarkFollows) {
    Start();
    QAction& toggle = Action(viewDialogBar);
    EXPECT_TRUE(toggle.isChecked());
    toggle.trigger();
    EXPECT_TRUE(Frame().DialogBar()->isHidden());
    EXPECT_FALSE(toggle.isChecked());
    Frame().RunCommand(viewDialogBar);
    EXPECT_FALSE(Frame().DialogBar()->isHidden());
    EXPECT_TRUE(toggle.isChecked());
}

TEST_F(Frames, ToolBarHoldsTheButtonsInOrderWithTipsAndPrompts) {
    Start();
    QStringList tips;
    for (QAction* action : Frame().ToolBar()->actions())
        tips.append(action->isSeparator() ? QStringLiteral("-") : action->toolTip());
    // The tips stand for the buttons, so a button moved, added or dropped changes this list.
    // AutoRequests is on the tool bar while the Tools menu says Requests.
    EXPECT_EQ(tips, QStringList({"Open", "Refresh", "Pause Refresh", "-", "Copy", "Delete", "-",
                                 "AutoSelect", "AutoRequests", "Duplicates", "PAR Resolver", "-",
                                 "About"}));
    EXPECT_EQ(Action(fileOpen).statusTip(), "Open an existing document");
    EXPECT_EQ(Action(viewPauseRefresh).statusTip(), "Pause the refresh process");
    for (QAction* action : Frame().ToolBar()->actions()) {
        if (action->isSeparator()) continue;
        EXPECT_FALSE(action->icon().isNull()) << action->toolTip();
    }
}

TEST_F(Frames, KeysReachTheCommandsTheMenusName) {
    Start();
    const struct {
        unsigned id;
        QList<QKeySequence> keys;
    } expected[] = {
        {fileOpen, {QKeySequence("Ctrl+O")}},
        {fileNew, {QKeySequence("Ctrl+N")}},
        // Copy, as the Edit menu says, not the dialog bar.
        {editCopy, {QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")}},
        {editDelete, {QKeySequence(Qt::Key_Delete)}},
        {viewRefresh, {QKeySequence(Qt::Key_F5)}},
        {viewDialogBar, {}},
    };
    for (const auto& command : expected) EXPECT_EQ(Action(command.id).shortcuts(), command.keys);

    // A key press runs the command through the routing: F5 with a folder window open.
    CTempDir folder;
    // Listed with its own CRC: the check keeps the archive's row, and no synchronisation
    // (and progress window) follows it.
    folder.Write("a.sfv", "a.rar 8CDC1683\n");
    folder.Write("a.rar", "x");
    CFernhollowDoc& document = OpenAndWait(Q(folder.Path()));
    Frame().activateWindow();
    ASSERT_TRUE(WaitActive(&Frame()));
    Frame().UpdateCommands();
    bool refreshed = false;
    QObject::connect(&Action(viewRefresh), &QAction::triggered, [&] { refreshed = true; });
    QTest::keyClick(&Frame(), Qt::Key_F5);
    EXPECT_TRUE(refreshed);
    EXPECT_TRUE(WaitFor([&] { return !document.IsBusy() && !document.IsCrcWorkerActive(); }));

    // Alt+E opens the Edit menu; the dialog bar's "&Existing" does not take it.
    QCheckBox* existing = nullptr;
    for (QCheckBox* box : Frame().findChildren<QCheckBox*>())
        if (box->text() == "&Existing") existing = box;
    ASSERT_NE(existing, nullptr);
    const bool checkedBefore = existing->isChecked();
    QTest::keyClick(&Frame(), Qt::Key_E, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000));
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    EXPECT_EQ(existing->isChecked(), checkedBefore);
    EXPECT_TRUE(WaitFor([&] { return !document.IsBusy(); }));

    // Ctrl+C in the list reaches the Copy command, not the list's own copy of a cell.
    auto* list = qobject_cast<QAbstractItemView*>(Frame().ActiveChild()->List());
    ASSERT_NE(list, nullptr);
    Frame().RunCommand(viewExisting);  // rows for the files themselves
    ASSERT_TRUE(WaitFor([&] { return !document.IsBusy(); }));
    list->setFocus();
    list->selectAll();
    Frame().UpdateCommands();
    ASSERT_GT(list->model()->rowCount(), 0);
    ASSERT_TRUE(Action(editCopy).isEnabled()) << Frame().PaneText(paneSelected);
    bool copied = false;
    QObject::connect(&Action(editCopy), &QAction::triggered, [&] { copied = true; });
    WhenModal<QMessageBox>([](QMessageBox& box) { box.reject(); }, 500);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(copied);
}

}  // namespace
}  // namespace fh::test

namespace fh::test {
namespace {

// About: the version, a link to the documentation that leads somewhere (the README
// installed beside the program, else the home page; never a path of the build), and one
// plain OK.
TEST_F(Frames, AboutShowsTheVersionAndAWorkingDocumentationLink) {
    Start();
    QString text;
    QMessageBox::StandardButtons buttons;
    int buttonCount = 0;
    bool opensLinks = false;
    WhenModal<QMessageBox>([&](QMessageBox& box) {
        text = box.text();
        buttons = box.standardButtons();
        buttonCount = static_cast<int>(box.buttons().size());
        if (auto* label = box.findChild<QLabel*>("qt_msgbox_label"))
            opensLinks = label->openExternalLinks();
        box.button(QMessageBox::Ok)->click();
    });
    Frame().RunCommand(command::appAbout);
    EXPECT_TRUE(text.contains(QStringLiteral("Fernhollow</b> ") + FERNHOLLOW_VERSION)) << text;
    const QRegularExpressionMatch link =
        QRegularExpression(QStringLiteral("href=\"([^\"]+)\"")).match(text);
    ASSERT_TRUE(link.hasMatch()) << text;
    const QUrl address(link.captured(1));
    if (address.isLocalFile())
        EXPECT_TRUE(QFileInfo::exists(address.toLocalFile())) << address.toString();
    else
        EXPECT_EQ(address.scheme(), "https") << address.toString();
    EXPECT_FALSE(
        address.toString().contains(QStringLiteral(FERNHOLLOW_GUI_BIN).section('/', 0, -3)))
        << "a path of the build: " << address.toString();
    EXPECT_TRUE(opensLinks);
    EXPECT_EQ(buttons, QMessageBox::Ok);
    EXPECT_EQ(buttonCount, 1);
}

TEST_F(Frames, AFolderDroppedOnTheMainWindowOpensLikeOpenFolder) {
    CTempDir folder;
    folder.Write("file.txt", "x");
    Start();
    QMimeData data;
    // The file comes first and lies inside the dropped folder. The two URLs together must still
    // give one document, the folder's.
    data.setUrls(
        {QUrl::fromLocalFile(Q(folder.PathOf("file.txt"))), QUrl::fromLocalFile(Q(folder.Path()))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Frame(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers the drop before it returns, so the document can be checked at once,
    // without waiting.
    QApplication::sendEvent(&Frame(), &drop);
    ASSERT_EQ(app->Documents().size(), 1u);
    EXPECT_EQ(app->Documents()[0]->GetFolder(), folder.Path());

    // A file alone is not a folder: nothing to accept.
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(Q(folder.PathOf("file.txt")))});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    // Starts from "not accepted", so a window that refuses the drag and one that leaves the event
    // alone both pass; only an accept fails.
    refused.setAccepted(false);
    QApplication::sendEvent(&Frame(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

}  // namespace
}  // namespace fh::test

namespace fh::test {
namespace {

// Every command of the folder window's menus runs through the routing without harm,
// each dialog it opens answered with Cancel (Escape), and leaves the window usable.
TEST_F(Frames, EveryMenuCommandRunsWithItsDialogsCancelled) {
    CTempDir folder;
    // set.part2.rar is left out on purpose, so the set has a gap between its volumes.
    for (const char* name : {"set.part1.rar", "set.part3.rar", "other.rar"})
        folder.Write(name, std::string(3000, 'x'));
    folder.Write("set.sfv", "set.part1.rar 00000000\n");
    Start();
    CFernhollowDoc& document = OpenAndWait(Q(folder.Path()));
    // Whatever window comes up modal is cancelled, again and again.
    QTimer canceller;
    // The timer goes on firing inside a modal dialog's own event loop, so it can cancel a dialog
    // while the trigger() that opened it has not returned yet.
    QObject::connect(&canceller, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            if (!qobject_cast<QProgressDialog*>(dialog) && dialog->objectName() != "CProgressDlg")
                dialog->reject();
    });
    canceller.start(20);
    // Commands run one at a time, each waiting until the document is idle, so one command's
    // operation does not overlap the next. An ASSERT in a lambda leaves only the lambda: after a
    // timeout the rest of that list is skipped, but the test goes on with the next list.
    auto run = [&](std::initializer_list<unsigned> ids) {
        for (const unsigned id : ids) {
            SCOPED_TRACE(id);
            Frame().UpdateCommands();
            EXPECT_TRUE(Action(id).isEnabled());
            // A disabled action would ignore trigger(), so the failed check above is the only sign
            // that a command was not run.
            if (Action(id).isEnabled()) Action(id).trigger();
            ASSERT_TRUE(WaitFor([&] { return !document.IsBusy(); }, 60000));
        }
    };
    run({command::viewExisting, command::viewMissing, command::viewRefresh});
    // Copy, Delete and Requests act on the selected rows.
    auto* list = qobject_cast<QAbstractItemView*>(Frame().ActiveChild()->List());
    ASSERT_NE(list, nullptr);
    // The commands before this one refresh the list, so the rows are selected only now, just
    // before the commands that need them.
    list->selectAll();
    run({command::editCopy, command::toolsRequests, command::editDelete});
    // Each of the three bar toggles is listed twice, so the bars end as they began.
    run({command::toolsAutoSelect, command::toolsDuplicates, command::toolsParResolver,
         command::windowNew, command::windowCascade, command::windowTile, command::windowArrange,
         command::viewToolbar, command::viewToolbar, command::viewStatusBar, command::viewStatusBar,
         command::viewDialogBar, command::viewDialogBar, command::toolsResetSettings,
         command::appAbout, command::fileNew});
    canceller.stop();
    // The second window comes from windowNew; fileNew must not add one to this document.
    EXPECT_EQ(app->FramesOf(document).size(), 2);
    EXPECT_TRUE(folder.Exists("set.part1.rar"));  // Delete was cancelled
    // Two windows are open here, and one fileClose must close the document with both of them.
    Frame().RunCommand(command::fileClose);
    EXPECT_TRUE(app->Documents().empty());
}

// The main window names the active folder once: in brackets while its window is
// maximised (Qt writes that part itself, after whatever title it finds), plainly when it
// is not, and a second window of a folder by its number.
TEST_F(Frames, TheTitleNamesTheActiveFolderOnce) {
    CTempDir a, b;
    a.Write("a.rar", "x");
    b.Write("b.rar", "x");
    Start();
    EXPECT_EQ(Frame().windowTitle(), "Fernhollow");
    // Both titles lose the final slash of the path, as the window title does.
    const QString titleA = Q(a.Path()).chopped(1), titleB = Q(b.Path()).chopped(1);
    ASSERT_NE(app->OpenFolder(Q(a.Path())), nullptr);
    EXPECT_EQ(Frame().windowTitle(), "Fernhollow - [" + titleA + "]");
    ASSERT_NE(app->OpenFolder(Q(b.Path())), nullptr);
    EXPECT_EQ(Frame().windowTitle(), "Fernhollow - [" + titleB + "]");
    // showNormal() ends the maximised state, so Qt no longer adds its bracketed part and the
    // program has to name the folder itself.
    Frame().ActiveChild()->showNormal();
    EXPECT_EQ(Frame().windowTitle(), "Fernhollow - " + titleB);
    // The new window opens beside one that is not maximised and becomes the active one, so its
    // number 2 shows without brackets.
    Frame().RunCommand(command::windowNew);
    EXPECT_EQ(Frame().windowTitle(), "Fernhollow - " + titleB + ":2");
    // Maximised again, the number moves inside the brackets with the name; a folder named both by
    // Qt and by the program would show twice.
    Frame().ActiveChild()->showMaximized();
    EXPECT_EQ(Frame().windowTitle(), "Fernhollow - [" + titleB + ":2]");
}

}  // namespace
}  // namespace fh::test
