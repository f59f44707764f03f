// The main window's two menu states, the update defaults, the dialog bar and the keys.

#include <QCheckBox>
#include <QMenu>
#include <QToolBar>

#include "AppTestSupport.h"
#include "view/CommandTarget.h"

namespace fh::test {
namespace {

using namespace command;

QStringList TitlesOf(const QList<QMenu*>& menus) {
    QStringList titles;
    for (const QMenu* menu : menus) titles.append(menu->title());
    return titles;
}

QStringList TextsOf(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

class Frames : public CAppFixture {};

TEST_F(Frames, NoFolderOpenShowsTheMainMenuAndTheFramesDefaults) {
    Start();
    EXPECT_TRUE(Frame().isVisible());
    EXPECT_TRUE(Frame().MdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(TitlesOf(Frame().Menus()), QStringList({"&File", "&View", "&Help"}));
    EXPECT_EQ(TextsOf(Frame().Menus()[0]), QStringList({"&Open Folder...", "-", "-", "E&xit"}));
    EXPECT_EQ(TextsOf(Frame().Menus()[1]), QStringList({"&Toolbar", "&Status Bar"}));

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
    EXPECT_EQ(TextsOf(menus[0]).mid(0, 2), QStringList({"&Open Folder...", "&Close"}));
    EXPECT_EQ(TextsOf(menus[1]), QStringList({"&Copy", "&Delete"}));
    EXPECT_EQ(TextsOf(menus[2]),
              QStringList({"&Toolbar", "&Status Bar", "&DialogBar", "-", "&Refresh",
                           "&Pause Refresh", "-", "&Existing Files", "&Missing Files"}));
    EXPECT_EQ(TextsOf(menus[3]), QStringList({"&AutoSelect", "&Duplicates", "&Requests",
                                              "&PAR Resolver", "-", "&Reset Tool Settings"}));
    EXPECT_EQ(TextsOf(menus[4]),
              QStringList({"&New Window", "&Cascade", "&Tile", "&Arrange Icons"}));
    EXPECT_EQ(TextsOf(menus[5]), QStringList({"&About Fernhollow..."}));

    CFernhollowDoc& document = Frame().ActiveChild()->Document();
    ASSERT_TRUE(WaitFor([&] { return document.OperationsFinished() > 0 && !document.IsBusy(); }));
    Frame().UpdateCommands();
    for (unsigned id : {fileClose, windowNew, windowCascade, viewExisting, viewMissing})
        EXPECT_TRUE(Action(id).isEnabled()) << id;
    EXPECT_TRUE(Frame().ExistingBox()->isEnabled());
    EXPECT_EQ(Frame().windowTitle(), "Fernhollow - " + Q(folder.Path()).chopped(1));
}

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
    folder.Write("a.sfv", "a.rar 00000000\n");
    folder.Write("a.rar", "x");
    CFernhollowDoc& document = OpenAndWait(Q(folder.Path()));
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    Frame().UpdateCommands();
    bool refreshed = false;
    QObject::connect(&Action(viewRefresh), &QAction::triggered, [&] { refreshed = true; });
    QTest::keyClick(&Frame(), Qt::Key_F5);
    EXPECT_TRUE(refreshed);
    EXPECT_TRUE(WaitFor([&] { return !document.IsCrcWorkerActive(); }));
}

}  // namespace
}  // namespace fh::test
