// The quillbay command line: help on every command and verb (standard output, exit 0), the
// version, "--name=value", bad command lines named on standard error with exit code 2; and
// "quillbay serve" as a real process: it prints its URL, serves a range, logs each request and
// stops cleanly on SIGTERM. Bad input beyond the parse is one plain message: a folder that is
// not an app package, a data folder that cannot be written, a port that is taken, a file that
// is not a version file.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/RunSupport.h"
#include "app/SubCommand.h"
#include "tests/support/HttpFetch.h"
#include "tests/support/TempDir.h"

// POSIX leaves it to the program to declare environ; posix_spawn below needs it to hand this
// process's environment on to the server.
extern char** environ;

namespace {

using apptest::Outcome;
using apptest::Quillbay;

// Only a label for failed expectations: the words are joined with spaces and nothing is quoted, so
// an empty argument shows as a double space.
std::string Joined(const std::vector<std::string>& argv) {
    std::string s = "quillbay";
    for (const auto& a : argv) s += " " + a;
    return s;
}

TEST(CommandLine, EveryCommandAndVerbAnswersHelpOnStandardOutput) {
    // The empty list stands for the program without a command. The rest comes from the host's own
    // tables, so a command or verb added there is covered here without a change.
    std::vector<std::vector<std::string>> commands = {{}, {"pack"}};
    for (const auto& c : host::SubCommands()) commands.push_back({c.name});
    for (const auto& v : host::PackVerbs()) commands.push_back({"pack", v.name});
    // Keeps the loop from passing on nearly empty tables: two entries are there from the start, so
    // the tables must bring at least seven.
    ASSERT_GE(commands.size(), 9u);
    for (const auto& command : commands) {
        std::string usage = "Usage: quillbay";
        for (const auto& word : command) usage += " " + word;
        for (const char* flag : {"-h", "--help"}) {
            std::vector<std::string> argv = command;
            argv.push_back(flag);
            const Outcome o = Quillbay(argv);
            EXPECT_EQ(o.code, 0) << Joined(argv);
            // The added space makes the last word match as a whole: "Usage: quillbay pack"
            // followed by more letters would not count.
            EXPECT_NE(o.out.find(usage + " "), std::string::npos) << Joined(argv) << "\n" << o.out;
            EXPECT_EQ(o.err, "") << Joined(argv);
        }
    }
    // "help" as a command lists the commands (or the verbs) as --help does.
    EXPECT_EQ(Quillbay({"help"}).out, Quillbay({"--help"}).out);
    EXPECT_EQ(Quillbay({"pack", "help"}).out, Quillbay({"pack", "--help"}).out);
    EXPECT_EQ(Quillbay({"help"}).code, 0);
}

TEST(CommandLine, VersionGoesToStandardOutput) {
    const Outcome o = Quillbay({"--version"});
    EXPECT_EQ(o.code, 0);
    // The expected number is taken from the host, so a new version needs no change here.
    EXPECT_EQ(o.out, std::string("quillbay ") + host::Version() + "\n");
    EXPECT_EQ(o.err, "");
}

TEST(CommandLine, BadCommandLinesAreNamedOnStandardErrorWithExitCode2) {
    struct Case {
        std::vector<std::string> argv;
        std::string said;  // part of the first line on standard error
    };
    // A text that ends in a newline fixes the whole first line; the others fix only its beginning.
    // The "-3" case also shows that a word with a leading dash after --frames is read as its value
    // and refused for its range, not taken for another option.
    const Case cases[] = {
        {{}, "quillbay: A subcommand is required"},
        {{"bogus"}, "quillbay: unknown command \"bogus\""},
        {{"pack"}, "quillbay pack: A subcommand is required"},
        {{"pack", "bogus"}, "quillbay pack: unknown verb \"bogus\""},
        {{"run"}, "quillbay run: app-folder is required"},
        {{"run", "app", "--bogus"}, "quillbay run: The following argument was not expected: --bogus"},
        {{"run", "app", "--frames=0"}, "quillbay run: --frames: 0 is out of range: give 1 or more frames\n"},
        {{"run", "app", "--frames", "-3"}, "quillbay run: --frames: -3 is out of range: give 1 or more frames\n"},
        {{"run", "app", "--frames", "ten"}, "quillbay run: --frames: \"ten\" is not a whole number of frames\n"},
        {{"run", "app", "--frames", "99999999999999999999"}, "quillbay run: --frames: \"99999999999999999999\" is too large"},
        {{"run", "app", "--data"}, "quillbay run: --data"},
        {{"serve"}, "quillbay serve: --root is required"},
        {{"serve", "--root=/tmp", "--port=65536"}, "quillbay serve: --port"},
        {{"pack", "archive", "only-one"}, "quillbay pack archive: archive-file is required"},
        {{"pack", "catalogue", "file", "--kind=zzz"}, "quillbay pack catalogue: --kind"},
        {{"pack", "build", "a", "b", "c", "d"}, "quillbay pack build: The following argument was not expected: d"},
        {{"pack", "bundle", "out.ab", "folder"}, "quillbay pack bundle: asset-path is required"},
        {{"pack", "publish", "server", "changed"}, "quillbay pack publish: --version is required"},
        {{"pack", "keygen", "only.key"}, "quillbay pack keygen: public-key-file is required"},
        {{"pack", "version"}, "quillbay pack version: version-file is required"},
    };
    for (const auto& c : cases) {
        const Outcome o = Quillbay(c.argv);
        EXPECT_EQ(o.code, 2) << Joined(c.argv);
        EXPECT_EQ(o.out, "") << Joined(c.argv);
        // rfind with start 0 can match only at the very beginning, so this is a starts-with test:
        // 0 on a match, npos otherwise.
        EXPECT_EQ(o.err.rfind(c.said, 0), 0u) << Joined(c.argv) << "\n" << o.err;
        EXPECT_NE(o.err.find("--help\" for the usage"), std::string::npos) << Joined(c.argv);
    }
}

TEST(CommandLine, OptionsTakeTheirValueAfterAnEqualsSign) {
    // A catalogue that the build made (the demo's bundles), named with --kind=path.
    const std::string catalogue = std::string(QB_SOURCE_DIR) + "/demo/app/Res/assetPathData.bytes";
    const Outcome joined = Quillbay({"pack", "catalogue", catalogue, "--kind=path"});
    EXPECT_EQ(joined.code, 0) << joined.err;
    EXPECT_EQ(joined.out.front(), '{');
    // Besides the separate value, this puts the option before the file, so the equal output below
    // also shows that the order of the two does not matter.
    const Outcome apart = Quillbay({"pack", "catalogue", "--kind", "path", catalogue});
    EXPECT_EQ(apart.code, 0) << apart.err;
    EXPECT_EQ(apart.out, joined.out);
}

// Reads from fd until the text holds a full line matching re, for up to two minutes (a bound
// that only stops a hang: the line is expected).
bool ReadUntil(int fd, std::string& text, const std::regex& re) {
    // One deadline for the whole call, on a clock that does not jump when the system time is set.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // The text is searched before anything is read, so a line that came in with an earlier call is
    // found without waiting.
    while (!std::regex_search(text, re)) {
        // The remaining time is worked out anew on each round; a process that keeps printing other
        // lines cannot stretch the wait beyond the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        // 0 means that the time ran out and -1 that poll failed; both end the wait.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // 0 is the end of the output, reached once every write end of the pipe is closed. Nothing
        // was added since the loop's own search, so the answer here is false.
        if (n <= 0) return std::regex_search(text, re);
        // Pieces are joined in the caller's text, so a line split over two reads still matches,
        // and the caller can print all that was read when a check fails.
        text.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

TEST(CommandLine, ServeRunsAsAProcessAndStopsOnSigterm) {
    testsupport::TempDir root("serve-process");
    testsupport::WriteFile(root.path() / "res_1.zip", std::string("0123456789abcdef"));
    int pipeFds[2];
    // O_CLOEXEC closes both pipe ends in the child when it starts the program. The copy that
    // adddup2 makes as its standard output does not inherit the flag and stays open.
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    const std::string rootArg = "--root=" + root.str();
    // The first entry is argv[0]. Port 0 lets the system pick a free port, which the test then
    // learns from the line that the server prints.
    std::vector<std::string> args = {QB_QUILLBAY, "serve", rootArg, "--port", "0"};
    // posix_spawn wants an array of char pointers closed by a null. They point into the strings of
    // args, so args must stay unchanged until the process is spawned.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, QB_QUILLBAY, &actions, nullptr, argv.data(), environ), 0);
    // The parent's own write end is closed right after this. While it was open, reading could
    // never see the end of the output, and a server that died early would cost the full two
    // minutes.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);

    std::string out;
    std::smatch m;
    // Group 1 is the URL without its last slash, so a path can be appended. The newline in the
    // pattern makes sure that the port number has arrived in full.
    const std::regex serving("Serving .* on (http://127\\.0\\.0\\.1:[0-9]+)/\n");
    // Kept in a variable and asserted only after the process has been stopped and waited for: a
    // fatal assertion here would leave the test at once with the server still running.
    const bool started = ReadUntil(pipeFds[0], out, serving);
    if (started) {
        std::regex_search(out, m, serving);
        // The file has 16 bytes, so "bytes=10-" asks for those at 10 to 15: "abcdef", six bytes,
        // sent as partial content (206). The log line below carries the same 206 and 6.
        const testsupport::Reply r = testsupport::Fetch(m[1].str() + "/res_1.zip", {{"Range", "bytes=10-"}});
        EXPECT_EQ(r.status, 206);
        EXPECT_EQ(r.body, "abcdef");
        // The log line may reach the pipe later than the reply reaches the client, hence the wait
        // instead of a look at what is already there.
        EXPECT_TRUE(ReadUntil(pipeFds[0], out, std::regex("GET /res_1.zip 206 6 [0-9.]+ms\n"))) << out;
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // What the server printed before it ended is still in the pipe and can be read after waitpid.
    // The result is not used here, as the last expectation looks at the text itself.
    ReadUntil(pipeFds[0], out, std::regex("Stopping \\(SIGTERM\\)\n"));
    ::close(pipeFds[0]);
    ASSERT_TRUE(started) << out;
    // WIFEXITED tells a normal exit from death by the signal: without a handler SIGTERM would end
    // the process with WIFSIGNALED, and no exit code 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(out.find("Stopping (SIGTERM)\n"), std::string::npos) << out;
}

// The lines of text that hold needle.
int LinesWith(const std::string& text, const std::string& needle) {
    int n = 0;
    // Counts occurrences: a line that holds needle twice counts twice. With "\n" as needle the
    // result is the number of line ends.
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

TEST(CommandLine, RunOnAFolderThatIsNoAppPackageSaysOnceWhatIsMissing) {
    testsupport::TempDir dir("not-a-package");
    // A well-formed version file, so it is not in the list of missing files expected below, which
    // names just the script and the two text files.
    testsupport::WriteFile(dir.path() / "version.txt", std::string(R"({"version": "1.0.0", "resUrl": "", "resVersions": []})"));
    testsupport::WriteFile(dir.path() / "notes.txt", std::string("a folder of something else"));
    const Outcome o = Quillbay({"run", dir.str(), "--data", dir / "data", "--headless", "--simulated", "--agree-privacy",
                                "--frames", "50"});
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.rfind("quillbay run: \"" + dir.str() + "\" is not an app package: it has no Resources/64/Lua folder "
                          "(missing: Resources/64/Lua/Main.lua, config.txt, channel.txt)\n",
                          0),
              0u)
        << o.err;
    EXPECT_EQ(o.err.find("[Warning]"), std::string::npos) << "nothing was loaded: " << o.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "data")) << "nothing was booted";
}

TEST(CommandLine, RunWithADataFolderThatCannotBeWrittenNamesTheSystemsReason) {
    testsupport::TempDir dir("unwritable-data");
    testsupport::WriteFile(dir.path() / "app/Resources/64/Lua/Main.lua", std::string("function Main() end\n"));
    testsupport::WriteFile(dir.path() / "a-file", std::string("x"));
    testsupport::WriteFile(dir.path() / "cache-is-a-file/AppCache", std::string("x"));
    std::filesystem::create_directories(dir.path() / "read-only");
    // Read and execute without write: the folder can be listed and entered, but nothing can be
    // created in it.
    std::filesystem::permissions(dir.path() / "read-only", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    struct Case {
        std::string data;
        std::string said;  // the whole first line on standard error
    };
    // The first two meet a plain file, once as the parent of the data folder and once in its
    // place. In the third the data folder itself is fine, but a file sits where its AppCache
    // folder belongs. The last exists and lacks only the write permission.
    const Case cases[] = {
        {dir / "a-file/data", "the data folder \"" + (dir / "a-file/data") + "\" cannot be made: Not a directory"},
        {dir / "a-file", "the data folder \"" + (dir / "a-file") + "\" cannot be made: Not a directory"},
        {dir / "cache-is-a-file",
         "the version cache folder \"" + (dir / "cache-is-a-file/AppCache") + "\" cannot be written: it is not a folder"},
        {dir / "read-only",
         "the data folder \"" + (dir / "read-only") + "\" cannot be written: Permission denied (EACCES)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        if (c.data == dir / "read-only" && ::access(c.data.c_str(), W_OK) == 0) continue;  // root writes anyway
        const Outcome o = Quillbay({"run", dir / "app", "--data", c.data, "--headless", "--simulated", "--agree-privacy",
                                    "--frames", "5"});
        // 1, not the 2 of a bad command line or a folder that is no package: the command was
        // understood, and the system refused it.
        EXPECT_EQ(o.code, 1);
        // The whole of standard error is compared, so a second message or a warning would fail the
        // case too.
        EXPECT_EQ(o.err, "quillbay run: " + c.said + "\n");
    }
    // Done before dir goes out of scope, as entries of a folder without write permission cannot be
    // deleted.
    std::filesystem::permissions(dir.path() / "read-only", std::filesystem::perms::owner_all);
}

TEST(CommandLine, ServeOnAPortInUseNamesTheReasonAndAWayOut) {
    // A real socket listening on a free port for the whole test.
    const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(held, 0);
    // Zeroed, so the port is 0 and bind picks a free one; getsockname below tells which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(held, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(held, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    testsupport::TempDir root("serve-taken");

    // The command has to finish before held is closed, for the port is taken only as long as the
    // socket is open.
    const Outcome o = Quillbay({"serve", "--root", root.str(), "--port", port});
    ::close(held);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "quillbay serve: cannot listen on 127.0.0.1:" + port +
                         ": Address already in use (EADDRINUSE); another program listens there: choose another port, or "
                         "--port 0 for a free one\n");
    // The stop signals are not left blocked for the caller by the server that did not start.
    sigset_t mask;
    // With a null set the call changes nothing and only reads this thread's mask; its first
    // argument is then ignored.
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &mask), 0);
    EXPECT_FALSE(sigismember(&mask, SIGTERM));
}

TEST(CommandLine, PackVersionAndPublishOnAFileThatIsNoVersionFileSaySoOnce) {
    testsupport::TempDir dir("not-a-version");
    struct Case {
        const char* name;
        std::string content;  // "" for a folder
        std::string reason;
    };
    // Each of the first four gets one step further before it fails: no JSON, JSON but no object,
    // an object without the key, a key with the wrong type. The line break in "hello\n" is
    // expected in escaped form, which keeps the message on one line.
    const Case cases[] = {
        {"words.txt", "hello\n", "it is not JSON (it begins \"hello\\n\")"},
        {"list.json", "[1, 2]", "it is JSON but not an object with \"version\", \"resUrl\" and \"resVersions\""},
        {"config.txt", R"({"env": "dev"})", "required key \"version\" is missing or null"},
        {"broken.txt", R"({"version": "1.0.0", "resUrl": "", "resVersions": 3})", "\"resVersions\" must be an array"},
        {"folder", "", "it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir / c.name;
        if (c.content.empty()) std::filesystem::create_directories(file);
        else testsupport::WriteFile(file, c.content);
        const Outcome o = Quillbay({"pack", "version", file});
        EXPECT_EQ(o.code, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "quillbay pack version: " + file + " is not a version file: " + c.reason + "\n");
        EXPECT_EQ(LinesWith(o.err, "\n"), 1) << "one message, once";
    }
    // Publishing onto a server folder whose version file is none says it the same way, once.
    const std::string server = dir / "server";
    testsupport::WriteFile(server + "/version.txt", std::string("hello\n"));
    testsupport::WriteFile(dir.path() / "change/64/Lua/Lesson.lua", std::string("return 1\n"));
    const Outcome o = Quillbay({"pack", "publish", server, dir / "change", "--version", "1.0.1"});
    EXPECT_EQ(o.code, 2);
    // The text is looked for anywhere, with its two leading spaces, because here it is an indented
    // line within a longer message.
    EXPECT_NE(o.err.find("  " + server + "/version.txt is not a version file: it is not JSON (it begins \"hello\\n\")\n"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(LinesWith(o.err, "not JSON"), 1) << o.err;
    // The Chinese text says that parsing the file as JSON failed. It is checked apart because the
    // count of "not JSON" above would not notice the same failure told a second time in these
    // words.
    EXPECT_EQ(o.err.find("文件解析json失败"), std::string::npos) << o.err;
    // A refused publish must leave the server's version file as it was.
    EXPECT_EQ(testsupport::ReadFile(server + "/version.txt"), "hello\n") << "nothing written";
}

}  // namespace
