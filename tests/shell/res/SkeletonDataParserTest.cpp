// The skeleton-file parsers on their own: the two file forms (binary "DBDT" even when stored
// as a text asset), completion delegates, the worker-thread parse polled by the Scheduler,
// its failure hand-over and StopParse. Frames run on the simulated clock; the worker is
// waited for by running frames, yielding between them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/TextAsset.h"
#include "engine/core/Errors.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/skeletal/BinaryDataParser.h"
#include "shell/core/Scheduler.h"
#include "shell/res/GlobalCache.h"
#include "shell/res/SkeletonDataAsyncParser.h"
#include "shell/res/SkeletonDataSyncParser.h"

namespace {

using engine::Time;
using Tovik::SkeletonDataAsyncParser;
using Tovik::SkeletonDataParser;
using Tovik::SkeletonDataSyncParser;
using SkeletonDataPtr = SkeletonDataParser::SkeletonDataPtr;

// Checks that skeleton data is read from JSON text and from binary, and how the result reaches its
// listeners. The synchronous parser returns the data and calls the listeners within Parse. The
// asynchronous one returns null, parses on a worker that sets isDone, and hands over the result or
// the error in a later frame, through a tick registered with the Scheduler. Its tests therefore
// need a Scheduler in a running scene, and they treat "worker done" and "handed over" as two
// separate moments.
const char* kFrog = R"({"name": "Frog", "frameRate": 20, "armature": [{"name": "Frog",
    "animation": [{"name": "jump", "duration": 10}]}]})";

std::shared_ptr<engine::TextAsset> Text(const std::string& s) { return std::make_shared<engine::TextAsset>(s, "Frog_ske"); }

TEST(SkeletonDataSyncParserTest, ParsesBothFormsAndCompletesAtOnce) {
    // Encoded from the same JSON, so one set of expectations holds for both forms.
    const engine::Bytes binary = engine::skeletal::BinaryDataParser::Encode(engine::Json::parse(kFrog));
    struct Case {
        const char* what;
        std::shared_ptr<engine::TextAsset> file;
        bool binary;
    };
    const Case cases[] = {
        {"JSON text", Text(kFrog), false},
        {"DBDT bytes stored as a text asset", std::make_shared<engine::TextAsset>(binary, "Frog_ske.txt"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SkeletonDataSyncParser parser;
        std::vector<SkeletonDataPtr> got;
        parser.completeEvent.push_back(SkeletonDataParser::CompleteListener([&](SkeletonDataPtr d) { got.push_back(d); }));
        // Placed between two recording listeners: the result must be recorded twice, which shows
        // that the third listener ran although this one threw.
        parser.completeEvent.push_back(SkeletonDataParser::CompleteListener([](SkeletonDataPtr) {
            throw engine::InvalidOperationError("a failing listener does not stop the others");
        }));
        parser.completeEvent.push_back(SkeletonDataParser::CompleteListener([&](SkeletonDataPtr d) { got.push_back(d); }));
        // A new capture for each case, so the logged message has to come from this parse and not
        // from the previous round.
        engine::LogCapture log;
        SkeletonDataPtr result = parser.Parse("Frog", c.file, 2.0f);
        EXPECT_EQ(parser.IsBinaryData(), c.binary);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->name, "Frog");
        EXPECT_FLOAT_EQ(result->scale, 2.0f);
        ASSERT_NE(result->GetArmature("Frog"), nullptr);
        // Durations are given in frames and stored in seconds: 10 frames at a frame rate of 20
        // make 0.5.
        EXPECT_FLOAT_EQ(result->GetArmature("Frog")->GetAnimation("jump")->duration, 0.5f);
        EXPECT_EQ(got, (std::vector<SkeletonDataPtr>{result, result}));
        EXPECT_TRUE(log.ContainsText("a failing listener does not stop the others"));
    }
    SkeletonDataSyncParser parser;
    EXPECT_THROW(parser.Parse("Frog", nullptr, 1.0f), engine::ArgumentError);
}

class SkeletonDataAsyncParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Time::UseSimulatedClock(1.0 / 30.0);
        starter = scene.CreateObject("Starter");
        // The asynchronous parser is polled through the Scheduler and refuses to start without
        // one, so it is put in the scene and a frame is run before each test.
        scheduler = starter->AddComponent<Framework::Scheduler>();
        player.RunFrame();
    }
    void TearDown() override {
        scene.Clear();
        Time::Reset();
    }
    // Runs frames until done() holds; the worker gets the processor between frames.
    template <class F>
    bool RunUntil(F done, int bound = 1000000) {
        // Bounded by a number of frames and not by time, because the clock is simulated and moves
        // only with the frames. A worker that never finishes ends in a failed check instead of a
        // hang.
        for (int i = 0; i < bound; ++i) {
            if (done()) return true;
            player.RunFrame();
            std::this_thread::yield();
        }
        return done();
    }
    // Spins (without frames) until the worker has set isDone.
    static bool WaitDone(const SkeletonDataAsyncParser& p, int bound = 100000000) {
        // Runs no frames on purpose, since a frame would hand the result over and hide the state
        // between the two steps. The acquire load makes what the worker published through isDone
        // visible to this thread.
        for (int i = 0; i < bound && !p.isDone.load(std::memory_order_acquire); ++i) std::this_thread::yield();
        return p.isDone.load(std::memory_order_acquire);
    }

    engine::LogCapture log;
    engine::Scene scene;
    engine::Player player{scene};
    engine::Ref<engine::SceneObject> starter;
    engine::Ref<Framework::Scheduler> scheduler;
};

TEST_F(SkeletonDataAsyncParserTest, CompletesOnTheMainThreadAtAFrameAfterTheWorker) {
    auto parser = std::make_shared<SkeletonDataAsyncParser>();
    std::vector<SkeletonDataPtr> got;
    std::thread::id calledOn;
    parser->completeEvent.push_back(SkeletonDataParser::CompleteListener([&](SkeletonDataPtr d) {
        got.push_back(d);
        calledOn = std::this_thread::get_id();
    }));
    EXPECT_EQ(parser->Parse("Frog", Text(kFrog), 1.0f), nullptr) << "the result comes later";
    EXPECT_TRUE(parser->isParsing());
    // The one entry is the tick that polls the worker; it has to be gone again at the end of the
    // test.
    EXPECT_EQ(scheduler->frameCounters().size(), 1u);

    // Done on the worker is not yet complete: the hand-over waits for the next frame.
    ASSERT_TRUE(WaitDone(*parser));
    EXPECT_TRUE(got.empty());
    player.RunFrame();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(got[0]);
    EXPECT_EQ(got[0]->name, "Frog");
    // Frames run on the test's own thread, so equal ids mean that the listener was called from
    // RunFrame and not from the worker.
    EXPECT_EQ(calledOn, std::this_thread::get_id());
    EXPECT_FALSE(parser->isParsing());
    // Further frames would show a second completion, and they let the tick's removal take effect
    // before the list is checked.
    player.RunFrames(2);
    EXPECT_EQ(got.size(), 1u) << "completed once";
    EXPECT_TRUE(scheduler->frameCounters().empty()) << "the tick unregistered itself";
}

TEST_F(SkeletonDataAsyncParserTest, FailureIsHandedToTheMainThreadWithoutCompleting) {
    auto parser = std::make_shared<SkeletonDataAsyncParser>();
    bool completed = false;
    std::vector<std::string> errors;
    parser->completeEvent.push_back(SkeletonDataParser::CompleteListener([&](SkeletonDataPtr) { completed = true; }));
    parser->errorEvent.push_back(SkeletonDataAsyncParser::ErrorListener([&](const std::string& e) { errors.push_back(e); }));
    // This is valid JSON with a number where the armature list belongs, so the failure comes from
    // reading the structure and not from the JSON syntax.
    parser->Parse("Frog", Text("{\"armature\": 5}"), 1.0f);
    ASSERT_TRUE(RunUntil([&] { return !parser->isParsing(); }));
    EXPECT_FALSE(completed);
    ASSERT_EQ(errors.size(), 1u);
    // Only the mention of "armature" is required; the rest of the wording is left open.
    EXPECT_NE(errors[0].find("armature"), std::string::npos) << errors[0];
    EXPECT_EQ(parser->error(), errors[0]);
    EXPECT_TRUE(log.ContainsText("skeleton data \"Frog\" could not be parsed: "));
    player.RunFrame();  // removal from the Scheduler takes effect at its next pass
    EXPECT_TRUE(scheduler->frameCounters().empty());
}

TEST_F(SkeletonDataAsyncParserTest, StopParseDropsTheResult) {
    auto parser = std::make_shared<SkeletonDataAsyncParser>();
    bool completed = false;
    parser->completeEvent.push_back(SkeletonDataParser::CompleteListener([&](SkeletonDataPtr) { completed = true; }));
    parser->Parse("Frog", Text(kFrog), 1.0f);
    parser->Dispose();
    EXPECT_TRUE(parser->isStopped());
    EXPECT_FALSE(parser->isParsing());
    // The parse was stopped before any frame ran, so a result still due to be handed over would
    // show up in these frames.
    player.RunFrames(3);
    EXPECT_FALSE(completed);
    // Dropping the parser while the abandoned worker may still run is safe: the worker holds it.
    std::weak_ptr<SkeletonDataAsyncParser> weak = parser;
    parser.reset();
    // The pointer expires only when the last owner lets go, so this waits for the worker to end.
    // It also shows that nothing else, such as a tick left in the Scheduler, still holds the
    // parser.
    for (int i = 0; i < 100000000 && !weak.expired(); ++i) std::this_thread::yield();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(completed);

    // A worker that has finished but whose result was not handed over yet is stopped too.
    auto finished = std::make_shared<SkeletonDataAsyncParser>();
    finished->completeEvent.push_back(SkeletonDataParser::CompleteListener([&](SkeletonDataPtr) { completed = true; }));
    finished->Parse("Frog", Text(kFrog), 1.0f);
    ASSERT_TRUE(WaitDone(*finished));
    // Stops the parser in the gap between isDone and the next frame. No frame may run after
    // WaitDone, or the result would already have been delivered.
    finished->StopParse();
    player.RunFrames(3);
    EXPECT_FALSE(completed);
    EXPECT_TRUE(finished->isStopped());
}

TEST_F(SkeletonDataAsyncParserTest, NeedsARunningSchedulerAndStartsOnce) {
    auto parser = std::make_shared<SkeletonDataAsyncParser>();
    // Keeps the reference so that the static instance can be emptied for a single call and put
    // back before the parser is used again.
    auto keep = Framework::Scheduler::instance;
    Framework::Scheduler::instance.Reset();
    EXPECT_THROW(parser->Parse("Frog", Text(kFrog), 1.0f), engine::InvalidOperationError);
    Framework::Scheduler::instance = keep;
    // The refused start leaves the parser idle, which is why the same object can be started below.
    EXPECT_FALSE(parser->isParsing());

    parser->Parse("Frog", Text(kFrog), 1.0f);
    // A second start is refused while the first parse has not been handed over, even if the worker
    // has already finished.
    EXPECT_THROW(parser->StartParse(), engine::InvalidOperationError);
    // Lets the parse finish, so that TearDown doesn't clear the scene while one is still under
    // way.
    ASSERT_TRUE(RunUntil([&] { return !parser->isParsing(); }));
}

TEST(GlobalCacheTest, InitialValuesAndReset) {
    using Core::GlobalCache;
    // Run once on the untouched values and once after Reset, so both must agree. The first run
    // relies on nothing earlier in the process having changed them.
    auto check = [] {
        EXPECT_EQ(GlobalCache::Vector2, engine::Vector2(0, 0));
        EXPECT_EQ(GlobalCache::Vector3, engine::Vector3(0, 0, 0));
        EXPECT_EQ(GlobalCache::Color, (engine::Color{0, 0, 0, 1}));
        EXPECT_EQ(GlobalCache::ColorStates, GlobalCache::ColorStateSet{});
        // The state colours start fully transparent, unlike the plain Color above, whose alpha
        // starts at 1.
        EXPECT_EQ(GlobalCache::ColorStates.normalColor, (engine::Color{0, 0, 0, 0}));
        EXPECT_EQ(GlobalCache::ColorStates.colorMultiplier, 0.0f);
        EXPECT_TRUE(GlobalCache::ListCacheBoneTimelines.empty());
        EXPECT_TRUE(GlobalCache::ListCacheSlotTimelines.empty());
        EXPECT_TRUE(GlobalCache::ListCacheConstraintTimelines.empty());
        EXPECT_TRUE(GlobalCache::IntHashSet.empty());
    };
    check();
    // Changes one of each kind of state, a plain value, a list and a set, so that a Reset that
    // misses one of these fails the second check.
    GlobalCache::Color = engine::Color{1, 1, 1, 1};
    GlobalCache::ListCacheBoneTimelines.push_back({"head", nullptr, true});
    GlobalCache::IntHashSet.insert(7);
    GlobalCache::Reset();
    check();
}

}  // namespace
