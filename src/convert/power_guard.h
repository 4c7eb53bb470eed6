#pragma once

#include <QObject>

#include <functional>

class PowerService;
class Prompter;

// Keeps the system awake and running while a job converts: sleep and shutdown are held off
// by the system's locks, whose reasons tell a user who asks for them why they are refused,
// and a desktop log-out is refused with a warning. When a sleep or a shutdown goes ahead
// while no job converts, the preview is stopped first.
class PowerGuard final : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // A job converts now (the start button disabled and the list not empty).
        std::function<bool()> converting;
        // The preview's Stop.
        std::function<void()> stopPreview;
    };

    PowerGuard(PowerService& power, Prompter& prompter, Hooks hooks, QObject* parent = nullptr);
    ~PowerGuard() override;

    // A job's transcoder started, or its job ended in any way.
    void jobStarted();
    void jobEnded();

    // The desktop asks whether the session may end. During a job: refused, with the warning
    // when `mayShowWarning` (the session manager allows interaction). Without a job: allowed,
    // and the preview stops.
    bool QueryEndSessionHandler(bool mayShowWarning = true);

    static const QString SleepWarning;
    static const QString TurnOffWarning;
    static const QString WarningTitle;

private:
    void systemGoingDown();

    PowerService& power_;
    Prompter& prompter_;
    Hooks hooks_;
};
