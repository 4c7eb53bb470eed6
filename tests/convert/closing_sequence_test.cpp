/*
 * Checks the order in which leaving goes through its steps: stop a run, cancel an adding, end the
 * tools, report closed. A fake window answers the sequence's questions from flags and writes each
 * request into a list, which the tests compare with the expected order. The first test covers
 * which steps are skipped or waited for, the second how long the tools are waited for.
 */
#include "convert/closing_sequence.h"

#include "wait_until.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The window's side of leaving, played by flags; every step it is asked for is written down.
struct FakeWindow {
    bool running = false;
    bool adding = false;
    bool endsAtOnce = false; // the run and the adding report their end from inside the request
    // Each look takes one off, so 3 answers true three times and false from then on; the check
    // before the decrement keeps the count from going below zero.
    int toolsLeft = 0;       // looks at the tools before they are all gone
    QStringList steps;
    // The lambdas hold this object's address, so a FakeWindow must stay where it was built. The
    // flags and the list stand before the sequence and so exist before it and outlive it.
    ClosingSequence sequence{ClosingSequence::Steps{
        [this] { return running; },
        [this] {
            steps << QStringLiteral("stop run");
            if (endsAtOnce) {
                // The flag falls before the report, so a question asked from inside runEnded()
                // already gets the new answer.
                running = false;
                sequence.runEnded();
            }
        },
        [this] { return adding; },
        [this] {
            steps << QStringLiteral("cancel add");
            if (endsAtOnce) {
                adding = false;
                sequence.addEnded();
            }
        },
        [this] { steps << QStringLiteral("end tools"); },
        [this] { return toolsLeft > 0 && toolsLeft-- > 0; },
    }};

    FakeWindow() {
        QObject::connect(&sequence, &ClosingSequence::closed,
                         [this] { steps << QStringLiteral("closed"); });
    }
};

} // namespace

TEST(ClosingSequence, EachStepWaitsForTheOneBefore) {
    struct Case {
        const char* what;
        bool running, adding, endsAtOnce;
        QStringList steps;
    };
    const QStringList all{QStringLiteral("stop run"), QStringLiteral("cancel add"),
                          QStringLiteral("end tools"), QStringLiteral("closed")};
    const Case cases[] = {
        {"idle", false, false, false, {QStringLiteral("end tools"), QStringLiteral("closed")}},
        {"run and add, ends reported at once", true, true, true, all},
        {"run and add, ends reported later", true, true, false, all},
        {"add only",
         false,
         true,
         false,
         {QStringLiteral("cancel add"), QStringLiteral("end tools"), QStringLiteral("closed")}},
    };
    for (const Case& c : cases) {
        FakeWindow window;
        window.running = c.running;
        window.adding = c.adding;
        window.endsAtOnce = c.endsAtOnce;
        window.sequence.begin();
        // Only a run that reports late leaves the sequence standing in StoppingRun; with
        // endsAtOnce it has gone through to Closed by the time begin() returns.
        if (!c.endsAtOnce && c.running) {
            EXPECT_EQ(window.sequence.state(), ClosingSequence::State::StoppingRun) << c.what;
            window.sequence.addEnded(); // out of turn: changes nothing
            window.sequence.begin();    // a second close while leaving: nothing either
            EXPECT_EQ(window.steps, QStringList{QStringLiteral("stop run")}) << c.what;
            window.running = false;
            window.sequence.runEnded();
        }
        if (!c.endsAtOnce && c.adding) {
            EXPECT_EQ(window.sequence.state(), ClosingSequence::State::StoppingAdd) << c.what;
            window.adding = false;
            window.sequence.addEnded();
        }
        EXPECT_EQ(window.steps, c.steps) << c.what;
        EXPECT_EQ(window.sequence.state(), ClosingSequence::State::Closed) << c.what;
    }
}

TEST(ClosingSequence, ClosesAsSoonAsTheToolsHaveGoneOrTheirGraceIsOver) {
    FakeWindow window;
    window.toolsLeft = 3; // gone at the third look
    window.sequence.begin();
    EXPECT_EQ(window.sequence.state(), ClosingSequence::State::EndingTools);
    // Half the grace is allowed, so only the tools' going can end this wait in time; running into
    // the full grace would fail the test.
    EXPECT_TRUE(waitUntil([&] { return window.sequence.state() == ClosingSequence::State::Closed; },
                          ClosingSequence::ToolsGraceMs / 2));
    EXPECT_EQ(window.steps.count(QStringLiteral("closed")), 1);

    FakeWindow deaf;
    deaf.toolsLeft = 1 << 30; // never goes: the grace ends the wait
    deaf.sequence.begin();
    EXPECT_TRUE(waitUntil([&] { return deaf.sequence.state() == ClosingSequence::State::Closed; },
                          ClosingSequence::ToolsGraceMs + 3000));
    EXPECT_EQ(deaf.steps.count(QStringLiteral("closed")), 1);
}
