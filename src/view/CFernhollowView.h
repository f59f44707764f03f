#pragma once
// The folder window's list: the rows of CFolderView in a table of seven columns, painted
// whole by CFolderRowDelegate. The list decides nothing itself: it passes clicks, keys
// and commands to CFolderView and shows what comes back. Work that reads or changes the
// folder model runs as an operation of the document, off the GUI thread; meanwhile the
// list shows its last picture, reads nothing of the model, and collects what the row
// store tells it, which it takes over when the operation has ended.

#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QTableView>
#include <QTimer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/WatchDecision.h"
#include "view/FolderListDocument.h"
#include "view/core/CFolderView.h"
#include "view/core/CommandTarget.h"
#include "view/core/OperationHost.h"

namespace fh {

class CFolderListModel;

// The two display filters a list shows, Existing and Missing.
struct CListFilters {
    bool existing = false;
    bool missing = false;
};

class CFernhollowView : public QTableView, public CCommandTarget {
    Q_OBJECT
public:
    using CEntry = CCommandEntry<CFernhollowView>;

    // The first refresh of the folder starts at once (after any operation of the document
    // that runs): the document's folder is set before. The filters are the defaults'
    // unless given.
    CFernhollowView(const CFolderListDocument& document, QWidget* parent,
                    std::optional<CListFilters> filters = std::nullopt);
    ~CFernhollowView() override;

    CFolderView& FolderView() { return shared->folderView; }
    CFolderListModel& ListModel() { return *listModel; }
    CFolderModel& Model() { return shared->model; }
    CToolSettings& Settings() { return settings; }
    // The document's operations as the tools see them: the list is held still around each,
    // as around its own.
    COperationHost& Operations() { return heldOperations; }
    // An operation of the document runs: the list neither reads the model nor acts.
    bool IsBusy() const;

    // The filters of every list made from now on (the program's --existing, --missing).
    static void SetDefaultFilters(bool existing, bool missing);
    static CListFilters DefaultFilters();

    // Sets both filters and synchronises, as an operation; false when one runs already.
    bool ShowFilters(bool existing, bool missing);
    // The model's full refresh, then the rows for the filters, as an operation (after
    // Duplicates); false when one runs already.
    bool RefreshAndSynchronize();

    // The list's own commands, and those added to it (the application adds the tools').
    static std::span<const CEntry> OwnCommands();
    void AddCommands(std::span<const CEntry> table);
    // An own or added command, or a pane: while the list is busy, a command is claimed and
    // does nothing, and the update pass gets the last answers with every command disabled.
    bool OnCommand(unsigned id) override;
    bool OnUpdateCommand(unsigned id, CCommandState& state) override;

    // Pane 0 of the status bar while this list's window is active: the paused state, else
    // the last message of this list ("CRC'ed: %s", a file's progress), else empty.
    QString StatusLine() const;
    void ShowStatusText(const QString& text);

    void keyboardSearch(const QString& search) override;
    // Rows, not cells: reaching a row never scrolls the list sideways.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    // The rows were taken over after a synchronisation (tests and --screenshot wait for it).
    void rowsShown();
    // The folder changed on disk and its rows were rebuilt for it (tests, benchmarks).
    void followedFolder();
    // StatusLine changed.
    void statusText(const QString& text);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Home and End go to the first and last row, as Ctrl+Home and Ctrl+End do; Left and
    // Right scroll the columns.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    // The focus frame goes round the whole row: the rows it leaves and reaches are
    // repainted whole, not only the cells Qt would repaint.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void FitNarrowColumns();
    void RepaintRow(int row);
    void StartInitialRefresh();
    enum class ERefresh { none, quick, full };
    // The model's refresh (unless none), then the rows for the filters, as an operation;
    // false when one runs already.
    bool Synchronize(ERefresh refresh, bool existing, bool missing);
    const CEntry* FindCommandEntry(unsigned id) const;
    // The file commands, each as a list operation.
    void RunRowCommand(bool (CFolderView::*command)());
    void DeleteSelection();
    // Runs work as the document's operation, with the list held still until after has
    // run on the GUI thread. False, nothing run, while an operation runs already.
    // Background: no progress window (COperationHost::RunBackgroundOperation).
    bool RunViewOperation(std::function<void()> work, std::function<void()> after = {},
                          bool background = false);
    // The same, the list's own steps under one progress window.
    bool RunListOperation(std::function<void()> work, std::function<void()> after = {});
    void Freeze();
    void Thaw();
    // After an operation: the rows, selection and checks it held back, and a repaint.
    void Resume();
    // Shows what the row store said while the list was held still.
    void TakePending();
    void PushSelection();
    void ScrollKeepingPosition(const std::function<void()>& change);
    void OnCrcFileDone(const QByteArray& name);

    // Following the file system (model/WatchDecision.h): the watch of the document's
    // folder, (re)started when the folder is another; the events read as they come; the
    // decision's steps when due; its refresh in the background, the selection kept by key;
    // the checks it owes, once no operation runs and the worker is idle.
    void WatchFolder();
    void OnWatchEvents();
    void ArmWatchTimer();
    void OnWatchDue();
    void RunWatchRefresh();
    void StartOwedChecks();
    void SynchronizeIfOutOfDate();
    void OnWidgetSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void OnWidgetCurrentChanged(const QModelIndex& current);

    // What the row store tells the list, on the GUI thread.
    void OnRowsChanged();
    void OnRowChanged(std::size_t row);
    void OnSelectionChanged();
    void OnScrollToRow(std::size_t row);

    // Hears the row store on whichever thread runs its work and hands each notice to the
    // list on the GUI thread, queued when it comes from elsewhere; a notice for a list
    // that is gone is dropped. It needs no notice before the rows change: the list keeps
    // its own row count until it takes the new rows over, so it never looks at rows that
    // are being replaced.
    class CRowBridge : public CRowObserver {
    public:
        explicit CRowBridge(CFernhollowView* owner) : view(owner) {}
        void RowCountChanged(std::size_t count) override;
        void RowChanged(std::size_t row) override;
        void SelectionChanged() override;
        void ScrollToRow(std::size_t row) override;
        void StatusText(const std::string& text) override;

    private:
        void Post(std::function<void(CFernhollowView&)> call);
        QPointer<CFernhollowView> view;
    };

    // The row store and its observer outlive the list while an operation still works on
    // them: the operation holds them too.
    struct CShared {
        CShared(CFernhollowView* owner, CFolderModel& folderModel, CToolSettings& settings)
            : model(folderModel), bridge(owner), folderView(folderModel, settings) {}
        CFolderModel& model;
        CRowBridge bridge;
        CFolderView folderView;
    };

    // The document's operations as the tools see them: the list is held still around
    // each, as around its own.
    class CHeldOperations : public COperationHost {
    public:
        explicit CHeldOperations(CFernhollowView& owner) : view(owner) {}
        bool RunOperation(std::function<void()> work, std::function<void()> done) override {
            return view.RunViewOperation(std::move(work), std::move(done));
        }
        bool IsOperationRunning() const override { return view.IsBusy(); }

    private:
        CFernhollowView& view;
    };

    CToolSettings& settings;
    COperationHost& operations;
    // The first refresh starts the checks (a folder just opened, and the setting on).
    bool checkFirst = false;
    std::shared_ptr<CShared> shared;
    CFolderListModel* listModel;
    CHeldOperations heldOperations{*this};
    bool frozen = false;
    // The first refresh waits while another operation of the document runs.
    bool initialPending = false;
    // Set while the list itself moves the selection, so that it is not passed back.
    bool pushingSelection = false;

    // What the row store said while the list was held still.
    bool pendingRows = false;
    bool pendingSelection = false;
    std::optional<std::size_t> pendingScroll;
    std::vector<QByteArray> pendingChecks;

    // The update pass's answers while the list is held still are the last ones it gave.
    std::map<unsigned, CCommandState> lastStates;
    std::vector<std::span<const CEntry>> addedCommands;

    // The watch's timer and descriptor may fire after the document has gone (a window
    // deleted later than its document): nothing of the watch runs then.
    QPointer<QObject> documentAlive;
    bool DocumentGone() const { return documentAlive.isNull(); }
    std::unique_ptr<CWatchedFolder> watched;
    std::string watchedFolder;
    QSocketNotifier* watchNotifier = nullptr;
    QTimer* watchTimer = nullptr;
    bool watchRefreshOwed = false;
    // Why the folder is not followed, for the status bar; empty while it is.
    QString watchProblem;

    QString lastStatus;
    // The type-ahead's letters typed so far.
    QString typed;
    QElapsedTimer lastKey;
};

}  // namespace fh
