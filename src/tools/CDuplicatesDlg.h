#pragma once
// The log window of the tools that change files (Duplicates, the PAR Resolver): a
// top-level window on the GUI thread that shows the texts a tool sends from its
// operation thread, in the order sent, and stays open after the tool has finished. Each
// run has its own window; it deletes itself when closed, and texts sent afterwards are
// dropped without stopping the tool.

#include <QDialog>
#include <cstdint>
#include <memory>

#include "platform/LogChannel.h"

namespace Ui {
class CDuplicatesDlg;
}

namespace fh {

class CDuplicatesDlg : public QDialog {
    Q_OBJECT
public:
    // A new window with no parent (the main window does not own it), not yet shown.
    CDuplicatesDlg();
    ~CDuplicatesDlg() override;

    // Shows the window in front; a later Show does nothing more.
    void Show();
    // The tool's end: any thread may post to it, also before the window is shown.
    const std::shared_ptr<CLogChannel>& Channel() const { return channel; }
    // GUI thread: appends text at the end, "\r\n" starting a new line.
    void AppendText(const std::string& text);
    // GUI thread: the progress of a restore as ticks: "0%" at its first event, then "." or
    // "10%", "20%" ... as it goes, "100%" and a line end when done reaches total.
    void AppendProgress(std::uint64_t done, std::uint64_t total);
    QString Text() const;

private:
    std::unique_ptr<Ui::CDuplicatesDlg> ui;
    std::shared_ptr<CLogChannel> channel;
    bool ticking = false;  // a restore's ticks are being drawn
    int ticks = 0;
};

}  // namespace fh
