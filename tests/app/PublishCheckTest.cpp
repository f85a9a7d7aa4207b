// The checks a change passes before it is published: "pack check <folder>" and the same checks
// inside "pack publish". A small app package is built with "pack build"; each broken change is
// refused by both verbs with exit code 2, naming the file and the reason, and a refused publish
// leaves the server folder exactly as it was (a fresh one stays empty).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shell/update/Version.h"
#include "tests/app/RunSupport.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using apptest::Outcome;
using apptest::Quillbay;

// Opens in binary so that archive and bundle bytes come back unchanged. A path that cannot be
// opened gives an empty string, not an error, so callers that need the file to exist must check
// that separately.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds prefab JSON with one Image component for each asset path, which is how the tests create
// references from one bundle into another. An empty list gives an empty components array. Paths go
// in unescaped, so they must hold no quotes or backslashes.
std::string Template(const std::vector<std::string>& assets) {
    std::string components;
    // The separator depends on what has been collected so far: the first component gets none and
    // each later one gets ", " in front, so two assets give "{...}, {...}" with no trailing comma.
    for (const auto& a : assets)
        components += std::string(components.empty() ? "" : ", ") + R"({"type": "Image", "texture": {"asset": ")" + a + "\"}}";
    return R"({"root": {"name": "Root", "components": [)" + components + "]}}";
}

// Every file and folder below root with its bytes (folders with none).
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    // A sorted map keyed by relative path makes two snapshots comparable with ==, whatever order
    // the file system lists the entries in.
    std::map<std::string, std::string> out;
    // The iterator throws when root does not exist, so the folder has to be created before the
    // first snapshot. SetUp does that for the server folder.
    for (const auto& e : fs::recursive_directory_iterator(root))
        out[e.path().lexically_relative(root).generic_string()] = e.is_regular_file() ? ReadText(e.path()) : "<folder>";
    return out;
}

// Each test gets its own temporary tree with the source content, the app package built from it,
// two key pairs and an empty server folder. Change derives a changed-files folder from the
// content, and Publish sends such a folder to the server.
class PublishCheckTest : public ::testing::Test {
protected:
    // The order matters: the content must exist before "pack build" reads it, and the version file
    // and public key are added to the package that the build produced. The fatal assertions keep a
    // test body from running on a half-built package.
    void SetUp() override {
        // The package's content: lesson.ab's card uses a texture of ui.ab, so lesson.ab depends on it.
        PutPng(content / "Assets/UI/button.png");
        // No prefab refers to this picture, so lesson.ab has no dependency on other.ab. The case
        // with an unopened dependency relies on that.
        PutPng(content / "Assets/Other/star.png");
        testsupport::WriteFile(content / "Assets/Lesson/Card.prefab", Template({"Assets/UI/button.png"}));
        // Three words here. GoodChange ships four, and the undo test tells the package's text from
        // the published one by this difference.
        testsupport::WriteFile(content / "Assets/Lesson/words.txt", "人 口 日");
        testsupport::WriteFile(content / "bundles.json",
                               R"({"bundles": {"ui.ab": ["Assets/UI/"], "other.ab": ["Assets/Other/"], "lesson.ab": ["Assets/Lesson/"]}})");
        const Outcome built = Quillbay({"pack", "build", content.string(), (content / "bundles.json").string(), package.string()});
        ASSERT_EQ(built.code, 0) << built.err;
        // The app version 1.0.0 must agree with the --app-version that Publish passes by default.
        // A publish for 2.0.0 is refused against this package.
        testsupport::WriteFile(package / "version.txt", R"({"version": "1.0.0", "resUrl": "", "resVersions": []})");
        // The public half goes into the package itself, which makes it a package that ships a key:
        // publishing for it then needs --key with the matching private half.
        ASSERT_EQ(Quillbay({"pack", "keygen", key.string(), (package / "versionkey.pub").string()}).code, 0);
        // This public half stays outside the package, so otherKey is a well-formed key that does
        // not match versionkey.pub.
        ASSERT_EQ(Quillbay({"pack", "keygen", otherKey.string(), (temp.path() / "other.pub").string()}).code, 0);
        // Created but left empty, so that a snapshot of it works and compares as an empty map
        // until something is published.
        fs::create_directories(server);
    }

    static void PutPng(const fs::path& path) {
        // The smallest PNG the engine decodes: 1x1, 8-bit grey.
        static const unsigned char png[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
                                            0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x3a,
                                            0x7e, 0x9b, 0x55, 0x00, 0x00, 0x00, 0x0a, 0x49, 0x44, 0x41, 0x54, 0x08, 0xd7, 0x63, 0x60,
                                            0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0xe2, 0x21, 0xbc, 0x33, 0x00, 0x00, 0x00, 0x00, 0x49,
                                            0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
        // The length is passed explicitly because the picture contains zero bytes, and a string
        // made from the pointer alone would end at the first of them.
        testsupport::WriteFile(path, std::string(reinterpret_cast<const char*>(png), sizeof png));
    }

    // A change: a good script, and lesson.ab built from the package's content with edit applied.
    fs::path Change(std::string name, const std::function<void(const fs::path& content)>& edit) {
        // The counter keeps the folders of repeated calls apart: GoodChange called twice in one
        // test gives "good-1" and "good-2", so neither the copy nor the build meets leftovers of
        // an earlier change.
        name += "-" + std::to_string(++changes);
        const fs::path state = temp.path() / ("state-" + name);
        const fs::path out = temp.path() / ("built-" + name);
        // The edit works on a copy, so each change starts from the package's original content and
        // no edit leaks into the next one.
        fs::copy(content, state, fs::copy_options::recursive);
        edit(state);
        const Outcome built = Quillbay({"pack", "build", state.string(), (state / "bundles.json").string(), out.string()});
        // A non-fatal check, because the fatal ASSERT macros can only be used in functions that
        // return void.
        EXPECT_EQ(built.code, 0) << built.err;
        const fs::path changed = temp.path() / ("change-" + name);
        testsupport::WriteFile(changed / "64/Lua/Lessons/Letters.lua", "local M = {}\nfunction M.Count() return 3 end\nreturn M\n");
        // copy_file does not create missing parent folders, so Res has to exist first.
        fs::create_directories(changed / "Res");
        // The build produces all the bundles, but only this one is shipped. An edit under
        // Assets/UI or Assets/Other would therefore not reach the change by itself.
        fs::copy_file(out / "Res/lesson.ab", changed / "Res/lesson.ab");
        // Overwritten by each call, so a test that wants other build results, such as the
        // catalogues, must read them before it makes the next change.
        lastBuild = out;
        return changed;
    }
    // Only the text inside an existing asset differs. The set of assets and their references stay
    // the same, so the bundle still matches the package's catalogues.
    fs::path GoodChange() {
        return Change("good", [](const fs::path& c) { testsupport::WriteFile(c / "Assets/Lesson/words.txt", "人 口 日 月"); });
    }

    Outcome Publish(const fs::path& changed, const std::string& version = "1.0.1", std::vector<std::string> extra = {},
                    const std::string& resUrl = "http://127.0.0.1:8765/res") {
        std::vector<std::string> argv = {"pack", "publish", server.string(), changed.string(), "--version", version, "--res-url", resUrl};
        // A non-empty extra replaces these defaults as a whole and is not added to them. That lets
        // a case leave out --key or --package, but a caller that only wants one more option has to
        // repeat all the others.
        if (extra.empty()) extra = {"--app-version", "1.0.0", "--key", key.string(), "--package", package.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return Quillbay(argv);
    }

    // Must stay the first member: the paths below are initialised from it in declaration order,
    // and it is destroyed after them.
    testsupport::TempDir temp{"publishcheck"};
    fs::path content = temp.path() / "content";
    fs::path package = temp.path() / "app";
    fs::path server = temp.path() / "site";
    fs::path key = temp.path() / "demo.key";
    fs::path otherKey = temp.path() / "other.key";
    fs::path lastBuild;
    int changes = 0;
};

TEST_F(PublishCheckTest, AGoodChangePassesAndIsPublished) {
    const fs::path changed = GoodChange();
    const Outcome checked = Quillbay({"pack", "check", changed.string(), "--package", package.string()});
    EXPECT_EQ(checked.code, 0) << checked.err;
    // The counts follow from what Change puts in the folder: Letters.lua is the one Lua file and
    // lesson.ab the one bundle.
    EXPECT_NE(checked.out.find("passes: 1 Lua file compiled, 1 bundle matches the catalogues of"), std::string::npos) << checked.out;
    EXPECT_EQ(checked.err, "");

    const Outcome published = Publish(changed);
    // Fatal, because the lines below read files that exist only after a successful publish.
    ASSERT_EQ(published.code, 0) << published.err;
    Framework::Version v;
    v.Decode(ReadText(server / "version.txt"));
    // The server folder started empty, so the version file lists just this one update.
    ASSERT_EQ(v.resVersionCount(), 1);
    EXPECT_TRUE(fs::exists(server / "res/res_1.0.1.qba"));
    EXPECT_TRUE(fs::exists(server / "version.txt.sig"));
}

TEST_F(PublishCheckTest, BrokenChangesAreRefusedByCheckAndPublishWithNothingWritten) {
    struct Case {
        const char* name;
        // A function rather than a path, so that each change is built inside the loop, under its
        // own trace name, and not while the table is set up.
        std::function<fs::path()> change;           // the changed-files folder
        std::vector<std::string> said;              // in standard error, each
        std::vector<std::string> publishArgs = {};  // empty: the good key and the package
        // The value 1.0.4294967296 in the table is 2^32 in its last part. Cut to 32 bits it would
        // become 0 and look like a valid 1.0.0, so it has to be refused and not wrapped.
        std::string version = "1.0.1";
        bool checkSees = true;  // pack check refuses it too (it knows no key)
        std::string resUrl = "http://127.0.0.1:8765/res";
    };
    // Trailing fields may be left out and then take their defaults. A row that only changes the
    // version still writes {} for publishArgs to reach it, and that empty list selects the default
    // key and package.
    const std::vector<Case> cases = {
        {"a Lua syntax error",
         [&] {
             const fs::path c = GoodChange();
             testsupport::WriteFile(c / "64/Lua/Demo/Board.lua", "local Board = {}\nfunction Board.Show()\n  return 1 +\nend\nreturn Board\n");
             return c;
         },
         {"/64/Lua/Demo/Board.lua:4: unexpected symbol near 'end'"}},
        {"a syntax error in a .lua.bytes file",
         [&] {
             const fs::path c = GoodChange();
             testsupport::WriteFile(c / "64/Lua/Demo/Words.lua.bytes", "return {\n  '人',\n  '口'\n");
             return c;
         },
         {"/64/Lua/Demo/Words.lua.bytes:4: '}' expected (to close '{' at line 1) near '<eof>'"}},
        {"LuaJIT bytecode",
         [&] {
             const fs::path c = GoodChange();
             // The explicit length of 5 keeps the final zero byte, where a plain string literal
             // conversion would stop.
             testsupport::WriteFile(c / "64/Lua/Demo/Fast.lua", std::string("\x1bLJ\x02\x00", 5));
             return c;
         },
         {"/64/Lua/Demo/Fast.lua: LuaJIT bytecode is refused"}},
        {"a new asset",
         [&] {
             // bundles.json assigns the whole Assets/Lesson/ folder, so the new file lands in
             // lesson.ab, while the package's catalogues were built without it.
             return Change("new", [](const fs::path& c) { testsupport::WriteFile(c / "Assets/Lesson/story.txt", "新"); });
         },
         {"/Res/lesson.ab: holds new assets that the package's catalogues do not name: \"Assets/Lesson/story.txt\"",
          "ship that in a new app package"}},
        {"a missing asset",
         [&] { return Change("missing", [](const fs::path& c) { fs::remove(c / "Assets/Lesson/words.txt"); }); },
         {"/Res/lesson.ab: lacks assets that the package's catalogues put in it (the app would fail to load them): "
          "\"Assets/Lesson/words.txt\"",
          "from the package's content plus every published update's content"}},
        {"a reference into a bundle the dependencies do not open",
         [&] {
             return Change("depend", [](const fs::path& c) {
                 // button.png lies in ui.ab, which the package already opens for lesson.ab.
                 // star.png adds a need for other.ab, and the dependency catalogue in the package
                 // knows nothing of it.
                 testsupport::WriteFile(c / "Assets/Lesson/Card.prefab", Template({"Assets/UI/button.png", "Assets/Other/star.png"}));
             });
         },
         {"the asset \"Assets/Lesson/Card.prefab\" refers to \"Assets/Other/star.png\" in other.ab, which the package's "
          "dependency catalogue does not open before lesson.ab"}},
        {"a changed catalogue",
         [&] {
             const fs::path c = Change("catalogue", [](const fs::path& s) { testsupport::WriteFile(s / "Assets/Lesson/story.txt", "新"); });
             // The rebuilt bundle holds a new asset and would be refused for that. Taking it out
             // leaves the catalogue as the cause under test.
             fs::remove(c / "Res/lesson.ab");
             // lastBuild is the output of the Change call just above, whose extra asset makes this
             // catalogue differ from the package's.
             fs::copy_file(lastBuild / "Res/assetPathData.bytes", c / "Res/assetPathData.bytes");
             return c;
         },
         {"/Res/assetPathData.bytes: differs from the package's", "/Res/assetPathData.bytes: an update cannot change the catalogues"}},
        {"a bundle the package does not have",
         [&] {
             const fs::path c = GoodChange();
             // The bytes remain those of a good lesson.ab. Just the file name is unknown to the
             // catalogues.
             fs::rename(c / "Res/lesson.ab", c / "Res/lesson2.ab");
             return c;
         },
         {"/Res/lesson2.ab: the package's catalogues name no bundle \"lesson2.ab\""}},
        {"an empty change",
         [&] {
             const fs::path c = temp.path() / "change-empty";
             // The usual folder layout without a single file in it, which shows that folders alone
             // do not count as a change.
             fs::create_directories(c / "64/Lua");
             return c;
         },
         {"change-empty holds no file"}},
        {"a file given as the changed-files folder",
         [&] {
             const fs::path c = temp.path() / "change-file.lua";
             testsupport::WriteFile(c, "return 1\n");
             return c;
         },
         {"change-file.lua is not a folder"}},
        {"a version that is no version text", [&] { return GoodChange(); }, {"--version \"1.0\" is not a version text"}, {}, "1.0",
         false},
        {"an app version that is no version text",
         [&] { return GoodChange(); },
         {"--app-version \"1.x.0\" is not a version text"},
         {"--app-version", "1.x.0", "--key", key.string()},
         "1.0.1",
         false},
        {"a version part above 32 bits", [&] { return GoodChange(); }, {"has a number above 2147483647"}, {}, "1.0.4294967296", false},
        {"a key that does not match the package's",
         [&] { return GoodChange(); },
         {"does not match " + (package / "versionkey.pub").string(), "would refuse the version file it signs"},
         {"--app-version", "1.0.0", "--key", otherKey.string(), "--package", package.string()},
         "1.0.1",
         false},
        {"no key for a package that ships one",
         [&] { return GoodChange(); },
         {"publish with --key"},
         {"--app-version", "1.0.0", "--package", package.string()},
         "1.0.1",
         false},
        {"a fresh server folder without the app version to start its version file",
         [&] { return GoodChange(); },
         {"version.txt does not exist yet: give --app-version and --res-url"},
         {"--key", key.string(), "--package", package.string()},
         "1.0.1",
         false},
        {"a resUrl the app would not fetch",
         [&] { return GoodChange(); },
         {"the app would not fetch the archive", "http://cdn.example/res"},
         {},
         "1.0.1",
         false,
         "http://cdn.example/res"},
        {"another app version than the package's",
         [&] { return GoodChange(); },
         {"is app version 1.0.0, but the updates of", "are for app version 2.0.0"},
         {"--app-version", "2.0.0", "--key", key.string(), "--package", package.string()},
         "1.0.1",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path changed = c.change();
        // Taken after the change is built and right before publishing, so a difference afterwards
        // can only come from the publish.
        const auto before = Snapshot(server);
        const Outcome published = Publish(changed, c.version, c.publishArgs, c.resUrl);
        EXPECT_EQ(published.code, 2) << published.out << published.err;
        EXPECT_NE(published.err.find("refused, nothing written"), std::string::npos) << published.err;
        for (const auto& said : c.said) EXPECT_NE(published.err.find(said), std::string::npos) << said << "\n" << published.err;
        EXPECT_EQ(Snapshot(server), before) << "a refused publish writes nothing";
        // The server folder is shared by all cases. It must still be empty at each turn, which
        // shows that no earlier case left anything behind.
        EXPECT_TRUE(before.empty());

        // Version, key and address problems lie in options that only the publish call gets here,
        // so the check command would have nothing to refuse.
        if (!c.checkSees) continue;
        const Outcome checked = Quillbay({"pack", "check", changed.string(), "--package", package.string()});
        EXPECT_EQ(checked.code, 2) << checked.out;
        for (const auto& said : c.said) EXPECT_NE(checked.err.find(said), std::string::npos) << said << "\n" << checked.err;
    }
}

TEST_F(PublishCheckTest, AChangeBuiltWithoutAPublishedUpdateIsRefusedForUndoingIt) {
    ASSERT_EQ(Publish(GoodChange(), "1.0.1").code, 0);  // 1.0.1 changes words.txt
    // Unlike in the table of refusals, the server now holds an update, so this comparison also
    // covers existing files being rewritten.
    const auto published = Snapshot(server);

    // Built from the package's content alone: words.txt comes back as the package has it.
    const fs::path stale = Change("stale", [](const fs::path& c) { testsupport::WriteFile(c / "Assets/Lesson/Card.prefab", Template({"Assets/UI/button.png", "Assets/UI/button.png"}) + " "); });
    // The stale change has a new Card.prefab but the package's three words, while 1.0.1 shipped
    // four. Its bundle agrees with the catalogues, so the refusal comes from comparing it with the
    // published update.
    const Outcome refused = Publish(stale, "1.0.2");
    EXPECT_EQ(refused.code, 2) << refused.out;
    EXPECT_NE(refused.err.find("/Res/lesson.ab: would undo what update 1.0.1 shipped: it puts back \"Assets/Lesson/words.txt\" as the "
                               "package has it; build it from the package's content plus every published update's content"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(Snapshot(server), published) << "nothing is written";
    // The check gets --server as well, because the package alone does not show what earlier
    // updates shipped.
    const Outcome checked = Quillbay({"pack", "check", stale.string(), "--package", package.string(), "--server", server.string()});
    EXPECT_EQ(checked.code, 2);
    EXPECT_NE(checked.err.find("/Res/lesson.ab: would undo what update 1.0.1 shipped"), std::string::npos) << checked.err;

    // Built from the package's content plus 1.0.1's: it passes. (--revert lets a meant undo through.)
    const fs::path current = Change("current", [](const fs::path& c) {
        // The same text that GoodChange published in 1.0.1, so this bundle keeps that update's
        // words and adds the card change on top.
        testsupport::WriteFile(c / "Assets/Lesson/words.txt", "人 口 日 月");
        testsupport::WriteFile(c / "Assets/Lesson/Card.prefab", Template({"Assets/UI/button.png", "Assets/UI/button.png"}) + " ");
    });
    // Version 1.0.2 can be used again because the refused attempt wrote nothing.
    const Outcome passed = Publish(current, "1.0.2");
    EXPECT_EQ(passed.code, 0) << passed.err;
    // The list replaces Publish's defaults, so the key, package and app version are repeated
    // beside --revert.
    const Outcome meant = Publish(stale, "1.0.3", {"--app-version", "1.0.0", "--key", key.string(), "--package", package.string(), "--revert"});
    EXPECT_EQ(meant.code, 0) << meant.err;

    // A damaged archive on the server is named and skipped, never read past its end.
    fs::resize_file(server / "res/res_1.0.1.qba", fs::file_size(server / "res/res_1.0.1.qba") / 2);
    // The stale change is published again after 1.0.3 has already put the package's words back,
    // this time without --revert. It succeeds although the halved archive is reported on standard
    // error.
    const Outcome damaged = Publish(stale, "1.0.4");
    EXPECT_EQ(damaged.code, 0) << damaged.err;
    EXPECT_NE(damaged.err.find("the archive of update 1.0.1 (" + (server / "res/res_1.0.1.qba").string() + ") cannot be read (entry"),
              std::string::npos)
        << damaged.err;
}

// Lua names a chunk by at most 60 bytes ("...ssons/Letters.lua:4:"); an author needs the whole path.
TEST_F(PublishCheckTest, AScriptThatDoesNotCompileIsNamedByItsWholePath) {
    const fs::path changed = GoodChange();
    const fs::path script = changed / "64/Lua/Lessons/Letters/Rounds/Cards/With/A/Long/Path/Board.lua";
    testsupport::WriteFile(script, "local Board = {}\nfunction Board.Show()\n  return 1 +\nend\nreturn Board\n");
    // Guards the test itself: with a path of 60 bytes or less Lua's own chunk name might not be
    // shortened, and the comparison below would prove nothing.
    ASSERT_GT(script.string().size(), 60u);
    // The two leading spaces and the final line break are part of the expected text, so the whole
    // path must stand at the start of its entry and the message must end there.
    const std::string said = "  " + script.string() + ":4: unexpected symbol near 'end'\n";
    const Outcome checked = Quillbay({"pack", "check", changed.string(), "--package", package.string()});
    EXPECT_EQ(checked.code, 2);
    EXPECT_NE(checked.err.find(said), std::string::npos) << checked.err;
    const Outcome published = Publish(changed);
    EXPECT_EQ(published.code, 2);
    EXPECT_NE(published.err.find(said), std::string::npos) << published.err;
}

TEST_F(PublishCheckTest, CheckValidatesVersionTextsAndCapsWhatItReads) {
    const fs::path changed = GoodChange();
    // Both texts are wrong in one call, and both must be reported: the command may not stop at the
    // first bad option.
    const Outcome bad = Quillbay({"pack", "check", changed.string(), "--version", "1.0.x", "--app-version", "1..0"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("--version \"1.0.x\" is not a version text"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("--app-version \"1..0\" is not a version text"), std::string::npos) << bad.err;

    // A script larger than any lesson is not read whole: it is refused by its size.
    {
        // The inner block closes the stream, so the file has its full size on disk before the
        // command looks at it.
        std::ofstream big(changed / "64/Lua/Huge.lua", std::ios::binary);
        // Seeking past the end and writing one byte gives the size without writing the data: 16 <<
        // 20 is 16777216, the position is 16777217, and the byte put there makes 16777218, two
        // above the limit.
        big.seekp((16 << 20) + 1);
        big.put('\n');
    }
    const Outcome huge = Quillbay({"pack", "check", changed.string()});
    EXPECT_EQ(huge.code, 2);
    EXPECT_NE(huge.err.find("/64/Lua/Huge.lua: holds 16777218 bytes, more than the 16777216 read here"), std::string::npos) << huge.err;
    // Must go before the next calls, which would otherwise be refused for this file and not reach
    // what they test.
    fs::remove(changed / "64/Lua/Huge.lua");

    // Without a package the scripts are still compiled; the bundles are named as unchecked.
    const Outcome alone = Quillbay({"pack", "check", changed.string()});
    EXPECT_EQ(alone.code, 0) << alone.err;
    EXPECT_NE(alone.out.find("bundles not checked: give --package"), std::string::npos) << alone.out;

    // A folder that is no app package is named with what it lacks.
    const Outcome noPackage = Quillbay({"pack", "check", changed.string(), "--package", server.string()});
    EXPECT_EQ(noPackage.code, 2);
    EXPECT_NE(noPackage.err.find("give the app package folder"), std::string::npos) << noPackage.err;
    // ... and a file that cannot be read is named once, with the reason.
    const std::string packageRecord = (server / "version.txt").string();
    EXPECT_NE(noPackage.err.find("  " + packageRecord + ": cannot be read: No such file or directory"), std::string::npos) << noPackage.err;
    // Looks for the path twice in a row, which would appear if the reason carried the file name
    // and the report put it in front again.
    EXPECT_EQ(noPackage.err.find(packageRecord + ": " + packageRecord), std::string::npos) << noPackage.err;
    // The folder "nosite" is never created, so here the whole server folder is missing and not
    // just its version file.
    const Outcome noServer = Quillbay({"pack", "check", changed.string(), "--server", (temp.path() / "nosite").string()});
    EXPECT_EQ(noServer.code, 2);
    const std::string serverRecord = (temp.path() / "nosite/version.txt").string();
    EXPECT_NE(noServer.err.find("  " + serverRecord + ": cannot be read: No such file or directory"), std::string::npos) << noServer.err;
    EXPECT_EQ(noServer.err.find(serverRecord + ": " + serverRecord), std::string::npos) << noServer.err;
}

}  // namespace
