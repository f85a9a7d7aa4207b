// One resource hot update, as the start sequence runs it: UpdateResVersionCommand on the
// Scheduler of a start-up object, in the frame loop at 30 frames a second on the system clock,
// the dialog answered "confirm". The local record names the app version and no update; the
// server's version file (read from a file here, as the version command would have fetched it)
// lists the archives to fetch.
//
//   update_driver <data folder> <server version file>
//
// Prints "update: <seconds> s, <n> of <m> entries recorded" and exits 0 when every entry of the
// server's list was recorded, 1 otherwise.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/AppFolders.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/Scene.h"
#include "shell/core/Scheduler.h"
#include "shell/res/FileConfig.h"
#include "shell/core/Config.h"
#include "shell/core/StartContext.h"
#include "shell/update/UpdateResVersionCommand.h"
#include "shell/update/Version.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: update_driver <data folder> <server version file>\n");
        return 2;
    }
    const std::string data = std::filesystem::absolute(argv[1]).string();
    std::ifstream in(argv[2], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto latest = std::make_shared<Framework::Version>();
    latest->Decode(text);

    for (const char* sub : {"/persist", "/package", "/data"}) std::filesystem::create_directories(data + sub);
    engine::AppFolders::Set(data + "/persist", data + "/package", data + "/data");
    Framework::FileConfig::ResetFromFolders();
    Framework::FileConfig::SetupPathByVersion(latest->version);
    Core::Config::IsInAudit = false;
    ResUpdate::UpdateResVersionCommand::HeadlessAnswer = "confirm";

    engine::Scene scene;
    engine::Player player(scene);
    player.SetTargetFrameRate(30);
    auto starter = scene.CreateObject("Starter");
    starter->AddComponent<Framework::Scheduler>();
    player.RunFrame();

    auto local = std::make_shared<Framework::Version>();
    local->version = latest->version;
    local->resUrl = latest->resUrl;
    auto context = std::make_shared<Start::StartContext>();
    context->localVersion = local;
    context->latestVersion = latest;
    context->appVersion = latest;
    auto command = std::make_shared<ResUpdate::UpdateResVersionCommand>();

    const auto begin = std::chrono::steady_clock::now();
    command->Start(engine::Value(context));
    while (command->status == Framework::Command::Status::Runing) player.RunFrame();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

    std::printf("update: %.4f s, %d of %d entries recorded\n", seconds, local->resVersionCount(), latest->resVersionCount());
    scene.Clear();
    return local->resVersionCount() == latest->resVersionCount() ? 0 : 1;
}
