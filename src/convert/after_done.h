#pragma once

#include <functional>

class PowerService;
class Prompter;

// The choices of the "After  Done :" box, in its order.
enum class AfterDone { NoAction, BrowseOutput, TurnOff, Hibernate, StandBy };

struct AfterDoneHooks {
    // The Open button's handler: the destination folder in the file manager, when it exists.
    std::function<void()> openOutput;
    // What the window does when it is destroyed: tools stopped, destination history saved,
    // power locks released. Runs before any power request, so nothing is lost when the
    // machine goes down at once.
    std::function<void()> finishSession;
    // Closes the window and ends the application.
    std::function<void()> quit;
};

// The last step of a run: carries out `action`. The power choices end the application,
// after the message of a refused hibernation or stand-by has been answered.
void runAfterDone(AfterDone action, PowerService& power, Prompter& prompter,
                  const AfterDoneHooks& hooks);
