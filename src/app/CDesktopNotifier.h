#pragma once
// Desktop notifications, over the session bus as the desktop's notification service
// (org.freedesktop.Notifications) takes them: no library beyond Qt's D-Bus. A desktop
// without the service, or with no bus, shows nothing, and nothing waits for it.

#include <QDBusConnection>
#include <QString>

namespace fh {

class CDesktopNotifier {
public:
    explicit CDesktopNotifier(QDBusConnection connection = QDBusConnection::sessionBus())
        : bus(std::move(connection)) {}

    // Sends the notification without waiting for the answer; false when there is no bus.
    bool Notify(const QString& summary, const QString& body);

private:
    QDBusConnection bus;
};

}  // namespace fh
