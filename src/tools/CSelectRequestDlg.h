/*
 * Adds a form to the shared page class; the destructor is only declared here because the form's
 * type is still incomplete.
 */
#pragma once
// AutoSelect's "For Copy / Request" page.

#include <memory>

#include "tools/CSelectPageDlg.h"

namespace Ui {
class CSelectRequestDlg;
}

namespace fh {

class CSelectRequestDlg : public CSelectPageDlg {
    Q_OBJECT
public:
    CSelectRequestDlg(CToolSettings& settings, QWidget* parent = nullptr);
    ~CSelectRequestDlg() override;

private:
    std::unique_ptr<Ui::CSelectRequestDlg> ui;
};

}  // namespace fh
