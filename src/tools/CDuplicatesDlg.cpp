#include "tools/CDuplicatesDlg.h"

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <algorithm>
#include <string>

#include "ui_CDuplicatesDlg.h"

namespace fh {

CDuplicatesDlg::CDuplicatesDlg() : QDialog(nullptr), ui(std::make_unique<Ui::CDuplicatesDlg>()) {
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // A log still open does not keep the program running once its main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The channel calls the sink under its lock, and the destructor closes the channel
    // under the same lock before the window goes: no text is ever posted to a window
    // that is being destroyed. Texts already queued for it are discarded with it.
    channel = std::make_shared<CLogChannel>(
        [this](std::string text) {
            return QMetaObject::invokeMethod(
                this,
                [this, text = std::move(text)] {
                    ticking = false;  // a text during a run ends its ticks ("READ ERROR")
                    AppendText(text);
                },
                Qt::QueuedConnection);
        },
        [this](std::uint64_t done, std::uint64_t total) {
            return QMetaObject::invokeMethod(
                this, [this, done, total] { AppendProgress(done, total); }, Qt::QueuedConnection);
        });
}

CDuplicatesDlg::~CDuplicatesDlg() {
    channel->Close();
}

void CDuplicatesDlg::Show() {
    if (isVisible()) return;
    show();
    raise();
    activateWindow();
}

void CDuplicatesDlg::AppendText(const std::string& text) {
    std::string lines;
    lines.reserve(text.size());
    for (char c : text)
        if (c != '\r') lines += c;
    QScrollBar* bar = ui->logText->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextCursor cursor(ui->logText->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString::fromUtf8(lines.data(), static_cast<qsizetype>(lines.size())));
    // Follow the log unless the reader has scrolled back.
    if (atEnd) bar->setValue(bar->maximum());
}

void CDuplicatesDlg::AppendProgress(std::uint64_t done, std::uint64_t total) {
    std::string text;
    if (!ticking) {
        text = "0%";
        ticking = true;
        ticks = 0;
    }
    // Fifty ticks make the whole run, "10%" on every fifth; the end is a tick of its own.
    const int target = total == 0 ? 50 : int(static_cast<unsigned __int128>(done) * 50 / total);
    while (ticks < std::min(target, 49)) {
        ++ticks;
        text += ticks % 5 == 0 ? std::to_string(ticks / 5 * 10) + "%" : ".";
    }
    if (done >= total) {
        text += "100%\n";
        ticking = false;
    }
    if (!text.empty()) AppendText(text);
}

QString CDuplicatesDlg::Text() const {
    return ui->logText->toPlainText();
}

}  // namespace fh
