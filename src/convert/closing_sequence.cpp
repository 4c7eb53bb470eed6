/*
 * Walks state_ forward from Open to Closed, passing over a stage that has nothing to stop. An end
 * reported while its stage isn't the current one is ignored. With nothing to wait for, closed() is
 * emitted before begin() returns.
 */
#include "convert/closing_sequence.h"

ClosingSequence::ClosingSequence(Steps steps, QObject* parent)
    : QObject(parent)
    , steps_(std::move(steps)) {
    look_.setInterval(LookEveryMs);
    connect(&look_, &QTimer::timeout, this, &ClosingSequence::lookForTools);
}

void ClosingSequence::begin() {
    if (state_ != State::Open) {
        return;
    }
    if (steps_.runUnderWay()) {
        // The state comes first: the run may report its end from inside stopRun.
        state_ = State::StoppingRun;
        steps_.stopRun();
        return;
    }
    stopAdd();
}

void ClosingSequence::runEnded() {
    if (state_ == State::StoppingRun) {
        stopAdd();
    }
}

void ClosingSequence::stopAdd() {
    if (steps_.addUnderWay()) {
        // Set before cancelAdd(): an addEnded() from inside it would otherwise be dropped and the
        // sequence would stall.
        state_ = State::StoppingAdd;
        steps_.cancelAdd();
        return;
    }
    endTools();
}

void ClosingSequence::addEnded() {
    if (state_ == State::StoppingAdd) {
        endTools();
    }
}

void ClosingSequence::endTools() {
    state_ = State::EndingTools;
    steps_.endTools();
    if (!steps_.toolsLeft()) {
        close();
        return;
    }
    // Tools still left at 2500 ms no longer hold up closing; the next 20 ms look ends the wait.
    toolsDeadline_.setRemainingTime(ToolsGraceMs);
    look_.start();
}

void ClosingSequence::lookForTools() {
    if (state_ == State::EndingTools && (!steps_.toolsLeft() || toolsDeadline_.hasExpired())) {
        close();
    }
}

void ClosingSequence::close() {
    look_.stop();
    // Set before the signal, so a slot that calls begin() starts nothing.
    state_ = State::Closed;
    emit closed();
}
