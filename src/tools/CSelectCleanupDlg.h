/*
 * Joins one form to the shared page class; the destructor is defined where the form's type is
 * complete, as unique_ptr needs.
 */
#pragma once
// AutoSelect's "For Delete" page.

#include <memory>

#include "tools/CSelectPageDlg.h"

namespace Ui {
class CSelectCleanupDlg;
}

namespace fh {

class CSelectCleanupDlg : public CSelectPageDlg {
    Q_OBJECT
public:
    CSelectCleanupDlg(CToolSettings& settings, QWidget* parent = nullptr);
    ~CSelectCleanupDlg() override;

private:
    std::unique_ptr<Ui::CSelectCleanupDlg> ui;
};

}  // namespace fh
