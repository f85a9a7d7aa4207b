// `quillbay run` end to end through the start-up component: a small app package (start-up
// files and an entry script, no bundles) against the tests' loopback server, which publishes
// two hot updates whose archives replace the entry script. The exit code tells which entry
// script ran: 10 the packaged one, 11 the first update's, 12 the second's.
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/RunSupport.h"
#include "app/SubCommand.h"
#include "engine/log/Log.h"
#include "shell/res/MD5Util.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace fs = std::filesystem;

namespace {

using apptest::MainQuitting;

// Each test gets its own app package, data folder and server tree under one temporary directory,
// and starts the program in-process through Run(). The data folder outlives a single Run(), so two
// calls in one test act as two starts of the same installation. What remains from the first start
// (consent, version record, applied updates) is what the second start finds. The server's request
// list also spans both runs.
class StartRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string url = server_.Url("");
        apptest::WriteStartFiles(app_, url);
        testsupport::WriteFile(app_ + "/Resources/64/Lua/Main.lua", MainQuitting(10));
        // Two published updates, each an archive of the version cache's tree.
        std::string entries;
        // n gives the archive its name, its version and its exit code: n = 1 makes u1.zip, version
        // 1.0.1, whose Main quits with 11; n = 2 makes u2.zip, version 1.0.2, which quits with 12.
        // The packaged script keeps 10, so one number tells the three apart.
        for (int n : {1, 2}) {
            const std::string folder = temp_ / ("update" + std::to_string(n));
            // The update's tree starts at 64/, without the Resources folder that the package has
            // around the same script.
            testsupport::WriteFile(folder + "/64/Lua/Main.lua", MainQuitting(10 + n));
            const std::string archive = "u" + std::to_string(n) + ".zip";
            // The archive is made with the program's own pack sub-command. A failure ends SetUp
            // here, and the test body does not run, so no manifest is built from an archive that
            // was not written.
            ASSERT_EQ(host::RunSubCommand({"pack", "archive", folder, root_ + "/files/" + archive}), 0);
            // Hash and size are taken from the finished archive's bytes, so the published entry
            // agrees with the file the server hands out however the archive was packed.
            const std::string bytes = testsupport::ReadFile(root_ + "/files/" + archive);
            if (!entries.empty()) entries += ", ";
            // The raw string pieces join into one JSON object, for n = 1 {"version": "1.0.1",
            // "url": "u1.zip", "md5": "...", "size": N, "forceUpdate": false}. The url is only a
            // file name; resUrl in the manifest below supplies the folder in front of it.
            entries += R"({"version": "1.0.)" + std::to_string(n) + R"(", "url": ")" + archive + R"(", "md5": ")" +
                       Framework::MD5Util::HashBytes(bytes.data(), bytes.size()) + R"(", "size": )" +
                       std::to_string(bytes.size()) + R"(, "forceUpdate": false})";
        }
        // The manifest is written last because it needs both entries. Its own version, 1.0.0, is
        // also the name of the folder under AppCache in which LocalVersionFile() looks; the
        // resource versions 1.0.1 and 1.0.2 appear only in the list.
        testsupport::WriteFile(root_ + "/version.txt", R"({"version": "1.0.0", "resUrl": ")" + url +
                                                          R"(/files", "resVersions": [)" + entries + "]}");
    }

    // One run of the sub-command on the app and data folders; stderr (the host's lines) is kept.
    int Run(std::vector<std::string> extra) {
        // The frame count bounds the run: a script that does not quit ends it with exit code 0,
        // which cannot be confused with 10, 11 or 12.
        std::vector<std::string> argv = {"run", app_, "--data", data_, "--headless", "--simulated", "--frames", "200"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        // Only standard error is captured here, so a test that wants the dialog or the progress
        // captures standard output around the call itself. err_ is overwritten by each call and
        // holds the lines of the latest run only.
        testing::internal::CaptureStderr();
        const int code = host::RunSubCommand(argv);
        err_ = testing::internal::GetCapturedStderr();
        return code;
    }

    // The sum covers both archives since the server was made, not since the last Run(). After an
    // update run it is 2, and it must still be 2 after a start that fetches nothing.
    std::size_t ArchiveRequests() {
        return server_.Requests("/files/u1.zip").size() + server_.Requests("/files/u2.zip").size();
    }
    // The local version file, or "" when there is none.
    std::string LocalVersionFile() const {
        // The folder keeps the app's version, 1.0.0, while the file's contents name the resource
        // version reached, such as 1.0.2.
        const std::string path = data_ + "/AppCache/1.0.0/version.txt";
        return fs::exists(path) ? testsupport::ReadFile(path) : std::string();
    }

    // Members are built in the order written, so temp_ must come before the paths made from it,
    // and root_ before server_, whose initialiser reads it. Destruction runs the other way, so the
    // server is gone before the temporary folder.
    testsupport::TempDir temp_{"startrun"};
    std::string app_ = temp_ / "app";
    std::string data_ = temp_ / "data";
    std::string root_ = temp_ / "server";
    // The lambda is called on the spot, so the files folder exists before the server is
    // constructed on its parent, and before SetUp packs the archives into it.
    testsupport::TestServer server_{[this] {
        fs::create_directories(root_ + "/files");
        return root_;
    }()};
    engine::LogCapture log_;
    std::string err_;
};

// The second start passes neither consent nor an answer. Exit code 12 there shows that the script
// from the data folder is used again although nothing was downloaded in that run.
TEST_F(StartRunTest, FirstRunUpdatesOnConfirmAndTheNextStartsWithoutDialogOrConsent) {
    EXPECT_EQ(Run({"--agree-privacy", "--answer", "confirm"}), 12) << err_;
    EXPECT_NE(err_.find("MyHostActivity.sendOpenPrivacy()"), std::string::npos) << err_;
    EXPECT_TRUE(log_.ContainsText("有新资源更新，大约需要"));
    EXPECT_EQ(server_.Requests("/files/u1.zip").size(), 1u);
    EXPECT_EQ(server_.Requests("/files/u2.zip").size(), 1u);
    EXPECT_NE(LocalVersionFile().find("1.0.2"), std::string::npos);

    // The second start: consent is remembered, nothing is new, the updated script runs.
    log_.Clear();
    EXPECT_EQ(Run({}), 12) << err_;
    EXPECT_EQ(err_.find("sendOpenPrivacy"), std::string::npos) << err_;
    EXPECT_FALSE(log_.ContainsText("资源更新"));
    // Both numbers are totals over two starts: the two archives all come from the first one, while
    // version.txt is asked for once per start. The second start therefore did check for updates
    // and found none.
    EXPECT_EQ(ArchiveRequests(), 2u);
    EXPECT_EQ(server_.Requests("/version.txt").size(), 2u);
}

TEST_F(StartRunTest, CancelFetchesNothingAndTheNextStartOffersTheUpdatesAgain) {
    EXPECT_EQ(Run({"--agree-privacy", "--answer", "cancel"}), 10) << err_;
    EXPECT_TRUE(log_.ContainsText("有新资源更新，大约需要"));
    EXPECT_EQ(ArchiveRequests(), 0u);
    // A missing version file gives an empty string, in which nothing is found, so this holds both
    // without a record and with one that does not name the first update.
    EXPECT_EQ(LocalVersionFile().find("1.0.1"), std::string::npos);

    log_.Clear();
    // No consent switch is passed this time: the consent of the first run counts although its
    // update was refused. Both updates are applied in this one run, hence 12 and not 11.
    EXPECT_EQ(Run({"--answer", "confirm"}), 12) << err_;
    EXPECT_TRUE(log_.ContainsText("有新资源更新，大约需要"));
}

TEST_F(StartRunTest, HeadlessWithoutAnswerOrTerminalPrintsTheDialogAndCancels) {
    // Under a test runner standard input may or may not be a terminal. If it is one, the program
    // would wait for a person's answer instead of cancelling.
    if (::isatty(0)) GTEST_SKIP() << "standard input is a terminal: the dialog would be asked there";
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run({"--agree-privacy"}), 10) << err_;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("  资源更新\n  有新资源更新，大约需要"), std::string::npos) << out;
    // The chosen button is printed after the row of buttons together with the reason, so a log of
    // an unattended run explains why nothing was updated.
    EXPECT_NE(out.find("  [确认] [取消]\n  -> 取消 (no terminal to answer at"), std::string::npos) << out;
    EXPECT_EQ(ArchiveRequests(), 0u);
}

// The drawings of the progress bar on a terminal screen: each begins at the line's start and
// clears the rest of the line.
std::vector<std::string> BarsDrawn(const std::string& screen) {
    // A drawing runs from the carriage return to the clear-line sequence, and at + 3 skips the
    // return and two spaces. For "\r  [#---] 25%\033[K" the start is 0 and the end 13, so the 10
    // characters "[#---] 25%" are kept. A drawing cut off before its end stops the search.
    std::vector<std::string> bars;
    for (std::size_t at = screen.find("\r  ["); at != std::string::npos; at = screen.find("\r  [", at + 1)) {
        const std::size_t end = screen.find("\033[K", at);
        if (end == std::string::npos) break;
        bars.push_back(screen.substr(at + 3, end - at - 3));
    }
    return bars;
}

TEST_F(StartRunTest, AtATerminalTheProgressBarIsDrawnWhenItChangesAndEndsWithTheAverageSpeed) {
    // No --answer is given, so the dialog really asks: the helper waits for the question's text
    // and then types y and Enter.
    const apptest::TerminalOutcome run = apptest::QuillbayAtTerminal(
        {"run", app_, "--data", data_, "--headless", "--simulated", "--frames", "200", "--agree-privacy"}, {{"? [Y/n] ", "y\n"}});
    EXPECT_EQ(run.code, 12) << run.screen;
    const std::vector<std::string> bars = BarsDrawn(run.screen);
    ASSERT_FALSE(bars.empty()) << run.screen;
    // Only neighbours are compared, which is enough to show that no drawing repeats the one just
    // before it.
    for (std::size_t i = 1; i < bars.size(); ++i) EXPECT_NE(bars[i], bars[i - 1]) << "drawn again unchanged: " << run.screen;
    // rfind with position 0 can match only at the very start, so this is a test for the prefix:
    // twenty filled cells and 100%.
    EXPECT_EQ(bars.back().rfind("[####################] 100% ", 0), 0u) << bars.back();
    EXPECT_NE(bars.back().find("/S on average ("), std::string::npos) << bars.back();
    // A bar counts when its text holds 100%, the comparison adding 0 or 1. Exactly one is wanted:
    // the finished bar with the average must not follow another full bar that shows the current
    // speed.
    int full = 0;
    for (const auto& bar : bars) full += bar.find("100%") != std::string::npos;
    EXPECT_EQ(full, 1) << run.screen;
    // The finished bar stays as one line of its own.
    EXPECT_NE(run.screen.find(bars.back() + "\033[K\r\n"), std::string::npos) << run.screen;
}

TEST_F(StartRunTest, WithoutATerminalTheProgressIsPlainLinesEachDifferentAndTheLastWithTheAverage) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run({"--agree-privacy", "--answer", "confirm"}), 12) << err_;
    const std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> bars;
    // The line break before a bar serves as its start mark, and the search goes on one character
    // later, so the break that ends one bar can begin the next. With "\n  [#] 5%\n" the start is 0
    // and the next break 9, which leaves 9 - 0 - 3 = 6 characters, "[#] 5%".
    for (std::size_t at = out.find("\n  ["); at != std::string::npos; at = out.find("\n  [", at + 1))
        bars.push_back(out.substr(at + 3, out.find('\n', at + 1) - at - 3));
    ASSERT_FALSE(bars.empty()) << out;
    for (std::size_t i = 1; i < bars.size(); ++i) EXPECT_NE(bars[i], bars[i - 1]) << out;
    EXPECT_NE(bars.back().find("100% "), std::string::npos) << out;
    EXPECT_NE(bars.back().find(" on average ("), std::string::npos) << out;
    EXPECT_EQ(out.find('\r'), std::string::npos) << "no line rewriting off a terminal";
}

TEST_F(StartRunTest, AHealthyFirstStartAtATerminalIsQuietAboutFilesItHasNotYet) {
    // A fresh data folder has no local version record and no add-on list: normal, not a warning.
    const std::vector<std::string> run = {"run", app_, "--data", data_, "--headless", "--simulated", "--frames", "200",
                                          "--agree-privacy", "--answer", "confirm"};
    const apptest::TerminalOutcome quiet = apptest::QuillbayAtTerminal(run);
    EXPECT_EQ(quiet.code, 12) << quiet.screen;
    EXPECT_EQ(quiet.screen.find("AppCache/1.0.0/version.txt failed"), std::string::npos) << quiet.screen;
    EXPECT_EQ(quiet.screen.find("Res/addon/addonPackageData.bytes failed"), std::string::npos) << quiet.screen;
    EXPECT_EQ(quiet.screen.find("[Debug]"), std::string::npos) << quiet.screen;
    // With --verbose they are there, as debug lines, without the log viewer's colour markup.
    std::filesystem::remove_all(data_);
    // The same command with one switch more. The data folder has been removed just above, so this
    // is a first start again and the two files are missing once more.
    std::vector<std::string> verbose = run;
    verbose.push_back("--verbose");
    const apptest::TerminalOutcome told = apptest::QuillbayAtTerminal(verbose);
    EXPECT_EQ(told.code, 12) << told.screen;
    EXPECT_NE(told.screen.find("[Debug] load file:///" + data_ + "/AppCache/1.0.0/version.txt failed for "), std::string::npos)
        << told.screen;
    EXPECT_NE(told.screen.find("[Debug] load file:///" + data_ + "/Res/addon/addonPackageData.bytes failed for "),
              std::string::npos)
        << told.screen;
    EXPECT_EQ(told.screen.find("<color"), std::string::npos) << told.screen;
    // A second start has its version record: that read succeeds and says nothing.
    const apptest::TerminalOutcome second = apptest::QuillbayAtTerminal(verbose);
    EXPECT_EQ(second.code, 12) << second.screen;
    EXPECT_EQ(second.screen.find("AppCache/1.0.0/version.txt failed"), std::string::npos) << second.screen;
}

TEST_F(StartRunTest, WithoutAServerMainStillRuns) {
    // With the server stopped even version.txt cannot be fetched. The run then offers no update,
    // in spite of the confirm answer, and goes on to the packaged script, which quits with 10.
    server_.Stop();
    EXPECT_EQ(Run({"--agree-privacy", "--answer", "confirm"}), 10) << err_;
    EXPECT_TRUE(log_.ContainsText("七牛云Version地址下载失败"));
    EXPECT_FALSE(log_.ContainsText("资源更新"));
}

TEST_F(StartRunTest, ASecondUpdateThatFailsLeavesTheFirstAppliedAndIsFetchedNextTime) {
    // Only the second archive fails. The updates are applied one by one in order, so the first
    // one's script is in place when the second cannot be had, and the run ends with 11.
    server_.SetBehaviour("/files/u2.zip", {.status = 500});
    EXPECT_EQ(Run({"--agree-privacy", "--answer", "confirm"}), 11) << err_;
    EXPECT_TRUE(log_.ContainsText("u2.zip下载失败"));
    // An empty behaviour puts the server back to its normal answers for this path, so the next
    // start can fetch the archive.
    server_.SetBehaviour("/files/u2.zip", {});
    EXPECT_EQ(Run({"--answer", "confirm"}), 12) << err_;
    // The first archive is not fetched again, since the second start goes on from what was
    // applied. The second archive has two requests: the one answered with 500 and the one that
    // succeeded.
    EXPECT_EQ(server_.Requests("/files/u1.zip").size(), 1u);
    EXPECT_EQ(server_.Requests("/files/u2.zip").size(), 2u);
}

// How often needle is in text.
std::size_t Count(const std::string& text, const std::string& needle) {
    // The search resumes one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// A listener that raises, called (two listeners deep) from Main; the lesson logs when it quits.
const char* const kMainRaisingInAListener = R"(local function Inner() error("boom") end
local function Outer()
  local page = Engine.GameObject("inner"):AddComponent(Framework.PageUnit)
  page:AddFocusListener(Inner)
  page:Focus()
end
function OnApplicationQuit() Engine.Debug.Log("the lesson says goodbye") end
function Main()
  local page = Engine.GameObject("outer"):AddComponent(Framework.PageUnit)
  page:AddFocusListener(Outer)
  page:Focus()
end
)";

TEST_F(StartRunTest, TheLogKeepsAScriptsMarkupInAFileAndDropsItAtATerminal) {
    // This replaces the packaged script that SetUp wrote. Both runs below answer cancel, so no
    // update puts its own Main in its place.
    testsupport::WriteFile(app_ + "/Resources/64/Lua/Main.lua",
                           "function Main()\n"
                           "  Engine.Debug.Log('Hello, <b>reader</b>! <size=60>Big</size> <color=red>red</color>')\n"
                           "  Engine.Application.Quit(10)\n"
                           "end\n");
    const std::vector<std::string> argv = {"run", app_, "--data", data_, "--headless", "--simulated", "--frames", "200",
                                           "--agree-privacy", "--answer", "cancel"};
    // Standard error is a file: the line as the script logged it.
    const std::string file = temp_ / "run.log";
    EXPECT_EQ(apptest::QuillbayIntoFile(argv, file), 10);
    const std::string logged = testsupport::ReadFile(file);
    EXPECT_NE(logged.find("[Log] Hello, <b>reader</b>! <size=60>Big</size> <color=red>red</color>\n"), std::string::npos) << logged;
    // At a terminal the markup is dropped for the person reading it.
    const apptest::TerminalOutcome run = apptest::QuillbayAtTerminal(argv);
    EXPECT_EQ(run.code, 10) << run.screen;
    // The expected text ends in \r\n here and in \n in the file above because a terminal turns
    // each newline written to it into a return and a newline.
    EXPECT_NE(run.screen.find("[Log] Hello, reader! Big red\r\n"), std::string::npos) << run.screen;
}

class ListenerErrorRunTest : public StartRunTest {
protected:
    // Main is swapped for the raising script before the program starts, and cancel keeps the
    // updates from replacing it. That script does not quit by itself, so the run lasts its full 60
    // frames.
    apptest::TerminalOutcome RunAtTerminal() {
        testsupport::WriteFile(app_ + "/Resources/64/Lua/Main.lua", kMainRaisingInAListener);
        return apptest::QuillbayAtTerminal({"run", app_, "--data", data_, "--headless", "--simulated", "--frames", "60",
                                            "--agree-privacy", "--answer", "cancel"});
    }
};

TEST_F(ListenerErrorRunTest, AnErrorOfAListenerCalledFromMainIsOneLineWithOneTraceback) {
    const apptest::TerminalOutcome run = RunAtTerminal();
    EXPECT_EQ(run.code, 0) << run.screen;
    const std::string& screen = run.screen;
    // Main ran and raised: said so once, with the error, and one traceback that goes down to
    // the listener that raised.
    EXPECT_NE(screen.find("[Exception] Main raised an error: Main.lua:1: boom\r\nstack traceback:\r\n"), std::string::npos) << screen;
    // A traceback added at each listener on the way out would give more than one. The single one
    // still shows the whole depth: Main's Focus calls Outer, and Outer's Focus calls Inner, so
    // 'Focus' appears in it twice.
    EXPECT_EQ(Count(screen, "stack traceback:"), 1u) << screen;
    EXPECT_EQ(Count(screen, "in function 'Focus'"), 2u) << screen;
    EXPECT_EQ(screen.find("could not be started"), std::string::npos) << screen;
    // The error is told a second time by the run itself, on its own line. An error in Main does
    // not end the run, which is why the exit code stays 0.
    EXPECT_NE(screen.find("quillbay run: Main raised an error (the run goes on): Main.lua:1: boom\r\n"), std::string::npos) << screen;
}

TEST_F(ListenerErrorRunTest, TheSummaryIsTheLastLineAfterWhatTheShutdownLogs) {
    const apptest::TerminalOutcome run = RunAtTerminal();
    EXPECT_EQ(run.code, 0) << run.screen;
    const std::string& screen = run.screen;
    // This line is logged from OnApplicationQuit, so it stands for whatever scripts still write
    // while the run is being shut down.
    const std::size_t goodbye = screen.find("[Log] the lesson says goodbye\r\n");
    const std::size_t summary = screen.find("quillbay run: 60 frames (Main at frame ");
    ASSERT_NE(goodbye, std::string::npos) << screen;
    ASSERT_NE(summary, std::string::npos) << screen;
    EXPECT_LT(goodbye, summary) << screen;
    // The last 13 characters are compared, so nothing may follow the summary, not even an empty
    // line. The subtraction cannot wrap, since the summary text asserted above is already longer
    // than that.
    EXPECT_EQ(screen.substr(screen.size() - std::string("exit code 0\r\n").size()), "exit code 0\r\n") << screen;
}

}  // namespace
