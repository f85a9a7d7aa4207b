// The stall window on the simulated clock: a transfer that moves fewer than 51,200 bytes per
// second of TimeOutSecond in a window is answered "网络异常" at the window's end, one that keeps
// up starts a new window, and an abandoned transfer never answers again. The paced server
// moves exactly the bytes the test allows between two frames.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "engine/core/Json.h"
#include "shell/http/HttpManager.h"
#include "shell/http/HttpRequest_FormData.h"
#include "shell/http/HttpRequest_JsonData.h"
#include "tests/shell/http/HttpTestSupport.h"

namespace {

using engine::Json;
using testsupport::TestServer;
using namespace Framework;
using httptest::Answers;
using httptest::WindowProbe;

// Runs handlers against paced or stalling server paths and checks in which frame they give up. A
// test starts a run, waits in AwaitBytes until the network has moved a known number of bytes while
// the simulated clock stands still, and then runs frames until the probe's window ends. That order
// matters: frames run too early would let the window close on a partial count. The probe and the
// handler add up the same frame times, so the end of the probe's window marks the frame in which
// the handler makes its decision.
class HttpStallTest : public httptest::FrameLoopTest {
protected:
    // A running handler and what it answered.
    struct Run {
        std::shared_ptr<HttpRequest> request;
        std::shared_ptr<HttpRequestHandler> handler;
        Answers answers;
    };

    // Hands request over to a handler (with a probe of its window watching from now on).
    std::unique_ptr<Run> Start(std::shared_ptr<HttpRequest> request, WindowProbe* probe = nullptr) {
        // The run lives on the heap because the callback binds the address of its answers member;
        // a Run that moved after AddListener would leave the handler with a stale address.
        auto run = std::make_unique<Run>();
        run->request = std::move(request);
        run->handler = std::make_shared<HttpRequestHandler>(run->request);
        run->handler->AddListener(run->answers.callback());
        // No frame may run between this and Handle, otherwise the probe's sum would be ahead of
        // the handler's and its window would end in a different frame.
        if (probe) Watch(*probe);
        run->handler->Handle();
        return run;
    }

    // Waits, without frames, until the handler's transfer has moved exactly these bytes.
    void AwaitBytes(const Run& run, std::uint64_t uploaded, std::uint64_t downloaded) {
        // The web request exists as soon as Handle has returned; the tests call this before their
        // first frame.
        const auto& web = run.handler->webRequest();
        ASSERT_TRUE(web);
        // Waiting for at least the expected download, then checking for equality, reports an
        // overshoot at once instead of polling until the bound runs out.
        ASSERT_TRUE(nettest::SpinUntil([&] { return web->uploadedBytes() == uploaded && web->downloadedBytes() >= downloaded; }))
            << "moved " << web->uploadedBytes() << " up, " << web->downloadedBytes() << " down";
        EXPECT_EQ(web->downloadedBytes(), downloaded);
    }

    // A request with a body of `size` bytes to the paced echo path.
    std::shared_ptr<HttpRequest_FormData> BigRequest(std::size_t size) {
        auto r = std::make_shared<HttpRequest_FormData>(server_.Url("/echo/paced"));
        // The multipart framing makes the body somewhat larger than size, so the tests take the
        // exact upload from GetData.
        r->AddParameter("blob", std::string(size, 'x'));
        return r;
    }

    void SetUp() override {
        FrameLoopTest::SetUp();
        server_.SetBehaviour("/echo/paced", {.paced = true});
        server_.SetBehaviour("/echo/stall", {.stallAfter = 100});
    }
};

TEST_F(HttpStallTest, StalledTransferIsAnsweredOnceAtTheEndOfItsWindow) {
    auto request = std::make_shared<HttpRequest_JsonData>(server_.Url("/echo/stall"));
    request->AddParameter("k", "v");
    // The body is nine bytes long, so with the 100 bytes of response the window sees 109, far
    // below the 153,600 that three seconds require.
    const std::uint64_t bodySize = request->GetData()->size();
    WindowProbe probe(3.0f);
    auto run = Start(request, &probe);
    AwaitBytes(*run, bodySize, 100);

    // The check runs after each frame except the one that ends the window, so an early answer is
    // caught in the frame where it happens.
    const int frames = RunToWindowEnd(probe, [&] { ASSERT_EQ(run->answers.size(), 0u) << "answered before the window ended"; });
    // 3 seconds at 30 frames per second: the first late tick with more than 3 seconds.
    EXPECT_GE(frames, 90);
    // The window ends once the sum exceeds 3 seconds, not when it reaches it. Ninety frames of
    // 1/30 add up to about 3, so float rounding decides whether the 90th or the 91st frame crosses
    // the line.
    EXPECT_LE(frames, 91);
    ASSERT_EQ(run->answers.size(), 1u);
    const HttpResponse_Lua& r = run->answers.last();
    EXPECT_EQ(r.requestId(), request->id);
    EXPECT_EQ(r.error(), "网络异常");
    // Text, bytes and content type are absent, not empty: the stalled transfer's 100 received
    // bytes are not passed on.
    EXPECT_FALSE(r.text().has_value());
    EXPECT_FALSE(r.bytes().has_value());
    EXPECT_FALSE(r.contentType().has_value());
    EXPECT_FALSE(run->handler->webRequest());
    EXPECT_FALSE(run->handler->IsRunning());

    // The connection was closed, so the server's stalled response ended.
    EXPECT_TRUE(nettest::SpinUntil([&] { return server_.ClientDisconnects() >= 1; }));
    // Ten simulated seconds, more than three further windows, in which a tick still counting would
    // have answered again.
    Frames(300);
    EXPECT_EQ(run->answers.size(), 1u);
    std::weak_ptr<HttpRequestHandler> weak = run->handler;
    run->handler.reset();
    EXPECT_TRUE(weak.expired()) << "the scheduler still holds an answered handler";
}

TEST_F(HttpStallTest, SlowTransferThatKeepsUpSurvivesWindowAfterWindow) {
    auto request = BigRequest(1'000'000);
    const std::uint64_t up = request->GetData()->size();
    WindowProbe probe(3.0f);
    auto run = Start(request, &probe);

    // Window 1: the upload alone keeps it alive.
    AwaitBytes(*run, up, 0);
    RunToWindowEnd(probe);
    EXPECT_EQ(run->answers.size(), 0u);
    // Despite its name the value counts both directions: after the first window it equals the
    // upload alone, later the upload plus the download so far.
    EXPECT_EQ(run->handler->LastDownloadSize(), up);
    EXPECT_EQ(run->handler->loadTime(), 0.0f);

    // Windows 2-5: 200,000 bytes each.
    std::uint64_t down = 0;
    // Each window is judged by its own growth. The large upload was used up in the first one, so
    // these four survive only because 200,000 bytes exceed the 153,600 needed.
    for (int window = 2; window <= 5; ++window) {
        server_.AllowPacedBytes(200'000);
        down += 200'000;
        AwaitBytes(*run, up, down);
        RunToWindowEnd(probe);
        ASSERT_EQ(run->answers.size(), 0u) << "window " << window;
        EXPECT_EQ(run->handler->LastDownloadSize(), up + down);
    }

    // The rest arrives: the answer is the full echo.
    server_.AllowPacedBytes(10'000'000);
    FinishTransfers();
    ASSERT_EQ(run->answers.size(), 1u);
    const HttpResponse_Lua& r = run->answers.last();
    EXPECT_FALSE(r.error().has_value());
    Json echo = Json::parse(r.text().value());
    EXPECT_EQ(echo["bodySize"], up);
    EXPECT_GT(r.bytes()->size(), down);
}

// One row of the threshold table: the time-out, the bytes let through in the second window, and
// whether the transfer is still running after it.
struct WindowCase {
    std::int32_t timeOutSecond;
    std::uint64_t movedInWindow;
    bool survives;
    // googletest finds this function through the argument's type and prints its text for the
    // parameter instead of raw bytes.
    friend void PrintTo(const WindowCase& c, std::ostream* os) {
        *os << "TimeOutSecond " << c.timeOutSecond << ", " << c.movedInWindow << " bytes in the window";
    }
};

class HttpStallThreshold : public HttpStallTest, public ::testing::WithParamInterface<WindowCase> {};

// The pairs sit on either side of the limit: 3 times 51,200 is 153,600, which survives, while one
// byte less does not. The last row moves nothing at all.
INSTANTIATE_TEST_SUITE_P(Windows, HttpStallThreshold,
                         ::testing::Values(WindowCase{3, 153'600, true}, WindowCase{3, 153'599, false},
                                           WindowCase{1, 51'200, true}, WindowCase{1, 51'199, false},
                                           WindowCase{2, 0, false}),
                         [](const ::testing::TestParamInfo<WindowCase>& p) {
                             // Gives names such as T3_153600. googletest requires them to be
                             // unique within the suite, so a new row needs a new pair of numbers.
                             return "T" + std::to_string(p.param.timeOutSecond) + "_" + std::to_string(p.param.movedInWindow);
                         });

TEST_P(HttpStallThreshold, WindowSurvivesExactlyWhenItMovedEnough) {
    const WindowCase c = GetParam();
    // The upload exceeds the largest limit in the table, so the first window survives in each row
    // and the second one alone decides.
    auto request = BigRequest(400'000);
    // This has to come before Start, because the time-out is read at hand-over.
    request->SetTimeOutSecond(c.timeOutSecond);
    const std::uint64_t up = request->GetData()->size();
    WindowProbe probe(static_cast<float>(c.timeOutSecond));
    auto run = Start(request, &probe);
    AwaitBytes(*run, up, 0);
    RunToWindowEnd(probe);  // the upload carries the first window
    ASSERT_EQ(run->answers.size(), 0u);

    server_.AllowPacedBytes(c.movedInWindow);
    AwaitBytes(*run, up, c.movedInWindow);
    const int frames = RunToWindowEnd(probe, [&] { ASSERT_EQ(run->answers.size(), 0u); });
    EXPECT_LE(frames, c.timeOutSecond * 30 + 1);
    if (c.survives) {
        EXPECT_EQ(run->answers.size(), 0u);
        EXPECT_TRUE(run->handler->IsRunning());
    } else {
        ASSERT_EQ(run->answers.size(), 1u);
        EXPECT_EQ(run->answers.last().error(), "网络异常");
        EXPECT_FALSE(run->answers.last().text().has_value());
    }
}

TEST_F(HttpStallTest, AbandonedRequestNeverAnswersAgainWhenItsTransferWouldHaveFinished) {
    auto abandoned = std::make_shared<HttpRequest_JsonData>(server_.Url("/echo/paced"));
    auto patient = std::make_shared<HttpRequest_JsonData>(server_.Url("/echo/paced"));
    // Zero switches the time-out off, so this request outlives the window that ends the other one
    // on the same stalled path.
    patient->SetTimeOutSecond(0);
    WindowProbe probe(3.0f);
    auto a = Start(abandoned, &probe);
    auto b = Start(patient);
    AwaitBytes(*a, a->request->GetData()->size(), 0);

    RunToWindowEnd(probe);
    ASSERT_EQ(a->answers.size(), 1u);
    EXPECT_EQ(a->answers.last().error(), "网络异常");
    EXPECT_EQ(b->answers.size(), 0u);

    // The server is now free to answer both; only the patient one is still listening.
    server_.AllowPacedBytes(1'000'000);
    // Waits for the patient transfer alone; the abandoned handler has already dropped its own. The
    // single frame that follows delivers the answer.
    FinishTransfersUntil([&] { return b->handler->webRequest() && b->handler->webRequest()->IsDone(); });
    ASSERT_EQ(b->answers.size(), 1u);
    EXPECT_FALSE(b->answers.last().error().has_value());
    EXPECT_EQ(Json::parse(b->answers.last().text().value())["path"], "/echo/paced");
    Frames(300);
    EXPECT_EQ(a->answers.size(), 1u);
    EXPECT_EQ(b->answers.size(), 1u);
}

TEST_F(HttpStallTest, TimeOutSecondZeroNeverTimesOut) {
    auto request = std::make_shared<HttpRequest_JsonData>(server_.Url("/echo/paced"));
    request->SetTimeOutSecond(0);
    auto run = Start(request);
    Frames(600);  // 20 seconds without a byte
    // The clock jumps an hour in one step, so the next frames run with far more time behind them
    // than any window used in these tests.
    engine::Time::AdvanceSimulated(3600);
    Frames(3);
    EXPECT_EQ(run->answers.size(), 0u);
    EXPECT_TRUE(run->handler->IsRunning());
    // The time is not even added up when the time-out is zero, so the sum stays at exactly 0.
    EXPECT_EQ(run->handler->loadTime(), 0.0f);

    server_.AllowPacedBytes(1'000'000);
    FinishTransfers();
    ASSERT_EQ(run->answers.size(), 1u);
    EXPECT_FALSE(run->answers.last().error().has_value());
}

TEST_F(HttpStallTest, TimeOutSecondIsReadWhenTheRequestIsHandedOver) {
    struct Case {
        std::int32_t atHandOver;
        std::int32_t afterwards;
    };
    // The change goes both ways: raising 1 to 10 must still end after 30 or 31 frames, and
    // lowering 3 to 1 must still take 90 or 91.
    for (const Case c : {Case{1, 10}, Case{3, 1}}) {
        SCOPED_TRACE(std::to_string(c.atHandOver) + " then " + std::to_string(c.afterwards));
        auto request = std::make_shared<HttpRequest_JsonData>(server_.Url("/echo/stall"));
        request->SetTimeOutSecond(c.atHandOver);
        WindowProbe probe(static_cast<float>(c.atHandOver));
        Watch(probe);
        Answers answers;
        HttpManager::instance()->Request(request, answers.callback());
        request->SetTimeOutSecond(c.afterwards);

        const int frames = RunToWindowEnd(probe, [&] { ASSERT_EQ(answers.size(), 0u); });
        EXPECT_GE(frames, c.atHandOver * 30);
        EXPECT_LE(frames, c.atHandOver * 30 + 1);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers.last().error(), "网络异常");
        // The listener is bound to the probe, which ends with this loop pass, so it must be
        // removed first. The extra frame lets the late pass drop the removed entry before the next
        // round registers its own.
        scheduler_->RemoveLateFrameListener(probe.listener());
        Frame();
    }
}

}  // namespace
