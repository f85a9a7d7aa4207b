/*
 * Checks when two delegates count as equal, how an event uses that equality to remove handlers,
 * and what a log capture records. Handlers append short names to a shared vector, so one
 * comparison shows which of them ran, how often and in what order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Delegate.h"
#include "engine/core/Event.h"
#include "engine/log/Log.h"

namespace {

struct Target {
    // Not owned: the vector must outlive the target and every delegate bound to it.
    std::vector<std::string>* calls;
    std::string name;
    void OnA(int) { calls->push_back(name + ".A"); }
    void OnB(int) { calls->push_back(name + ".B"); }
};

using IntHandler = engine::Delegate<void(int)>;

// Both bodies are empty because these two are only compared, never called.
void FreeA(int) {}
void FreeB(int) {}

TEST(Delegate, EqualityBySameMethodOnSameTarget) {
    std::vector<std::string> calls;
    Target t1{&calls, "t1"}, t2{&calls, "t2"};
    auto a1 = IntHandler::Bind<&Target::OnA>(&t1);
    EXPECT_EQ(a1, IntHandler::Bind<&Target::OnA>(&t1));
    EXPECT_NE(a1, IntHandler::Bind<&Target::OnB>(&t1));
    EXPECT_NE(a1, IntHandler::Bind<&Target::OnA>(&t2));
    EXPECT_EQ(IntHandler::FromFunction(&FreeA), IntHandler::FromFunction(&FreeA));
    EXPECT_NE(IntHandler::FromFunction(&FreeA), IntHandler::FromFunction(&FreeB));

    IntHandler lambda([&](int) { calls.push_back("l"); });
    // A copy equals its source, while a separately written lambda with the same signature does
    // not. That is what lets a kept handler be removed later.
    IntHandler copy = lambda;
    EXPECT_EQ(lambda, copy);
    EXPECT_NE(lambda, IntHandler([](int) {}));
    EXPECT_NE(lambda, a1);
    EXPECT_EQ(IntHandler(), IntHandler(nullptr));
}

TEST(Event, AddTwiceRunsTwiceRemoveTakesOneAndRaiseUsesSnapshot) {
    std::vector<std::string> calls;
    Target t{&calls, "t"};
    engine::Event<int> ev;
    auto a = IntHandler::Bind<&Target::OnA>(&t);
    ev += a;
    ev += a;
    ev += IntHandler::Bind<&Target::OnB>(&t);
    ev.Invoke(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"t.A", "t.A", "t.B"}));
    // One of the two equal entries goes, so a still runs once.
    ev -= a;
    calls.clear();
    ev.Invoke(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"t.A", "t.B"}));

    // A handler that removes the others during a raise does not stop them in this raise.
    engine::Event<int> ev2;
    // Declared before first, whose body names it for the removal.
    IntHandler second([&](int) { calls.push_back("second"); });
    IntHandler first([&](int) { calls.push_back("first"); ev2 -= second; });
    ev2 += first;
    ev2 += second;
    calls.clear();
    ev2.Invoke(0);
    ev2.Invoke(0);
    // The first raise still reaches second although first has just removed it; the second raise
    // runs first alone.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "first"}));
}

TEST(Log, CaptureSeesEveryLevelWithItsType) {
    engine::LogCapture cap;
    engine::Log::Info("i");
    engine::Log::Warning("w");
    engine::Log::Error("e");
    engine::Log::Assert("a");
    engine::Log::Exception("x", "trace");
    ASSERT_EQ(cap.Lines().size(), 5u);
    EXPECT_TRUE(cap.Contains(engine::LogType::Log, "i"));
    EXPECT_TRUE(cap.Contains(engine::LogType::Warning, "w"));
    EXPECT_TRUE(cap.Contains(engine::LogType::Error, "e"));
    EXPECT_TRUE(cap.Contains(engine::LogType::Assert, "a"));
    // Index 4 is the exception, the fifth line logged, and the only one given a stack trace.
    EXPECT_EQ(cap.Lines()[4].stackTrace, "trace");
    EXPECT_EQ(cap.Lines()[4].type, engine::LogType::Exception);
}

}  // namespace
