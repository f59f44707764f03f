#include "tools/CDuplicatesDlg.h"

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include "ui_CDuplicatesDlg.h"

namespace fh {

CDuplicatesDlg::CDuplicatesDlg(const QString& title)
    : QDialog(nullptr), ui(std::make_unique<Ui::CDuplicatesDlg>()) {
    ui->setupUi(this);
    if (!title.isEmpty()) setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    // A log still open does not keep the program running once its main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The channel calls the sink under its lock, and the destructor closes the channel
    // under the same lock before the window goes: no text is ever posted to a window
    // that is being destroyed. Texts already queued for it are discarded with it.
    channel = std::make_shared<CLogChannel>([this](std::string text) {
        return QMetaObject::invokeMethod(
            this, [this, text = std::move(text)] { AppendText(text); }, Qt::QueuedConnection);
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

QString CDuplicatesDlg::Text() const {
    return ui->logText->toPlainText();
}

}  // namespace fh
