// The desktop host: identifiers derived from the machine id, the consent asked at a real
// pseudo-terminal or given by --agree-privacy (and refused without either), the answers of a
// desktop, the platform's checks of class and signature, and `quillbay run` with the host.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/Boot.h"
#include "app/DesktopHost.h"
#include "app/SubCommand.h"
#include "tests/app/RunSupport.h"
#include "engine/core/FrameSystems.h"
#include "engine/core/Json.h"
#include "engine/core/Time.h"
#include "engine/host/HostBridge.h"
#include "engine/host/HostMessageChannel.h"
#include "engine/log/Log.h"

namespace fs = std::filesystem;

namespace {

using engine::HostMessageChannel;

// Gives each test its own temporary folder with a fixed machine id, a pipe that takes what the
// host says, a simulated clock and a receiver that gathers delivered messages in got_. A test
// makes a host with Make, installs it in the HostBridge, talks to it through Call, then runs
// frames to have posted messages delivered and reads the host's output with Said. The consent
// tests add a pseudo-terminal, where the answer comes from another thread and has to be waited for
// in real time.
class DesktopHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qb-desktophost-XXXXXX").string();
        // mkdtemp writes the final name over the XXXXXX in place, so it needs a writable buffer,
        // and root_ can only be taken from pattern afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        std::ofstream(root_ + "/machine-id") << "0123456789abcdef0123456789abcdef\n";
        // The read end is made non-blocking because the test itself holds the write end open: a
        // blocking read of the drained pipe would never return.
        ASSERT_EQ(::pipe(out_), 0);
        ::fcntl(out_[0], F_SETFL, O_NONBLOCK);
        engine::Time::Reset();
        // Time moves by a thirtieth of a second with each frame, so no test depends on how long a
        // frame really takes.
        engine::Time::UseSimulatedClock(1.0 / 30.0);
        HostMessageChannel::Reset();
        // Delivered texts are kept in order of arrival. The lambda captures this, so it must not
        // be called once the fixture is gone.
        HostMessageChannel::AddReceiver("Starter", "NativeSendMessage", [this](const std::string& m) { got_.push_back(m); });
    }
    void TearDown() override {
        // The host knows its descriptors only by number, so it is uninstalled before they are
        // closed below; a closed number may soon belong to another file.
        engine::HostBridge::Install(nullptr);
        HostMessageChannel::Reset();
        // A value of -1 marks a descriptor that was never opened, as master_ and slave_ are in
        // tests that do not call OpenPty.
        for (int fd : {out_[0], out_[1], master_, slave_})
            if (fd >= 0) ::close(fd);
        engine::Time::Reset();
        std::error_code ec;
        // The overload with an error code does not throw for a file system error, so a leftover
        // folder cannot fail the test here.
        fs::remove_all(root_, ec);
    }

    // By default the host has neither consent nor an input to ask on. The result still has to be
    // installed in the HostBridge before Call can reach it.
    std::shared_ptr<host::DesktopHost> Make(bool agree = false, int inputFd = -1) {
        host::DesktopHostOptions o;
        o.agreePrivacy = agree;
        o.machineIdPath = root_ + "/machine-id";
        o.inputFd = inputFd;
        o.outputFd = out_[1];
        return std::make_shared<host::DesktopHost>(o);
    }
    // Messages posted by the host wait in the channel until a frame runs, so a test that expects
    // one in got_ must call this after the host call.
    void Frame() {
        engine::Time::BeginFrame();
        engine::FrameSystems::RunAll();
    }
    // Empties the pipe without waiting, so each call returns only what was said since the last
    // one. Keep the result when several checks need the same text.
    std::string Said() {
        std::string text;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(out_[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
        return text;
    }
    // Blocks until fd has something to read, at most ms milliseconds of real time.
    static bool WaitReadable(int fd, int ms) {
        // A timeout gives 0 and an error gives -1, and both count as not readable.
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    // The consent thread answers in its own time: waits until it has posted its message, then
    // runs the frame that delivers it. The bound (two minutes of real time) only stops a hang.
    void FramesUntilMessage() {
        // The deadline uses the steady clock because simulated time stands still while no frame
        // runs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (engine::HostMessageChannel::PendingCount() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // got_ must be empty on entry, or no frame runs at all. The loop stops at the first
        // delivery and gives up after three frames.
        for (int i = 0; i < 3 && got_.empty(); ++i) Frame();
    }
    void OpenPty() {
        // slave_ is a real terminal device and can serve as the host's input, while bytes written
        // to master_ arrive there as if typed.
        ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    // What the terminal shows: waits for the first output, then takes what follows at once.
    std::string ReadMaster() {
        std::string text;
        char buf[4096];
        for (int wait = 5000; WaitReadable(master_, wait); wait = 50) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        return text;
    }
    // Standard error of the host until it holds needle (at most a minute between outputs: the
    // bound only stops a hang).
    std::string SaidUntil(const std::string& needle) {
        // What is already in the pipe is looked at before any waiting. Text is gathered across
        // reads, so a needle split between two writes is still found; after a timeout the text
        // comes back without it, so the caller has to check again.
        std::string text = Said();
        while (text.find(needle) == std::string::npos && WaitReadable(out_[0], 60'000)) text += Said();
        return text;
    }

    std::string root_;
    int out_[2] = {-1, -1};
    int master_ = -1, slave_ = -1;
    std::vector<std::string> got_;
    engine::LogCapture log_;
};

// Puts the package in front of cls, so "service.DeviceService" becomes
// "com.tovik.quillbay.service.DeviceService". R cannot be deduced and must be named. The argument
// types are part of the signature the host checks, which is why callers spell out std::string and
// std::int64_t.
template <class R, class... A>
R Call(const char* cls, const char* method, const A&... args) {
    return engine::HostBridge::CallStatic<R>(std::string("com.tovik.quillbay.") + cls, method, args...);
}

TEST_F(DesktopHostTest, IdentifiersAreSaltedHashesOfTheMachineIdStableAcrossRuns) {
    auto a = Make();
    auto b = Make();
    // The groups hold 8 + 4 + 4 + 4 + 12 = 32 hex digits, and with four hyphens the text is 36
    // characters long, the length the Lua script further down expects of GetDeviceId.
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(a->DeviceUuid(), uuid)) << a->DeviceUuid();
    EXPECT_EQ(a->DeviceUuid(), b->DeviceUuid());
    EXPECT_EQ(a->Oaid(), b->Oaid());
    EXPECT_NE(a->DeviceUuid(), a->Oaid());
    // Only the first eight characters are compared, so that two identifiers cut from the same hash
    // are caught even if their formats or lengths differ.
    EXPECT_NE(a->Oaid().substr(0, 8), a->HwTrackId().substr(0, 8));
    // The machine id is this 16-digit run twice over, so finding the run once is enough to show
    // that half of the id leaked.
    for (const std::string& id : {a->DeviceUuid(), a->Oaid(), a->HwTrackId()})
        EXPECT_EQ(id.find("0123456789abcdef"), std::string::npos) << "the machine id shows through: " << id;
    // Another salt, other identifiers; another machine, other identifiers.
    host::DesktopHostOptions o;
    o.machineIdPath = root_ + "/machine-id";
    o.outputFd = -1;
    o.salt = "other";
    EXPECT_NE(host::DesktopHost(o).DeviceUuid(), a->DeviceUuid());
    // The file is replaced while a is alive. The check holds only if a still answers from the
    // first id and the new host reads the second.
    std::ofstream(root_ + "/machine-id") << "fedcba9876543210fedcba9876543210\n";
    EXPECT_NE(Make()->DeviceUuid(), a->DeviceUuid());
}

TEST_F(DesktopHostTest, InitSdkSendsTheIdentifiersAtTheNextFrame) {
    auto h = Make();
    engine::HostBridge::Install(h);
    Call<void>("MyHostActivity", "initSDK");
    // The call itself must not deliver anything: the message is due in the next frame, not inside
    // the caller's stack.
    EXPECT_TRUE(got_.empty());
    Frame();
    ASSERT_EQ(got_.size(), 1u);
    // The two identifiers are joined by "^" after the "74$" prefix. Neither the order nor the
    // separator may change alone, since receivers split the text there.
    EXPECT_EQ(got_[0], "74$" + h->Oaid() + "^" + h->HwTrackId());
    EXPECT_EQ(Call<std::string>("service.DeviceService", "getDeviceUuid"), h->DeviceUuid());
}

TEST_F(DesktopHostTest, AgreePrivacyGivesConsentWithoutAsking) {
    // With -1 as input there is nothing to read an answer from, so the consent can only come from
    // the option.
    engine::HostBridge::Install(Make(true, -1));
    Call<void>("MyHostActivity", "sendOpenPrivacy");
    Frame();
    // Comparing the whole vector also proves that the message came exactly once.
    EXPECT_EQ(got_, std::vector<std::string>{"73"});
    EXPECT_NE(Said().find("agreed by --agree-privacy"), std::string::npos);
}

TEST_F(DesktopHostTest, WithoutATerminalAndWithoutTheSwitchConsentIsNotGivenAndTheRunSaysSo) {
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    engine::HostBridge::Install(Make(false, in[0]));
    ASSERT_EQ(::write(in[1], "y\n", 2), 2);  // a pipe is not a person at a terminal
    Call<void>("MyHostActivity", "sendOpenPrivacy");
    // A posted message needs one frame to arrive; five leave room for a consent sent by mistake to
    // show up in got_.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_TRUE(got_.empty());
    EXPECT_NE(Said().find("privacy consent is needed and was not given"), std::string::npos);
    ::close(in[0]);
    ::close(in[1]);
}

TEST_F(DesktopHostTest, AtATerminalTheQuestionIsAskedAndYesGivesConsent) {
    OpenPty();
    engine::HostBridge::Install(Make(false, slave_));
    Call<void>("MyHostActivity", "sendOpenPrivacy");
    // Said does not wait, so this also requires the question to be written before sendOpenPrivacy
    // returns.
    EXPECT_NE(Said().find("[y/N]"), std::string::npos);
    // The terminal hands over input line by line, so the newline is needed before the host can
    // read the answer. The capital letter and the full word must be accepted as well as a plain
    // "y".
    ASSERT_EQ(::write(master_, "Yes\n", 4), 4);
    FramesUntilMessage();
    EXPECT_EQ(got_, std::vector<std::string>{"73"});
    // Asked again later (the dialog opened again), consent is already there.
    got_.clear();
    // Nothing is typed this time and a single frame is run, so the message has to come from the
    // remembered consent.
    Call<void>("MyHostActivity", "sendOpenPrivacy");
    Frame();
    EXPECT_EQ(got_, std::vector<std::string>{"73"});
}

TEST_F(DesktopHostTest, AtATerminalAnyOtherAnswerLeavesTheAppWaitingAndMayBeAskedAgain) {
    OpenPty();
    engine::HostBridge::Install(Make(false, slave_));
    Call<void>("MyHostActivity", "sendOpenPrivacy");
    Call<void>("MyHostActivity", "sendOpenPrivacy");  // while the question is open: asked once
    ASSERT_EQ(::write(master_, "no\n", 3), 3);
    // The refusal is waited for before asking again, because a call made while the first question
    // is open does not ask a second time.
    EXPECT_NE(SaidUntil("not given").find("not given"), std::string::npos);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(got_.empty());
    Call<void>("MyHostActivity", "sendOpenPrivacy");
    ASSERT_EQ(::write(master_, "y\n", 2), 2);
    FramesUntilMessage();
    EXPECT_EQ(got_, std::vector<std::string>{"73"});
}

TEST_F(DesktopHostTest, ADesktopAnswersWhatItCanAndChecksEveryCall) {
    engine::HostBridge::Install(Make());
    Call<void>("service.DeviceService", "setClipboard", std::string("单词 copied"));
    EXPECT_EQ(Call<std::string>("service.DeviceService", "getClipboard"), "单词 copied");
    EXPECT_FALSE(Call<bool>("service.DeviceService", "isPad"));
    EXPECT_FALSE(Call<bool>("service.WeChatService", "isWeChatInstalled", std::string("wx")));
    EXPECT_FALSE(Call<bool>("service.AppStoreService", "isAppInstalled", std::string("a.b")));
    EXPECT_EQ(Call<std::string>("MyHostActivity", "getUriDeepLink"), "");
    Call<void>("service.DeviceService", "launchApp", std::string("com.example.paint"));
    Call<void>("service.ParentShopNavigation", "complete", std::int64_t{17}, true);
    // ESC ]0; up to BEL is the sequence that sets a terminal's title, and the newline would start
    // a line that could pass for the host's own.
    Call<void>("service.DeviceService", "launchApp", std::string("x\x1b]0;owned\x07\nforged line"));
    const std::string said = Said();
    // Texts of scripts and servers reach the terminal escaped.
    EXPECT_NE(said.find("launchApp(\"x\\x1b]0;owned\\x07\\nforged line\")\n"), std::string::npos) << said;
    // The check above covers one exact line; this one rules out a raw escape byte anywhere in the
    // output.
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
    EXPECT_NE(said.find("[host] service.DeviceService.launchApp(\"com.example.paint\")"), std::string::npos) << said;
    EXPECT_NE(said.find("[host] service.ParentShopNavigation.complete(17, true)"), std::string::npos) << said;
    // The host's classes and signatures, as the platform checks them.
    EXPECT_THROW(Call<void>("service.NoSuchService", "x"), engine::HostException);
    EXPECT_THROW(engine::HostBridge::CallStatic<void>("org.other.DeviceService", "isPad"), engine::HostException);
    EXPECT_THROW(Call<void>("service.DeviceService", "format"), engine::HostException);
    EXPECT_THROW(Call<void>("MyHostActivity", "setUid", std::int32_t{5}), engine::HostException);  // long, not int
    // The return type is checked too: isPad answers a bool, and asking for a string throws instead
    // of converting.
    EXPECT_THROW(Call<std::string>("service.DeviceService", "isPad"), engine::HostException);
    EXPECT_NO_THROW(Call<void>("MyHostActivity", "setUid", std::int64_t{5}));
}

TEST_F(DesktopHostTest, RunInstallsTheDesktopHostForTheScripts) {
    const std::string app = root_ + "/app";
    fs::create_directories(app + "/Resources/64/Lua");
    // The script is a chain: SendOpenPrivacy leads to PrivacyAgree, that listener calls InitSDK,
    // and the Oaid message it causes ends the run. The "^" is expected at position 37 because a
    // 36-character identifier stands before it and Lua counts from 1.
    std::ofstream(app + "/Resources/64/Lua/Main.lua") << R"(
        function Main()
            local nm = Tovik.NativeManager.instance
            nm:SetClipboard("kept")
            assert(nm:GetClipboard() == "kept")
            assert(nm:IsPad() == false)
            assert(#nm:GetDeviceId() == 36)
            nm:AddListener(Tovik.NativeMessageType.PrivacyAgree, function() nm:InitSDK() end)
            nm:AddListener(Tovik.NativeMessageType.Oaid, function(ids)
                assert(ids:find("^", 1, true) == 37, ids)
                Engine.Application.Quit(74)
            end)
            nm:SendOpenPrivacy()
        end
    )";
    const std::vector<std::string> run = {"run", app, "--data", root_ + "/data", "--headless", "--simulated", "--frames", "300"};
    testing::internal::CaptureStderr();
    std::vector<std::string> agreed = run;
    agreed.push_back("--agree-privacy");
    // Exit code 74 comes only from the last listener in the script, so it shows that both messages
    // arrived and the assertions before it held.
    EXPECT_EQ(host::RunSubCommand(agreed), 74);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("privacy terms agreed by --agree-privacy"), std::string::npos) << err;
    EXPECT_EQ(engine::HostBridge::Current(), nullptr);  // the run's host is gone with the run

    // Standard input of the tests is no terminal: without the switch the app waits.
    if (!::isatty(0)) {
        testing::internal::CaptureStderr();
        // Without consent the script never calls Quit, so the run ends when its 300 frames are
        // used up, which gives exit code 0.
        EXPECT_EQ(host::RunSubCommand(run), 0);
        err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("privacy consent is needed and was not given"), std::string::npos) << err;
    }
}

TEST_F(DesktopHostTest, ARunWhoseConsentIsRefusedAtTheTerminalEndsAtOnceAndSaysWhy) {
    const std::string app = root_ + "/app";
    fs::create_directories(app + "/Resources/64/Lua");
    // Main would end the run with code 0, so the code 1 expected below cannot come from a run that
    // reached the script.
    std::ofstream(app + "/Resources/64/Lua/Main.lua") << "function Main() Engine.Application.Quit(0) end\n";
    // The real clock and no frame limit: only the answer can end this run.
    for (const char* answer : {"n\n", "\x04"}) {  // "no", and the end of input (Ctrl-D)
        SCOPED_TRACE(answer);
        const apptest::TerminalOutcome run =
            apptest::QuillbayAtTerminal({"run", app, "--data", root_ + "/data", "--headless"}, {{"[y/N]", answer}});
        EXPECT_EQ(run.code, 1) << run.screen;
        // The terminal turns each newline of the output into a carriage return and a newline,
        // hence "\r\n" in the expected text.
        EXPECT_NE(run.screen.find(": the app does not start without it, so the run ends now (run again and answer y, or pass "
                                  "--agree-privacy)\r\n"),
                  std::string::npos)
            << run.screen;
        EXPECT_NE(run.screen.find("quillbay run: privacy consent was not given at the terminal; the app does not start "
                                  "without it\r\n"),
                  std::string::npos)
            << run.screen;
        EXPECT_NE(run.screen.find("(Main not reached)"), std::string::npos) << run.screen;
    }
}

// The statistics of a run's scripts, one JSON object per line in the data folder.
std::vector<engine::Json> StatisticLines(const std::string& file) {
    // A file that does not exist yields an empty list, so callers should check the size before
    // indexing.
    std::vector<engine::Json> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) out.push_back(engine::Json::parse(line));
    return out;
}

TEST_F(DesktopHostTest, StatisticsOfTheScriptsGoToALogInTheDataFolder) {
    const std::string app = root_ + "/app";
    fs::create_directories(app + "/Resources/64/Lua");
    std::ofstream(app + "/Resources/64/Lua/Main.lua") << R"(
        function Main()
            Core.Config.BaiDuAppKey = "key-1"
            Core.Config.ChannelId = "desktop"
            local stat = Tovik.BaiduStatManager.instance
            assert(stat == Tovik.BaiduStatManager.instance)
            stat:Start()
            stat:SetDebugOn(true)
            stat:OnEvent("lesson_open", "字母 A")
            stat:OnEventStart("lesson", "A1")
            stat:OnEventEnd("lesson", "A1")
            stat:OnEventDuration("reading", "A1", 90061234567)
            stat:OnPause()
            stat:OnResume()
            Tovik.NativeManager.instance:DeliverTovikStatArgs('{"event":"open"}')
            assert(Tovik.ErrorHandler.instance ~= nil)
            Engine.Application.Quit(3)
        end
    )";
    testing::internal::CaptureStderr();
    EXPECT_EQ(host::RunSubCommand({"run", app, "--data", root_ + "/data", "--headless", "--simulated", "--frames", "300",
                                   "--agree-privacy"}),
              3);
    const std::string err = testing::internal::GetCapturedStderr();
    const auto lines = StatisticLines(root_ + "/data/statistics.jsonl");
    // Eight calls go to the statistics service and the ninth is DeliverTovikStatArgs. The
    // assertion stops the test here, as the indexing below needs all nine lines.
    ASSERT_EQ(lines.size(), 9u) << err;
    const std::string service = "com.tovik.quillbay.service.BaiduStatService";
    // start carries the key and channel set in Core.Config, though the script passes no arguments,
    // and onEvent gains a count of 1. The duration 90061234567 is larger than 32 bits can hold, so
    // a narrowing on the way to the log would show.
    const engine::Json expected = engine::Json::parse(R"([
        ["start", ["key-1", "desktop"]], ["setDebugOn", [true]], ["onEvent", ["lesson_open", "字母 A", 1]],
        ["onEventStart", ["lesson", "A1"]], ["onEventEnd", ["lesson", "A1"]],
        ["onEventDuration", ["reading", "A1", 90061234567]], ["onPause", []], ["onResume", []]])");
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(lines[i]["class"], service) << i;
        EXPECT_EQ(lines[i]["method"], expected[i][0]) << i;
        EXPECT_EQ(lines[i]["args"], expected[i][1]) << i;
        // The trailing Z marks the time as UTC; the rest of the value changes from run to run and
        // is not compared.
        EXPECT_EQ(lines[i]["time"].get<std::string>().back(), 'Z') << i;
    }
    EXPECT_EQ(lines[8]["class"], "com.tovik.quillbay.service.DeviceService");
    EXPECT_EQ(lines[8]["method"], "DeliverTovikStatArgs");
    // The JSON text given by the script stays one string argument, quotes escaped, and is not
    // parsed into an object.
    EXPECT_EQ(lines[8]["args"], engine::Json::parse(R"(["{\"event\":\"open\"}"])"));
}

TEST_F(DesktopHostTest, AStatisticsLogThatIsALinkIsNotWrittenThrough) {
    std::ofstream(root_ + "/elsewhere.txt") << "keep\n";
    fs::create_symlink(root_ + "/elsewhere.txt", root_ + "/statistics.jsonl");
    host::DesktopHostOptions o;
    o.machineIdPath = root_ + "/machine-id";
    o.outputFd = out_[1];
    o.statisticsLogPath = root_ + "/statistics.jsonl";
    engine::HostBridge::Install(std::make_shared<host::DesktopHost>(o));
    Call<void>("service.BaiduStatService", "onPause");
    Call<void>("service.BaiduStatService", "onResume");  // still answered; said once
    const std::string said = Said();
    EXPECT_NE(said.find("statistics are not kept"), std::string::npos) << said;
    // The first and the last occurrence are at the same place, so the notice was written once
    // although two calls were made.
    EXPECT_EQ(said.find("statistics are not kept"), said.rfind("statistics are not kept"));
    std::ifstream in(root_ + "/elsewhere.txt");
    // The extra parentheses keep this from being parsed as the declaration of a function.
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "keep\n");
}

TEST_F(DesktopHostTest, AStatisticsLogThatIsAFifoIsNotWaitedFor) {
    // Opening a FIFO for writing normally blocks until someone opens it for reading. Nobody does
    // here, so a host that opened it that way would hang the test in the call below.
    ASSERT_EQ(::mkfifo((root_ + "/statistics.jsonl").c_str(), 0644), 0);
    host::DesktopHostOptions o;
    o.machineIdPath = root_ + "/machine-id";
    o.outputFd = out_[1];
    o.statisticsLogPath = root_ + "/statistics.jsonl";
    engine::HostBridge::Install(std::make_shared<host::DesktopHost>(o));
    Call<void>("service.BaiduStatService", "onPause");  // returns: no reader is waited for
    const std::string said = Said();
    EXPECT_NE(said.find("cannot be written ("), std::string::npos) << said;
    EXPECT_NE(said.find("statistics are not kept"), std::string::npos) << said;
}

TEST_F(DesktopHostTest, BootInstallsTheDesktopHostUnlessAHostIsThere) {
    // The app folder stays empty: the test only constructs and destroys Boot and never runs it, so
    // no script is needed.
    fs::create_directories(root_ + "/app");
    host::BootOptions o;
    o.appFolder = root_ + "/app";
    o.dataFolder = root_ + "/data";
    o.simulatedClock = true;
    {
        host::Boot boot(o);
        // The cast gives null both for a missing host and for one of another class, so one check
        // covers the two cases.
        EXPECT_NE(std::dynamic_pointer_cast<host::DesktopHost>(engine::HostBridge::Current()), nullptr);
    }
    // Boot takes the host it installed away with it when the scope ends.
    EXPECT_EQ(engine::HostBridge::Current(), nullptr);
    auto mine = Make();
    engine::HostBridge::Install(mine);
    {
        host::Boot boot(o);
        EXPECT_EQ(engine::HostBridge::Current(), mine);
    }
    // A host that was there before Boot is not Boot's to remove, so it must still be installed
    // after the scope.
    EXPECT_EQ(engine::HostBridge::Current(), mine);
}

}  // namespace
