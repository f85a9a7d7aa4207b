// "quillbay serve": the development content server. Serves the static files of a folder
// (version files, archives, bundles) and records error-log posts, on loopback unless told
// otherwise, until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "app/SubCommand.h"
#include "app/ContentServer.h"

namespace host {

namespace {

int RunServe(const std::vector<std::string>& args) {
    Options o = ParseOptions(args, {"--root", "--port", "--host"}, {});
    if (!o.positional.empty()) throw std::invalid_argument("unexpected argument \"" + o.positional.front() + "\"");
    if (!o.Has("--root")) throw std::invalid_argument("--root DIR is required");

    ContentServer::Options server;
    server.root = o.Get("--root");
    server.host = o.Get("--host", "127.0.0.1");
    const std::string port = o.Get("--port", "0");
    std::size_t used = 0;
    int value = -1;
    try {
        value = std::stoi(port, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != port.size() || value < 0 || value > 65535) throw std::invalid_argument("--port needs a number from 0 to 65535");
    server.port = value;

    // Block the stop signals before the server starts its threads, so that they all inherit
    // the mask and the signal is taken here by sigwait.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    server.log = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    ContentServer s(server);
    std::printf("Serving %s on %s\n", server.root.c_str(), s.Url("/").c_str());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stop, &signal);
    std::printf("Stopping (%s)\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
    s.Stop();
    return 0;
}

}  // namespace

QB_SUBCOMMAND("serve", "--root DIR [--port N] [--host 127.0.0.1]",
              "development content server: static files of DIR and the error-log endpoint (/log)", RunServe);

}  // namespace host
