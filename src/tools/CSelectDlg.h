#pragma once
// The AutoSelect dialog: two pages on tabs, "For Delete" and "For Copy / Request". A page
// must accept its values before the tab may change or the dialog may close with Select.

#include <QDialog>
#include <memory>

#include "platform/ToolSettings.h"
#include "tools/core/AutoSelect.h"

namespace Ui {
class CSelectDlg;
}

namespace fh {

class CSelectPageDlg;

class CSelectDlg : public QDialog {
    Q_OBJECT
public:
    // settings is not owned and must outlive the dialog.
    explicit CSelectDlg(CToolSettings& settings, QWidget* parent = nullptr);
    ~CSelectDlg() override;

    // Valid after the dialog ended with Select.
    const CAutoSelectRequest& Request() const { return request; }
    CSelectPageDlg* Page(int tab) const { return pages[tab]; }

    // Select: the current page stores its values, or the dialog stays open.
    void accept() override;

private:
    void OnTabChanged(int tab);

    std::unique_ptr<Ui::CSelectDlg> ui;
    CSelectPageDlg* pages[2] = {};
    int currentTab = 0;
    CAutoSelectRequest request;
};

}  // namespace fh
