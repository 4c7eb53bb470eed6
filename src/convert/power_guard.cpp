#include "convert/power_guard.h"

#include "platform/power_service.h"
#include "platform/prompter.h"

// The texts keep their two blanks after the name and the version they have always shown.
const QString PowerGuard::SleepWarning =
    QStringLiteral("Movaro  2.58.12 is running!\r\n\r\nNO Hiberate or Standby!");
const QString PowerGuard::TurnOffWarning =
    QStringLiteral("Movaro  2.58.12 is running!\r\n\r\nNO Turning off!");
const QString PowerGuard::WarningTitle = QStringLiteral("System Message");

PowerGuard::PowerGuard(PowerService& power, Prompter& prompter, Hooks hooks, QObject* parent)
    : QObject(parent)
    , power_(power)
    , prompter_(prompter)
    , hooks_(std::move(hooks)) {
    connect(&power_, &PowerService::goingDown, this, &PowerGuard::systemGoingDown);
}

PowerGuard::~PowerGuard() {
    // A lock left held would keep the machine from sleeping after we are gone.
    power_.release();
}

void PowerGuard::jobStarted() {
    power_.inhibit(SleepWarning, TurnOffWarning);
}

void PowerGuard::jobEnded() {
    power_.release();
}

bool PowerGuard::QueryEndSessionHandler(bool mayShowWarning) {
    if (hooks_.converting()) {
        if (mayShowWarning) {
            prompter_.message(TurnOffWarning, WarningTitle);
        }
        return false;
    }
    hooks_.stopPreview();
    return true;
}

void PowerGuard::systemGoingDown() {
    // During a job the locks refuse the request; one that goes ahead all the same (forced by
    // an administrator) leaves the job and the preview alone.
    if (!hooks_.converting()) {
        hooks_.stopPreview();
    }
}
