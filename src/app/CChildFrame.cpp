#include "app/CChildFrame.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMainWindow>
#include <QStatusBar>
#include <QTableView>
#include <memory>

#include "app/CFernhollowDoc.h"
#include "view/CommandTarget.h"
#include "view/core/CFolderView.h"

namespace fh {

namespace {

// A plain list of the rows until the folder list widget of its own takes its place: the
// rows of the shared row store, the first refresh, the filters and the check results.
class CPlainRowModel : public QAbstractTableModel {
public:
    CPlainRowModel(CFernhollowDoc& document, CFolderView& view, QObject* parent)
        : QAbstractTableModel(parent), document(document), view(view) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(view.RowCount());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 7; }

    QVariant data(const QModelIndex& index, int role) const override {
        // While an operation rebuilds the model the rows are not read.
        if (role != Qt::DisplayRole || document.IsOperationRunning()) return {};
        if (index.row() >= rowCount({})) return {};
        const CRow row = view.RowAt(static_cast<std::size_t>(index.row()));
        const std::string* texts[] = {&row.name,       &row.texts.type,   &row.texts.days,
                                      &row.texts.size, &row.texts.status, &row.texts.info1,
                                      &row.texts.info2};
        return QString::fromStdString(*texts[index.column()]);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const char* const names[] = {"Name",   "Type",   "Days",  "Size",
                                            "Status", "Info 1", "Info 2"};
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        return QString::fromLatin1(names[section]);
    }

    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    void RowChanged(std::size_t row) {
        emit dataChanged(index(static_cast<int>(row), 0), index(static_cast<int>(row), 6));
    }

private:
    CFernhollowDoc& document;
    CFolderView& view;
};

class CPlainFolderList : public QTableView, public CCommandTarget, public CRowObserver {
public:
    CPlainFolderList(CFernhollowDoc& document, QWidget* parent)
        : QTableView(parent),
          document(document),
          view(std::make_shared<CFolderView>(document, document.Settings())),
          rowModel(new CPlainRowModel(document, *view, this)) {
        view->SetObserver(this);
        setModel(rowModel);
        setSelectionBehavior(SelectRows);
        setShowGrid(false);
        setWordWrap(false);
        verticalHeader()->hide();
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        horizontalHeader()->setStretchLastSection(true);
        setColumnWidth(0, 220);
        connect(&document, &CFernhollowDoc::crcFileDone, this,
                [this](const QByteArray& name, int) { view->OnCrcFileDone(name.toStdString()); });
    }
    ~CPlainFolderList() override { view->SetObserver(nullptr); }

    bool OnCommand(unsigned id) override {
        switch (id) {
            case command::viewRefresh:
                document.StartCrcChecks();
                return true;
            case command::viewPauseRefresh:
                document.PauseCrcWorker(!document.IsCrcWorkerPaused());
                return true;
            case command::viewExisting:
            case command::viewMissing:
                Synchronize(
                    id == command::viewExisting ? !view->ShowExisting() : view->ShowExisting(),
                    id == command::viewMissing ? !view->ShowMissing() : view->ShowMissing());
                return true;
            default:
                return false;
        }
    }

    bool OnUpdateCommand(unsigned id, CCommandState& state) override {
        const bool idle = !document.IsOperationRunning();
        switch (id) {
            case command::viewRefresh:
                state.enabled = idle && !document.IsCrcWorkerActive();
                return true;
            case command::viewPauseRefresh:
                state.enabled = document.IsCrcWorkerActive();
                state.checked = document.IsCrcWorkerPaused();
                return true;
            case command::viewExisting:
                state.enabled = idle;
                state.checked = view->ShowExisting();
                return true;
            case command::viewMissing:
                state.enabled = idle;
                state.checked = view->ShowMissing();
                return true;
            case command::paneSelected:
                state.enabled = true;
                state.text =
                    "Selected: " +
                    std::to_string(selectionModel() ? selectionModel()->selectedRows().size() : 0) +
                    " / " + std::to_string(view->RowCount());
                return true;
            default:
                return false;
        }
    }

    void RowsAboutToChange() override { rowModel->BeginReset(); }
    void RowCountChanged(std::size_t) override { rowModel->EndReset(); }
    void RowChanged(std::size_t row) override { rowModel->RowChanged(row); }
    void StatusText(const std::string& text) override {
        if (auto* frame = qobject_cast<QMainWindow*>(window()))
            frame->statusBar()->showMessage(QString::fromStdString(text));
    }

protected:
    void showEvent(QShowEvent* event) override {
        QTableView::showEvent(event);
        if (!firstShown) {
            firstShown = true;
            // A second window of a folder shows the rows the model has, as they are.
            if (document.OperationsFinished() == 0 && !document.IsOperationRunning())
                Refresh();
            else
                document.WhenIdle([self = QPointer<CPlainFolderList>(this)] {
                    if (self) self->Synchronize(false, false);
                });
        }
    }

private:
    // The refresh chain and the rows, off the GUI thread; the rows are taken over here.
    void Refresh() {
        auto store = std::make_shared<CRowStore>();
        QPointer<CPlainFolderList> self(this);
        // The view is shared with the work, which may outlive this widget.
        auto rowsOf = view;
        document.RunOperation(
            [this, store, rowsOf] {
                document.RefreshModel(false);
                *store = rowsOf->BuildRows();
            },
            [self, store] {
                if (self) self->view->AdoptRows(std::move(*store));
            });
    }

    // The filters synchronise at once, on this thread: this list is for small folders.
    void Synchronize(bool existing, bool missing) {
        view->SetShowExisting(existing);
        view->SetShowMissing(missing);
    }

    CFernhollowDoc& document;
    std::shared_ptr<CFolderView> view;
    CPlainRowModel* rowModel;
    bool firstShown = false;
};

}  // namespace

QWidget* CreateFolderList(CFernhollowDoc& document, QWidget* parent) {
    return new CPlainFolderList(document, parent);
}

CChildFrame::CChildFrame(CFernhollowDoc& document, QWidget* parent)
    : QMdiSubWindow(parent), document(document), list(CreateFolderList(document, this)) {
    setWidget(list);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(document.Title());
    resize(640, 400);
}

CCommandTarget* CChildFrame::Target() const {
    return dynamic_cast<CCommandTarget*>(list);
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    emit frameClosing(this);
    QMdiSubWindow::closeEvent(event);
}

}  // namespace fh
