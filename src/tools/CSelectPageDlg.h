#pragma once
// What the two AutoSelect pages share: an age and a parts field, shown from the tool
// settings when the page opens and checked and stored by SaveSettings. The pages' own
// classes add only their forms.

#include <QWidget>

#include "platform/ToolSettings.h"
#include "tools/core/AutoSelect.h"

class QLineEdit;
class QLabel;

namespace fh {

class CSelectPageDlg : public QWidget {
    Q_OBJECT
public:
    // Checks both fields against the page's ranges; on a bad value shows the validation
    // message, puts the focus on that field and returns false. Otherwise stores both
    // values and returns true.
    bool SaveSettings();
    // The values SaveSettings accepted last (the stored ones before that).
    const CSelectValues& Values() const { return values; }
    QLineEdit* AgeEdit() const { return ageEdit; }
    QLineEdit* PartsEdit() const { return partsEdit; }

protected:
    // settings is not owned and must outlive the page.
    CSelectPageDlg(const CSelectPage& page, CToolSettings& settings, QWidget* parent);
    // Called by the page's constructor once its form exists.
    void Bind(QLineEdit* age, QLineEdit* parts, QLabel* icon);

private:
    const CSelectPage& page;
    CToolSettings& settings;
    CSelectValues values;
    QLineEdit* ageEdit = nullptr;
    QLineEdit* partsEdit = nullptr;
};

}  // namespace fh
