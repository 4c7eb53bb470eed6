#include "convert/after_done.h"

#include "platform/power_service.h"
#include "platform/prompter.h"

#include <QString>

void runAfterDone(AfterDone action, PowerService& power, Prompter& prompter,
                  const AfterDoneHooks& hooks) {
    PowerService::Request request = PowerService::Request::PowerOff;
    QString refusal; // none for turning off: a refused shutdown is not reported
    switch (action) {
    case AfterDone::NoAction:
        return;
    case AfterDone::BrowseOutput:
        hooks.openOutput();
        return;
    case AfterDone::TurnOff:
        break;
    case AfterDone::Hibernate:
        request = PowerService::Request::Hibernate;
        refusal = QStringLiteral("Can't  Hiberate !");
        break;
    case AfterDone::StandBy:
        request = PowerService::Request::Suspend;
        refusal = QStringLiteral("Can't  StandBy !");
        break;
    }
    hooks.finishSession();
    // Our own locks would make the system refuse our own request.
    power.release();
    if (!power.request(request) && !refusal.isEmpty()) {
        // Shown while the window is still there; the application ends once it is answered.
        prompter.message(refusal);
    }
    hooks.quit();
}
