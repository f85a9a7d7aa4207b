// "quillbay serve": the development content server (ContentServer). Serves the static files of
// a folder (version files, archives, bundles) with byte ranges and validators, answers /echo and
// keeps error-log posts (<root>/logs/reports.jsonl), on loopback unless told otherwise, until
// SIGINT or SIGTERM. The first line printed names the URL, the second the reports file; then
// one line per request, each error report printed below its line. A port that cannot be
// listened on ends the command with exit code 1 and the system's reason ("Address already in
// use (EADDRINUSE)"), with what to do about it.
#include <signal.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "app/ContentServer.h"
#include "app/SubCommand.h"

namespace host {

namespace {

int RunServe(ContentServer::Options server) {
    server.log = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };

    // Block the stop signals before the server starts its threads, so that they all inherit
    // the mask and the signal is taken here by sigwait.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &stop, &previous);
    // Also when the server does not start (its port is taken): the caller's mask comes back.
    struct RestoreMask {
        sigset_t& mask;
        ~RestoreMask() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{previous};

    int signal = 0;
    {
        ContentServer s(server);
        std::printf("Serving %s on %s\n", server.root.c_str(), s.Url("/").c_str());
        std::printf("Error reports (POST /log) are kept in %s\n", s.reportsFile().c_str());
        std::fflush(stdout);
        sigwait(&stop, &signal);
        std::printf("Stopping (%s)\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

QB_SUBCOMMAND("serve", "development content server: static files of a folder, /echo and the error-log endpoint (/log)",
              [](CLI::App& cmd) -> SubCommand::Action {
                  auto o = std::make_shared<ContentServer::Options>();
                  cmd.add_option("--root", o->root, "the folder to serve")->required();
                  cmd.add_option("--port", o->port, "the port; 0 picks a free one")->capture_default_str()->check(CLI::Range(0, 65535));
                  cmd.add_option("--host", o->host, "the address to listen on")->capture_default_str();
                  return [o] { return RunServe(*o); };
              });

}  // namespace host
