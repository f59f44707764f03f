#pragma once
// A folder window's list over a real folder document on a temporary folder, with the
// desktop program's ways of asking: questions from the operation thread are shown on
// the GUI thread by the dialogs of their ids while the operation waits. Dialogs are
// answered by a Answer() that acts on the next modal window.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPointer>
#include <QRadioButton>
#include <QThread>
#include <functional>

#include "GuiWait.h"
#include "RecordingDesktop.h"
#include "TempDir.h"
#include "app/CFernhollowDoc.h"
#include "app/FolderToolCommands.h"
#include "platform/Desktop.h"
#include "tools/QuestionDialogs.h"
#include "view/CFernhollowView.h"
#include "view/CFolderListModel.h"

namespace fh::test {

// Runs call on the GUI thread and waits for it, as the desktop program's prompt does.
template <class Result>
Result OnGuiThread(const std::function<Result()>& call) {
    if (QThread::currentThread() == qApp->thread()) return call();
    Result result{};
    QMetaObject::invokeMethod(
        qApp, [&] { result = call(); }, Qt::BlockingQueuedConnection);
    return result;
}

class CDialogPrompt : public CPrompt {
public:
    CDialogPrompt(CToolSettings& toolSettings, QWidget*& dialogParent)
        : settings(toolSettings), parent(dialogParent) {}
    bool Ask(const CQuestion& question) override {
        return OnGuiThread<bool>([&] { return ShowQuestionDialog(parent, question, settings); });
    }
    void Warn(const std::string&) override {}
    bool Choose(const CQuestion& question, const std::vector<std::string>& options, int& choice,
                bool& hide) override {
        return OnGuiThread<bool>(
            [&] { return ShowChoiceDialog(parent, question, options, choice, hide); });
    }

private:
    CToolSettings& settings;
    QWidget*& parent;
};

// What to do with the next modal dialog: tick boxes and radio buttons by their text,
// then press the button of the given text.
struct CAnswer {
    std::vector<QString> tick;
    QString press;
};

class ListTest : public ::testing::Test {
protected:
    ListTest() {
        doc.SetDesktop(&desktop);
        doc.SetFolder(dir.Path());
        doc.SetPrompt(&prompt);
    }
    ~ListTest() override {
        delete poll;
        view.reset();
        doc.StopCrcWorker();
    }

    // Makes the list (its first refresh runs) and waits until its rows are shown.
    void Open(bool existing = false, bool missing = false) {
        CFernhollowView::SetDefaultFilters(existing, missing);
        view = std::make_unique<CFernhollowView>(doc.ListDocument(), nullptr);
        // As the application makes its lists: with the tools' commands.
        view->AddCommands(FolderToolCommands());
        CFernhollowView::SetDefaultFilters(false, false);
        dialogParent = view.get();
        view->resize(900, 300);
        view->show();
        Idle();
    }
    // Waits until no operation runs and the events it left have been handled.
    void Idle() {
        ASSERT_TRUE(WaitFor([&] { return !view->IsBusy(); }));
        QCoreApplication::processEvents();
    }
    // Runs a command to its end; an answer no dialog took is dropped then.
    bool Command(unsigned id) {
        const bool handled = view->OnCommand(id);
        Idle();
        delete poll;
        return handled;
    }
    CCommandState Update(unsigned id) {
        CCommandState state;
        EXPECT_TRUE(view->OnUpdateCommand(id, state)) << id;
        return state;
    }
    // Answers the next modal dialog once it shows; Answered() tells whether it did.
    void Answer(CAnswer answer) {
        answered = false;
        delete poll;
        poll = WhenModal<QDialog>([this, answer](QDialog& dialog) {
            dialogTitle = dialog.windowTitle();
            dialogList = ListedTexts(dialog);
            for (const QString& text : answer.tick)
                for (QAbstractButton* box : dialog.findChildren<QAbstractButton*>())
                    if (box->text() == text) box->setChecked(true);
            Press(dialog, answer.press);
            answered = true;
        });
    }

    std::vector<std::string> Keys() {
        std::vector<std::string> keys;
        for (std::size_t row = 0; row < view->FolderView().RowCount(); ++row)
            keys.push_back(view->FolderView().KeyOf(row));
        return keys;
    }
    int RowOf(const std::string& key) { return static_cast<int>(view->FolderView().RowOfKey(key)); }
    QString Cell(int row, int column) {
        return view->model()->index(row, column).data().toString();
    }
    // The selection and focus as the widget has them, checked against the row store's.
    std::vector<int> SelectedRows() {
        std::vector<int> rows;
        const CFolderView& store = view->FolderView();
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const bool widget = view->selectionModel()->isRowSelected(row, {});
            EXPECT_EQ(widget, store.IsSelected(static_cast<std::size_t>(row))) << "row " << row;
            if (widget) rows.push_back(row);
        }
        const QModelIndex current = view->currentIndex();
        EXPECT_EQ(current.isValid() ? current.row() : -1, store.FocusedRow());
        return rows;
    }
    QRect RowRect(int row) {
        const QRect first = view->visualRect(view->model()->index(row, 0));
        return QRect(0, first.top(), view->viewport()->width(), first.height());
    }
    void Click(int row, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                          RowRect(row).topLeft() + QPoint(150, 3));
    }

    CTempDir dir;
    CTempDir settingsDir;
    CToolSettings settings{settingsDir.PathOf("Fernhollow.conf")};
    CFolderDocument<CFernhollowDoc> doc{settings};
    QWidget* dialogParent = nullptr;
    CDialogPrompt prompt{settings, dialogParent};
    CRecordingDesktop desktop;
    std::unique_ptr<CFernhollowView> view;
    bool answered = false;
    QString dialogTitle;
    QStringList dialogList;  // the names a dialog listed
    QPointer<QTimer> poll;
};

}  // namespace fh::test
