// The resource hot update end to end: version files and archives served by a loopback server,
// unpacked into the version cache of a temporary data folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/ui/Screen.h"
#include "engine/ui/Text.h"
#include "engine/ui/UITemplates.h"
#include "shell/res/DirectoryZipper.h"
#include "shell/res/FileConfig.h"
#include "shell/res/FileUtil.h"
#include "shell/res/MD5Util.h"
#include "shell/core/Config.h"
#include "shell/core/StartContext.h"
#include "shell/ui/UILayerManager.h"
#include "shell/update/ResUpdateConfirmView.h"
#include "shell/update/ResUpdateSelectView.h"
#include "shell/update/UpdateResVersionCommand.h"
#include "tests/shell/res/ResTestSupport.h"
#include "tests/shell/update/StagingLeftovers.h"
#include "tests/support/TestServer.h"

namespace restest {
namespace {

using Framework::ResVersion;
using Framework::Version;
using ResUpdate::UpdateResVersionCommand;

// A missing or unreadable file gives an empty string instead of an error, so a comparison with
// expected contents fails there rather than in the reader. Binary mode keeps the bytes exactly as
// they are on disk.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The fixture plays both ends of an update. Publish puts an archive on the loopback server and
// returns its list entry, MakeVersion gathers entries into a version list, SaveLocal writes the
// record a start would find, and Run drives one command to its end. The tests then compare the
// record on disk, the unpacked cache, the log and the server's request log, which add up over all
// runs of one test.
class UpdateCommandTest : public ResFixture {
protected:
    // The base fixture comes first, then the cache path for 1.0.0 is set up before LocalPath is
    // used to create the folder. The server is made last, once the folder it serves exists.
    void SetUp() override {
        ResFixture::SetUp();
        Framework::FileConfig::SetupPathByVersion("1.0.0");
        Core::Config::IsInAudit = false;
        Core::Config::ResVersion = "local";
        // The command has no dialog to show here, so this answer stands in for the user's click.
        // It is static state and must be set again for each test, as are the Config values above.
        UpdateResVersionCommand::HeadlessAnswer = "confirm";
        std::filesystem::create_directories(serverRoot);
        std::filesystem::create_directories(Framework::FileConfig::LocalPath);
        server = std::make_unique<testsupport::TestServer>(serverRoot);
    }
    void TearDown() override {
        // The command's log is printed while the fixture still holds it, and just for a failing
        // test, since the warnings usually tell which step of the update went another way.
        if (HasFailure())
            for (const auto& m : log.Lines()) std::printf("log %d: %s\n", static_cast<int>(m.type), m.text.c_str());
        server.reset();
        UpdateResVersionCommand::JoinStagingRemovals();  // before the data folder goes
        // Cleared because it is static: a later test that expects a real dialog would otherwise
        // find it already answered.
        UpdateResVersionCommand::HeadlessAnswer.clear();
        ResFixture::TearDown();
    }

    // Publishes archive k on the server: one script and one data file whose contents name k.
    std::shared_ptr<ResVersion> Publish(int k, std::int64_t size = -1, bool force = false) {
        // Every archive holds Lua/Main.lua.bytes, whose text names k, and one StepK file of its
        // own. After several archives are applied, Main.lua therefore tells which came last and
        // the Step files tell which were applied at all. In the cache the scripts are read without
        // the ".bytes" ending, for example as /Lua/Main.lua.
        const std::string src = dir + "/src" + std::to_string(k);
        std::filesystem::create_directories(src + "/Lua");
        std::ofstream(src + "/Lua/Main.lua.bytes") << "return " << k;
        std::ofstream(src + "/Lua/Step" + std::to_string(k) + ".lua.bytes") << "step " << k;
        const std::string name = "res_" + std::to_string(k) + ".qba";
        Framework::DirectoryZipper(src, serverRoot + "/" + name).Start();
        auto entry = std::make_shared<ResVersion>();
        entry->version = "1.0." + std::to_string(k);
        entry->url = name;
        // The digest is that of the archive as it lies on the server now. A test that rewrites the
        // file afterwards has to set md5 again if the archive is meant to pass the digest check.
        entry->md5 = Framework::MD5Util::HashFile(serverRoot + "/" + name);
        // A size of zero or more replaces the real one in the list entry and leaves the archive
        // untouched. The dialog test uses this to announce megabytes without creating them.
        entry->size = size >= 0 ? size : static_cast<std::int64_t>(std::filesystem::file_size(serverRoot + "/" + name));
        entry->forceUpdate = force;
        return entry;
    }
    std::shared_ptr<Version> MakeVersion(const std::string& version, const std::vector<std::shared_ptr<ResVersion>>& entries) {
        auto v = std::make_shared<Version>();
        v->version = version;
        // Drops one trailing slash from the server's address, because the archive address is
        // formed as resUrl + "/" + url, the form in which the warnings name it.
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
    // The assertion is fatal to this helper alone: when saving fails the test is marked as failed,
    // but its body runs on after the call.
    void SaveLocal(const Version& v) { ASSERT_TRUE(Framework::FileUtil::SaveFile(UpdateResVersionCommand::LocalVersionPath(), v.Encode())); }

    // Runs one update to its end; records the local entry count seen on disk at every frame.
    std::shared_ptr<UpdateResVersionCommand> Run(const std::shared_ptr<Version>& local, const std::shared_ptr<Version>& latest) {
        // The condition is checked between frames, so it sees the record on disk while the update
        // is still running. A count is noted when it differs from the last one noted: 3, 3, 4, 4,
        // 5 becomes {3, 4, 5}. The list is not cleared between runs.
        auto context = std::make_shared<Start::StartContext>();
        context->localVersion = local;
        context->latestVersion = latest;
        context->appVersion = latest;
        auto command = std::make_shared<UpdateResVersionCommand>();
        command->Start(engine::Value(context));
        EXPECT_TRUE(FramesInLockstepUntil([&] {
            if (Framework::FileUtil::ExistsFile(UpdateResVersionCommand::LocalVersionPath())) {
                const int n = LocalOnDisk()->resVersionCount();
                if (countsSeen.empty() || countsSeen.back() != n) countsSeen.push_back(n);
            }
            return command->status != Framework::Command::Status::Runing;
        }));
        // The command is expected to end in Success even when a download or an unpacking fails.
        // Such failures show in the log and in what was recorded, so callers have to check those
        // and not the status.
        EXPECT_EQ(command->status, Framework::Command::Status::Success);
        return command;
    }
    std::size_t ArchiveRequests() const {
        std::size_t n = 0;
        // Counts requests for res_1 to res_5 since the server started. A test that publishes a
        // higher number has to widen the range, or its requests go unseen.
        for (int k = 1; k <= 5; ++k) n += server->Requests("/res_" + std::to_string(k) + ".qba").size();
        return n;
    }
    std::string Cached(const std::string& path) const { return ReadText(Framework::FileConfig::LocalPath + path); }

    // Initialised while the fixture is constructed, before SetUp runs, so it relies on the base
    // class having set dir by then.
    std::string serverRoot = dir + "/server";
    std::unique_ptr<testsupport::TestServer> server;
    std::vector<int> countsSeen;
};

// The record starts with entries 1 to 3 and the latest list has 1 to 5, so two archives are
// fetched and the count on disk goes 3, 4, 5. Nothing of entries 1 to 3 is really unpacked; the
// record alone decides what counts as missing.
TEST_F(UpdateCommandTest, ConfirmedUpdatesAreRecordedOneByOne) {
    std::vector<std::shared_ptr<ResVersion>> all;
    for (int k = 1; k <= 5; ++k) all.push_back(Publish(k));
    auto local = MakeVersion("1.0.0", {all[0], all[1], all[2]});
    SaveLocal(*local);
    auto latest = MakeVersion("1.0.0", all);
    // Set on the latest version and not on the local one, so the comparison with latest->Encode()
    // below asks for the whole record to match and not just its entries.
    latest->appUrl = "https://example.invalid/app";
    Run(local, latest);
    EXPECT_EQ(countsSeen, (std::vector<int>{3, 4, 5})) << "each archive is recorded as soon as it is unpacked";
    EXPECT_EQ(ReadText(UpdateResVersionCommand::LocalVersionPath()), latest->Encode());
    EXPECT_EQ(Core::Config::ResVersion, "1.0.5");
    // Both new archives carry Main.lua, so "return 5" also shows that they were applied in list
    // order, 5 after 4.
    EXPECT_EQ(Cached("/Lua/Main.lua"), "return 5");
    EXPECT_EQ(Cached("/Lua/Step4.lua"), "step 4");
    EXPECT_EQ(ArchiveRequests(), 2u) << "only the missing entries are fetched";
    EXPECT_EQ(testsupport::StagingLeftovers(), "");
    EXPECT_TRUE(log.ContainsText("_localResVersionCount:3, _latestResVersionCount:5"));
    EXPECT_TRUE(log.ContainsText("资源更新: 有新资源更新，大约需要")) << "a headless run shows the dialog in the log";
    EXPECT_TRUE(log.ContainsText("[####################] 100% ")) << "and the progress";
}

TEST_F(UpdateCommandTest, TheHeadlessProgressShowsEachBarOnceNeverBackAndEndsWithTheAverageSpeed) {
    struct Bar {
        std::string text;
        bool last;
    };
    // Declared before unhook, so it is destroyed after it: the hook below refers to bars and must
    // be gone before the vector is.
    std::vector<Bar> bars;
    UpdateResVersionCommand::HeadlessProgress = [&](const std::string& bar, bool last) { bars.push_back({bar, last}); };
    // Resets the static hook on every way out of the test, including a failed ASSERT, which
    // returns at once. Otherwise a later test would call into a vector that no longer exists.
    struct Unhook {
        ~Unhook() { UpdateResVersionCommand::HeadlessProgress = nullptr; }
    } unhook;
    std::vector<std::shared_ptr<ResVersion>> all;
    for (int k = 1; k <= 4; ++k) all.push_back(Publish(k));
    // Whole, and stopped part way by a failed third download.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the third download fails" : "all four arrive");
        bars.clear();
        // Each pass starts from an empty cache and an empty record, so that all four archives are
        // missing again in the second pass.
        std::filesystem::remove_all(Framework::FileConfig::LocalPath);
        std::filesystem::create_directories(Framework::FileConfig::LocalPath);
        SaveLocal(*MakeVersion("1.0.0", {}));
        // A default Behaviour serves the file normally, so the first pass runs with no fault. In
        // the second, the status 500 lets archives 1 and 2 arrive and stops the update at the
        // third.
        server->SetBehaviour("/res_3.qba", fails ? testsupport::TestServer::Behaviour{.status = 500}
                                                 : testsupport::TestServer::Behaviour{});
        Run(LocalOnDisk(), MakeVersion("1.0.0", all));
        ASSERT_FALSE(bars.empty());
        // Starts below zero so that a first bar of 0% passes the check that the number never goes
        // back.
        int percent = -1;
        for (std::size_t i = 0; i < bars.size(); ++i) {
            if (i > 0) {
                EXPECT_NE(bars[i].text, bars[i - 1].text) << "drawn again unchanged";
            }
            EXPECT_EQ(bars[i].last, i + 1 == bars.size()) << bars[i].text;
            // Takes the number after the bar: in "[####################] 100% ..." the text after
            // "] " begins with "100%", and stoi stops at the percent sign. A bar without "] "
            // would be read from the wrong place, so this rests on the bar's format.
            const int now = std::stoi(bars[i].text.substr(bars[i].text.find("] ") + 2));
            EXPECT_GE(now, percent) << bars[i].text;
            percent = now;
        }
        const std::string& end = bars.back().text;
        // Two endings are accepted, an average speed or "at once", because the time measured for
        // such small archives differs from run to run.
        EXPECT_TRUE(end.find("/S on average (") != std::string::npos || end.find(", at once (") != std::string::npos) << end;
        if (fails) {
            EXPECT_NE(end.find(", stopped"), std::string::npos) << end;
            EXPECT_LT(percent, 100);
        } else {
            // rfind with position 0 tests for a prefix: it returns 0 when the bar begins with this
            // text and npos otherwise.
            EXPECT_EQ(end.rfind("[####################] 100% ", 0), 0u) << end;
            EXPECT_EQ(end.find("stopped"), std::string::npos) << end;
        }
    }
}

// Three ways to a start that changes nothing: the user declines, the lists belong to different app
// versions (1.0.0 against 0.9.9), or the local list already holds the one published entry. All
// share one server, so the request count has to be zero across the cases and not just within each.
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
        // Set again for each case, so that a value changed by an earlier case cannot be taken for
        // one changed by this one.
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

// The first run records entry 1, gets status 500 for entry 2 and does not ask for entry 3. The
// second run starts from a record of one entry and fetches 2 and 3. The server's request log
// covers both runs, so a single request for res_1 means that the second run made none.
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

// The two cases stop at different checks. A digest that does not match the archive is caught
// before unpacking, while the replaced file has its own correct digest, gets past that check and
// fails as an archive. Both have to leave the record at zero entries and the staging folder empty.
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
            // Hashed again after the file was replaced. With the old digest this case would stop
            // at the digest check and just repeat the first one.
            e1->md5 = Framework::MD5Util::HashFile(serverRoot + "/res_1.qba");
        }
        SaveLocal(*MakeVersion("1.0.0", {}));
        Run(LocalOnDisk(), MakeVersion("1.0.0", {e1}));
        EXPECT_EQ(LocalOnDisk()->resVersionCount(), 0);
        EXPECT_FALSE(Framework::FileUtil::ExistsFile(Framework::FileConfig::LocalPath + "/Lua/Main.lua"));
        EXPECT_TRUE(log.ContainsText("res_1.qba下载失败："));
        EXPECT_EQ(testsupport::StagingLeftovers(), "");
    }
}

TEST_F(UpdateCommandTest, AnArchiveThatCannotBeUnpackedIsNamedAndTheNextDownloadIsDropped) {
    // While an archive is unpacked the next one downloads; when the unpacking fails, the
    // warning names the archive that failed and nothing after it is recorded.
    auto e1 = Publish(1), e2 = Publish(2), e3 = Publish(3);
    // The sound archive is kept under another name so that the second half can put it back,
    // together with its digest, and show that the update then goes on from entry 2.
    const std::string good2 = serverRoot + "/res_2.good";
    std::filesystem::copy_file(serverRoot + "/res_2.qba", good2);
    std::ofstream(serverRoot + "/res_2.qba", std::ios::trunc) << "\x05\x00\x00\x00garbage";
    const std::string goodMd5 = e2->md5;
    e2->md5 = Framework::MD5Util::HashFile(serverRoot + "/res_2.qba");
    auto latest = MakeVersion("1.0.0", {e1, e2, e3});
    SaveLocal(*MakeVersion("1.0.0", {}));
    Run(LocalOnDisk(), latest);
    EXPECT_EQ(LocalOnDisk()->resVersionCount(), 1);
    EXPECT_TRUE(log.ContainsText("资源：" + latest->resUrl + "/res_2.qba下载失败：")) << "the archive that failed is named";
    // Entry 3 may already have arrived by the time entry 2 fails to unpack. Neither the log nor
    // the cache may suggest that entry 3 was at fault or applied.
    EXPECT_FALSE(log.ContainsText("res_3.qba下载失败："));
    EXPECT_FALSE(Framework::FileUtil::ExistsFile(Framework::FileConfig::LocalPath + "/Lua/Step3.lua"));

    std::filesystem::rename(good2, serverRoot + "/res_2.qba");
    // The second run uses the same latest list, so it depends on that list seeing this change to
    // the entry. The digest has to be restored together with the file, as either one alone would
    // fail the check.
    e2->md5 = goodMd5;
    Run(LocalOnDisk(), latest);
    EXPECT_EQ(LocalOnDisk()->resVersionCount(), 3);
    EXPECT_EQ(Cached("/Lua/Main.lua"), "return 3");
    EXPECT_EQ(Cached("/Lua/Step2.lua"), "step 2");
    EXPECT_EQ(testsupport::StagingLeftovers(), "");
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
    // The index is the entry's place in the latest list, counted from zero, and so equals the
    // number of entries already recorded: 0 on an empty record here, and 1 in the test further
    // down that stages entry 2 on top of entry 1.
    note["index"] = 0;
    note["appVersion"] = "1.0.0";
    note["entry"] = e1->ToJson();
    std::ofstream(staging + "/entry.json") << engine::JsonText(note);

    auto local = LocalOnDisk();
    // ApplyStaged brings both the file on disk and the version passed to it up to date. The run
    // below is given this same local object without reading it again, and it asks for entry 2
    // alone.
    EXPECT_TRUE(UpdateResVersionCommand::ApplyStaged(*local));
    EXPECT_EQ(LocalOnDisk()->resVersionCount(), 1);
    EXPECT_EQ(Cached("/Lua/Step1.lua"), "step 1");
    EXPECT_EQ(testsupport::StagingLeftovers(), "");
    Run(local, latest);
    EXPECT_EQ(server->Requests("/res_1.qba").size(), 0u);
    EXPECT_EQ(LocalOnDisk()->resVersionCount(), 2);
}

// The note is well formed but the archive's bytes do not match the digest of its entry. The
// staging folder has to be emptied as well as the call refused, or every later start would meet
// the same bad archive.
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
    EXPECT_EQ(testsupport::StagingLeftovers(), "");
}

// The dialogs as the user sees them.
class UpdateDialogTest : public UpdateCommandTest {
protected:
    // The base SetUp sets the answer to "confirm", so clearing it has to come after that call.
    // Without a preset answer the command shows its dialog and waits.
    void SetUp() override {
        UpdateCommandTest::SetUp();
        UpdateResVersionCommand::HeadlessAnswer.clear();
        engine::Screen::Reset();
        engine::ui::RegisterTemplateComponents();
        layers = starter->AddComponent<Framework::UILayerManager>();
        layers->SetPreferResolution(0, 0);
        // Builds the JSON of a button with a Text child below it, the node where the tests read
        // the caption, as in "Dialog/Button/Text".
        auto button = [](const std::string& name) {
            return R"({"name": ")" + name + R"(", "components": [{"type": "Image"}, {"type": "Button"}],
                "children": [{"name": "Text", "components": [{"type": "Text", "text": ""}]}]})";
        };
        // Wraps the buttons in the smallest tree that the dialog tests look into: a root, a Dialog
        // node, and below it the title, the message and the buttons. The texts are empty, so
        // whatever a test reads was put there by the view.
        auto dialog = [](const std::string& root, const std::string& buttons) {
            return R"({"version": 1, "root": {"name": ")" + root + R"(", "children": [{"name": "Dialog", "children": [
                {"name": "Txt_Title", "components": [{"type": "Text", "text": ""}]},
                {"name": "Text", "components": [{"type": "Text", "text": ""}]}, )" + buttons + "]}]}}";
        };
        // Both layouts are stored under the addresses that the view classes name. The confirm
        // layout has a single button and the select layout a confirm and a cancel button, so the
        // node names alone tell which view was opened.
        WriteBundle("ui_common.ab", {{ResUpdate::ResUpdateConfirmView::Url, dialog("ConfirmView", button("Button"))},
                                     {ResUpdate::ResUpdateSelectView::Url,
                                      dialog("SelectView", button("Btn_Confirm") + "," + button("Btn_Cancel"))}});
    }
    void TearDown() override {
        UpdateCommandTest::TearDown();
        engine::Screen::Reset();
    }
    // Looks in layer 6, where the dialogs appear, and returns a marker text when there is not
    // exactly one dialog or the path does not exist. A test can thus compare the marker too, as it
    // does for the missing cancel button. A node that is found must have a Text component, since
    // the result is used unchecked.
    std::string TextAt(const std::string& path) {
        auto warn = layers->GetLayer(6)->gameObject();
        if (warn->childCount() != 1) return "<no dialog>";
        auto o = warn->GetChild(0)->Find(path);
        return o ? o->GetComponent<engine::Text>()->text() : "<missing>";
    }
    engine::Ref<Framework::UILayerManager> layers;
};

// Entries 4 and 5 announce 1048576 and 524288 bytes, together 1572864, which is 1.5 times 1048576
// and gives the "1.5MB" in the message. Entries 1 to 3 are in the local list and add nothing. In
// the second pass entry 5 alone is marked as forced, and that is enough to make the whole update
// compulsory.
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
        // The dialog is never answered, so it is removed by hand, and a frame is run to let the
        // removal take effect. Otherwise the next pass would find the old dialog in the layer and
        // read its texts.
        engine::Scene::Destroy(layers->GetLayer(6)->gameObject()->GetChild(0));
        Frame();
    }
}

}  // namespace
}  // namespace restest

#include <httplib.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace restest {
namespace {

// One archive served with a strong ETag, byte ranges under If-Range, a count of the body bytes
// sent, and a connection dropped, or stalled while it stays open, after a given offset of the
// file.
class RangedServer {
public:
    // The handler runs on server threads and decides first whether to answer with a part: that
    // needs a Range header and an If-Range equal to the current tag. Otherwise start stays 0 and
    // the whole body goes out. The body is produced piece by piece by a provider, which is what
    // allows it to stop or stall at an exact offset.
    explicit RangedServer(engine::Bytes body) : _body(std::move(body)) {
        _server.Get("/res_1.qba", [this](const httplib::Request& req, httplib::Response& res) {
            std::size_t start = 0;
            const std::string range = req.get_header_value("Range");
            const std::string etag = Etag();
            if (range.rfind("bytes=", 0) == 0 && req.get_header_value("If-Range") == etag) {
                // The header has the form "bytes=1048576-". After the six characters of "bytes=",
                // stoull reads 1048576 and stops at the dash.
                start = std::stoull(range.substr(6));
                res.status = 206;
                // The shift changes the header and not the bytes sent. With start 5000 and a shift
                // of 100 the header claims 5100 while the body still begins at 5000, so the client
                // can notice the difference from the header alone.
                res.set_header("Content-Range", "bytes " + std::to_string(start + rangeShift) + "-" +
                                                    std::to_string(_body.size() - 1) + "/" + std::to_string(_body.size()));
            }
            res.set_header("ETag", etag);
            // Read once for each answer, so a new dropAt holds for the next request. The stall
            // offset is read at each call below, so that it can be lifted for an answer already
            // under way.
            const std::size_t drop = dropAt.load();
            // Counts the answer as in progress until the library drops its body provider, once
            // the connection is done with it (see ResetSent).
            auto answering = std::shared_ptr<void>(nullptr, [this](void*) { --_answering; });
            ++_answering;
            res.set_content_provider(_body.size() - start, "application/octet-stream",
                                     [this, start, drop, answering](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         // The library counts offset from the start of this
                                         // answer, while the drop and stall offsets are positions
                                         // in the whole file, so start is added before comparing.
                                         const std::size_t at = start + offset;
                                         // Returning false makes the library give up the
                                         // connection, although the announced length has not been
                                         // sent. The client sees that as a dropped download. The
                                         // same way out ends a stalled answer when the server is
                                         // being destroyed.
                                         if (at >= drop || _stopping) return false;
                                         // Read as it goes: once the stall is lifted, an answer the
                                         // client gave up on writes again, finds the connection
                                         // closed and ends.
                                         const std::size_t stall = stallAt.load();
                                         if (at >= stall) {
                                             // Nothing more, while the connection stays open.
                                             std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                             // Returning true without writing makes the library
                                             // call the provider again, and the short sleep keeps
                                             // that from becoming a busy loop.
                                             return true;
                                         }
                                         // Each piece ends exactly at the drop or stall offset if
                                         // that comes first. With a drop at 600000 and 589824
                                         // bytes already sent, the piece is 10176 bytes and not
                                         // 65536. The two checks above guarantee that neither
                                         // difference is zero or wraps around.
                                         const std::size_t n = std::min({length, std::size_t{65536}, drop - at, stall - at});
                                         // Counted before the write, so bytes handed to a
                                         // connection that the client has closed are included.
                                         // This is why a new count has to begin with ResetSent and
                                         // not with a plain assignment.
                                         sent += n;
                                         return sink.write(reinterpret_cast<const char*>(_body.data() + at), n);
                                     });
        });
        // Ranges are answered by the handler itself (under If-Range), not sliced by the library.
        _server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
            const_cast<httplib::Request&>(req).ranges.clear();
            // Unhandled lets the request go on to the normal routing, and so to the handler above.
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // One request per connection: the server stops without waiting for idle keep-alives.
        _server.set_keep_alive_max_count(1);
        // The port is bound before the thread starts, so its number is known to the caller. The
        // constructor then waits until the server is running, so that neither a request nor the
        // stop in the destructor can come too early.
        port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running()) std::this_thread::yield();
    }
    ~RangedServer() {
        // Set before the server is stopped: a stalled provider would otherwise go on returning
        // true, and its thread would hold up the join.
        _stopping = true;
        _server.stop();
        _thread.join();
    }
    // Waits until no answer is in progress, then counts the bytes sent from zero: an answer
    // that the client gave up on can still be sending on a server thread, and its bytes
    // belong to the run before. The bound (two minutes of real time) only stops a hang.
    void ResetSent() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (_answering.load() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        EXPECT_EQ(_answering.load(), 0) << "an answer is still being sent";
        // Reset after the wait, since an answer still in progress would add its bytes to the new
        // count and upset the exact comparisons in the tests.
        sent = 0;
    }
    // The entity tag is read by the server's threads.
    void SetEtag(std::string tag) {
        std::lock_guard lock(_mutex);
        _etag = std::move(tag);
    }
    std::string Etag() const {
        std::lock_guard lock(_mutex);
        return _etag;
    }
    // SIZE_MAX lies beyond any offset, so by default nothing is dropped or stalled. These are
    // atomic because the test changes them while server threads read them.
    std::atomic<std::size_t> dropAt{SIZE_MAX};
    std::atomic<std::size_t> stallAt{SIZE_MAX};
    std::atomic<std::size_t> rangeShift{0};  // a server that answers a range other than the one asked for
    std::atomic<std::uint64_t> sent{0};
    int port = 0;

private:
    mutable std::mutex _mutex;
    // The quotes belong to the tag. The handler compares the whole header value with it, so a tag
    // given to SetEtag needs them too.
    std::string _etag = "\"v1\"";
    engine::Bytes _body;
    std::atomic<bool> _stopping{false};
    // Declared before _server and therefore destroyed after it, so a provider that goes away
    // together with the server can still count itself out.
    std::atomic<int> _answering{0};  // answers whose body provider the library still holds
    httplib::Server _server;
    std::thread _thread;
};

// An archive of one data file of the given size that does not compress, as res_1.qba.
struct BigArchive {
    std::string source;  // the folder packed
    engine::Bytes bytes;
    std::shared_ptr<ResVersion> entry;
};

// Random bytes do not compress, so the archive is about as large as its data and an offset into
// the download means what it says. The fixed seed makes the contents the same in each run. The
// archive also stays on disk as res_1.qba in dir, where one test picks it up to stage it.
BigArchive MakeBigArchive(const std::string& dir, std::size_t size) {
    BigArchive a;
    a.source = dir + "/big";
    std::filesystem::create_directories(a.source + "/Data");
    {
        std::mt19937 random(7);
        std::string data(size, '\0');
        for (auto& c : data) c = static_cast<char>(random());
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the zipper reads it.
        std::ofstream(a.source + "/Data/big.bytes", std::ios::binary) << data;
    }
    Framework::DirectoryZipper(a.source, dir + "/res_1.qba").Start();
    a.bytes = Framework::FileUtil::ReadAllBytes(dir + "/res_1.qba");
    a.entry = std::make_shared<ResVersion>();
    a.entry->version = "1.0.1";
    a.entry->url = "res_1.qba";
    a.entry->md5 = Framework::MD5Util::HashBytes(a.bytes);
    a.entry->size = static_cast<std::int64_t>(a.bytes.size());
    return a;
}

std::shared_ptr<Version> LatestOn(const RangedServer& ranged, const std::shared_ptr<ResVersion>& entry) {
    auto latest = std::make_shared<Version>();
    latest->version = "1.0.0";
    latest->resUrl = "http://127.0.0.1:" + std::to_string(ranged.port);
    latest->AddResVersion(entry);
    return latest;
}

// The first run breaks off at 60% of the archive. The second has to send exactly the bytes that
// are not in partial.qba when the tag is the same, and the whole archive when the tag went from v1
// to v2, because If-Range then no longer matches. The hash of the unpacked file shows that the
// joined parts make up the right archive.
TEST_F(UpdateCommandTest, ADroppedDownloadContinuesWhereItStopped) {
    // A 20 MB archive of one data file that does not compress.
    const BigArchive big = MakeBigArchive(dir, 20u << 20);
    const engine::Bytes& archive = big.bytes;
    const auto& entry = big.entry;
    const std::string& src = big.source;

    for (bool sameFile : {true, false}) {
        SCOPED_TRACE(sameFile ? "the file is unchanged" : "the file changed meanwhile");
        // The staging folder lies inside the cache folder, so this also removes any part kept by
        // the pass before.
        std::filesystem::remove_all(Framework::FileConfig::LocalPath);
        RangedServer ranged(archive);
        auto latest = LatestOn(ranged, entry);
        SaveLocal(*MakeVersion("1.0.0", {}));

        ranged.dropAt = archive.size() * 6 / 10;
        // The client may take a while to see the drop; the frames meanwhile must not add up to
        // the idle limit (which would abandon the transfer instead).
        engine::Time::UseSimulatedClock(1e-6);
        Run(LocalOnDisk(), latest);
        engine::Time::UseSimulatedClock(1.0 / 30.0);
        EXPECT_EQ(LocalOnDisk()->resVersionCount(), 0);
        const auto kept = std::filesystem::file_size(UpdateResVersionCommand::StagingPath() + "/partial.qba");
        // The drop is at 60% and the bound at half, because bytes sent shortly before the drop
        // need not all have reached the client. The exact size is read from the file and used
        // further down.
        EXPECT_GT(kept, archive.size() / 2) << "what arrived is kept";

        ranged.dropAt = SIZE_MAX;
        ranged.ResetSent();
        // Has to come before the second run, whose request carries the tag remembered from the
        // first one.
        if (!sameFile) ranged.SetEtag("\"v2\"");
        engine::Time::UseSimulatedClock(1e-6);  // the kept part is hashed first, on real time
        Run(LocalOnDisk(), latest);
        engine::Time::UseSimulatedClock(1.0 / 30.0);
        EXPECT_EQ(LocalOnDisk()->resVersionCount(), 1);
        EXPECT_EQ(Framework::MD5Util::HashFile(Framework::FileConfig::LocalPath + "/Data/big.bytes"),
                  Framework::MD5Util::HashFile(src + "/Data/big.bytes"));
        if (sameFile) {
            EXPECT_EQ(ranged.sent.load(), archive.size() - kept) << "only the rest is fetched";
        } else {
            EXPECT_EQ(ranged.sent.load(), archive.size()) << "a changed file is fetched whole";
        }
        EXPECT_EQ(testsupport::StagingLeftovers(), "");
    }
}


// The server sends exactly 1 MB of about 3 MB and then falls silent with the connection open, so
// nothing but the idle limit can end the wait. The command is driven here and not through Run,
// because the clock has to change while the download is under way.
TEST_F(UpdateCommandTest, AStalledDownloadEndsByTheIdleLimitAndTheNextStartContinuesIt) {
    const BigArchive big = MakeBigArchive(dir, 3u << 20);
    RangedServer ranged(big.bytes);
    auto latest = LatestOn(ranged, big.entry);
    SaveLocal(*MakeVersion("1.0.0", {}));
    const std::size_t stall = 1u << 20;
    ranged.stallAt = stall;

    auto context = std::make_shared<Start::StartContext>();
    context->localVersion = LocalOnDisk();
    context->latestVersion = latest;
    context->appVersion = latest;
    auto command = std::make_shared<UpdateResVersionCommand>();
    // Time stands nearly still until the stall has begun, then runs a frame at a time.
    engine::Time::UseSimulatedClock(1e-6);
    command->Start(engine::Value(context));
    // Until the download has begun there is no sink, so that is tested first. Its size reaching
    // the stall offset means that the client has everything the server will send, and the idle
    // time can begin.
    ASSERT_TRUE(FramesYieldingUntil([&] { return command->sink() && command->sink()->size() == stall; }));
    engine::Time::UseSimulatedClock(1.0 / 30.0);
    ASSERT_TRUE(FramesYieldingUntil([&] { return command->status != Framework::Command::Status::Runing; }));
    // This is the clock's whole reading and not a difference. It can stand for the length of the
    // stall because the frames before it added a microsecond each. The upper bound leaves one
    // second, or 30 frames, for the command to notice the limit and end.
    const double stalledFor = engine::Time::RealtimeSinceStartup();
    EXPECT_EQ(command->status, Framework::Command::Status::Success);
    EXPECT_GE(stalledFor, UpdateResVersionCommand::TimeOutSecond) << "not before the idle limit";
    EXPECT_LT(stalledFor, UpdateResVersionCommand::TimeOutSecond + 1.0);
    EXPECT_TRUE(log.ContainsText("资源：" + latest->resUrl + "/res_1.qba下载失败：网络连接超时,后面的全部跳过！"));
    EXPECT_EQ(LocalOnDisk()->resVersionCount(), 0);
    const std::string staging = UpdateResVersionCommand::StagingPath();
    EXPECT_EQ(std::filesystem::file_size(staging + "/partial.qba"), stall) << "what arrived is kept";
    EXPECT_TRUE(Framework::FileUtil::ExistsFile(staging + "/partial.json"));

    // The stall is lifted before waiting in ResetSent. The abandoned answer can then try to write,
    // find its connection closed and end; while stalled it could keep the wait going up to its
    // bound.
    ranged.stallAt = SIZE_MAX;
    ranged.ResetSent();
    engine::Time::UseSimulatedClock(1e-6);  // the kept part is hashed first, on real time
    Run(LocalOnDisk(), latest);
    engine::Time::UseSimulatedClock(1.0 / 30.0);
    EXPECT_EQ(LocalOnDisk()->resVersionCount(), 1);
    EXPECT_EQ(ranged.sent.load(), big.bytes.size() - stall) << "only the rest is fetched";
    EXPECT_EQ(Framework::MD5Util::HashFile(Framework::FileConfig::LocalPath + "/Data/big.bytes"),
              Framework::MD5Util::HashFile(big.source + "/Data/big.bytes"));
    EXPECT_EQ(testsupport::StagingLeftovers(), "");
}

// With no new bytes the bar's text stays the same, and it must not be drawn again on each frame
// that would allow it. The list may hold at most three bars, no two neighbours equal, the last one
// marked as stopped.
TEST_F(UpdateCommandTest, AStalledDownloadDrawsItsBarOnceNotEveryHalfSecond) {
    const BigArchive big = MakeBigArchive(dir, 1u << 20);
    RangedServer ranged(big.bytes);
    auto latest = LatestOn(ranged, big.entry);
    SaveLocal(*MakeVersion("1.0.0", {}));
    ranged.stallAt = big.bytes.size() / 4;
    std::vector<std::string> bars;
    UpdateResVersionCommand::HeadlessProgress = [&](const std::string& bar, bool) { bars.push_back(bar); };
    struct Unhook {
        ~Unhook() { UpdateResVersionCommand::HeadlessProgress = nullptr; }
    } unhook;

    auto context = std::make_shared<Start::StartContext>();
    context->localVersion = LocalOnDisk();
    context->latestVersion = latest;
    context->appVersion = latest;
    auto command = std::make_shared<UpdateResVersionCommand>();
    engine::Time::UseSimulatedClock(1e-6);
    command->Start(engine::Value(context));
    // Waits on the microsecond clock until a quarter of the archive has arrived, so that the long
    // frames which follow fall entirely within the stall.
    ASSERT_TRUE(FramesYieldingUntil([&] { return command->sink() && command->sink()->size() == ranged.stallAt; }));
    // Frames of 0.6 s: each one may draw the bar, but nothing arrives until the idle limit.
    engine::Time::UseSimulatedClock(0.6);
    ASSERT_TRUE(FramesYieldingUntil([&] { return command->status != Framework::Command::Status::Runing; }));
    engine::Time::UseSimulatedClock(1.0 / 30.0);
    ASSERT_FALSE(bars.empty());
    EXPECT_LE(bars.size(), 3u) << "the bar at the stall, and the end";
    for (std::size_t i = 1; i < bars.size(); ++i) EXPECT_NE(bars[i], bars[i - 1]);
    // A quarter of the archive, which is slightly over 1 MB, has arrived: 25% fills 5 of the 20
    // cells and is shown as 256KB.
    EXPECT_EQ(bars.back().rfind("[#####---------------] 25% 256KB/", 0), 0u) << bars.back();
    EXPECT_NE(bars.back().find(", stopped"), std::string::npos) << bars.back();
}

// Each case takes three runs. The first is dropped at half and leaves partial.qba. The second
// tries to continue it, finds that the part does not fit, warns and throws it away. The third has
// nothing to continue, so the bytes sent have to equal the whole archive.
TEST_F(UpdateCommandTest, AKeptPartThatNoLongerFitsIsFetchedAgainWhole) {
    struct Case {
        const char* name;
        std::size_t rangeShift;   // the server answers for another range than the one asked
        bool corruptKept;         // the kept bytes were damaged on disk
        const char* warning;      // of the first start after the drop
    };
    const BigArchive big = MakeBigArchive(dir, 2u << 20);
    for (const Case& c : {Case{"another range", 100, false, "the server answered the range"},
                          Case{"damaged bytes", 0, true, "MD5 "}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Framework::FileConfig::LocalPath);
        RangedServer ranged(big.bytes);
        auto latest = LatestOn(ranged, big.entry);
        SaveLocal(*MakeVersion("1.0.0", {}));
        ranged.dropAt = big.bytes.size() / 2;
        engine::Time::UseSimulatedClock(1e-6);
        Run(LocalOnDisk(), latest);
        const std::string partial = UpdateResVersionCommand::StagingPath() + "/partial.qba";
        ASSERT_TRUE(Framework::FileUtil::ExistsFile(partial));
        if (c.corruptKept) {
            // Opening for both reading and writing keeps the existing contents, whereas writing
            // alone would empty the file. One byte changes and the length stays, so the client
            // still asks for the right range and the damage shows only in the digest of the whole
            // archive.
            std::fstream f(partial, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(10);
            f.put('\x55');
        }
        ranged.dropAt = SIZE_MAX;
        // The shift stays set for the third run too. It does no harm there, because a request for
        // the whole file gets no Content-Range header.
        ranged.rangeShift = c.rangeShift;
        Run(LocalOnDisk(), latest);
        EXPECT_TRUE(log.ContainsText(c.warning));
        EXPECT_EQ(LocalOnDisk()->resVersionCount(), 0) << "nothing unverified is unpacked";
        EXPECT_EQ(testsupport::StagingLeftovers(), "") << "the bad part is dropped";

        ranged.ResetSent();
        Run(LocalOnDisk(), latest);
        engine::Time::UseSimulatedClock(1.0 / 30.0);
        EXPECT_EQ(LocalOnDisk()->resVersionCount(), 1);
        EXPECT_EQ(ranged.sent.load(), big.bytes.size()) << "the next start fetches it whole";
    }
}

// A full disk, as the download's file writes see it: they fail with ENOSPC once this many bytes
// have been written through FileUtil's system calls.
std::atomic<std::int64_t> g_spaceLeft{0};
// fetch_sub returns the amount before the subtraction. With 100000 left, a write of 65536 goes
// through and leaves 34464; the next one of 65536 fails whole, and the count drops to -31072, so
// every later write fails as well until the count is set again.
ssize_t WriteUntilFull(int fd, const void* data, std::size_t size) {
    const std::int64_t left = g_spaceLeft.fetch_sub(static_cast<std::int64_t>(size));
    if (left < static_cast<std::int64_t>(size)) {
        // A caller of write finds the cause in errno, and the expected warning ends with its text,
        // "No space left on device".
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, data, size);
}

// 1 MB of room is given to an archive of 16 MB, so the write fails early in the transfer. Unlike
// after a dropped connection, the part already written is not kept for the next start.
TEST_F(UpdateCommandTest, AFullDiskIsAWarningAndRecordsNothing) {
    const BigArchive big = MakeBigArchive(dir, 16u << 20);
    RangedServer ranged(big.bytes);
    auto latest = LatestOn(ranged, big.entry);
    SaveLocal(*MakeVersion("1.0.0", {}));
    g_spaceLeft = 1 << 20;
    // Set after SaveLocal, so that writing the record neither uses up the room nor fails. The
    // replacement holds for the whole process and has to be taken back before the second run,
    // which is to find room again.
    Framework::FileUtil::Calls().write = &WriteUntilFull;
    // Frames may outrun the transfer on a busy machine: the idle limit stays out of it.
    engine::Time::UseSimulatedClock(1e-6);
    Run(LocalOnDisk(), latest);
    Framework::FileUtil::ResetSystemCalls();
    EXPECT_TRUE(log.ContainsText("res_1.qba下载失败：the archive could not be written to"));
    EXPECT_TRUE(log.ContainsText("No space left on device,后面的全部跳过！"));
    EXPECT_EQ(LocalOnDisk()->resVersionCount(), 0);
    EXPECT_FALSE(Framework::FileUtil::ExistsFile(Framework::FileConfig::LocalPath + "/Data/big.bytes"));
    EXPECT_EQ(testsupport::StagingLeftovers(), "") << "the space is given back";
    EXPECT_LT(ranged.sent.load(), big.bytes.size()) << "the transfer stops at the failed write, the rest is never sent";

    ranged.ResetSent();
    Run(LocalOnDisk(), latest);
    engine::Time::UseSimulatedClock(1.0 / 30.0);
    EXPECT_EQ(LocalOnDisk()->resVersionCount(), 1) << "once there is room the update goes through";
}

// Every file below the version cache with its MD5, the staging folder (and those cleared,
// which are deleted in the background) left out.
std::map<std::string, std::string> CacheSnapshot() {
    // Waits for the background deletions first, because a folder vanishing while the iterator
    // walks the tree would make the walk fail or the result vary.
    UpdateResVersionCommand::JoinStagingRemovals();
    std::map<std::string, std::string> files;
    const std::string root = Framework::FileConfig::LocalPath;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(root).string();
        if (rel.rfind(".staging", 0) == 0) {
            // Without this the iterator would still go down into the folder after the continue,
            // and its files would be listed.
            it.disable_recursion_pending();
            continue;
        }
        // Folders are listed as well, so an empty folder left behind by an undone update shows up
        // as a difference just as a changed file does.
        files[rel] = it->is_directory() ? "<folder>" : Framework::MD5Util::HashFile(it->path().string());
    }
    return files;
}

// The digest of the staged archive is right, so ApplyStaged goes as far as unpacking it and fails
// there, while writing. The earlier big.bytes has to survive, which means that unpacking must not
// write straight over the files in the cache.
TEST_F(UpdateCommandTest, AStagedArchiveThatCannotBeUnpackedWholeLeavesTheCacheAsItWas) {
    // Files may not grow past 1 MB: the 2 MB file inside the staged archive cannot be written.
    const BigArchive big = MakeBigArchive(dir, 2u << 20);
    SaveLocal(*MakeVersion("1.0.0", {}));
    // What an earlier update left, the file that the archive replaces among it.
    std::filesystem::create_directories(Framework::FileConfig::LocalPath + "/Data");
    std::ofstream(Framework::FileConfig::LocalPath + "/Data/big.bytes") << "the earlier big file";
    std::ofstream(Framework::FileConfig::LocalPath + "/Data/other.bytes") << "another file";
    const auto cacheBefore = CacheSnapshot();
    const std::string staging = UpdateResVersionCommand::StagingPath();
    std::filesystem::create_directories(staging);
    std::filesystem::copy_file(dir + "/res_1.qba", staging + "/archive.qba");
    engine::Json note = engine::Json::object();
    note["index"] = 0;
    note["appVersion"] = "1.0.0";
    note["entry"] = big.entry->ToJson();
    std::ofstream(staging + "/entry.json") << engine::JsonText(note);

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // A write past the limit raises SIGXFSZ, which ends the process by default. When the signal is
    // ignored, the write fails with an error that the code under test can handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    // Just the soft limit is lowered, because a process without privileges may raise that again,
    // but not the hard one. The 2 MB files are prepared before this point, and the limit is lifted
    // right after the call, since it holds for the whole process.
    limited.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    auto local = LocalOnDisk();
    const bool applied = UpdateResVersionCommand::ApplyStaged(*local);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(applied);
    // The version in memory must not run ahead of the record either, as the caller goes on to
    // compare it with the latest list.
    EXPECT_EQ(local->resVersionCount(), 0);
    EXPECT_EQ(LocalOnDisk()->resVersionCount(), 0);
    EXPECT_TRUE(log.ContainsText("could not be unpacked"));
    EXPECT_EQ(CacheSnapshot(), cacheBefore) << "no file of the cache is touched";
    EXPECT_EQ(testsupport::StagingLeftovers(), "");
}

// A run stopped after a given number of moves out of the unpacked tree into the cache, as if
// it had been killed there: the rename that would come next throws, so that nothing after it
// runs (a killed run puts nothing back).
struct RunStopped : std::runtime_error {
    RunStopped() : std::runtime_error("the run stopped here") {}
};
int g_movesLeft = 0;
// Counts just the renames whose source lies in the unpacked tree; moving an old file aside passes
// freely. With g_movesLeft at 3, three moves see 3, 2 and 1 and go through, and the fourth sees 0
// and throws. With 0 the very first one throws.
int RenameUntilStopped(const char* from, const char* to) {
    if (std::strstr(from, "/.staging/tree/") != nullptr && g_movesLeft-- <= 0) throw RunStopped();
    return ::rename(from, to);
}

// An uninterrupted run gives the expected cache and record. The same start is then stopped after
// 0, 1, 3 and 5 of the six files, and a second call has to reach the same end from there, whatever
// mixture of old and new files it finds.
TEST_F(UpdateCommandTest, AStartStoppedBetweenTheMovesIsFinishedByTheNextOne) {
    // Entry 2 replaces some files of entry 1 and adds others, in folders old and new.
    auto e1 = Publish(1);
    const std::string src = dir + "/src2";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"/Lua/Main.lua.bytes", "return 2"}, {"/Lua/Step2.lua.bytes", "step 2"}, {"/Lua/Step1.lua.bytes", "step 1 again"},
        {"/Res/a/x.bytes", "x2"},            {"/Res/b/y.bytes", "y2"},           {"/Res/b/c/z.bytes", "z2"}};
    for (const auto& [path, text] : files) {
        std::filesystem::create_directories(std::filesystem::path(src + path).parent_path());
        std::ofstream(src + path) << text;
    }
    Framework::DirectoryZipper(src, serverRoot + "/res_2.qba").Start();
    auto e2 = std::make_shared<ResVersion>();
    e2->version = "1.0.2";
    e2->url = "res_2.qba";
    e2->md5 = Framework::MD5Util::HashFile(serverRoot + "/res_2.qba");
    e2->size = static_cast<std::int64_t>(std::filesystem::file_size(serverRoot + "/res_2.qba"));
    const std::string staging = UpdateResVersionCommand::StagingPath();
    const auto prepare = [&] {
        // A staging folder that an earlier apply cleared may still be being deleted in the
        // background.
        UpdateResVersionCommand::JoinStagingRemovals();
        std::filesystem::remove_all(Framework::FileConfig::LocalPath);
        // The starting cache has one file that entry 2 replaces, y.bytes, and one it does not
        // contain, kept.bytes. The folders /Res/a and /Res/b/c do not exist yet, so the moves also
        // have to create folders.
        std::filesystem::create_directories(Framework::FileConfig::LocalPath + "/Res/b");
        SaveLocal(*MakeVersion("1.0.0", {e1}));
        std::ofstream(Framework::FileConfig::LocalPath + "/Res/b/y.bytes") << "y1";
        std::ofstream(Framework::FileConfig::LocalPath + "/Res/b/kept.bytes") << "kept";
        std::filesystem::create_directories(staging);
        std::filesystem::copy_file(serverRoot + "/res_2.qba", staging + "/archive.qba");
        engine::Json note = engine::Json::object();
        note["index"] = 1;
        note["appVersion"] = "1.0.0";
        note["entry"] = e2->ToJson();
        std::ofstream(staging + "/entry.json") << engine::JsonText(note);
    };
    prepare();
    auto clean = LocalOnDisk();
    ASSERT_TRUE(UpdateResVersionCommand::ApplyStaged(*clean));
    const auto expected = CacheSnapshot();
    ASSERT_EQ(Cached("/Res/b/c/z.bytes"), "z2");

    for (int moves : {0, 1, 3, 5}) {
        SCOPED_TRACE(std::to_string(moves) + " files moved");
        prepare();
        g_movesLeft = moves;
        Framework::FileUtil::Calls().rename = &RenameUntilStopped;
        auto local = LocalOnDisk();
        EXPECT_THROW(UpdateResVersionCommand::ApplyStaged(*local), RunStopped);
        // Has to come before the second call: the counter is used up, so the replaced rename would
        // stop that one at its first move too.
        Framework::FileUtil::ResetSystemCalls();
        // The entry is recorded after its files are in place, so a stopped run still shows the old
        // count. That applying.json exists tells the next start that the moves had begun.
        EXPECT_EQ(LocalOnDisk()->resVersionCount(), 1);
        EXPECT_TRUE(Framework::FileUtil::ExistsFile(staging + "/applying.json"));

        // Read from disk again, as a new start would; nothing held in memory by the stopped run
        // may be needed to finish.
        local = LocalOnDisk();
        EXPECT_TRUE(UpdateResVersionCommand::ApplyStaged(*local));
        EXPECT_EQ(CacheSnapshot(), expected) << "the next start ends as the clean update";
        EXPECT_EQ(ReadText(UpdateResVersionCommand::LocalVersionPath()), clean->Encode());
        EXPECT_EQ(testsupport::StagingLeftovers(), "");
    }
}

// A storage error at one move into the cache (a file moved out of the tree, or the file it
// replaces moved aside): the rename fails once with EIO at the given index of those moves.
int g_failAt = -1;
int g_moves = 0;
// Counts the moves out of the tree and those that set an old file aside, and fails the one whose
// number equals g_failAt. The count goes on afterwards, so no second move can match. Renames that
// put files back have neither pattern and are not counted, which is why g_moves ends at k + 1.
int RenameFailingOnce(const char* from, const char* to) {
    if (std::strstr(from, "/.staging/tree/") != nullptr || std::strstr(to, "/.staging/old/") != nullptr) {
        if (g_moves++ == g_failAt) {
            errno = EIO;
            return -1;
        }
    }
    return ::rename(from, to);
}

// Moves 0, 1 and 2 fail in turn, and the cache must equal the snapshot taken before, so whatever
// was already moved has to be put back. The last pass, k = 3, lets everything through and checks
// that there really are three moves; if an archive ever needed more, the loop would leave some of
// them untried.
TEST_F(UpdateCommandTest, AStorageErrorAtAnyMoveEndsTheUpdateOnTheCacheAsItWas) {
    auto e1 = Publish(1), e2 = Publish(2);
    // Entry 2 replaces Main.lua (moved aside, then moved in) and adds Step2.lua: three moves.
    constexpr int Moves = 3;
    for (int k = 0; k <= Moves; ++k) {
        SCOPED_TRACE(k < Moves ? "move " + std::to_string(k) + " fails" : "no move fails");
        UpdateResVersionCommand::JoinStagingRemovals();
        std::filesystem::remove_all(Framework::FileConfig::LocalPath);
        SaveLocal(*MakeVersion("1.0.0", {}));
        // Entry 1 is installed by a real update, so that the cache holds a Main.lua for entry 2 to
        // replace.
        Run(LocalOnDisk(), MakeVersion("1.0.0", {e1}));
        ASSERT_EQ(LocalOnDisk()->resVersionCount(), 1);
        const auto before = CacheSnapshot();
        const std::string recorded = ReadText(UpdateResVersionCommand::LocalVersionPath());

        g_failAt = k;
        g_moves = 0;
        Framework::FileUtil::Calls().rename = &RenameFailingOnce;
        Run(LocalOnDisk(), MakeVersion("1.0.0", {e1, e2}));
        Framework::FileUtil::ResetSystemCalls();
        EXPECT_EQ(g_moves, k < Moves ? k + 1 : Moves) << "the moves stop at the failed one";
        if (k == Moves) {
            EXPECT_EQ(LocalOnDisk()->resVersionCount(), 2);
            EXPECT_EQ(Cached("/Lua/Main.lua"), "return 2");
            continue;
        }
        EXPECT_TRUE(log.ContainsText("res_2.qba下载失败："));
        EXPECT_TRUE(log.ContainsText("(the cache is as it was),后面的全部跳过！"));
        EXPECT_EQ(CacheSnapshot(), before) << "what the app starts on holds nothing of entry 2";
        EXPECT_EQ(ReadText(UpdateResVersionCommand::LocalVersionPath()), recorded);
        UpdateResVersionCommand::JoinStagingRemovals();
        EXPECT_EQ(testsupport::StagingLeftovers(), "");

        // The rename is the real one again, so nothing but the state left on disk could keep entry
        // 2 from being applied.
        Run(LocalOnDisk(), MakeVersion("1.0.0", {e1, e2}));
        EXPECT_EQ(LocalOnDisk()->resVersionCount(), 2) << "the next start fetches and applies it";
        EXPECT_EQ(Cached("/Lua/Main.lua"), "return 2");
        EXPECT_EQ(Cached("/Lua/Step2.lua"), "step 2");
    }
}

// Here the stop happens inside a running command, which turns the exception into the usual warning
// and ends. The half-done moves stay on disk with applying.json, unlike after a storage error,
// where they are undone. The second run completes them before it compares the lists and so has no
// need to fetch entry 2 again.
TEST_F(UpdateCommandTest, AnUpdateStoppedBetweenTheMovesIsFinishedBeforeTheNextStartComparesTheLists) {
    auto e1 = Publish(1), e2 = Publish(2);
    auto latest = MakeVersion("1.0.0", {e1, e2});
    SaveLocal(*MakeVersion("1.0.0", {}));
    g_movesLeft = 1;  // entry 2's first file
    // The hook is a plain function pointer, so the lambda cannot capture anything and keeps its
    // count in g_movesLeft. Step1.lua in the cache is the sign that entry 1 is in; until then the
    // condition stops short of the counter and leaves it at 1.
    Framework::FileUtil::Calls().rename = [](const char* from, const char* to) {
        // Entry 1 goes through; entry 2 stops after one of its two files, as if killed there.
        if (std::strstr(from, "/.staging/tree/") != nullptr && Framework::FileUtil::ExistsFile(Framework::FileConfig::LocalPath + "/Lua/Step1.lua") &&
            g_movesLeft-- <= 0) {
            throw RunStopped();
        }
        return ::rename(from, to);
    };
    Run(LocalOnDisk(), latest);
    Framework::FileUtil::ResetSystemCalls();
    EXPECT_EQ(LocalOnDisk()->resVersionCount(), 1);
    EXPECT_TRUE(log.ContainsText("res_2.qba下载失败："));
    EXPECT_TRUE(Framework::FileUtil::ExistsFile(UpdateResVersionCommand::StagingPath() + "/applying.json"));

    Run(LocalOnDisk(), latest);
    // The request log covers both runs, so the one request is that of the first.
    EXPECT_EQ(server->Requests("/res_2.qba").size(), 1u) << "the moves are finished, not fetched again";
    EXPECT_EQ(LocalOnDisk()->resVersionCount(), 2);
    EXPECT_EQ(Cached("/Lua/Main.lua"), "return 2");
    EXPECT_EQ(Cached("/Lua/Step1.lua"), "step 1");
    EXPECT_EQ(Cached("/Lua/Step2.lua"), "step 2");
    EXPECT_EQ(testsupport::StagingLeftovers(), "");
}
}  // namespace
}  // namespace restest

namespace restest {
namespace {

// CheckArchiveUrl returns an empty text for a pair that may be fetched and a message otherwise, so
// each row is judged by whether the result is empty.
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

// The archive's digest is correct, so the refusal comes from looking at the names inside it.
// Main.lua is entry 0 and the forged record entry 1, so an unpacker that checked names as it went
// would already have applied Main.lua. Entry 2 is not applied either, because an update stops at
// the first entry that fails.
TEST_F(UpdateCommandTest, AnArchiveThatWouldRewriteTheLocalRecordIsRefusedWholeAndNamed) {
    // A forged record of a later version inside entry 1; entry 2 is sound.
    const std::string src = dir + "/forged";
    std::filesystem::create_directories(src + "/Lua");
    std::ofstream(src + "/Lua/Main.lua.bytes") << "return 1";
    std::ofstream(src + "/version.txt") << MakeVersion("99.0.0", {})->Encode();
    Framework::DirectoryZipper(src, serverRoot + "/res_1.qba").Start();
    auto e1 = std::make_shared<ResVersion>();
    e1->version = "1.0.1";
    e1->url = "res_1.qba";
    e1->md5 = Framework::MD5Util::HashFile(serverRoot + "/res_1.qba");
    e1->size = static_cast<std::int64_t>(std::filesystem::file_size(serverRoot + "/res_1.qba"));
    auto e2 = Publish(2);
    SaveLocal(*MakeVersion("1.0.0", {}));
    const std::string recorded = ReadText(UpdateResVersionCommand::LocalVersionPath());
    Run(LocalOnDisk(), MakeVersion("1.0.0", {e1, e2}));
    EXPECT_TRUE(log.ContainsText("res_1.qba下载失败：archive refused: entry 1 \"/version.txt\": \"version.txt\" is a name the app keeps"));
    EXPECT_EQ(ReadText(UpdateResVersionCommand::LocalVersionPath()), recorded) << "the record stays as it was";
    EXPECT_FALSE(Framework::FileUtil::ExistsFile(Framework::FileConfig::LocalPath + "/Lua/Main.lua")) << "nothing of it is applied";
    EXPECT_EQ(LocalOnDisk()->resVersionCount(), 0);
}

TEST_F(UpdateCommandTest, AnEntryThatLeavesTheResourceFolderIsRefusedBeforeAnyRequest) {
    auto e1 = Publish(1);
    // Changed after publishing, so a sound archive does exist on the server and the refusal can
    // come from the path alone. The request count of zero shows that the check is made before
    // anything is sent.
    e1->url = "../res_1.qba";
    SaveLocal(*MakeVersion("1.0.0", {}));
    Run(LocalOnDisk(), MakeVersion("1.0.0", {e1}));
    EXPECT_EQ(server->RequestCount(), 0u);
    EXPECT_EQ(LocalOnDisk()->resVersionCount(), 0);
    EXPECT_TRUE(log.ContainsText("the archive path leaves the resource folder: ../res_1.qba"));
}

}  // namespace
}  // namespace restest
