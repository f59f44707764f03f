/*
 * Shows the stored numbers in two edit fields and takes them back only as a pair. Bind must have
 * run before SaveSettings, which reads both edit pointers. ParseSelectValue does the checking and
 * words the message.
 */
#include "tools/CSelectPageDlg.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

namespace fh {

CSelectPageDlg::CSelectPageDlg(const CSelectPage& selectPage, CToolSettings& toolSettings,
                               QWidget* parent)
    : QWidget(parent),
      page(selectPage),
      settings(toolSettings),
      values(ReadSelectValues(toolSettings, selectPage)) {}

void CSelectPageDlg::Bind(QLineEdit* age, QLineEdit* parts, QLabel* icon) {
    ageEdit = age;
    partsEdit = parts;
    ageEdit->setText(QString::number(values.days));
    partsEdit->setText(QString::number(values.parts));
    const QIcon programIcon = QApplication::windowIcon();
    if (icon && !programIcon.isNull()) icon->setPixmap(programIcon.pixmap(32, 32));
}

bool CSelectPageDlg::SaveSettings() {
    CSelectValues entered;
    const struct {
        QLineEdit* edit;
        std::uint32_t min, max;
        std::uint32_t& value;
    } fields[] = {{ageEdit, page.ageMin, page.ageMax, entered.days},
                  {partsEdit, page.partsMin, page.partsMax, entered.parts}};
    // Stops at the first bad field, age before parts: an age of 2000 is reported before a bad
    // parts value is looked at.
    for (const auto& field : fields) {
        std::string message;
        const auto number =
            ParseSelectValue(field.edit->text().toStdString(), field.min, field.max, message);
        if (!number) {
            QMessageBox::warning(this, QApplication::applicationDisplayName(),
                                 QString::fromStdString(message));
            field.edit->setFocus(Qt::OtherFocusReason);
            field.edit->selectAll();
            return false;
        }
        field.value = *number;
    }
    // Reached only when both numbers are good, so a good age beside a bad parts value is not
    // stored.
    values = entered;
    WriteSelectValues(settings, page, values);
    return true;
}

}  // namespace fh
