#pragma once

#include <QString>

#include <functional>

// Desktop notifications. Tests use a private bus with a stand-in service.
class Notifier {
public:
    virtual ~Notifier() = default;
    // Shows `summary` with one action labelled `actionLabel`; `onAction` runs when the user
    // picks it (or the notification itself). Without a notification service nothing happens.
    virtual void notify(const QString& summary, const QString& actionLabel,
                        std::function<void()> onAction) = 0;
};
