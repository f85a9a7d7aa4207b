// The quillbay command line: help on every command and verb (standard output, exit 0), the
// version, "--name=value", bad command lines named on standard error with exit code 2; and
// "quillbay serve" as a real process: it prints its URL, serves a range, logs each request and
// stops cleanly on SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/RunSupport.h"
#include "app/SubCommand.h"
#include "tests/support/HttpFetch.h"
#include "tests/support/TempDir.h"

// Hands argument lists to Quillbay and compares the Outcome it returns: exit code, standard output
// and standard error. The tests on help, version, bad command lines and option spelling work this
// way and differ in their lists and expected texts. The serve test needs a process that is still
// running, so it spawns the executable itself, with environ as the child's environment, and reads
// its output through a pipe. Its order matters: wait for the printed URL, fetch from it, signal
// the child, reap it, then read what is left in the pipe.
extern char** environ;

namespace {

using apptest::Outcome;
using apptest::Quillbay;

std::string Joined(const std::vector<std::string>& argv) {
    std::string s = "quillbay";
    for (const auto& a : argv) s += " " + a;
    return s;
}

TEST(CommandLine, EveryCommandAndVerbAnswersHelpOnStandardOutput) {
    // The empty list is quillbay with no command and {"pack"} is the group without a verb. The
    // rest comes from the host's own tables, so a new command or verb is covered without a change
    // here.
    std::vector<std::vector<std::string>> commands = {{}, {"pack"}};
    for (const auto& c : host::SubCommands()) commands.push_back({c.name});
    for (const auto& v : host::PackVerbs()) commands.push_back({"pack", v.name});
    // Keeps the loop from passing on empty tables: two entries are fixed, so the tables together
    // must give at least seven.
    ASSERT_GE(commands.size(), 9u);
    for (const auto& command : commands) {
        std::string usage = "Usage: quillbay";
        for (const auto& word : command) usage += " " + word;
        for (const char* flag : {"-h", "--help"}) {
            std::vector<std::string> argv = command;
            argv.push_back(flag);
            const Outcome o = Quillbay(argv);
            EXPECT_EQ(o.code, 0) << Joined(argv);
            // The space after the last word makes it match as a whole word, and something has to
            // follow it on the usage line.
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
    EXPECT_EQ(o.out, std::string("quillbay ") + host::Version() + "\n");
    EXPECT_EQ(o.err, "");
}

TEST(CommandLine, BadCommandLinesAreNamedOnStandardErrorWithExitCode2) {
    struct Case {
        std::vector<std::string> argv;
        std::string said;  // part of the first line on standard error
    };
    // The prefix names the deepest command that was recognised: "bogus" alone is reported by
    // quillbay, "pack bogus" by quillbay pack. Of the values, --frames=0 is a number out of range
    // while "ten" is none, and 65536 is one above the highest TCP port. In "pack build a b c d"
    // the fourth operand is the one too many.
    const Case cases[] = {
        {{}, "quillbay: A subcommand is required"},
        {{"bogus"}, "quillbay: unknown command \"bogus\""},
        {{"pack"}, "quillbay pack: A subcommand is required"},
        {{"pack", "bogus"}, "quillbay pack: unknown verb \"bogus\""},
        {{"run"}, "quillbay run: app-folder is required"},
        {{"run", "app", "--bogus"}, "quillbay run: The following argument was not expected: --bogus"},
        {{"run", "app", "--frames=0"}, "quillbay run: --frames"},
        {{"run", "app", "--frames", "ten"}, "quillbay run: --frames"},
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
        // rfind with position 0 can match at the start alone, so this is a prefix test: the
        // message has to be the first thing on standard error.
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
    // The option also moves in front of the file name here, so "path" has to be taken as the value
    // of --kind and not as the catalogue.
    const Outcome apart = Quillbay({"pack", "catalogue", "--kind", "path", catalogue});
    EXPECT_EQ(apart.code, 0) << apart.err;
    EXPECT_EQ(apart.out, joined.out);
}

// Reads from fd until the text holds a full line matching re, for up to two minutes (a bound
// that only stops a hang: the line is expected).
bool ReadUntil(int fd, std::string& text, const std::regex& re) {
    // Set once, so the two minutes bound the whole call and not each wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // Searches all text gathered so far, because one read may end in the middle of a line or bring
    // several. Text kept from an earlier call counts too, so a line that is already there returns
    // true without a read.
    while (!std::regex_search(text, re)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        // A timeout (0) and an error (-1) both count as not found.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return std::regex_search(text, re);
        text.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

TEST(CommandLine, ServeRunsAsAProcessAndStopsOnSigterm) {
    testsupport::TempDir root("serve-process");
    testsupport::WriteFile(root.path() / "res_1.zip", std::string("0123456789abcdef"));
    int pipeFds[2];
    // Close-on-exec keeps the two pipe descriptors out of the child. The copy that dup2 makes on
    // its standard output does not carry the flag, so that one stays open.
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    const std::string rootArg = "--root=" + root.str();
    // argv points into these strings, so args must stay alive and unchanged until the spawn. Port
    // 0 lets the system choose a free port, which the test then learns from the printed URL.
    std::vector<std::string> args = {QB_QUILLBAY, "serve", rootArg, "--port", "0"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, QB_QUILLBAY, &actions, nullptr, argv.data(), environ), 0);
    // The parent's write end is closed next: while it stayed open, a read could not reach end of
    // file after the child's exit.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);

    std::string out;
    std::smatch m;
    // The group stops before the slash, so a path can be appended to it. Matching up to the line
    // break keeps a read that ends within the port number from giving a short port.
    const std::regex serving("Serving .* on (http://127\\.0\\.0\\.1:[0-9]+)/\n");
    // Kept in a variable rather than asserted here, so that the child is signalled and reaped even
    // when the line did not come.
    const bool started = ReadUntil(pipeFds[0], out, serving);
    if (started) {
        std::regex_search(out, m, serving);
        // The file has 16 bytes, so the range from 10 gives the last six, "abcdef". The URL is
        // copied out of m before the next ReadUntil may append to out, which m points into.
        const testsupport::Reply r = testsupport::Fetch(m[1].str() + "/res_1.zip", {{"Range", "bytes=10-"}});
        EXPECT_EQ(r.status, 206);
        EXPECT_EQ(r.body, "abcdef");
        EXPECT_TRUE(ReadUntil(pipeFds[0], out, std::regex("GET /res_1.zip 206 6 [0-9.]+ms\n"))) << out;
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    // After this the child has ended and its last output waits in the pipe, so the read that
    // follows finds it or reaches end of file.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ReadUntil(pipeFds[0], out, std::regex("Stopping \\(SIGTERM\\)\n"));
    ::close(pipeFds[0]);
    ASSERT_TRUE(started) << out;
    // WIFEXITED is false for a process that the signal itself killed, so this proves that serve
    // handled SIGTERM and returned 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(out.find("Stopping (SIGTERM)\n"), std::string::npos) << out;
}

}  // namespace
