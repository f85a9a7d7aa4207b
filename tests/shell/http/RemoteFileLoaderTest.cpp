// RemoteFileLoader against the loopback server, with real Lua callbacks, driven by the frame
// loop on the simulated clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Errors.h"
#include "engine/script/LuaState.h"
#include "shell/http/RemoteFileLoader.h"
#include "tests/shell/http/HttpTestSupport.h"

namespace {

using testsupport::TestServer;
using Framework::RemoteFileLoader;

// Lets Lua itself hold the evidence: the callbacks append to the global table calls, and the tests
// query it through Check. Nothing is delivered until frames run, so a test starts a load, then
// drives FinishTransfers or Frames, then checks.
class RemoteFileLoaderTest : public httptest::FrameLoopTest {
protected:
    void SetUp() override {
        // This override hides the base version, which therefore has to be called by hand.
        FrameLoopTest::SetUp();
        // Each callback records what it was given: the call object (or nil) and the data.
        lua_.DoString(R"(
            calls = {}
            owner = { name = "lesson" }
            function onDone(self, data)
                calls[#calls + 1] = { kind = "done", self = self, data = data }
            end
            function onFail(self, err)
                calls[#calls + 1] = { kind = "fail", self = self, err = err }
            end
        )");
    }

    // Each flag set to false passes null for that argument. The loader comes in a shared_ptr
    // because Load refuses one that is not owned that way.
    std::shared_ptr<RemoteFileLoader> Loader(const std::string& path, bool withDone = true, bool withFail = true,
                                             bool withOwner = true) {
        return std::make_shared<RemoteFileLoader>(
            server_.Url(path), withDone ? lua_.GetFunction("onDone") : nullptr, withFail ? lua_.GetFunction("onFail") : nullptr,
            withOwner ? lua_.GetTable("owner") : nullptr);
    }
    // The text is a Lua expression, and a false or nil result raises a Lua error.
    void Check(const std::string& assertion) { lua_.DoString("assert(" + assertion + ")"); }

    // Googletest builds a new fixture for each test, so globals such as calls and lastError do not
    // carry over.
    engine::script::LuaState lua_;
};

TEST_F(RemoteFileLoaderTest, SuccessHandsTheBytesWithTheCallObjectFirst) {
    auto loader = Loader("/bytes/70000");
    loader->Load();
    EXPECT_TRUE(loader->IsLoading());
    Check("#calls == 0");
    FinishTransfers();
    Check("#calls == 1 and calls[1].kind == 'done' and calls[1].self == owner");
    // Lua counts bytes from 1, hence i - 1. The step of 997 samples 71 positions across the data;
    // at i = 998, for example, the expected byte is 997 % 251 = 244.
    lua_.DoString(R"(
        local d = calls[1].data
        assert(#d == 70000, #d)
        for i = 1, #d, 997 do assert(d:byte(i) == (i - 1) % 251, i) end
    )");
    EXPECT_FALSE(loader->IsLoading());
    EXPECT_FALSE(loader->HasCallbacks()) << "the callbacks are dropped after the answer";
    EXPECT_EQ(server_.LastRequest("/bytes/70000")->method, "GET");
}

TEST_F(RemoteFileLoaderTest, FailureHandsTheErrorText) {
    struct Case {
        std::string path;
        TestServer::Behaviour behaviour;
        std::string error;  // a prefix of the text
    };
    const Case cases[] = {
        {"/missing.ab", {}, "HTTP/1.1 404 Not Found"},
        {"/bytes/10", {.status = 500}, "HTTP/1.1 500 Internal Server Error"},
        {"/bytes/20", {.dropBeforeHeaders = true}, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server_.SetBehaviour(c.path, c.behaviour);
        auto loader = Loader(c.path);
        loader->Load();
        FinishTransfers();
        ++n;
        // The table keeps growing over the loop, so a count of exactly n shows that each failure
        // made one call and no more.
        Check("#calls == " + std::to_string(n) + " and calls[#calls].kind == 'fail' and calls[#calls].self == owner");
        lua_.DoString("lastError = calls[#calls].err");
        Check("type(lastError) == 'string' and #lastError > 0");
        // Only the start is compared, 22 characters for the 404 line, so the text may go on after
        // it.
        if (!c.error.empty()) Check("lastError:sub(1, " + std::to_string(c.error.size()) + ") == '" + c.error + "'");
    }
}

TEST_F(RemoteFileLoaderTest, WithoutCallbacksOrCallObject) {
    // No complete callback: the bytes are dropped silently.
    auto silent = Loader("/bytes/100", false, true);
    silent->Load();
    FinishTransfers();
    Check("#calls == 0");

    // No call object: the callback still gets a first argument, nil.
    auto bare = Loader("/bytes/5", true, true, false);
    bare->Load();
    FinishTransfers();
    Check("#calls == 1 and calls[1].kind == 'done' and calls[1].self == nil and #calls[1].data == 5");

    auto bareFail = Loader("/nothing", true, true, false);
    bareFail->Load();
    FinishTransfers();
    Check("#calls == 2 and calls[2].kind == 'fail' and calls[2].self == nil and calls[2].err ~= nil");
    // A missing callback or call object is an ordinary case and must not leave a log line.
    EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(RemoteFileLoaderTest, ServerThatNeverAnswersFailsAfterSixtySeconds) {
    server_.SetBehaviour("/bytes/1000", {.stallAfter = 10});
    auto loader = Loader("/bytes/1000");
    loader->Load();
    // The socket works in real time while the frames advance a simulated clock, so the request
    // must have reached the server before simulated seconds are spent.
    ASSERT_TRUE(nettest::SpinUntil([&] { return server_.RequestCount() == 1; }));
    // At 30 frames a second this is 59 seconds, just short of the limit. The extra second below
    // reaches it, and the two frames after that let the loop notice and call back.
    Frames(59 * 30);
    Check("#calls == 0");
    engine::Time::AdvanceSimulated(1.0);
    Frames(2);
    Check("#calls == 1 and calls[1].kind == 'fail' and calls[1].err == '" + std::string(engine::WebRequest::TimeoutError) + "'");
    EXPECT_FALSE(loader->IsLoading());
}

TEST_F(RemoteFileLoaderTest, CancelDuringTheTransferCallsNothingEver) {
    server_.SetBehaviour("/bytes/300000", {.paced = true});
    auto cancelled = Loader("/bytes/300000");
    // Same path, but never cancelled before its answer: it shows that Cancel ends one transfer and
    // not its neighbour.
    auto twin = Loader("/bytes/300000");
    cancelled->Load();
    twin->Load();
    server_.AllowPacedBytes(1000);
    // Waiting until the allowance is used up makes sure that the cancel falls in the middle of a
    // transfer.
    ASSERT_TRUE(nettest::SpinUntil([&] { return server_.PacedBytesLeft() == 0; }));
    Frames(3);

    cancelled->Cancel();
    EXPECT_FALSE(cancelled->IsLoading());
    EXPECT_FALSE(cancelled->HasCallbacks());
    EXPECT_EQ(engine::WebRequest::InFlightCount(), 1u) << "the cancelled transfer is gone, the twin runs";
    // Now the server would finish both transfers; only the twin is still there to hear it.
    server_.AllowPacedBytes(10'000'000);
    FinishTransfers();
    // Runs past the sixty-second limit, so a timeout still pending for the cancelled loader would
    // show up as a second call.
    Frames(61 * 30);
    Check("#calls == 1 and calls[1].kind == 'done' and #calls[1].data == 300000");
    cancelled->Cancel();  // a second cancel does nothing
    Check("#calls == 1");
}

TEST_F(RemoteFileLoaderTest, LoadIsRefusedWhileRunningOrWithoutAScheduler) {
    // The stalled answer keeps the first load running, so the second Load is certain to meet it.
    server_.SetBehaviour("/bytes/10", {.stallAfter = 1});
    auto loader = Loader("/bytes/10");
    loader->Load();
    EXPECT_THROW(loader->Load(), engine::InvalidOperationError);
    loader->Cancel();

    // A plain local object, with no shared_ptr that a running load could share to keep it alive.
    RemoteFileLoader unowned(server_.Url("/bytes/10"), nullptr, nullptr, nullptr);
    EXPECT_THROW(unowned.Load(), engine::InvalidOperationError);

    // This loader is properly owned; what it lacks is the scene content that would run its
    // routine.
    scene_.Clear();
    EXPECT_THROW(Loader("/bytes/10")->Load(), engine::InvalidOperationError);
}

TEST_F(RemoteFileLoaderTest, CallbackErrorReachesTheLogAndTheLoaderIsDoneWithIt) {
    lua_.DoString("function explode(self, data) error('lesson script broke') end");
    auto loader = std::make_shared<RemoteFileLoader>(server_.Url("/bytes/3"), lua_.GetFunction("explode"), nullptr, nullptr);
    // Watches the loader's lifetime without extending it.
    std::weak_ptr<RemoteFileLoader> weak = loader;
    loader->Load();
    loader.reset();  // the routine holds it while it runs
    EXPECT_FALSE(weak.expired());
    FinishTransfers();
    // The script error ends up in the log and does not escape through the frame loop. The loader
    // is released all the same, so a broken callback does not keep it alive.
    EXPECT_TRUE(log_.ContainsText("lesson script broke"));
    EXPECT_TRUE(weak.expired());
}

}  // namespace
