#pragma once

#include "platform/notifier.h"

#include <QDBusConnection>
#include <QObject>

#include <map>

// Notifications through the desktop's notification service on the given bus (the session
// bus in the application). Calls never wait: a missing service is no error.
class FreedesktopNotifier final : public QObject, public Notifier {
    Q_OBJECT

public:
    // `iconName` is the desktop entry's icon and name, so the desktop shows ours.
    FreedesktopNotifier(QDBusConnection bus, QString iconName, QObject* parent = nullptr);

    void notify(const QString& summary, const QString& actionLabel,
                std::function<void()> onAction) override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);
    void onClosed(uint id, uint reason);

private:
    QDBusConnection bus_;
    QString iconName_;
    std::map<uint, std::function<void()>> actions_;
};
