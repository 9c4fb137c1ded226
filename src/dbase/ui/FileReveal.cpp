/*
 * Asks the desktop's file manager over D-Bus to select a file and opens the containing folder when
 * there is no session bus or the call fails. The call is asynchronous, so revealFile() returns
 * before the outcome is known.
 */
#include "dbase/ui/FileReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace dj {
namespace view {

QVariantList showItemsArguments(const QString& path)
{
    const QString uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    return {QVariant(QStringList{uri}), QVariant(QString())};
}

static void openFolder(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void revealFile(const QString& path)
{
    if (path.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call.setArguments(showItemsArguments(path));
    // After 5000 ms without an answer the call ends as an error, which leads to the folder. The
    // watcher has no parent, so the handler deletes it, and it copies the path because it runs
    // after this function has returned.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [path](QDBusPendingCallWatcher* w) {
        if (w->isError())
            openFolder(path);
        w->deleteLater();
    });
}

} // namespace view
} // namespace dj
