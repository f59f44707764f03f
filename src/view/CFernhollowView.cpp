#include "view/CFernhollowView.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QThread>
#include <algorithm>

#include "platform/LastError.h"
#include "view/CFolderListModel.h"
#include "view/CFolderRowDelegate.h"

namespace fh {

namespace {

CListFilters defaultFilters;

}  // namespace

void CFernhollowView::SetDefaultFilters(bool existing, bool missing) {
    defaultFilters = {existing, missing};
}

CListFilters CFernhollowView::DefaultFilters() {
    return defaultFilters;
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

CFernhollowView::CFernhollowView(const CFolderListDocument& document, QWidget* parent,
                                 std::optional<CListFilters> filters)
    : QTableView(parent),
      settings(document.settings),
      operations(document.operations),
      checkFirst(document.justOpened && CFolderView::ChecksStartOnOpen(document.settings)),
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
    documentAlive = notices;
    connect(notices, &CDocumentSignals::crcFileDone, this,
            [this](const QByteArray& name, int) { OnCrcFileDone(name); });
    connect(notices, &CDocumentSignals::crcAllDone, this, [this] {
        SynchronizeIfOutOfDate();
        StartOwedChecks();
    });
    connect(notices, &CDocumentSignals::operationFinished, this, [this] {
        // Another window's or a tool's operation may have changed the model, or pointed
        // the document at another folder (automation's Open).
        if (frozen) return;
        Resume();
        if (initialPending) StartInitialRefresh();
        WatchFolder();
        RunWatchRefresh();
        StartOwedChecks();
    });

    const CListFilters shown = filters.value_or(defaultFilters);
    shared->folderView.SetFilters(shown.existing, shown.missing);
    // Before the first look at the folder, so that nothing written meanwhile goes unseen.
    WatchFolder();
    StartInitialRefresh();
}

// ---- Following the file system ---------------------------------------------------------

void CFernhollowView::WatchFolder() {
    if (DocumentGone()) return;
    const std::string folder = shared->model.GetFolder();
    if (folder == watchedFolder) return;
    watchedFolder = folder;
    delete watchNotifier;
    watchNotifier = nullptr;
    watched.reset();
    watchRefreshOwed = false;
    if (!watchTimer) {
        watchTimer = new QTimer(this);
        watchTimer->setSingleShot(true);
        connect(watchTimer, &QTimer::timeout, this, &CFernhollowView::OnWatchDue);
    }
    watchTimer->stop();
    if (folder.empty()) return;
    auto folderWatch = std::make_unique<CWatchedFolder>();
    // A folder that cannot be watched (the user's limit of watches) is still shown, and F5
    // brings it up to date; the status bar says so, since the rows would otherwise seem
    // to follow.
    if (!folderWatch->Open(folder)) {
        watchProblem =
            tr("Changes on disk are not followed (%1): Refresh (F5) shows them")
                .arg(QString::fromStdString(CFolderWatcher::WatchErrorText(LastErrorCode())));
        ShowStatusText(watchProblem);
        return;
    }
    watchProblem.clear();
    watched = std::move(folderWatch);
    watchNotifier = new QSocketNotifier(watched->Descriptor(), QSocketNotifier::Read, this);
    connect(watchNotifier, &QSocketNotifier::activated, this, &CFernhollowView::OnWatchEvents);
}

void CFernhollowView::OnWatchEvents() {
    if (!watched || DocumentGone()) return;
    watched->ReadEvents(CWatchDecision::CClock::now());
    ArmWatchTimer();
}

void CFernhollowView::ArmWatchTimer() {
    if (!watched) return;
    const auto due = watched->NextDue();
    if (!due) {
        watchTimer->stop();
        return;
    }
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(*due - CWatchDecision::CClock::now());
    watchTimer->start(static_cast<int>(std::max<std::int64_t>(0, wait.count())));
}

void CFernhollowView::OnWatchDue() {
    if (!watched || DocumentGone()) return;
    const CWatchStep step = watched->Take(CWatchDecision::CClock::now());
    if (step.folderGone) {
        // Nothing more comes from it; a last refresh finds it gone, as F5 would.
        delete watchNotifier;
        watchNotifier = nullptr;
        watched.reset();
        watchRefreshOwed = true;
        RunWatchRefresh();
        return;
    }
    if (step.refresh) watchRefreshOwed = true;
    RunWatchRefresh();
    ArmWatchTimer();
}

void CFernhollowView::RunWatchRefresh() {
    if (!watchRefreshOwed || DocumentGone() || IsBusy()) return;
    // The selection and the focus go with their rows' keys through the new rows: the
    // rows of a folder being written to change every second.
    CFolderView& rows = shared->folderView;
    std::vector<std::string> selected;
    for (std::size_t row = 0; row < rows.RowCount(); ++row)
        if (rows.IsSelected(row)) selected.push_back(rows.KeyOf(row));
    const long focusedRow = rows.FocusedRow();
    const std::string focused =
        focusedRow >= 0 && static_cast<std::size_t>(focusedRow) < rows.RowCount()
            ? rows.KeyOf(static_cast<std::size_t>(focusedRow))
            : std::string();
    auto store = std::make_shared<CRowStore>();
    const bool started = RunViewOperation(
        [keep = shared, store] {
            keep->model.RefreshModel(false);
            *store = keep->folderView.BuildRows();
        },
        [list = QPointer<CFernhollowView>(this), keep = shared, store, selected, focused] {
            CFolderView& view = keep->folderView;
            view.AdoptRows(std::move(*store));
            if (!list) return;
            for (const std::string& key : selected)
                if (const long row = view.RowOfKey(key); row >= 0)
                    view.SelectRow(static_cast<std::size_t>(row), true);
            if (!focused.empty()) view.SetFocusedRow(view.RowOfKey(focused));
            list->OnSelectionChanged();
            list->StartOwedChecks();
            emit list->followedFolder();
        },
        true);
    if (started) watchRefreshOwed = false;
}

void CFernhollowView::StartOwedChecks() {
    // The queue reads the model's lists, which no operation may be rebuilding.
    if (!watched || DocumentGone() || IsBusy() || watchRefreshOwed) return;
    watched->StartOwedChecks(shared->model);
}

void CFernhollowView::FitNarrowColumns() {
    // The default widths were drawn for a narrower font than a Linux desktop's: a column
    // left at its default is widened to hold the widest text it shows, in the heavy font
    // of a selected row, with the inset the row painting keeps before it and as much
    // after. A width stored in the settings is the user's and stands as it is.
    const QFontMetrics heavy(CFolderRowDelegate::RowFont(font(), true));
    for (int column = 0; column < kColumnCount; ++column) {
        if (CFolderView::HasStoredColumnWidth(settings, column)) continue;
        int needed = 0;
        for (const char* text : WidestColumnTexts(column))
            needed = std::max(needed, heavy.horizontalAdvance(QString::fromLatin1(text)));
        if (needed == 0) continue;
        setColumnWidth(column,
                       std::max(columnWidth(column), needed + 2 * CFolderRowDelegate::kTextInset));
    }
}

void CFernhollowView::RepaintRow(int row) {
    if (row < 0 || row >= listModel->rowCount()) return;
    viewport()->update(QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row)));
}

void CFernhollowView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (previous.isValid()) RepaintRow(previous.row());
    if (current.isValid()) RepaintRow(current.row());
}

void CFernhollowView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    RepaintRow(currentIndex().row());
}

void CFernhollowView::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    RepaintRow(currentIndex().row());
}

void CFernhollowView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QScrollBar* bar = horizontalScrollBar();
    const int horizontal = bar->value();
    QTableView::scrollTo(index, hint);
    bar->setValue(horizontal);
}

QModelIndex CFernhollowView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    const int rows = listModel->rowCount();
    switch (action) {
        case MoveHome:
        case MoveEnd:
            if (rows == 0) return {};
            return listModel->index(action == MoveHome ? 0 : rows - 1,
                                    current.isValid() ? current.column() : 0);
        case MoveLeft:
        case MoveRight: {
            QScrollBar* bar = horizontalScrollBar();
            bar->setValue(bar->value() + (action == MoveLeft ? -1 : 1) * bar->singleStep());
            return current;
        }
        default:
            return QTableView::moveCursor(action, modifiers);
    }
}

CFernhollowView::~CFernhollowView() {
    // An operation that still works on the rows holds them; its notices find no list.
}

void CFernhollowView::StartInitialRefresh() {
    // The rows first, then the checks behind them; with the checks left to Refresh, the
    // status bar says what waits for it.
    auto unchecked = std::make_shared<std::size_t>(0);
    auto store = std::make_shared<CRowStore>();
    const bool check = checkFirst;
    initialPending = !RunListOperation(
        [keep = shared, store, check, unchecked] {
            keep->model.RefreshModel(false);
            *store = keep->folderView.BuildRows();
            if (check)
                keep->model.StartCrcChecks();
            else
                *unchecked = keep->model.MeasureCrcQueue(*keep->model.BuildCrcQueue()).files;
        },
        [list = QPointer<CFernhollowView>(this), keep = shared, store, unchecked] {
            keep->folderView.AdoptRows(std::move(*store));
            if (!list) return;
            QString text;
            if (*unchecked > 0)
                text = tr("%n file(s) not checked yet: Refresh (F5) checks them", nullptr,
                          static_cast<int>(*unchecked));
            if (!list->watchProblem.isEmpty())
                text += (text.isEmpty() ? QString() : QStringLiteral("; ")) + list->watchProblem;
            if (!text.isEmpty()) list->ShowStatusText(text);
        });
    if (!initialPending) checkFirst = false;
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

bool CFernhollowView::RunViewOperation(std::function<void()> work, std::function<void()> after,
                                       bool background) {
    if (IsBusy()) return false;
    Freeze();
    auto done = [list = QPointer<CFernhollowView>(this), after = std::move(after)] {
        if (!list) return;
        list->Thaw();
        if (after) after();
    };
    const bool started = background
                             ? operations.RunBackgroundOperation(std::move(work), std::move(done))
                             : operations.RunOperation(std::move(work), std::move(done));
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
    lastStatus = text;
    emit statusText(StatusLine());
}

QString CFernhollowView::StatusLine() const {
    // The paused state stands over the last message: nothing else moves meanwhile.
    if (shared->model.IsCrcWorkerPaused())
        return tr("Refresh paused: choose Pause Refresh again to go on");
    return lastStatus;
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
        {{viewRefresh, QT_TRANSLATE_NOOP("fh::command", "&Refresh"),
          QT_TRANSLATE_NOOP("fh::command", "Refresh"), QT_TRANSLATE_NOOP("fh::command", "Refresh"),
          "F5", "view-refresh", ":/icons/refresh.svg", -1, false},
         // A worker that runs is stopped first, which waits for the file it is reading:
         // seconds for a large one, so not on the GUI thread.
         [](List& list) {
             list.RunViewOperation([keep = list.shared] { keep->model.StartCrcChecks(); });
         }},
        {{viewPauseRefresh, QT_TRANSLATE_NOOP("fh::command", "&Pause Refresh"),
          QT_TRANSLATE_NOOP("fh::command", "Pause the refresh process"), "", "",
          "media-playback-pause", ":/icons/pause.svg", -1, true},
         // One checkable action serves the menu and the tool bar alike, so both toggle.
         [](List& list) {
             list.Model().PauseCrcWorker(!list.Model().IsCrcWorkerPaused());
             emit list.statusText(list.StatusLine());
         },
         [](List& list, CCommandState& state) {
             state.enabled = list.Model().IsCrcWorkerActive();
             state.checked = list.Model().IsCrcWorkerPaused();
         }},
        {{viewExisting, QT_TRANSLATE_NOOP("fh::command", "&Existing Files"), "", "", "", "", "", -1,
          true},
         [](List& list) {
             const CFolderView& rows = list.FolderView();
             list.ShowFilters(!rows.ShowExisting(), rows.ShowMissing());
         },
         [](List& list, CCommandState& state) {
             state.enabled = true;
             state.checked = list.FolderView().ShowExisting();
         }},
        {{viewMissing, QT_TRANSLATE_NOOP("fh::command", "&Missing Files"), "", "", "", "", "", -1,
          true},
         [](List& list) {
             const CFolderView& rows = list.FolderView();
             list.ShowFilters(rows.ShowExisting(), !rows.ShowMissing());
         },
         [](List& list, CCommandState& state) {
             state.enabled = true;
             state.checked = list.FolderView().ShowMissing();
         }},
        {{editCopy, QT_TRANSLATE_NOOP("fh::command", "&Copy"),
          QT_TRANSLATE_NOOP("fh::command", "Copy the selection and put it on the Clipboard"),
          QT_TRANSLATE_NOOP("fh::command", "Copy"), "Ctrl+C;Ctrl+Ins", "edit-copy",
          ":/icons/copy.svg", -1, false},
         [](List& list) { list.RunRowCommand(&CFolderView::CopySelection); },
         whenSelected},
        {{editDelete, QT_TRANSLATE_NOOP("fh::command", "&Delete"),
          QT_TRANSLATE_NOOP("fh::command", "Delete selection"),
          QT_TRANSLATE_NOOP("fh::command", "Delete"), "Del", "edit-delete", ":/icons/delete.svg",
          -1, false},
         [](List& list) { list.DeleteSelection(); },
         whenSelected},
        {{toolsRequests, QT_TRANSLATE_NOOP("fh::command", "&Requests"),
          QT_TRANSLATE_NOOP("fh::command", "Automatically generate requests for missing files"),
          QT_TRANSLATE_NOOP("fh::command", "AutoRequests"), "", "", ":/icons/requests.svg", -1,
          false},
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
