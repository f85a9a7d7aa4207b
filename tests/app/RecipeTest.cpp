// The author's recipe of README.md ("Ship a content change") is run as it stands: its shell
// block, with its four settings lines set for another port as the README says
// (scripts/demo-site.sh), builds a change from the demo's content state, checks it, publishes
// it signed, prints the version file, serves it and starts the demo app on a fresh data folder,
// which must show the new script and asset versions and keep what the earlier updates brought.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/res/DirectoryUnzipper.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first "```sh" block of the README section headed title.
std::string ShellBlockOf(const std::string& readme, const std::string& title) {
    const std::size_t section = readme.find("\n## " + title + "\n");
    if (section == std::string::npos) return {};
    const std::size_t next = readme.find("\n## ", section + 4);
    const std::size_t open = readme.find("\n```sh\n", section);
    if (open == std::string::npos || open > next) return {};
    const std::size_t start = open + 7;
    const std::size_t close = readme.find("\n```\n", start);
    return close == std::string::npos ? std::string() : readme.substr(start, close + 1 - start);
}

// A port nothing listens on just now (the kernel's pick for port 0).
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

TEST(RecipeTest, TheReadmeRecipeShipsAChangeThatARunningAppShows) {
    const std::string source = QB_SOURCE_DIR;
    const std::string block = ShellBlockOf(ReadText(source + "/README.md"), "Ship a content change");
    ASSERT_FALSE(block.empty()) << "README.md has a section \"Ship a content change\" with a ```sh block";
    std::vector<std::string> lines;
    std::istringstream in(block);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 5u);
    const char* settings[] = {"qb=", "app=", "site=", "port="};
    for (std::size_t i = 0; i < 4; ++i) ASSERT_EQ(lines[i].rfind(settings[i], 0), 0u) << "line " << i + 1 << ": " << lines[i];

    testsupport::TempDir temp{"recipe"};
    const fs::path demo = temp.path() / "demo";
    std::string out;
    int code = -1;
    // The port is free when it is picked; should another process take it before the server
    // binds it, the recipe runs again on another one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = FreePort();
        ASSERT_GT(port, 0);
        const std::string site = "cd " + Quoted(source) + " && scripts/demo-site.sh " + std::to_string(port) + " " +
                                 Quoted(demo.string()) + " " + Quoted(QB_QUILLBAY) + " >" + Quoted((temp.path() / "site.log").string()) +
                                 " 2>&1";
        ASSERT_EQ(std::system(site.c_str()), 0) << ReadText(temp.path() / "site.log");

        std::string script = "set -eo pipefail\ntrap 'kill $(jobs -p) 2>/dev/null || true' EXIT\n";
        script += "qb=" + Quoted(QB_QUILLBAY) + "\napp=" + Quoted((demo / "app").string()) + "\nsite=" + Quoted((demo / "site").string()) +
                  "\nport=" + std::to_string(port) + "\n";
        for (std::size_t i = 4; i < lines.size(); ++i) script += lines[i] + "\n";
        const fs::path file = temp.path() / "recipe.sh";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << script;
        const fs::path log = temp.path() / "recipe.log";
        const std::string run = "cd " + Quoted(source) + " && TMPDIR=" + Quoted(temp.str()) + " bash " + Quoted(file.string()) + " </dev/null >" +
                                Quoted(log.string()) + " 2>&1";
        code = std::system(run.c_str());
        out = ReadText(log);
        if (out.find("Serving ") != std::string::npos) break;
    }
    ASSERT_EQ(code, 0) << out;
    for (const char* said : {"passes: 1 Lua file compiled, 1 bundle matches the catalogues of", "published 1.0.3: ",
                             "lists 3 resource updates (signed)", "signature      valid", "  3   1.0.3 ", "GET /res/res_1.0.3.qba 200",
                             "demo: versions: 课程版本 1.0.3, 素材版本 1.0.3", "(Main at frame"})
        EXPECT_NE(out.find(said), std::string::npos) << said << "\n" << out;
    EXPECT_EQ(out.find("quillbay pack check: warning"), std::string::npos) << out;
    EXPECT_EQ(out.find("quillbay pack publish: warning"), std::string::npos) << out;

    // The published archive holds the new script and the bundle built from the whole content
    // state: the earlier updates' changes stay in it.
    const fs::path unpacked = temp.path() / "unpacked";
    Framework::DirectoryUnzipper unzipper(Framework::DirectoryUnzipper::ArchiveFile{(demo / "site/res/res_1.0.3.qba").string()},
                                          unpacked.string());
    unzipper.Start();
    while (!unzipper.isDone.load()) std::this_thread::yield();
    ASSERT_EQ(unzipper.GetError(), "");
    EXPECT_EQ(ReadText(unpacked / "64/Lua/Demo/ContentVersion.lua"), "return \"1.0.3\"\n");
    const std::string bundle = ReadText(unpacked / "Res/lesson_letters.ab");
    EXPECT_NE(bundle.find("素材版本 1.0.3"), std::string::npos);
    EXPECT_NE(bundle.find("水 火 木 金 土"), std::string::npos) << "the words of update 1.0.1 stay";
    EXPECT_EQ(std::distance(fs::directory_iterator(unpacked / "Res"), fs::directory_iterator()), 1) << "only the changed bundle ships";
}

}  // namespace
