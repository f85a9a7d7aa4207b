// The remote loader against a real HTTP server on loopback: delivery by resource type, HTTP
// errors, the idle and whole-request time-outs on the simulated clock, and progress.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/assets/AudioClip.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "tests/support/TestServer.h"
#include "engine/net/WebRequest.h"
#include "shell/res/RemoteResLoader.h"
#include "tests/engine/audio/TestWav.h"
#include "tests/shell/res/ResTestSupport.h"

namespace restest {
namespace {

using testsupport::TestServer;
using Framework::ResLoader;

// Serves generated files from a temporary directory and loads them through the resource manager as
// remote addresses. Downloads take real time while time-outs run on simulated time, so each test
// sets the step per frame to suit: tiny when the answer matters, large when a limit has to be
// reached. Requests are made first, then frames are run until the requester is called. The handle,
// the error text, the log and the loader's progress are checked afterwards.
class LoaderRemoteTest : public ResFixture {
protected:
    void SetUp() override {
        ResFixture::SetUp();
        www = dir + "/www";
        std::filesystem::create_directories(www);
        Write("hello.txt", engine::ToBytes("héllo 世界"));
        // Zero bytes and 255 show that the body arrives as raw bytes, neither cut at a zero nor
        // treated as text.
        Write("data.bytes", engine::Bytes{0, 1, 2, 0, 255});
        // Real audio: the demo's MP3 prompt (made by its content tools) and a WAV made here.
        mp3 = audiotest::ReadFile(audiotest::DemoAudio("m-count-0001.mp3"));
        // Stops early when the prompt could not be read, so that a missing file is not mistaken
        // for a decoding failure.
        ASSERT_GT(mp3.size(), 1000u);
        Write("a.mp3", mp3);
        Write("s.wav", audiotest::LevelWav(0.25, 2000, 22050, 2));
        engine::Texture2D pic(3, 2);
        // The marked pixel is the far corner of a 3 by 2 picture, so swapped axes or flipped rows
        // would be noticed.
        pic.SetPixel(2, 1, 0x11223344u);
        Write("pic.png", pic.EncodeToPNG());
        // The round size makes fractions easy to follow: 100 bytes received are 0.1 of the body.
        Write("big.bin", engine::Bytes(1000, 7));
        engine::BundleWriter w;
        w.Add("Assets/r.txt", engine::ToBytes("from afar"));
        w.Write(www + "/remote.ab");
        server = std::make_unique<TestServer>(www);
        // Loopback answers take real time: keep the simulated time per frame small so that
        // the idle limit is far away unless a test moves the clock on purpose.
        engine::Time::SetSimulatedStep(1e-4);
    }
    void TearDown() override {
        // The directory being served lies inside the base fixture's own, so the server goes before
        // the base cleans up.
        server.reset();
        ResFixture::TearDown();
    }
    void Write(const std::string& name, const engine::Bytes& bytes) {
        std::ofstream out(www + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static std::pair<std::int32_t, std::int32_t> Progress(const ResLoader::Ptr& loader) {
        // Starts at -1 so that a GetProgress that sets nothing cannot pass for a real 0.
        std::int32_t current = -1, total = -1;
        loader->GetProgress(current, total);
        return {current, total};
    }

    std::string www;
    engine::Bytes mp3;
    std::unique_ptr<TestServer> server;
};

TEST_F(LoaderRemoteTest, DeliversEachTypeFromTheDownloadedBody) {
    struct Case {
        std::string url;
        std::function<void(const Ptr&)> check;
    };
    const Case cases[] = {
        {server->Url("/hello.txt"), [](const Ptr& h) { EXPECT_EQ(h->GetText(), std::optional<std::string>("héllo 世界")); }},
        {"file://" + www + "/hello.txt", [](const Ptr& h) { EXPECT_EQ(h->GetText(), std::optional<std::string>("héllo 世界")); }},
        {server->Url("/data.bytes"), [](const Ptr& h) { EXPECT_EQ(h->GetBytes(), std::optional<engine::Bytes>({0, 1, 2, 0, 255})); }},
        {server->Url("/pic.png"),
         [](const Ptr& h) {
             auto t = h->GetAsset<engine::Texture2D>();
             ASSERT_TRUE(t);
             EXPECT_EQ(t->width(), 3);
             EXPECT_EQ(t->height(), 2);
             EXPECT_EQ(t->GetPixel(2, 1), 0x11223344u);
         }},
        {server->Url("/remote.ab"),
         [](const Ptr& h) {
             auto b = h->GetAsset<engine::AssetBundle>();
             ASSERT_TRUE(b);
             auto t = b->LoadAsset<engine::TextAsset>("Assets/r.txt");
             ASSERT_TRUE(t);
             EXPECT_EQ(t->text(), "from afar");
         }},
        {server->Url("/a.mp3"),
         [](const Ptr& h) {
             auto c = h->GetAsset<engine::AudioClip>();
             ASSERT_TRUE(c);
             EXPECT_EQ(c->format(), engine::AudioFormat::Mpeg);
             EXPECT_GT(c->length(), 0.5f) << "decoded: the length is real";
         }},
        {server->Url("/s.wav"),
         [](const Ptr& h) {
             auto c = h->GetAsset<engine::AudioClip>();
             ASSERT_TRUE(c);
             EXPECT_EQ(c->format(), engine::AudioFormat::Wav);
             EXPECT_EQ(c->channels(), 2);
             EXPECT_EQ(c->frequency(), 22050);
             EXPECT_NEAR(c->length(), 0.25f, 1e-4f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Requester r;
        ResLoader::Ptr loader = manager()->Load(c.url, Remote, r.cb());
        ASSERT_TRUE(loader);
        // Remote loads answer in a later frame, not within the request.
        EXPECT_FALSE(r.called());
        ASSERT_TRUE(FramesYieldingUntil([&] { return r.called(); }));
        EXPECT_EQ(r.error(), "");
        c.check(r.got[0]);
        // A finished loader reports the last fraction it read, times 100, out of 100. Nobody asked
        // during the transfer, so that fraction is still 0 although the load succeeded.
        EXPECT_EQ(Progress(loader), std::make_pair(0, 100)) << "finished, progress never asked";
    }
    // An unregistered counter may be gone from the list or still be in it and marked unused; both
    // are accepted.
    EXPECT_TRUE(scheduler->lateFrameCounters().empty() ||
                scheduler->lateFrameCounters().front().IsUnuse()) << "the idle tick is unregistered";
}

TEST_F(LoaderRemoteTest, AudioIsDecodedByTheBodysSignatureNotTheAddress) {
    Write("mpeg.wav", mp3);                                   // a ".wav" address serving MPEG audio
    Write("riff.mp3", audiotest::LevelWav(0.5, 100, 16000));  // and the other way round
    // Has the RIFF and WAVE marks but no chunks after them, so it must fail in decoding, whereas
    // text.mp3 has no audio signature at all.
    Write("noise.wav", engine::ToBytes("RIFF....WAVEbut nothing after"));
    Write("text.mp3", engine::ToBytes("<html>not found</html>"));
    struct Case {
        const char* name;
        engine::AudioFormat format;  // Unknown: the load fails
    };
    const Case cases[] = {
        {"/mpeg.wav", engine::AudioFormat::Mpeg},
        {"/riff.mp3", engine::AudioFormat::Wav},
        {"/noise.wav", engine::AudioFormat::Unknown},
        {"/text.mp3", engine::AudioFormat::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string url = server->Url(c.name);
        Requester r;
        manager()->Load(url, Remote, r.cb());
        ASSERT_TRUE(FramesYieldingUntil([&] { return r.called(); }));
        ASSERT_EQ(r.got.size(), 1u) << "the requester is called once";
        if (c.format == engine::AudioFormat::Unknown) {
            // Audio failures carry the address in the error itself; the picture and bundle
            // failures in the next test have it in the log.
            EXPECT_EQ(r.error(), "Resource asset is null: " + url) << "the error names the address";
            EXPECT_TRUE(log.ContainsText(url)) << "the warning names the address and the reason";
            continue;
        }
        EXPECT_EQ(r.error(), "");
        auto clip = r.got[0]->GetAsset<engine::AudioClip>();
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->format(), c.format);
        // The WAV is half a second long, so 0.4 leaves room for rounding and still rules out an
        // empty clip.
        EXPECT_GT(clip->length(), 0.4f);
    }
}

TEST_F(LoaderRemoteTest, HttpErrorAndUndecodableBodiesFail) {
    Write("broken.png", engine::ToBytes("not an image"));
    Write("junk.ab", engine::ToBytes("not a bundle"));
    Requester missing, broken, junk;
    // Three loads run side by side, and each must end with its own error: the missing file with
    // the HTTP status line, the other two with the null-asset text, since their downloads succeed
    // and decoding fails.
    manager()->Load(server->Url("/missing.txt"), Remote, missing.cb());
    manager()->Load(server->Url("/broken.png"), Remote, broken.cb());
    manager()->Load(server->Url("/junk.ab"), Remote, junk.cb());
    ASSERT_TRUE(FramesYieldingUntil([&] { return missing.called() && broken.called() && junk.called(); }));
    EXPECT_EQ(junk.error(), "Resource asset is null");
    EXPECT_TRUE(log.ContainsText("junk.ab")) << "the warning names the bundle";
    EXPECT_EQ(missing.error(), "HTTP/1.1 404 Not Found");
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "<color=red>load " + server->Url("/missing.txt") +
                                                           " failed for HTTP/1.1 404 Not Found</color>"));
    EXPECT_EQ(broken.error(), "Resource asset is null");
}

TEST_F(LoaderRemoteTest, TypesThatCannotBeMadeFromDownloadsFailAtOnce) {
    for (const char* name : {"/x.prefab", "/x.mat", "/x.mp4"}) {
        SCOPED_TRACE(name);
        Requester r;
        manager()->Load(server->Url(name), Remote, r.cb());
        // No frame has run yet, so the refusal has to come from the type alone. None of these
        // files exists on the server, and the zero request count confirms that it was not asked.
        ASSERT_TRUE(r.called()) << "completed within the request";
        EXPECT_NE(r.error().find("cannot be loaded"), std::string::npos) << r.error();
    }
    EXPECT_EQ(server->RequestCount(), 0u) << "nothing was downloaded in vain";
}

TEST_F(LoaderRemoteTest, StalledTransferTimesOutAfterThirtyIdleSeconds) {
    // The server sends no body bytes at all, so idle time builds up from the start.
    server->SetBehaviour("/big.bin", {.stallAfter = 0});
    engine::Time::SetSimulatedStep(0.5);
    Requester r;
    ResLoader::Ptr loader = manager()->Load(server->Url("/big.bin"), Remote, r.cb());
    EXPECT_EQ(Progress(loader), std::make_pair(0, 0)) << "no fraction yet: total 0";
    for (int i = 0; i < 60; ++i) Frame();  // 30.0 idle seconds: not over the limit yet
    EXPECT_FALSE(r.called());
    // The limit must be exceeded, not just met: 60 frames of 0.5 make exactly 30.0, and this one
    // makes 30.5. A step of 0.5 has an exact binary form, so the sum has no rounding error.
    Frame();
    ASSERT_TRUE(r.called());
    EXPECT_EQ(r.error(), "网络连接超时");
    EXPECT_EQ(engine::WebRequest::InFlightCount(), 0u) << "the request was aborted";
    EXPECT_TRUE(ResLoader::listResLoader().empty());
}

TEST_F(LoaderRemoteTest, ProgressWhileRunningAndAfterwards) {
    // Sends 100 of the 1000 bytes and then goes quiet.
    server->SetBehaviour("/big.bin", {.stallAfter = 100});
    Requester r;
    ResLoader::Ptr loader = manager()->Load(server->Url("/big.bin"), Remote, r.cb());
    // Asking for progress is also what stores the fraction, so this polling is needed for the 10
    // out of 100 expected at the end.
    ASSERT_TRUE(FramesYieldingUntil([&] { return Progress(loader).first == 100; }));
    const auto [current, total] = Progress(loader);
    EXPECT_EQ(current, 100);
    // The total is worked out as current over fraction, 100 / 0.1. The fraction is not exact in
    // binary, so truncation may give 999 instead of 1000.
    EXPECT_GE(total, 999) << "100 bytes over a fraction of 0.1";
    EXPECT_LE(total, 1000);
    // Raised after the bytes have arrived, so waiting for them costs almost no simulated time.
    // From here 70 frames give 35 seconds, enough to pass the 30-second idle limit.
    engine::Time::SetSimulatedStep(0.5);
    ASSERT_TRUE(FramesUntil([&] { return r.called(); }, 70));
    EXPECT_EQ(r.error(), "网络连接超时");
    EXPECT_EQ(Progress(loader), std::make_pair(10, 100)) << "the last fraction read, times 100";
}

TEST_F(LoaderRemoteTest, TransferWithSteadyTrickleEndsAtTheRequestTimeOut) {
    // At 100 bytes a second the million bytes would need 10,000 real seconds, so the transfer
    // cannot complete during the test.
    server->SetBehaviour("/bytes/1000000", {.bytesPerSecond = 100});
    engine::Time::SetSimulatedStep(29.0);  // under the idle limit per frame, with bytes in every frame
    Requester r;
    ResLoader::Ptr loader = manager()->Load(server->Url("/bytes/1000000"), Remote, r.cb());
    std::int32_t seen = 0;
    int frames = 0;
    // Ten frames make 290 seconds and eleven make 319, so the 300-second limit falls in the
    // eleventh. The cap of 12 ends the loop if no time-out comes.
    while (!r.called() && frames < 12) {
        // Waits in real time for new bytes before each frame. Two frames in a row without any
        // would add up to 58 idle seconds and set off the idle limit instead of the one under
        // test.
        ASSERT_TRUE(SpinUntil([&] { return Progress(loader).first > seen; }, 200'000'000)) << "the server went quiet";
        seen = Progress(loader).first;
        Frame();
        ++frames;
    }
    ASSERT_TRUE(r.called());
    EXPECT_EQ(frames, 11) << "300 seconds of 29-second frames";
    EXPECT_EQ(r.error(), engine::WebRequest::TimeoutError);
    EXPECT_TRUE(log.ContainsText("failed for Request timeout"));
}

}  // namespace
}  // namespace restest
