#pragma once
// Helpers the app tests share: a sub-command run with its output captured, the quillbay
// executable run at a pseudo-terminal, and the start-up files of a small app package whose
// configuration and version file live on a test server.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "app/SubCommand.h"
#include "tests/support/TempDir.h"

namespace apptest {

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// Runs "quillbay <argv...>" in-process, standard output and error captured.
inline Outcome Quillbay(const std::vector<std::string>& argv) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = host::RunSubCommand(argv);
    std::string out = testing::internal::GetCapturedStdout();
    return {code, out, testing::internal::GetCapturedStderr()};
}

// What a person at a terminal saw of a run of the quillbay executable, and its exit code.
struct TerminalOutcome {
    int code = -1;
    std::string screen;  // everything written to the terminal (standard output and error)
};

// Runs "quillbay <argv...>" as a process with a pseudo-terminal for its standard input, output
// and error, and types each answer once the screen shows its prompt (the answers in order).
// Waits for the process to end; two minutes only stop a hang.
inline TerminalOutcome QuillbayAtTerminal(const std::vector<std::string>& argv,
                                          const std::vector<std::pair<std::string, std::string>>& answers = {}) {
    TerminalOutcome result;
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_adddup2(&actions, slave, fd);
    posix_spawn_file_actions_addclose(&actions, master);
    std::vector<std::string> args = {QB_QUILLBAY};
    args.insert(args.end(), argv.begin(), argv.end());
    std::vector<char*> cargs;
    for (auto& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, QB_QUILLBAY, &actions, nullptr, cargs.data(), ::environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
    if (spawned != 0) {
        ::close(master);
        return result;
    }
    std::size_t answered = 0, searchFrom = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO: the process and its children closed the terminal
        result.screen.append(buf, static_cast<std::size_t>(n));
        while (answered < answers.size()) {
            const std::size_t at = result.screen.find(answers[answered].first, searchFrom);
            if (at == std::string::npos) break;
            searchFrom = at + answers[answered].first.size();
            const std::string& typed = answers[answered].second;
            if (::write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) break;
            ++answered;
        }
    }
    ::close(master);
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid) result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Starts "quillbay <argv...>" as a process of its own, standard input /dev/null, its standard
// output and error written to the file at path (appended to, or the file made anew); the
// child's pid, or -1 when it could not be started. The caller waits for it.
inline pid_t SpawnQuillbayIntoFile(const std::vector<std::string>& argv, const std::string& path, bool append = false) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, path.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> args = {QB_QUILLBAY};
    args.insert(args.end(), argv.begin(), argv.end());
    std::vector<char*> cargs;
    for (auto& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, QB_QUILLBAY, &actions, nullptr, cargs.data(), ::environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Runs "quillbay <argv...>" as a process with its standard output and error written to the
// file at path (no terminal); returns the exit code once it has ended.
inline int QuillbayIntoFile(const std::vector<std::string>& argv, const std::string& path) {
    const pid_t pid = SpawnQuillbayIntoFile(argv, path);
    if (pid < 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// An entry script whose Main quits with code.
inline std::string MainQuitting(int code) {
    return "function Main() Engine.Application.Quit(" + std::to_string(code) + ") end\n";
}

// version.txt (app 1.0.0, no updates), config.txt (the configuration at url/config) and
// channel.txt (the version file at url/version.txt) of the app package at app.
inline void WriteStartFiles(const std::string& app, const std::string& url) {
    testsupport::WriteFile(app + "/version.txt", R"({"version": "1.0.0", "resUrl": "", "resVersions": []})");
    testsupport::WriteFile(app + "/config.txt", R"({"env": "dev", "config": ")" + url + R"(/config", "httpServer": {}, "url": {}})");
    testsupport::WriteFile(app + "/channel.txt", R"({"channelId": "test", "version": ")" + url +
                                                     R"(/version.txt", "appUrl": "", "wechat": {"appId": "wx"}, "baidu": {"appKey": "bd"}})");
}

}  // namespace apptest
