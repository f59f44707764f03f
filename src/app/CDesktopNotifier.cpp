#include "app/CDesktopNotifier.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace fh {

bool CDesktopNotifier::Notify(const QString& summary, const QString& body) {
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The desktop entry lets the desktop show the program's name and icon, and bring the
    // program forward when the notification is clicked.
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), QStringLiteral("org.orbelin.Fernhollow")}};
    call << QStringLiteral("Fernhollow") << 0u << QStringLiteral("org.orbelin.Fernhollow")
         << summary << body << QStringList() << hints << -1;
    // No service there: the call fails on its own, and nobody is waiting for it.
    return bus.send(call);
}

}  // namespace fh
