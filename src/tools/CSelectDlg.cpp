/*
 * Keeps one of the two pages in force, the one at currentTab, and the other disabled. A tab change
 * and Select both go through that page's SaveSettings and go no further when it returns false.
 * After Select, request holds the page's numbers and the mode that tells how partsLimit is read.
 */
#include "tools/CSelectDlg.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>

#include "tools/CSelectCleanupDlg.h"
#include "tools/CSelectRequestDlg.h"
#include "ui_CSelectDlg.h"

namespace fh {

CSelectDlg::CSelectDlg(CToolSettings& settings, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::CSelectDlg>()) {
    ui->setupUi(this);
    // The pages are children of the tab widget, which deletes them; this array only points at
    // them.
    pages[0] = new CSelectCleanupDlg(settings, ui->tabs);
    pages[1] = new CSelectRequestDlg(settings, ui->tabs);
    ui->tabs->addTab(pages[0], tr("For Delete"));
    ui->tabs->addTab(pages[1], tr("For Copy / Request"));
    pages[1]->setEnabled(false);
    ui->tabs->setCurrentIndex(0);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    ui->icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(size, size));
    // The page's fields come first in the tab order, then the buttons.
    QWidget* order[] = {ui->tabs,
                        pages[0]->AgeEdit(),
                        pages[0]->PartsEdit(),
                        pages[1]->AgeEdit(),
                        pages[1]->PartsEdit(),
                        ui->selectButton,
                        ui->cancelButton};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
    connect(ui->tabs, &QTabWidget::currentChanged, this, &CSelectDlg::OnTabChanged);
}

CSelectDlg::~CSelectDlg() = default;

void CSelectDlg::OnTabChanged(int tab) {
    if (tab == currentTab || tab < 0) return;
    // The page being left stays in view while it checks its values, and stays there when
    // one is bad.
    {
        // The widget has already switched when this runs; the blocker keeps the move back from
        // being reported as another change.
        const QSignalBlocker blocker(ui->tabs);
        ui->tabs->setCurrentIndex(currentTab);
    }
    // A Cancel after a tab change does not take back what the page being left stores here.
    if (!pages[currentTab]->SaveSettings()) return;
    pages[currentTab]->setEnabled(false);
    pages[tab]->setEnabled(true);
    currentTab = tab;
    const QSignalBlocker blocker(ui->tabs);
    ui->tabs->setCurrentIndex(tab);
}

void CSelectDlg::accept() {
    CSelectPageDlg* page = pages[currentTab];
    if (!page->SaveSettings()) return;
    request.minDays = page->Values().days;
    request.partsLimit = page->Values().parts;
    request.requestMode = currentTab == 1;
    QDialog::accept();
}

}  // namespace fh
