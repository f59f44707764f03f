#pragma once
// Message boxes and the clipboard of the desktop program. Any thread may call it, the CRC
// worker included, and none waits: a box is queued to the GUI thread and shown there
// without blocking it; a clipboard text from another thread is set there too.

#include <QObject>
#include <functional>

#include "platform/Desktop.h"

class QWidget;

namespace fh {

class CGuiDesktop : public QObject, public CDesktop {
    Q_OBJECT
public:
    // Lives on the GUI thread; parentOf names the window a box belongs to.
    explicit CGuiDesktop(std::function<QWidget*()> parentOf, QObject* parent = nullptr);

    void ShowMessage(const std::string& text, EMessageIcon icon) override;
    EClipboardResult SetClipboardText(const std::string& text) override;

signals:
    // On the GUI thread, once the box is up (for tests and the screenshot run).
    void messageShown(const QString& text);

private:
    std::function<QWidget*()> parentOf;
};

}  // namespace fh
