#pragma once
// What each row of the folder list says, built from the model when the row is painted or
// printed: its seven texts and its colour (RowTexts.h), so that the desktop list and the
// command line say the same thing.

#include <cstddef>
#include <string>
#include <vector>

#include "model/CFolderModel.h"
#include "view/core/FolderRows.h"
#include "view/core/RowTexts.h"

namespace fh {

class CRowTextBuilder {
public:
    // Neither is owned; both must outlive the builder.
    CRowTextBuilder(CFolderModel& folderModel, const CFolderRows& folderRows)
        : model(folderModel), rows(folderRows) {}

    // Key, name and texts of one row, as the list paints it.
    CRow RowAt(std::size_t row);
    std::vector<CRow> Rows();
    // Fills texts for a row key from the model; false, texts untouched, when no kind of
    // row applies.
    bool BuildRowTexts(const std::string& key, CRowTexts& texts);
    // The size of a file on disk against the volumes of the archive its key names
    // (CFolderModel::PartSizeOf).
    EPartSize PartSizeOf(const std::string& key, const CVDiskCont& file) const {
        return model.PartSizeOf(key, file);
    }

private:
    void FillArchiveRow(const std::string& key, const CVRarInfoCont& rar, CRowTexts& texts);
    bool FillDiskOnlyRow(const std::string& key, const CVDiskCont& file, CRowTexts& texts);

    CFolderModel& model;
    const CFolderRows& rows;
};

}  // namespace fh
