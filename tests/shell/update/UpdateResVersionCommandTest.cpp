// The resource hot update end to end: version files and archives served by a loopback server,
// unpacked into the version cache of a temporary data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/Screen.h"
#include "engine/ui/Text.h"
#include "engine/ui/UITemplates.h"
#include "shell/res/DirectoryZipper.h"
#include "shell/res/FileConfig.h"
#include "shell/res/FileUtil.h"
#include "shell/res/MD5Util.h"
#include "shell/start/Config.h"
#include "shell/start/StartContext.h"
#include "shell/ui/UILayerManager.h"
#include "shell/update/ResUpdateConfirmView.h"
#include "shell/update/ResUpdateSelectView.h"
#include "shell/update/UpdateResVersionCommand.h"
#include "tests/shell/res/ResTestSupport.h"
#include "tests/support/TestServer.h"

namespace restest {
namespace {

using Framework::ResVersion;
using Framework::Version;
using ResUpdate::UpdateResVersionCommand;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class UpdateCommandTest : public ResFixture {
protected:
    void SetUp() override {
        ResFixture::SetUp();
        Framework::FileConfig::SetupPathByVersion("1.0.0");
        Core::Config::IsInAudit = false;
        Core::Config::ResVersion = "local";
        UpdateResVersionCommand::HeadlessAnswer = "confirm";
        std::filesystem::create_directories(serverRoot);
        std::filesystem::create_directories(Framework::FileConfig::LocalPath);
        server = std::make_unique<testsupport::TestServer>(serverRoot);
    }
    void TearDown() override {
        server.reset();
        UpdateResVersionCommand::HeadlessAnswer.clear();
        ResFixture::TearDown();
    }

    // Publishes archive k on the server: one script and one data file whose contents name k.
    std::shared_ptr<ResVersion> Publish(int k, std::int64_t size = -1, bool force = false) {
        const std::string src = dir + "/src" + std::to_string(k);
        std::filesystem::create_directories(src + "/Lua");
        std::ofstream(src + "/Lua/Main.lua.bytes") << "return " << k;
        std::ofstream(src + "/Lua/Step" + std::to_string(k) + ".lua.bytes") << "step " << k;
        const std::string name = "res_" + std::to_string(k) + ".qba";
        Framework::DirectoryZipper(src, serverRoot + "/" + name).Start();
        auto entry = std::make_shared<ResVersion>();
        entry->version = "1.0." + std::to_string(k);
        entry->url = name;
        entry->md5 = Framework::MD5Util::HashFile(serverRoot + "/" + name);
        entry->size = size >= 0 ? size : static_cast<std::int64_t>(std::filesystem::file_size(serverRoot + "/" + name));
        entry->forceUpdate = force;
        return entry;
    }
    std::shared_ptr<Version> MakeVersion(const std::string& version, const std::vector<std::shared_ptr<ResVersion>>& entries) {
        auto v = std::make_shared<Version>();
        v->version = version;
        v->resUrl = server->Url("").substr(0, server->Url("").size() - (server->Url("").back() == '/' ? 1 : 0));
        for (const auto& e : entries) v->AddResVersion(e);
        return v;
    }
    // The local record as a start reads it.
    std::shared_ptr<Version> LocalOnDisk() {
        auto v = std::make_shared<Version>();
        v->Decode(ReadText(UpdateResVersionCommand::LocalVersionPath()));
        return v;
    }
    void SaveLocal(const Version& v) { ASSERT_TRUE(Framework::FileUtil::SaveFile(UpdateResVersionCommand::LocalVersionPath(), v.Encode())); }

    // Runs one update to its end; records the local entry count seen on disk at every frame.
    std::shared_ptr<UpdateResVersionCommand> Run(const std::shared_ptr<Version>& local, const std::shared_ptr<Version>& latest) {
        auto context = std::make_shared<Start::StartContext>();
        context->localVersion = local;
        context->latestVersion = latest;
        context->appVersion = latest;
        auto command = std::make_shared<UpdateResVersionCommand>();
        command->Start(engine::Value(context));
        EXPECT_TRUE(FramesYieldingUntil([&] {
            if (Framework::FileUtil::ExistsFile(UpdateResVersionCommand::LocalVersionPath())) {
                const int n = LocalOnDisk()->resVersionCount();
                if (countsSeen.empty() || countsSeen.back() != n) countsSeen.push_back(n);
            }
            return command->status != Framework::Command::Status::Runing;
        }));
        EXPECT_EQ(command->status, Framework::Command::Status::Success);
        return command;
    }
    std::size_t ArchiveRequests() const {
        std::size_t n = 0;
        for (int k = 1; k <= 5; ++k) n += server->Requests("/res_" + std::to_string(k) + ".qba").size();
        return n;
    }
    std::string Cached(const std::string& path) const { return ReadText(Framework::FileConfig::LocalPath + path); }

    std::string serverRoot = dir + "/server";
    std::unique_ptr<testsupport::TestServer> server;
    std::vector<int> countsSeen;
};

TEST_F(UpdateCommandTest, ConfirmedUpdatesAreRecordedOneByOne) {
    std::vector<std::shared_ptr<ResVersion>> all;
    for (int k = 1; k <= 5; ++k) all.push_back(Publish(k));
    auto local = MakeVersion("1.0.0", {all[0], all[1], all[2]});
    SaveLocal(*local);
    auto latest = MakeVersion("1.0.0", all);
    latest->appUrl = "https://example.invalid/app";
    Run(local, latest);
    EXPECT_EQ(countsSeen, (std::vector<int>{3, 4, 5})) << "each archive is recorded as soon as it is unpacked";
    EXPECT_EQ(ReadText(UpdateResVersionCommand::LocalVersionPath()), latest->Encode());
    EXPECT_EQ(Core::Config::ResVersion, "1.0.5");
    EXPECT_EQ(Cached("/Lua/Main.lua"), "return 5");
    EXPECT_EQ(Cached("/Lua/Step4.lua"), "step 4");
    EXPECT_EQ(ArchiveRequests(), 2u) << "only the missing entries are fetched";
    EXPECT_FALSE(std::filesystem::exists(UpdateResVersionCommand::StagingPath()));
    EXPECT_TRUE(log.ContainsText("_localResVersionCount:3, _latestResVersionCount:5"));
    EXPECT_TRUE(log.ContainsText("资源更新: 有新资源更新，大约需要")) << "a headless run shows the dialog in the log";
    EXPECT_TRUE(log.ContainsText("[####################] 100% ")) << "and the progress";
}

TEST_F(UpdateCommandTest, NothingIsFetchedWhenCancelledOrWhenTheVersionsDiffer) {
    struct Case {
        const char* name;
        const char* answer;
        const char* latestVersion;
    };
    for (const Case& c : {Case{"cancel", "cancel", "1.0.0"}, Case{"other app version", "confirm", "0.9.9"},
                          Case{"nothing new", "confirm", "1.0.0"}}) {
        SCOPED_TRACE(c.name);
        UpdateResVersionCommand::HeadlessAnswer = c.answer;
        Core::Config::ResVersion = "local";
        auto e1 = Publish(1);
        auto local = MakeVersion("1.0.0", {});
        auto latest = MakeVersion(c.latestVersion, {e1});
        if (std::string(c.name) == "nothing new") local->AddResVersion(e1);
        Run(local, latest);
        EXPECT_EQ(ArchiveRequests(), 0u);
        EXPECT_EQ(Core::Config::ResVersion, "local");
        EXPECT_FALSE(Framework::FileUtil::ExistsFile(Framework::FileConfig::LocalPath + "/Lua/Main.lua"));
    }
}

TEST_F(UpdateCommandTest, AFailedDownloadRecordsWhatCameBeforeAndTheNextStartBeginsThere) {
    auto e1 = Publish(1), e2 = Publish(2), e3 = Publish(3);
    auto latest = MakeVersion("1.0.0", {e1, e2, e3});
    SaveLocal(*MakeVersion("1.0.0", {}));
    server->SetBehaviour("/res_2.qba", {.status = 500});
    Run(LocalOnDisk(), latest);
    EXPECT_EQ(LocalOnDisk()->resVersionCount(), 1);
    EXPECT_TRUE(log.ContainsText("资源：" + latest->resUrl + "/res_2.qba下载失败：")) << "the warning names the archive";
    EXPECT_EQ(server->Requests("/res_3.qba").size(), 0u) << "the rest is skipped";

    server->ClearBehaviours();
    Run(LocalOnDisk(), latest);
    EXPECT_EQ(server->Requests("/res_1.qba").size(), 1u) << "the recorded entry is not fetched again";
    EXPECT_EQ(LocalOnDisk()->resVersionCount(), 3);
    EXPECT_EQ(Cached("/Lua/Main.lua"), "return 3");
}

TEST_F(UpdateCommandTest, AnArchiveThatFailsItsChecksIsNeitherUnpackedNorRecorded) {
    struct Case {
        const char* name;
        bool wrongDigest;
        bool garbage;
    };
    for (const Case& c : {Case{"wrong digest", true, false}, Case{"not an archive", false, true}}) {
        SCOPED_TRACE(c.name);
        auto e1 = Publish(1);
        if (c.wrongDigest) e1->md5 = std::string(32, '0');
        if (c.garbage) {
            std::ofstream(serverRoot + "/res_1.qba", std::ios::trunc) << "\x05\x00\x00\x00garbage";
            e1->md5 = Framework::MD5Util::HashFile(serverRoot + "/res_1.qba");
        }
        SaveLocal(*MakeVersion("1.0.0", {}));
        Run(LocalOnDisk(), MakeVersion("1.0.0", {e1}));
        EXPECT_EQ(LocalOnDisk()->resVersionCount(), 0);
        EXPECT_FALSE(Framework::FileUtil::ExistsFile(Framework::FileConfig::LocalPath + "/Lua/Main.lua"));
        EXPECT_TRUE(log.ContainsText("res_1.qba下载失败："));
        EXPECT_FALSE(std::filesystem::exists(UpdateResVersionCommand::StagingPath()));
    }
}

TEST_F(UpdateCommandTest, AStagedArchiveIsAppliedBeforeTheListsAreCompared) {
    auto e1 = Publish(1), e2 = Publish(2);
    auto latest = MakeVersion("1.0.0", {e1, e2});
    SaveLocal(*MakeVersion("1.0.0", {}));
    // What a start killed while unpacking entry 1 leaves: the verified archive and its note.
    const std::string staging = UpdateResVersionCommand::StagingPath();
    std::filesystem::create_directories(staging);
    std::filesystem::copy_file(serverRoot + "/res_1.qba", staging + "/archive.qba");
    engine::Json note = engine::Json::object();
    note["index"] = 0;
    note["appVersion"] = "1.0.0";
    note["entry"] = e1->ToJson();
    std::ofstream(staging + "/entry.json") << engine::JsonText(note);

    auto local = LocalOnDisk();
    EXPECT_TRUE(UpdateResVersionCommand::ApplyStaged(*local));
    EXPECT_EQ(LocalOnDisk()->resVersionCount(), 1);
    EXPECT_EQ(Cached("/Lua/Step1.lua"), "step 1");
    EXPECT_FALSE(std::filesystem::exists(staging));
    Run(local, latest);
    EXPECT_EQ(server->Requests("/res_1.qba").size(), 0u);
    EXPECT_EQ(LocalOnDisk()->resVersionCount(), 2);
}

TEST_F(UpdateCommandTest, ATamperedStagedArchiveIsDropped) {
    auto e1 = Publish(1);
    SaveLocal(*MakeVersion("1.0.0", {}));
    const std::string staging = UpdateResVersionCommand::StagingPath();
    std::filesystem::create_directories(staging);
    std::ofstream(staging + "/archive.qba") << "not it";
    engine::Json note = engine::Json::object();
    note["index"] = 0;
    note["appVersion"] = "1.0.0";
    note["entry"] = e1->ToJson();
    std::ofstream(staging + "/entry.json") << engine::JsonText(note);
    auto local = LocalOnDisk();
    EXPECT_FALSE(UpdateResVersionCommand::ApplyStaged(*local));
    EXPECT_EQ(LocalOnDisk()->resVersionCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(staging));
}

// The dialogs as the user sees them.
class UpdateDialogTest : public UpdateCommandTest {
protected:
    void SetUp() override {
        UpdateCommandTest::SetUp();
        UpdateResVersionCommand::HeadlessAnswer.clear();
        engine::Screen::Reset();
        engine::ui::RegisterTemplateComponents();
        layers = starter->AddComponent<Framework::UILayerManager>();
        layers->SetPreferResolution(0, 0);
        auto button = [](const std::string& name) {
            return R"({"name": ")" + name + R"(", "components": [{"type": "Image"}, {"type": "Button"}],
                "children": [{"name": "Text", "components": [{"type": "Text", "text": ""}]}]})";
        };
        auto dialog = [](const std::string& root, const std::string& buttons) {
            return R"({"version": 1, "root": {"name": ")" + root + R"(", "children": [{"name": "Dialog", "children": [
                {"name": "Txt_Title", "components": [{"type": "Text", "text": ""}]},
                {"name": "Text", "components": [{"type": "Text", "text": ""}]}, )" + buttons + "]}]}}";
        };
        WriteBundle("ui_common.ab", {{ResUpdate::ResUpdateConfirmView::Url, dialog("ConfirmView", button("Button"))},
                                     {ResUpdate::ResUpdateSelectView::Url,
                                      dialog("SelectView", button("Btn_Confirm") + "," + button("Btn_Cancel"))}});
    }
    void TearDown() override {
        UpdateCommandTest::TearDown();
        engine::Screen::Reset();
    }
    std::string TextAt(const std::string& path) {
        auto warn = layers->GetLayer(6)->gameObject();
        if (warn->childCount() != 1) return "<no dialog>";
        auto o = warn->GetChild(0)->Find(path);
        return o ? o->GetComponent<engine::Text>()->text() : "<missing>";
    }
    engine::Ref<Framework::UILayerManager> layers;
};

TEST_F(UpdateDialogTest, TheSizeOfTheMissingEntriesIsOfferedForcedOrNot) {
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "forced" : "optional");
        std::vector<std::shared_ptr<ResVersion>> all;
        for (int k = 1; k <= 3; ++k) all.push_back(Publish(k));
        all.push_back(Publish(4, 1048576));
        all.push_back(Publish(5, 524288, force));
        auto context = std::make_shared<Start::StartContext>();
        context->localVersion = MakeVersion("1.0.0", {all[0], all[1], all[2]});
        context->latestVersion = MakeVersion("1.0.0", all);
        auto command = std::make_shared<UpdateResVersionCommand>();
        command->Start(engine::Value(context));
        ASSERT_TRUE(FramesUntil([&] { return layers->GetLayer(6)->gameObject()->childCount() == 1; }));
        EXPECT_EQ(TextAt("Dialog/Txt_Title"), "资源更新");
        if (force) {
            EXPECT_EQ(TextAt("Dialog/Text"),
                      "您当前的版本过低，必须进行资源更新，大约需要1.5MB流量。建议在wifi环境下更新，点击“确认”开始进行更新");
            EXPECT_EQ(TextAt("Dialog/Button/Text"), "确认");
            EXPECT_EQ(TextAt("Dialog/Btn_Cancel/Text"), "<missing>") << "no way to skip a forced update";
        } else {
            EXPECT_EQ(TextAt("Dialog/Text"), "有新资源更新，大约需要1.5MB流量。建议在wifi环境下更新，点击“确认”进行更新。");
            EXPECT_EQ(TextAt("Dialog/Btn_Confirm/Text"), "确认");
            EXPECT_EQ(TextAt("Dialog/Btn_Cancel/Text"), "取消");
        }
        EXPECT_EQ(command->status, Framework::Command::Status::Runing) << "waiting for the answer";
        EXPECT_EQ(ArchiveRequests(), 0u);
        engine::Scene::Destroy(layers->GetLayer(6)->gameObject()->GetChild(0));
        Frame();
    }
}

}  // namespace
}  // namespace restest

#include <httplib.h>

#include <atomic>
#include <random>
#include <thread>

namespace restest {
namespace {

// One archive served with a strong ETag, byte ranges under If-Range, a count of the body bytes
// sent, and a connection dropped after a given offset of the file.
class RangedServer {
public:
    explicit RangedServer(engine::Bytes body) : _body(std::move(body)) {
        _server.Get("/res_1.qba", [this](const httplib::Request& req, httplib::Response& res) {
            std::size_t start = 0;
            const std::string range = req.get_header_value("Range");
            if (range.rfind("bytes=", 0) == 0 && req.get_header_value("If-Range") == etag) {
                start = std::stoull(range.substr(6));
                res.status = 206;
                res.set_header("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(_body.size() - 1) + "/" +
                                                    std::to_string(_body.size()));
            }
            res.set_header("ETag", etag);
            const std::size_t drop = dropAt.load();
            res.set_content_provider(_body.size() - start, "application/octet-stream",
                                     [this, start, drop](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         const std::size_t at = start + offset;
                                         if (at >= drop) return false;
                                         const std::size_t n = std::min({length, std::size_t{65536}, drop - at});
                                         sent += n;
                                         return sink.write(reinterpret_cast<const char*>(_body.data() + at), n);
                                     });
        });
        // Ranges are answered by the handler itself (under If-Range), not sliced by the library.
        _server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
            const_cast<httplib::Request&>(req).ranges.clear();
            return httplib::Server::HandlerResponse::Unhandled;
        });
        port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running()) std::this_thread::yield();
    }
    ~RangedServer() {
        _server.stop();
        _thread.join();
    }
    std::string etag = "\"v1\"";
    std::atomic<std::size_t> dropAt{SIZE_MAX};
    std::atomic<std::uint64_t> sent{0};
    int port = 0;

private:
    engine::Bytes _body;
    httplib::Server _server;
    std::thread _thread;
};

TEST_F(UpdateCommandTest, ADroppedDownloadContinuesWhereItStopped) {
    // A 20 MB archive of one data file that does not compress.
    const std::string src = dir + "/big";
    std::filesystem::create_directories(src + "/Data");
    {
        std::mt19937 random(7);
        std::string data(20u << 20, '\0');
        for (auto& c : data) c = static_cast<char>(random());
        std::ofstream(src + "/Data/big.bytes", std::ios::binary) << data;
    }
    Framework::DirectoryZipper(src, dir + "/res_1.qba").Start();
    const engine::Bytes archive = Framework::FileUtil::ReadAllBytes(dir + "/res_1.qba");
    auto entry = std::make_shared<ResVersion>();
    entry->version = "1.0.1";
    entry->url = "res_1.qba";
    entry->md5 = Framework::MD5Util::HashBytes(archive);
    entry->size = static_cast<std::int64_t>(archive.size());

    for (bool sameFile : {true, false}) {
        SCOPED_TRACE(sameFile ? "the file is unchanged" : "the file changed meanwhile");
        std::filesystem::remove_all(Framework::FileConfig::LocalPath);
        RangedServer ranged(archive);
        auto latest = std::make_shared<Version>();
        latest->version = "1.0.0";
        latest->resUrl = "http://127.0.0.1:" + std::to_string(ranged.port);
        latest->AddResVersion(entry);
        SaveLocal(*MakeVersion("1.0.0", {}));

        ranged.dropAt = archive.size() * 6 / 10;
        // The client may take a while to see the drop; the frames meanwhile must not add up to
        // the idle limit (which would abandon the transfer instead).
        engine::Time::UseSimulatedClock(1e-6);
        Run(LocalOnDisk(), latest);
        engine::Time::UseSimulatedClock(1.0 / 30.0);
        EXPECT_EQ(LocalOnDisk()->resVersionCount(), 0);
        const auto kept = std::filesystem::file_size(UpdateResVersionCommand::StagingPath() + "/partial.qba");
        EXPECT_GT(kept, archive.size() / 2) << "what arrived is kept";

        ranged.dropAt = SIZE_MAX;
        ranged.sent = 0;
        if (!sameFile) ranged.etag = "\"v2\"";
        Run(LocalOnDisk(), latest);
        EXPECT_EQ(LocalOnDisk()->resVersionCount(), 1);
        EXPECT_EQ(Framework::MD5Util::HashFile(Framework::FileConfig::LocalPath + "/Data/big.bytes"),
                  Framework::MD5Util::HashFile(src + "/Data/big.bytes"));
        if (sameFile) {
            EXPECT_EQ(ranged.sent.load(), archive.size() - kept) << "only the rest is fetched";
        } else {
            EXPECT_EQ(ranged.sent.load(), archive.size()) << "a changed file is fetched whole";
        }
        EXPECT_FALSE(std::filesystem::exists(UpdateResVersionCommand::StagingPath()));
    }
}

}  // namespace
}  // namespace restest

namespace restest {
namespace {

TEST(UpdateArchiveUrl, OnlyVerifiedTlsLoopbackOrLocalFilesAndPathsBelowTheResourceFolder) {
    struct Case {
        const char* resUrl;
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://cdn.example.com/res", "1.0.1/res.qba", true},
        {"http://127.0.0.1:8080/res", "res.qba", true},
        {"http://localhost/res", "res.qba", true},
        {"http://[::1]:9/res", "res.qba", true},
        {"file:///data/server", "res.qba", true},
        {"/data/server", "res.qba", true},
        {"http://cdn.example.com/res", "res.qba", false},
        {"http://127.0.0.1.evil.example/res", "res.qba", false},
        {"http://user@evil.example/res", "res.qba", false},
        {"ftp://cdn.example.com/res", "res.qba", false},
        {"https://cdn.example.com/res", "../secret.qba", false},
        {"https://cdn.example.com/res", "a/../../secret.qba", false},
        {"https://cdn.example.com/res", "/etc/passwd", false},
        {"https://cdn.example.com/res", "https://evil.example/x.qba", false},
        {"https://cdn.example.com/res", "%2e%2e/x.qba", false},
        {"https://cdn.example.com/res", "a\\..\\x.qba", false},
        {"https://cdn.example.com/res", "x.qba?y", false},
        {"https://cdn.example.com/res", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UpdateResVersionCommand::CheckArchiveUrl(c.resUrl, c.url).empty(), c.allowed) << c.resUrl << " + " << c.url;
    }
}

TEST_F(UpdateCommandTest, AnEntryThatLeavesTheResourceFolderIsRefusedBeforeAnyRequest) {
    auto e1 = Publish(1);
    e1->url = "../res_1.qba";
    SaveLocal(*MakeVersion("1.0.0", {}));
    Run(LocalOnDisk(), MakeVersion("1.0.0", {e1}));
    EXPECT_EQ(server->RequestCount(), 0u);
    EXPECT_EQ(LocalOnDisk()->resVersionCount(), 0);
    EXPECT_TRUE(log.ContainsText("the archive path leaves the resource folder: ../res_1.qba"));
}

}  // namespace
}  // namespace restest
