/*
 * Fills the list once, in the constructor, from a sorted copy of the names; the base class gets
 * the settings and the hide value.
 */
#include "tools/CDeleteConfirmDlg.h"

#include <QStyle>
#include <algorithm>

#include "platform/Text.h"
#include "ui_CDeleteConfirmDlg.h"
#include "view/core/CFolderView.h"

namespace fh {

// Only the hide value is wanted from the question here, so an empty list will do.
CDeleteConfirmDlg::CDeleteConfirmDlg(const std::vector<std::string>& files,
                                     CToolSettings& toolSettings, QWidget* parent)
    : CHideableConfirmDlg(DeleteQuestion({}).hideValue, toolSettings, parent),
      ui(std::make_unique<Ui::CDeleteConfirmDlg>()) {
    ui->setupUi(this);
    BindHideBox(ui->hideFromNowOn);
    ui->icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    // Sorted as people read names, whatever the letters' case.
    std::vector<std::string> names = files;
    // Names that differ only in case compare equal and keep the order they came in.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return CompareNoCase(a, b) < 0;
    });
    for (const std::string& name : names)
        ui->files->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

CDeleteConfirmDlg::~CDeleteConfirmDlg() = default;

}  // namespace fh
