#include "view/CFernhollowView.h"

#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <algorithm>

#include "view/CFolderListModel.h"
#include "view/CFolderRowDelegate.h"

namespace fh {

namespace {

bool defaultExisting = false;
bool defaultMissing = false;

}  // namespace

void CFernhollowView::SetDefaultFilters(bool existing, bool missing) {
    defaultExisting = existing;
    defaultMissing = missing;
}

// ---- The bridge from the row store -------------------------------------------------

void CFernhollowView::CRowBridge::Post(std::function<void(CFernhollowView&)> call) {
    if (QThread::currentThread() == qApp->thread()) {
        if (view) call(*view);
        return;
    }
    QMetaObject::invokeMethod(
        qApp,
        [target = view, call = std::move(call)] {
            if (target) call(*target);
        },
        Qt::QueuedConnection);
}

void CFernhollowView::CRowBridge::RowCountChanged(std::size_t) {
    Post([](CFernhollowView& list) { list.OnRowsChanged(); });
}

void CFernhollowView::CRowBridge::RowChanged(std::size_t row) {
    Post([row](CFernhollowView& list) { list.OnRowChanged(row); });
}

void CFernhollowView::CRowBridge::SelectionChanged() {
    Post([](CFernhollowView& list) { list.OnSelectionChanged(); });
}

void CFernhollowView::CRowBridge::ScrollToRow(std::size_t row) {
    Post([row](CFernhollowView& list) { list.OnScrollToRow(row); });
}

void CFernhollowView::CRowBridge::StatusText(const std::string& text) {
    Post([text = QString::fromStdString(text)](CFernhollowView& list) {
        list.ShowStatusText(text);
    });
}

// ---- The list ------------------------------------------------------------------------

CFernhollowView::CFernhollowView(const CFolderListDocument& document, QWidget* parent)
    : QTableView(parent),
      settings(document.settings),
      operations(document.operations),
      shared(std::make_shared<CShared>(this, document.model, document.settings)) {
    shared->folderView.SetObserver(&shared->bridge);
    // Held still around every operation of the document, the tools' included.
    listModel = new CFolderListModel(shared->folderView, heldOperations, this);
    setModel(listModel);
    setItemDelegate(new CFolderRowDelegate(this));

    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setSortingEnabled(false);
    setWordWrap(false);
    setShowGrid(false);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerItem);
    verticalHeader()->hide();
    // Fixed row heights: the view never measures rows, so a long list costs only the
    // rows on the screen.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2);
    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(false);
    header->setSortIndicatorShown(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 0; column < kColumnCount; ++column)
        setColumnWidth(column, CFolderView::ColumnWidth(settings, column));
    FitNarrowColumns();

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CFernhollowView::OnWidgetSelectionChanged);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { OnWidgetCurrentChanged(current); });
    CDocumentSignals* notices = &document.notices;
    connect(notices, &CDocumentSignals::crcFileDone, this,
            [this](const QByteArray& name, int) { OnCrcFileDone(name); });
    connect(notices, &CDocumentSignals::crcAllDone, this, [this] { SynchronizeIfOutOfDate(); });
    connect(notices, &CDocumentSignals::operationFinished, this, [this] {
        // Another window's or a tool's operation may have changed the model.
        if (frozen) return;
        Resume();
        if (initialPending) StartInitialRefresh();
    });

    shared->folderView.SetFilters(defaultExisting, defaultMissing);
    StartInitialRefresh();
}

void CFernhollowView::FitNarrowColumns() {
    // The default widths were drawn for a narrower font than a Linux desktop's: a column
    // left at its default is widened to hold the widest text it shows, past the 5-pixel
    // inset the row painting keeps. A width stored other than the default is the user's
    // and stands.
    for (int column = 0; column < kColumnCount; ++column) {
        if (columnWidth(column) != DefaultColumnWidth(column)) continue;
        int needed = 0;
        for (const char* text : WidestColumnTexts(column))
            needed = std::max(needed, fontMetrics().horizontalAdvance(QString::fromLatin1(text)));
        if (needed > 0) setColumnWidth(column, std::max(columnWidth(column), needed + 10));
    }
}

CFernhollowView::~CFernhollowView() {
    // An operation that still works on the rows holds them; its notices find no list.
}

void CFernhollowView::StartInitialRefresh() {
    initialPending = !Synchronize(ERefresh::full, shared->folderView.ShowExisting(),
                                  shared->folderView.ShowMissing());
}

bool CFernhollowView::Synchronize(ERefresh refresh, bool existing, bool missing) {
    // The rows are built on the operation thread and taken over here, on the GUI thread.
    auto store = std::make_shared<CRowStore>();
    return RunListOperation(
        [keep = shared, store, refresh, existing, missing] {
            CFolderView& rows = keep->folderView;
            if (refresh != ERefresh::none) keep->model.RefreshModel(refresh == ERefresh::quick);
            rows.SetFilters(existing, missing);
            *store = rows.BuildRows();
        },
        [keep = shared, store] { keep->folderView.AdoptRows(std::move(*store)); });
}

bool CFernhollowView::IsBusy() const {
    return frozen || operations.IsOperationRunning();
}

bool CFernhollowView::ShowFilters(bool existing, bool missing) {
    return Synchronize(ERefresh::none, existing, missing);
}

bool CFernhollowView::RefreshAndSynchronize() {
    CFolderView& rows = shared->folderView;
    return Synchronize(ERefresh::full, rows.ShowExisting(), rows.ShowMissing());
}

bool CFernhollowView::RunListOperation(std::function<void()> work, std::function<void()> after) {
    // One progress window for the whole operation, however many steps open their own.
    return RunViewOperation(
        [keep = shared, work = std::move(work)] {
            keep->model.BeginProgress();
            work();
            keep->model.EndProgress();
        },
        std::move(after));
}

bool CFernhollowView::RunViewOperation(std::function<void()> work, std::function<void()> after) {
    if (IsBusy()) return false;
    Freeze();
    const bool started = operations.RunOperation(
        std::move(work), [list = QPointer<CFernhollowView>(this), after = std::move(after)] {
            if (!list) return;
            list->Thaw();
            if (after) after();
        });
    if (!started) Thaw();
    return started;
}

void CFernhollowView::Freeze() {
    frozen = true;
    viewport()->setUpdatesEnabled(false);
}

void CFernhollowView::Thaw() {
    frozen = false;
    viewport()->setUpdatesEnabled(true);
    Resume();
}

void CFernhollowView::Resume() {
    // What was built for a cell may be out of date, and a click that came while the list
    // was held still reached only the widget: the row store's selection is the one that
    // holds.
    listModel->Forget();
    pendingSelection = true;
    TakePending();
    viewport()->update();
}

void CFernhollowView::TakePending() {
    if (IsBusy()) return;
    if (pendingRows) {
        pendingRows = false;
        pendingSelection = true;
        ScrollKeepingPosition([this] { listModel->TakeRows(); });
        emit rowsShown();
    }
    if (pendingSelection) {
        pendingSelection = false;
        PushSelection();
    }
    if (pendingScroll) {
        OnScrollToRow(*pendingScroll);
        pendingScroll.reset();
    }
    std::vector<QByteArray> checks;
    checks.swap(pendingChecks);
    for (const QByteArray& name : checks) OnCrcFileDone(name);
    // The checks' end may have come while the list was held still.
    if (!shared->model.IsCrcWorkerActive()) SynchronizeIfOutOfDate();
}

void CFernhollowView::SynchronizeIfOutOfDate() {
    // Otherwise an archive judged only by its checks (all its volumes listed) would never
    // get its row, and one that lost its last volume would keep a stale one.
    if (IsBusy() || !shared->folderView.RowsOutOfDate()) return;
    ShowFilters(shared->folderView.ShowExisting(), shared->folderView.ShowMissing());
}

void CFernhollowView::ScrollKeepingPosition(const std::function<void()>& change) {
    const int vertical = verticalScrollBar()->value();
    const int horizontal = horizontalScrollBar()->value();
    change();
    // The scroll bars' ranges follow the new rows only after the layout has run.
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(vertical);
    horizontalScrollBar()->setValue(horizontal);
}

void CFernhollowView::PushSelection() {
    CFolderView& rows = shared->folderView;
    const int count = listModel->rowCount();
    QItemSelection selection;
    for (int row = 0; row < count;) {
        if (!rows.IsSelected(static_cast<std::size_t>(row))) {
            ++row;
            continue;
        }
        const int first = row;
        while (row < count && rows.IsSelected(static_cast<std::size_t>(row))) ++row;
        selection.select(listModel->index(first, 0), listModel->index(row - 1, kColumnCount - 1));
    }
    pushingSelection = true;
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    const long focused = rows.FocusedRow();
    if (focused >= 0 && focused < count)
        selectionModel()->setCurrentIndex(listModel->index(static_cast<int>(focused), 0),
                                          QItemSelectionModel::NoUpdate);
    else
        selectionModel()->clearCurrentIndex();
    pushingSelection = false;
}

void CFernhollowView::OnWidgetSelectionChanged(const QItemSelection& selected,
                                               const QItemSelection& deselected) {
    if (pushingSelection || IsBusy()) return;
    CFolderView& rows = shared->folderView;
    for (const QItemSelectionRange& range : deselected)
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.SelectRow(static_cast<std::size_t>(row), false);
    for (const QItemSelectionRange& range : selected)
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.SelectRow(static_cast<std::size_t>(row), true);
}

void CFernhollowView::OnWidgetCurrentChanged(const QModelIndex& current) {
    if (pushingSelection || IsBusy()) return;
    shared->folderView.SetFocusedRow(current.isValid() ? current.row() : -1);
}

void CFernhollowView::OnRowsChanged() {
    pendingRows = true;
    TakePending();
}

void CFernhollowView::OnRowChanged(std::size_t row) {
    // A list held still is repainted whole when it is let go.
    if (!IsBusy()) listModel->RowChanged(row);
}

void CFernhollowView::OnSelectionChanged() {
    pendingSelection = true;
    TakePending();
}

void CFernhollowView::OnScrollToRow(std::size_t row) {
    if (IsBusy()) {
        pendingScroll = row;
        return;
    }
    if (row < static_cast<std::size_t>(listModel->rowCount()))
        scrollTo(listModel->index(static_cast<int>(row), 0));
}

void CFernhollowView::OnCrcFileDone(const QByteArray& name) {
    if (IsBusy()) {
        pendingChecks.push_back(name);
        return;
    }
    shared->folderView.OnCrcFileDone(name.toStdString());
}

void CFernhollowView::ShowStatusText(const QString& text) {
    if (auto* frame = qobject_cast<QMainWindow*>(window())) {
        frame->statusBar()->showMessage(text);
    }
    emit statusText(text);
}

// ---- Mouse and keys --------------------------------------------------------------------

void CFernhollowView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first click has selected the row already; the list's own double-click (editing,
    // the doubleClicked signal) has nothing to do here.
    if (event->button() != Qt::LeftButton || IsBusy()) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return;
    CFolderView& rows = shared->folderView;
    const auto row = static_cast<std::size_t>(index.row());
    if (!rows.IsArchiveRow(row)) return;
    RunViewOperation(
        [keep = shared, key = rows.KeyOf(row)] { keep->folderView.SelectArchiveRows(key); });
}

void CFernhollowView::keyboardSearch(const QString& search) {
    if (search.isEmpty() || IsBusy() || listModel->rowCount() == 0) return;
    if (!lastKey.isValid() || lastKey.elapsed() > QApplication::keyboardInputInterval())
        typed.clear();
    lastKey.restart();
    // A new search begins after the focused row, so that one letter typed again and again
    // walks through the rows it begins; further letters refine from the focused row on.
    const bool fresh = typed.isEmpty();
    typed += search;
    const QModelIndex current = currentIndex();
    long start = current.isValid() ? current.row() : 0;
    if (fresh && current.isValid()) ++start;
    const long row = shared->folderView.FindRowByPrefix(start, typed.toStdString(),
                                                        kFindString | kFindPartial | kFindWrap);
    if (row < 0) return;
    const QModelIndex found = listModel->index(static_cast<int>(row), 0);
    selectionModel()->setCurrentIndex(
        found, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(found);
}

// ---- Commands ------------------------------------------------------------------------

std::span<const CFernhollowView::CEntry> CFernhollowView::OwnCommands() {
    using namespace command;
    using List = CFernhollowView;
    const auto whenSelected = [](List& list, CCommandState& state) {
        state.enabled = list.FolderView().SelectedCount() > 0;
    };
    // Cut, Paste and Undo have no action of their own: claimed, so that nothing else takes
    // them, and nothing to do. The panes are updated like commands and never run.
    static const CEntry table[] = {
        {{viewRefresh, "&Refresh", "Refresh", "Refresh", "F5", "view-refresh", "",
          QStyle::SP_BrowserReload, false},
         // A worker that runs is stopped first, which waits for the file it is reading:
         // seconds for a large one, so not on the GUI thread.
         [](List& list) {
             list.RunViewOperation([keep = list.shared] { keep->model.StartCrcChecks(); });
         }},
        {{viewPauseRefresh, "&Pause Refresh", "Pause the refresh process", "", "",
          "media-playback-pause", "", QStyle::SP_MediaPause, true},
         // One checkable action serves the menu and the tool bar alike, so both toggle.
         [](List& list) { list.Model().PauseCrcWorker(!list.Model().IsCrcWorkerPaused()); },
         [](List& list, CCommandState& state) {
             state.enabled = list.Model().IsCrcWorkerActive();
             state.checked = list.Model().IsCrcWorkerPaused();
         }},
        {{viewExisting, "&Existing Files", "", "", "", "", "", -1, true},
         [](List& list) {
             const CFolderView& rows = list.FolderView();
             list.ShowFilters(!rows.ShowExisting(), rows.ShowMissing());
         },
         [](List& list, CCommandState& state) {
             state.enabled = true;
             state.checked = list.FolderView().ShowExisting();
         }},
        {{viewMissing, "&Missing Files", "", "", "", "", "", -1, true},
         [](List& list) {
             const CFolderView& rows = list.FolderView();
             list.ShowFilters(rows.ShowExisting(), !rows.ShowMissing());
         },
         [](List& list, CCommandState& state) {
             state.enabled = true;
             state.checked = list.FolderView().ShowMissing();
         }},
        {{editCopy, "&Copy", "Copy the selection and put it on the Clipboard", "Copy",
          "Ctrl+C;Ctrl+Ins", "edit-copy", ":/icons/copy.svg", -1, false},
         [](List& list) { list.RunRowCommand(&CFolderView::CopySelection); },
         whenSelected},
        {{editDelete, "&Delete", "Delete selection", "Delete", "Del", "edit-delete", "",
          QStyle::SP_TrashIcon, false},
         [](List& list) { list.DeleteSelection(); },
         whenSelected},
        {{toolsRequests, "&Requests", "Automatically generate requests for missing files",
          "AutoRequests", "", "", ":/icons/requests.svg", -1, false},
         [](List& list) { list.RunRowCommand(&CFolderView::RequestSelection); },
         whenSelected},
        {{editCut, nullptr, "", "", "", "", "", -1, false}, [](List&) {}},
        {{editPaste, nullptr, "", "", "", "", "", -1, false}, [](List&) {}},
        {{editUndo, nullptr, "", "", "", "", "", -1, false}, [](List&) {}},
        {{paneSelected, nullptr, "", "", "", "", "", -1, false},
         nullptr,
         [](List& list, CCommandState& state) {
             state.enabled = true;
             state.text = list.FolderView().SelectedPaneText();
         }},
        {{paneFolder, nullptr, "", "", "", "", "", -1, false},
         nullptr,
         [](List& list, CCommandState& state) {
             state.enabled = true;
             state.text = list.FolderView().FolderPaneText();
         }},
        {{paneFree, nullptr, "", "", "", "", "", -1, false},
         nullptr,
         [](List& list, CCommandState& state) {
             state.enabled = true;
             state.text = list.FolderView().FreePaneText();
         }},
    };
    return table;
}

void CFernhollowView::AddCommands(std::span<const CEntry> table) {
    addedCommands.push_back(table);
}

const CFernhollowView::CEntry* CFernhollowView::FindCommandEntry(unsigned id) const {
    if (const CEntry* own = FindEntry(OwnCommands(), id)) return own;
    for (const std::span<const CEntry>& table : addedCommands)
        if (const CEntry* added = FindEntry(table, id)) return added;
    return nullptr;
}

void CFernhollowView::RunRowCommand(bool (CFolderView::*command)()) {
    RunListOperation([keep = shared, command] { (keep->folderView.*command)(); });
}

void CFernhollowView::DeleteSelection() {
    // The deletions and their refresh on the operation thread; the new rows are taken
    // over here, on the thread that shows them.
    auto outcome = std::make_shared<CDeleteOutcome>();
    RunListOperation(
        [keep = shared, outcome] { *outcome = keep->folderView.DeleteSelectedFiles(); },
        [keep = shared, outcome] { keep->folderView.FinishDelete(std::move(*outcome)); });
}

bool CFernhollowView::OnCommand(unsigned id) {
    const CEntry* entry = FindCommandEntry(id);
    if (!entry || !entry->run) return false;
    // Claimed while an operation runs too, so that the frame does not take them; they
    // do nothing then.
    if (!IsBusy()) entry->run(*this);
    return true;
}

bool CFernhollowView::OnUpdateCommand(unsigned id, CCommandState& state) {
    const CEntry* entry = FindCommandEntry(id);
    if (!entry) return false;
    if (IsBusy()) {
        // The rows are not to be read now: the last answers, with every command disabled.
        state = lastStates[id];
        if (entry->run) state.enabled = false;
        return true;
    }
    state = StateOf(*entry, *this);
    lastStates[id] = state;
    return true;
}

}  // namespace fh
