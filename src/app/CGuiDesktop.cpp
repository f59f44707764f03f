/*
 * Carries message boxes and clipboard text over to the thread this object lives on, so that a
 * caller never touches a widget itself. Each text is converted to a QString that the queued lambda
 * owns, so the caller's string may go as soon as the call returns.
 */
#include "app/CGuiDesktop.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QThread>

namespace fh {

CGuiDesktop::CGuiDesktop(std::function<QWidget*()> findParent, QObject* parent)
    : QObject(parent), parentOf(std::move(findParent)) {}

void CGuiDesktop::ShowMessage(const std::string& text, EMessageIcon icon) {
    // An icon that is neither information nor warning shows as critical.
    const QMessageBox::Icon boxIcon = icon == EMessageIcon::information ? QMessageBox::Information
                                      : icon == EMessageIcon::warning   ? QMessageBox::Warning
                                                                        : QMessageBox::Critical;
    QMetaObject::invokeMethod(
        this,
        [this, text = QString::fromStdString(text), boxIcon] {
            // The parent is looked up when the box is made, not when the message was sent, as the
            // window may have changed between.
            auto* box = new QMessageBox(boxIcon, QStringLiteral("Fernhollow"), text,
                                        QMessageBox::Ok, parentOf());
            box->setAttribute(Qt::WA_DeleteOnClose);
            // open(), not exec(): the GUI thread goes on with its events meanwhile.
            box->open();
            emit messageShown(text);
        },
        Qt::QueuedConnection);
}

EClipboardResult CGuiDesktop::SetClipboardText(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return EClipboardResult::cannotOpen;
    // From another thread ok means only that the text has been queued.
    if (QThread::currentThread() == thread()) {
        clipboard->setText(QString::fromStdString(text));
    } else {
        QMetaObject::invokeMethod(
            this, [clipboard, text = QString::fromStdString(text)] { clipboard->setText(text); },
            Qt::QueuedConnection);
    }
    return EClipboardResult::ok;
}

}  // namespace fh
