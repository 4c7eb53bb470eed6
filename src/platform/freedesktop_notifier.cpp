/*
 * Sends notifications over D-Bus without waiting and runs a callback when the user picks one.
 * notify() files its callback under the id the server replies with, and the two signal slots look
 * that id up: an invoked action or a close removes the entry. Replies and signals arrive through
 * the event loop.
 */
#include "platform/freedesktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString ActionKey = QStringLiteral("open");
// The key of a click on the notification itself.
const QString DefaultKey = QStringLiteral("default");
constexpr int CallTimeoutMs = 5000;
// The server decides how long the notification stays.
constexpr int ServerDefaultExpiry = -1;

} // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, QString iconName, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , iconName_(std::move(iconName)) {
    if (bus_.isConnected()) {
        bus_.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                     SLOT(onActionInvoked(uint, QString)));
        bus_.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                     SLOT(onClosed(uint, uint)));
    }
}

void FreedesktopNotifier::notify(const QString& summary, const QString& actionLabel,
                                 std::function<void()> onAction) {
    if (!bus_.isConnected()) {
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    // Actions go as pairs of key and label, so a click on the notification and its button carry
    // the same label.
    const QStringList actions{DefaultKey, actionLabel, ActionKey, actionLabel};
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), iconName_);
    // The arguments follow the order Notify expects; 0 replaces no earlier notification, and the
    // empty string is the body.
    call << QStringLiteral("Movaro") << uint(0) << iconName_ << summary << QString() << actions
         << hints << ServerDefaultExpiry;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, CallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, onAction = std::move(onAction)](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<uint> reply = *finished;
                finished->deleteLater();
                if (reply.isValid()) {
                    // The id is known only from the reply, so a failed call leaves no entry and
                    // its callback is dropped.
                    actions_[reply.value()] = onAction;
                }
            });
}

void FreedesktopNotifier::onActionInvoked(uint id, const QString& actionKey) {
    const auto found = actions_.find(id);
    if (found == actions_.end() || (actionKey != ActionKey && actionKey != DefaultKey)) {
        return;
    }
    // Copied out before the erase destroys it, and erased before the call, so the action runs at
    // most once and may itself call notify().
    const std::function<void()> action = found->second;
    actions_.erase(found);
    if (action) {
        action();
    }
}

void FreedesktopNotifier::onClosed(uint id, uint) {
    // Erasing an id that is not in the map, as after an invoked action, does nothing.
    actions_.erase(id);
}
