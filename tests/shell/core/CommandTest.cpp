/*
 * Drives commands whose completion the tests control, alone and grouped in a macro, and checks the
 * order of starts, the final status and how often completion is raised. A macro starts a group,
 * waits until all its children have completed, and then starts the next group or ends as failed.
 * Steps write to one shared journal, so the order across commands can be compared as a list, while
 * a counter attached to completedEvent sees the completions. The counter is attached before Start
 * where steps complete at once, because the whole run may then end inside that call.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "shell/core/Command.h"
#include "shell/core/MacroCommand.h"

namespace {

using Framework::Command;
using Framework::MacroCommand;
using Status = Command::Status;

// A payload for Start. Tests compare the shared pointer itself to see that the same object is
// passed on, or the id to see that the content arrived.
struct Context {
    int id = 0;
};

// Records its starts and stops in a shared journal; completes inside StartCommand when given
// an immediate status, otherwise when the test calls Complete.
class StepCommand : public Command {
public:
    // The journal is kept by reference and has to outlive the command.
    StepCommand(std::string name, std::vector<std::string>& journal, std::optional<Status> immediate = std::nullopt)
        : name_(std::move(name)), journal_(journal), immediate_(immediate) {}

    // Opens the protected OnCompleted to the tests. It has no guard against repeated calls, which
    // lets a test complete the same step twice.
    void Complete(Status s) { OnCompleted(s); }
    std::shared_ptr<Context> SeenContext() const { return ContextAs<Context>(); }
    int starts = 0;
    int stops = 0;

protected:
    void StartCommand() override {
        ++starts;
        // The name is recorded before completing, because OnCompleted may start the next command
        // within the same call. In the other order that command's name would come first in the
        // journal.
        journal_.push_back(name_);
        if (immediate_) OnCompleted(*immediate_);
    }
    void StopCommand() override {
        ++stops;
        journal_.push_back("stop " + name_);
    }

private:
    std::string name_;
    std::vector<std::string>& journal_;
    std::optional<Status> immediate_;
};

// Counts the completions of one command and remembers which command was passed.
struct CompletionCounter {
    int count = 0;
    // Used for comparing addresses only; it doesn't keep the command alive.
    const Command* last = nullptr;
    void OnCompleted(Command& c) {
        ++count;
        last = &c;
    }
    // The handler points at this counter, so the counter must live as long as the command can
    // still raise its completion.
    Command::CompletedHandler Handler() { return Command::CompletedHandler::Bind<&CompletionCounter::OnCompleted>(this); }
};

class MacroCommandTest : public ::testing::Test {
protected:
    std::shared_ptr<StepCommand> Step(const std::string& name, std::optional<Status> immediate = std::nullopt) {
        return std::make_shared<StepCommand>(name, journal, immediate);
    }
    std::vector<std::string> journal;
    // The fixture is the one owner of the macro, which the test that drops it from its own handler
    // relies on.
    std::shared_ptr<MacroCommand> macro = std::make_shared<MacroCommand>();
    CompletionCounter done;
};

TEST_F(MacroCommandTest, RunsGroupsInOrderAndChildrenOfAGroupLastFirst) {
    auto a = Step("A", Status::Success), b = Step("B", Status::Success), c = Step("C", Status::Success),
         d = Step("D", Status::Success);
    macro->AddComand(a);
    macro->AddParallelCommands({b, c});
    macro->AddComand(d);
    macro->completedEvent.Add(done.Handler());

    auto ctx = std::make_shared<Context>();
    macro->Start(ctx);

    // Everything completed synchronously inside Start.
    EXPECT_EQ(journal, (std::vector<std::string>{"A", "C", "B", "D"}));
    EXPECT_EQ(macro->status, Status::Success);
    EXPECT_EQ(done.count, 1);
    EXPECT_EQ(done.last, macro.get());
    for (const auto& s : {a, b, c, d}) {
        EXPECT_EQ(s->starts, 1);
        EXPECT_EQ(s->SeenContext(), ctx);  // one shared context for every step
        // The macro takes its handler off a child that is done, so nothing in the child refers to
        // the macro afterwards.
        EXPECT_FALSE(s->completedEvent.HasHandlers());
    }
}

TEST_F(MacroCommandTest, FailedChildFailsTheMacroOnlyAfterItsWholeGroup) {
    auto b = Step("B"), c = Step("C"), d = Step("D", Status::Success);
    macro->AddParallelCommands({b, c});
    macro->AddComand(d);
    macro->completedEvent.Add(done.Handler());
    macro->Start(engine::Value());
    // Both children of the first group are started, last one first, and wait. D would complete at
    // once, so its absence shows that the second group hasn't begun.
    EXPECT_EQ(journal, (std::vector<std::string>{"C", "B"}));

    b->Complete(Status::Fail);
    EXPECT_EQ(done.count, 0);
    EXPECT_EQ(macro->status, Status::Runing);
    EXPECT_EQ(c->stops, 0);  // a failure does not interrupt the siblings

    // The last completion is a success, yet the macro fails: B's earlier failure is remembered
    // until the group is finished.
    c->Complete(Status::Success);
    EXPECT_EQ(done.count, 1);
    EXPECT_EQ(macro->status, Status::Fail);
    EXPECT_EQ(d->starts, 0);
}

TEST_F(MacroCommandTest, SynchronousFailureStopsBeforeTheNextGroup) {
    // B would succeed if it were started, so its zero starts show that the failure of A ended the
    // run while still inside Start.
    auto a = Step("A", Status::Fail), b = Step("B", Status::Success);
    macro->AddComand(a);
    macro->AddComand(b);
    macro->completedEvent.Add(done.Handler());
    macro->Start(engine::Value());
    EXPECT_EQ(macro->status, Status::Fail);
    EXPECT_EQ(done.count, 1);
    EXPECT_EQ(b->starts, 0);
}

TEST_F(MacroCommandTest, ChildCompletingTwiceIsCountedOnce) {
    auto a = Step("A"), b = Step("B"), c = Step("C", Status::Success);
    macro->AddParallelCommands({a, b});
    macro->AddComand(c);
    macro->completedEvent.Add(done.Handler());
    macro->Start(engine::Value());

    CompletionCounter seenByOthers;
    // Added after Start, so this handler sits beside the macro's own and also sees completions
    // that the macro ignores.
    a->completedEvent.Add(seenByOthers.Handler());
    a->Complete(Status::Success);
    // The group waits for two completions. If this repeat counted, A alone would make two and C
    // would start while B is still running.
    a->Complete(Status::Success);
    EXPECT_EQ(seenByOthers.count, 2);  // the second completion is still raised
    EXPECT_EQ(c->starts, 0);           // but it does not advance the macro
    EXPECT_EQ(done.count, 0);

    b->Complete(Status::Success);
    EXPECT_EQ(c->starts, 1);
    EXPECT_EQ(done.count, 1);
    EXPECT_EQ(macro->status, Status::Success);
}

TEST_F(MacroCommandTest, StopStopsOnlyRunningChildrenAndTheMacroNeverCompletes) {
    // C completes inside Start and B keeps running, so Stop meets one child of each kind.
    auto b = Step("B"), c = Step("C", Status::Success), d = Step("D", Status::Success);
    macro->AddParallelCommands({b, c});
    macro->AddComand(d);
    macro->completedEvent.Add(done.Handler());
    macro->Start(engine::Value());

    macro->Stop();
    EXPECT_EQ(b->stops, 1);
    EXPECT_EQ(c->stops, 0);
    EXPECT_EQ(b->status, Status::Runing);  // Stop leaves the status alone
    EXPECT_EQ(macro->status, Status::Runing);

    // A late completion of a stopped child must not revive the run. D would start here if the
    // macro were still listening to B.
    b->Complete(Status::Success);  // the macro's handler is gone
    EXPECT_EQ(d->starts, 0);
    EXPECT_EQ(done.count, 0);
    EXPECT_EQ(macro->status, Status::Runing);
}

TEST_F(MacroCommandTest, MacroRunsAsAChildOfAnotherMacro) {
    auto inner = std::make_shared<MacroCommand>();
    auto x = Step("X"), y = Step("Y", Status::Success), z = Step("Z", Status::Success);
    inner->AddComand(x);
    inner->AddComand(y);
    macro->AddComand(inner);
    macro->AddComand(z);
    macro->completedEvent.Add(done.Handler());
    auto ctx = std::make_shared<Context>();
    macro->Start(ctx);
    EXPECT_EQ(journal, (std::vector<std::string>{"X"}));

    // One call runs the rest: X ends, Y starts and ends, the inner macro completes, and that
    // completion makes the outer macro start Z.
    x->Complete(Status::Success);
    EXPECT_EQ(journal, (std::vector<std::string>{"X", "Y", "Z"}));
    // The inner macro hands the context it was started with on to its own steps.
    EXPECT_EQ(y->SeenContext(), ctx);
    EXPECT_EQ(inner->status, Status::Success);
    EXPECT_EQ(done.count, 1);
}

TEST_F(MacroCommandTest, OwnerMayDropTheMacroFromItsCompletionHandler) {
    auto a = Step("A");
    macro->AddComand(a);
    std::weak_ptr<MacroCommand> weak = macro;
    // The handler resets the fixture's own pointer, the last owner, while the macro is still
    // raising its event. The macro has to stay valid until that call returns.
    std::shared_ptr<MacroCommand>* owner = &macro;
    int calls = 0;
    macro->completedEvent.Add(Command::CompletedHandler([owner, &calls](Command&) {
        ++calls;
        owner->reset();
    }));
    macro->Start(engine::Value());
    a->Complete(Status::Success);
    EXPECT_EQ(calls, 1);
    // Nothing may hold the macro once the call is over, although its child A is still alive.
    EXPECT_TRUE(weak.expired());
}

TEST_F(MacroCommandTest, RefusesGroupsThatCouldNeverComplete) {
    EXPECT_THROW(macro->Start(engine::Value()), engine::InvalidOperationError);
    EXPECT_THROW(macro->AddParallelCommands({}), engine::ArgumentError);
    // One null child rejects the whole group, and the valid step beside it isn't added either, as
    // the count of 0 below confirms.
    EXPECT_THROW(macro->AddParallelCommands({Step("A"), nullptr}), engine::ArgumentError);
    EXPECT_THROW(macro->AddComand(nullptr), engine::ArgumentError);
    EXPECT_EQ(macro->groupCount(), 0);
    macro->Stop();  // nothing to stop, and no failure
}

TEST(Command, StopCallsStopCommandOnlyWhileRunning) {
    std::vector<std::string> journal;
    struct Case {
        std::optional<Status> completion;
        int expectedStops;
    };
    // Without a completion the command is still running and Stop reaches StopCommand once. After
    // success or failure Stop does nothing and the final status stays.
    for (const Case& tc : {Case{std::nullopt, 1}, Case{Status::Success, 0}, Case{Status::Fail, 0}}) {
        auto cmd = std::make_shared<StepCommand>("S", journal);
        CompletionCounter done;
        cmd->completedEvent.Add(done.Handler());
        cmd->Start(engine::Value(7));
        if (tc.completion) cmd->Complete(*tc.completion);
        // The count is 0 or 1 depending on the case, so it is saved to show that Stop adds nothing
        // to it.
        const int raisedBefore = done.count;
        cmd->Stop();
        EXPECT_EQ(cmd->stops, tc.expectedStops);
        EXPECT_EQ(cmd->status, tc.completion.value_or(Status::Runing));
        EXPECT_EQ(done.count, raisedBefore);  // Stop never raises the completion
    }
}

TEST(Command, StartStoresTheContextAndResetsTheStatus) {
    std::vector<std::string> journal;
    auto cmd = std::make_shared<StepCommand>("S", journal);
    // A command reports Runing before its first Start as well, so this status alone doesn't tell
    // whether it was started.
    EXPECT_EQ(cmd->status, Status::Runing);
    EXPECT_TRUE(cmd->context().IsNil());

    cmd->Start(engine::Value("first"));
    cmd->Complete(Status::Fail);
    EXPECT_EQ(cmd->status, Status::Fail);

    // Starting again replaces the text context with an object and clears the failure left by the
    // first run.
    cmd->Start(std::make_shared<Context>(Context{42}));
    EXPECT_EQ(cmd->status, Status::Runing);
    ASSERT_NE(cmd->SeenContext(), nullptr);
    EXPECT_EQ(cmd->SeenContext()->id, 42);

    cmd->Start(engine::Value(3));  // not an object: the typed view is empty
    EXPECT_EQ(cmd->SeenContext(), nullptr);
    EXPECT_EQ(cmd->context().AsInt(), 3);
}

}  // namespace
