#pragma once
// The library window's rows as a Qt table model: one CLibraryFolder per folder under the
// root, kept on the GUI thread, with the texts, colours and order that LibraryRows gives
// them; and the sorting, filtering model over it that the list shows.

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "view/core/LibraryRows.h"

namespace fh {

class CLibraryListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CLibraryListModel(QObject* parent = nullptr);

    // The same role as the folder list's, so that the same painter paints both.
    static constexpr int kColourRole = Qt::UserRole + 1;
    // The folder's absolute path.
    static constexpr int kPathRole = Qt::UserRole + 2;

    void SetRoot(const std::string& path) { root = path; }
    const std::string& Root() const { return root; }
    // The clock of the Days column (seconds since 1970); the time of the call when not set.
    void SetNow(std::int64_t seconds) { now = seconds; }

    // Adds the folder, or replaces what its row shows.
    void Update(const CLibraryFolder& folder);
    // Takes the folder's row away, when it has one.
    void Remove(const std::string& folder);
    void Clear();
    // The row of the folder, or -1.
    int RowOf(const std::string& folder) const;
    const CLibraryFolder& Folder(int row) const { return folders[static_cast<std::size_t>(row)]; }
    const std::vector<CLibraryFolder>& Folders() const { return folders; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::int64_t Now() const;

    std::string root;
    std::vector<CLibraryFolder> folders;
    // Each folder's row: a library of thousands is updated folder by folder.
    std::unordered_map<std::string, int> rows;
    std::int64_t now = 0;
};

class CLibrarySortModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit CLibrarySortModel(CLibraryListModel& source, QObject* parent = nullptr);

    // Only the folders with a problem, or all.
    void ShowProblemsOnly(bool on);
    bool ProblemsOnly() const { return problemsOnly; }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
    CLibraryListModel& folders;
    bool problemsOnly = false;
};

}  // namespace fh
