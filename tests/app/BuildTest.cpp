// The content build: real content folders in a temporary folder, built into a real Res folder,
// read back with the engine's bundle reader and the shell's catalogue classes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/SubCommand.h"
#include "app/content/BuildDescription.h"
#include "app/content/ContentBuilder.h"
#include "app/content/ContentFolder.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Material.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/SkeletalDataAsset.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"
#include "engine/log/Log.h"
#include "shell/res/AddonPackData.h"
#include "shell/res/BuildInAddonData.h"
#include "shell/res/ResDependData.h"
#include "shell/res/ResPathData.h"

namespace fs = std::filesystem;
using host::BuildDescription;
using host::ContentBuilder;
using host::ContentFolder;

namespace {

// Builds the JSON of a template with a single root node and one Image component per path, which
// gives the build one reference per path to follow. Paths go in unescaped, so they must hold no
// quotes or backslashes. An empty list gives an empty components array.
std::string Template(const std::vector<std::string>& assets) {
    std::string components;
    // The separator depends on what has been collected so far: the first component gets none and
    // later ones get a leading comma, so the array has no trailing comma.
    for (const auto& a : assets)
        components += std::string(components.empty() ? "" : ", ") + R"({"type": "Image", "texture": {"asset": ")" + a + "\"}}";
    return R"({"root": {"name": "Root", "components": [)" + components + "]}}";
}

// The material counterpart of Template: its one texture path is the reference the build has to
// resolve. The path is inserted unescaped here too.
std::string MaterialUsing(const std::string& texture) {
    return R"({"shader": "UI/Default", "textures": {"_MainTex": ")" + texture + "\"}}";
}

// Reads in binary so the catalogues arrive byte for byte. A file that cannot be opened gives empty
// bytes and no error, so a missing catalogue only shows in what the caller does next.
engine::Bytes ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return engine::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Gives each test its own temporary root, with content_ as the build's input and out_ as the
// parent of the Res folder it writes. The members are public because the lambdas in the refusal
// table use them through a BuildTest&, which protected access from a derived test class would not
// allow.
class BuildTest : public ::testing::Test {
public:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal. If it fails, the fatal assertion ends SetUp and the test body is
        // not run.
        char tmpl[] = "/tmp/qb_build_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        content_ = dir_ / "content";
        out_ = dir_ / "out";
        // Only the content folder is made here. out_ is left missing, so a first build also has to
        // cope with an output folder that does not exist yet.
        fs::create_directories(content_);
    }
    void TearDown() override {
        // Bundles opened by a test come from files under dir_, so they are unloaded before the
        // folder is deleted.
        engine::AssetBundle::UnloadAllAssetBundles(true);
        // The error_code overload keeps a failed cleanup from throwing out of TearDown. Symbolic
        // links that tests place in the tree are removed as links, without following them.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Writes a file below content_, making its parent folders first and replacing an earlier file
    // of that name. The text is written by its length, so embedded zero bytes survive. A rel
    // beginning with "../" lands beside content_, which the selection test uses to place a file
    // outside.
    void Put(const std::string& rel, const std::string& text) {
        fs::create_directories((content_ / rel).parent_path());
        std::ofstream(content_ / rel, std::ios::binary) << text;
    }
    // Encodes a real image, because the build loads its assets and refuses a picture that does not
    // decode. The size only matters to tests that check it after loading.
    void PutPng(const std::string& rel, int w = 2, int h = 2) {
        engine::Bytes png = engine::Texture2D(w, h).EncodeToPNG();
        Put(rel, std::string(png.begin(), png.end()));
    }

    // Parses the description, plans and writes; the builder is kept for inspection.
    ContentBuilder& Build(const std::string& description) {
        // The new builder is assigned only once parsing and construction succeed, so an exception
        // there leaves the previous one in place. The returned reference is valid until the next
        // successful assignment, as that destroys the older builder.
        builder_ = std::make_unique<ContentBuilder>(content_.string(), BuildDescription::Parse(description, "test.json"));
        builder_->Write(out_.string());
        return *builder_;
    }
    // The error text of a build that must be refused.
    std::string Refused(const std::string& description) {
        // Only engine::Error counts as a refusal. An exception of another type passes through and
        // fails the test, so a crash of the build is not mistaken for a proper complaint.
        try {
            Build(description);
        } catch (const engine::Error& e) {
            return e.what();
        }
        // This failure does not stop the test. The empty text returned next then also fails the
        // caller's search for a message.
        ADD_FAILURE() << "the build was not refused";
        return {};
    }
    // An empty name is handled apart because appending an empty path would add a trailing slash.
    // "Res/" cannot name a plain file, which the test with a file in the place of Res needs.
    fs::path Res(const std::string& name = {}) const { return name.empty() ? out_ / "Res" : out_ / "Res" / name; }
    // Lists what lies directly in out_, hidden names included, so a leftover working folder would
    // show. A missing out_ gives an empty list through the error code. Sorting is needed because
    // directory order is unspecified.
    std::vector<std::string> OutEntries() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(out_, ec)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // A small app's content: shared UI textures and a material, a splash template that uses
    // them, a lesson with texts, bytes and skeletal data, and an add-on.
    void PutSmallApp() {
        // The 4 by 2 size differs from the 2 by 2 default, so the width check after loading can
        // tell this image from the others.
        PutPng("Assets/UI/Textures/button.png", 4, 2);
        PutPng("Assets/UI/Textures/back.png");
        // The material and its texture end up in the same bundle, so this reference must not
        // produce a dependency.
        Put("Assets/UI/Dialog.mat", MaterialUsing("Assets/UI/Textures/back.png"));
        Put("Assets/UI/.DS_Store", "not content");
        // One reference stays inside the splash bundle and the other crosses into the shared UI
        // bundle. Only the second may appear in the dependency catalogue.
        Put("Assets/Splash/Open.prefab", Template({"Assets/Splash/logo.png", "Assets/UI/Textures/button.png"}));
        PutPng("Assets/Splash/logo.png");
        Put("Assets/Lesson/words.txt", "人 口 日");
        // The explicit length of 4 keeps the zero byte. Built from the bare literal, the string
        // would end after two bytes.
        Put("Assets/Lesson/strokes.bytes", std::string("\x01\x02\x00\x03", 4));
        Put("Assets/Lesson/Owl/owl.skel.json",
            R"({"skeleton": "Assets/Lesson/Owl/owl_ske.json",
                "atlases": [{"atlas": "Assets/Lesson/Owl/owl_tex.json", "texture": "Assets/Lesson/Owl/owl_tex.png"}]})");
        Put("Assets/Lesson/Owl/owl_ske.json",
            R"({"name": "owl", "armature": [{"name": "owl", "animation": [{"name": "idle", "duration": 24, "playTimes": 0}]}]})");
        Put("Assets/Lesson/Owl/owl_tex.json", R"({"name": "owl", "imagePath": "owl_tex.png", "width": 2, "height": 2})");
        PutPng("Assets/Lesson/Owl/owl_tex.png");
        Put("Assets/Stories/Cover.prefab", Template({"Assets/UI/Textures/back.png"}));
    }
    // Covers the kinds of source a bundle can name: a folder, one-step wildcards, a recursive
    // pattern and a single file. "splash" has no suffix and is expected to come out as splash.ab.
    // The "songs" add-on names resource paths for which no bundle is built, and the build must
    // still accept it.
    static constexpr const char* kSmallApp = R"({
        "bundles": {
          "ui_common.ab": ["Assets/UI/"],
          "splash": ["Assets/Splash/*.prefab", "Assets/Splash/*.png"],
          "lesson_letters.ab": ["Assets/Lesson/**"],
          "addon_stories/addon_stories.ab": ["Assets/Stories/Cover.prefab"]
        },
        "addons": {"stories": {"version": "100", "resPaths": ["addon_stories"]},
                   "songs": {"version": "123456789", "resPaths": ["addon_songs", "addon_songs_hd"]}}
    })";

    fs::path dir_, content_, out_;
    std::unique_ptr<ContentBuilder> builder_;
};

TEST_F(BuildTest, SmallAppBuildsBundlesTheEngineOpensAndCataloguesTheShellReads) {
    PutSmallApp();
    const ContentBuilder& b = Build(kSmallApp);
    // 3 UI files, 2 splash files, 6 lesson files and 1 story cover make 12. The .DS_Store file
    // would make it 13.
    EXPECT_EQ(b.AssetCount(), 12u);
    EXPECT_EQ(OutEntries(), std::vector<std::string>{"Res"}) << "no temporary folder is left beside Res";

    // Bundles: the index holds exactly the selected files, hidden files of folders left out.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"ui_common.ab", {"Assets/UI/Dialog.mat", "Assets/UI/Textures/back.png", "Assets/UI/Textures/button.png"}},
        {"splash.ab", {"Assets/Splash/Open.prefab", "Assets/Splash/logo.png"}},
        {"lesson_letters.ab",
         {"Assets/Lesson/Owl/owl.skel.json", "Assets/Lesson/Owl/owl_ske.json", "Assets/Lesson/Owl/owl_tex.json",
          "Assets/Lesson/Owl/owl_tex.png", "Assets/Lesson/strokes.bytes", "Assets/Lesson/words.txt"}},
        {"addon_stories/addon_stories.ab", {"Assets/Stories/Cover.prefab"}},
    };
    // Keeps the opened bundles alive for the loads below. The loop opens them all before the first
    // asset is loaded, so a reference from splash.ab into ui_common.ab finds its target open.
    std::map<std::string, std::shared_ptr<engine::AssetBundle>> open;
    for (const auto& [name, assets] : expected) {
        auto bundle = engine::AssetBundle::LoadFromFile(Res(name).string());
        ASSERT_NE(bundle, nullptr) << name;
        // The comparison includes order. Names are expected in byte order, where capitals come
        // before small letters, so Owl/ precedes strokes.bytes.
        EXPECT_EQ(bundle->GetAllAssetNames(), assets) << name;
        open[name] = bundle;
    }
    // Assets load as their kinds, with references resolved across the bundles.
    auto button = open["ui_common.ab"]->LoadAsset<engine::Texture2D>("Assets/UI/Textures/button.png");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->width(), 4);
    auto splash = open["splash.ab"]->LoadAsset<engine::ObjectTemplate>("Assets/Splash/Open.prefab");
    ASSERT_NE(splash, nullptr);
    EXPECT_NE(splash->GetReference("Assets/UI/Textures/button.png"), nullptr);
    auto owl = open["lesson_letters.ab"]->LoadAsset<engine::SkeletalDataAsset>("Assets/Lesson/Owl/owl.skel.json");
    ASSERT_NE(owl, nullptr);
    EXPECT_NE(owl->skeletonFile, nullptr);
    auto words = open["lesson_letters.ab"]->LoadAsset<engine::TextAsset>("Assets/Lesson/words.txt");
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->text(), "人 口 日");

    // Catalogues.
    Framework::ResPathData paths;
    paths.Decode(ReadAll(Res("assetPathData.bytes")));
    // Checking each expected path and then comparing the total with the catalogue's size shows
    // that nothing is missing and nothing extra is listed.
    std::size_t listed = 0;
    for (const auto& [name, assets] : expected)
        for (const auto& a : assets) {
            EXPECT_EQ(paths.GetAllDatas().at(a), name) << a;
            ++listed;
        }
    EXPECT_EQ(paths.GetAllDatas().size(), listed);

    Framework::ResDependData depends;
    depends.Decode(ReadAll(Res("dependenciesData.bytes")));
    // Only the splash and story bundles refer to another bundle. A bundle without dependencies has
    // no entry and reads back as null, not as an empty list, hence the null checks before the
    // results are dereferenced.
    EXPECT_EQ(depends.GetAllDependData().size(), 2u);
    ASSERT_NE(depends.GetDepends("splash.ab"), nullptr);
    EXPECT_EQ(*depends.GetDepends("splash.ab"), std::vector<std::string>{"ui_common.ab"});
    ASSERT_NE(depends.GetDepends("addon_stories/addon_stories.ab"), nullptr);
    EXPECT_EQ(*depends.GetDepends("addon_stories/addon_stories.ab"), std::vector<std::string>{"ui_common.ab"});
    EXPECT_EQ(depends.GetDepends("lesson_letters.ab"), nullptr) << "references inside one bundle make no dependency";
    EXPECT_EQ(depends.GetDepends("ui_common.ab"), nullptr);

    Framework::AddonPackData addons;
    addons.Decode(ReadAll(Res("addonPackageData.bytes")));
    // The add-ons come back in the order of the description. Sorted by name, "songs" would be
    // first.
    EXPECT_EQ(addons.GetAllPackageKey(), (std::vector<std::string>{"stories", "songs"}));
    EXPECT_EQ(addons.GetAllPackData().at("songs"), "123456789");
    EXPECT_TRUE(addons.ContainsPack("stories", "100"));

    Framework::BuildInAddonData detail;
    detail.Decode(ReadAll(Res("addonDetailData.bytes")));
    EXPECT_EQ(detail.GetListResPath("stories"), std::vector<std::string>{"addon_stories"});
    EXPECT_EQ(detail.GetListResPath("songs"), (std::vector<std::string>{"addon_songs", "addon_songs_hd"}));
}

// top.ab refers to base.ab directly and also reaches it through mid.ab, whose material uses the
// base texture. The direct entry is redundant and must go, while side.ab has no other route and
// keeps its entry.
TEST_F(BuildTest, DependencyOnlyReachedThroughAnotherDependencyIsRemoved) {
    PutPng("Assets/Base/a.png");
    Put("Assets/Mid/m.mat", MaterialUsing("Assets/Base/a.png"));
    PutPng("Assets/Mid/m.png");
    // The template uses m.png, which itself refers to nothing. The route to base.ab comes from
    // m.mat in the same bundle, since dependencies are tracked per bundle and not per asset.
    Put("Assets/Top/t.prefab", Template({"Assets/Base/a.png", "Assets/Mid/m.png"}));
    Put("Assets/Side/s.prefab", Template({"Assets/Base/a.png"}));
    const ContentBuilder& b = Build(R"({"bundles": {"base.ab": ["Assets/Base/"], "mid.ab": ["Assets/Mid/"],
                                                    "top.ab": ["Assets/Top/"], "side.ab": ["Assets/Side/"]}})");
    Framework::ResDependData depends;
    depends.Decode(ReadAll(Res("dependenciesData.bytes")));
    EXPECT_EQ(*depends.GetDepends("top.ab"), std::vector<std::string>{"mid.ab"}) << "base.ab comes with mid.ab";
    EXPECT_EQ(*depends.GetDepends("mid.ab"), std::vector<std::string>{"base.ab"});
    EXPECT_EQ(*depends.GetDepends("side.ab"), std::vector<std::string>{"base.ab"});
    // Four references cross bundles: top to base, top to mid, mid to base and side to base.
    // Dropping top to base leaves 3.
    EXPECT_EQ(b.DependencyCount(), 3u);
    const std::string summary = b.Summary("out/Res");
    EXPECT_NE(summary.find("4 bundles, 5 assets, 3 dependencies, 0 add-ons"), std::string::npos) << summary;
    // The three spaces are part of the check: the longest names, base.ab and side.ab, have seven
    // characters, so top.ab gets one space of padding before the two-space gap. The singular
    // "asset" is checked as well.
    EXPECT_NE(summary.find("top.ab   1 asset, "), std::string::npos) << summary;
    // The line break right after the name shows that mid.ab is the whole list and that base.ab
    // does not follow it.
    EXPECT_NE(summary.find("depends on mid.ab\n"), std::string::npos) << summary;
}

TEST_F(BuildTest, SkeletalManifestDependsOnTheBundlesOfItsFiles) {
    PutPng("Assets/Shared/hero_tex.png");
    Put("Assets/Shared/hero.mat", MaterialUsing("Assets/Shared/hero_tex.png"));
    // The skeleton and atlas lie in the manifest's own bundle, while the texture and material lie
    // in shared.ab. Two references into one bundle must give a single entry in the list.
    Put("Assets/Anim/hero.skel.json",
        R"({"skeleton": "Assets/Anim/hero_ske.json", "atlases": [{"atlas": "Assets/Anim/hero_tex.json",
            "texture": "Assets/Shared/hero_tex.png", "material": "Assets/Shared/hero.mat"}]})");
    Put("Assets/Anim/hero_ske.json", R"({"name": "hero", "armature": [{"name": "hero", "animation": []}]})");
    Put("Assets/Anim/hero_tex.json", R"({"name": "hero", "imagePath": "hero_tex.png", "width": 2, "height": 2})");
    Build(R"({"bundles": {"shared.ab": ["Assets/Shared/"], "anim.ab": ["Assets/Anim/"]}})");
    Framework::ResDependData depends;
    depends.Decode(ReadAll(Res("dependenciesData.bytes")));
    EXPECT_EQ(*depends.GetDepends("anim.ab"), std::vector<std::string>{"shared.ab"});
    EXPECT_EQ(depends.GetDepends("shared.ab"), nullptr);
}

// Every refusal names what is wrong and writes nothing at all.
TEST_F(BuildTest, RefusedBuildsNameTheProblemAndWriteNothing) {
    // One refused build: files prepares the content folder, description is the build's JSON, and
    // each text in mustName has to occur in the error message.
    struct Case {
        const char* what;
        std::function<void(BuildTest&)> files;
        const char* description;
        std::vector<std::string> mustName;
    };
    // Lies beside content_ and not below it, so a link to it leads out of the content folder.
    const fs::path outside = dir_ / "outside.png";
    const std::vector<Case> cases = {
        {"asset in two bundles", [](BuildTest& t) { t.PutPng("Assets/a.png"); },
         R"({"bundles": {"one.ab": ["Assets/a.png"], "two.ab": ["Assets/"]}})",
         {"\"Assets/a.png\" is in two bundles", "one.ab", "two.ab"}},
        {"reference to an asset of no bundle",
         [](BuildTest& t) {
             t.PutPng("Assets/lost.png");
             t.Put("Assets/T/t.prefab", Template({"Assets/lost.png"}));
         },
         R"({"bundles": {"t.ab": ["Assets/T/"]}})",
         {"\"Assets/T/t.prefab\" refers to \"Assets/lost.png\", which is in no bundle", "add it to a bundle"}},
        {"material naming a missing texture", [](BuildTest& t) { t.Put("Assets/m.mat", MaterialUsing("Assets/none.png")); },
         R"({"bundles": {"m.ab": ["Assets/m.mat"]}})", {"\"Assets/m.mat\" refers to \"Assets/none.png\""}},
        {"dependency cycle",
         [](BuildTest& t) {
             // Each bundle has a picture that refers to nothing and one asset that uses the next
             // bundle's picture. No asset refers back to itself, so the cycle a, b, c, a exists
             // only between the bundles.
             t.PutPng("Assets/A/a.png");
             t.PutPng("Assets/B/b.png");
             t.PutPng("Assets/C/c.png");
             t.Put("Assets/A/a.prefab", Template({"Assets/B/b.png"}));
             t.Put("Assets/B/b.prefab", Template({"Assets/C/c.png"}));
             t.Put("Assets/C/c.mat", MaterialUsing("Assets/A/a.png"));
         },
         R"({"bundles": {"a.ab": ["Assets/A/"], "b.ab": ["Assets/B/"], "c.ab": ["Assets/C/"]}})",
         {"dependency cycle between bundles: a.ab -> b.ab -> c.ab -> a.ab", "\"Assets/C/c.mat\" uses \"Assets/A/a.png\""}},
        {"link out of the content folder",
         [outside](BuildTest& t) {
             // The link gets an existing target, so the refusal has to come from where it leads
             // and not from a dangling link.
             std::ofstream(outside) << "secret";
             fs::create_directories(t.content_ / "Assets");
             fs::create_symlink(outside, t.content_ / "Assets/leak.png");
         },
         R"({"bundles": {"x.ab": ["Assets/*.png"]}})", {"\"Assets/leak.png\"", "leads out of the content folder"}},
        {"folder linked from outside",
         [this](BuildTest& t) {
             // Here the selected file is an ordinary one and a folder on the way to it is the
             // link. Checking only the last step of the path would miss it.
             fs::create_directories(dir_ / "elsewhere");
             std::ofstream(dir_ / "elsewhere/a.txt") << "x";
             fs::create_directories(t.content_ / "Assets");
             fs::create_directory_symlink(dir_ / "elsewhere", t.content_ / "Assets/Linked");
         },
         R"({"bundles": {"x.ab": ["Assets/Linked/a.txt"]}})", {"leads out of the content folder"}},
        {"pattern that matches nothing", [](BuildTest& t) { t.Put("Assets/a.txt", "a"); },
         R"({"bundles": {"x.ab": ["Assets/*.png"]}})", {"x.ab", "\"Assets/*.png\" matches no file"}},
        {"missing file", [](BuildTest&) {}, R"({"bundles": {"x.ab": ["Assets/none.txt"]}})", {"no file or folder \"Assets/none.txt\""}},
        {"image that does not decode", [](BuildTest& t) { t.Put("Assets/bad.png", "not a png"); },
         R"({"bundles": {"x.ab": ["Assets/bad.png"]}})", {"x.ab: the asset \"Assets/bad.png\" does not load"}},
        {"sound that does not decode", [](BuildTest& t) { t.Put("Assets/Audio/bad.mp3", "ID3 but no frames"); },
         R"({"bundles": {"x.ab": ["Assets/Audio/bad.mp3"]}})", {"x.ab: the asset \"Assets/Audio/bad.mp3\" does not load"}},
        {"template that does not parse", [](BuildTest& t) { t.Put("Assets/bad.prefab", R"({"root": {"nmae": "x"}})"); },
         R"({"bundles": {"x.ab": ["Assets/bad.prefab"]}})", {"\"Assets/bad.prefab\" does not load"}},
        {"bundle file and bundle folder of one name", [](BuildTest& t) {
             // pack.ab would have to be a file for the first bundle and a folder for the second,
             // which no file system allows.
             t.Put("A/a.txt", "a");
             t.Put("B/b.txt", "b");
         },
         R"({"bundles": {"pack.ab": ["A/"], "pack.ab/inner.ab": ["B/"]}})", {"pack.ab/inner.ab would lie inside the bundle file pack.ab"}},
        {"add-on bundle without the add-on prefix", [](BuildTest& t) { t.Put("S/s.txt", "s"); },
         R"({"bundles": {"stories/s.ab": ["S/"]}, "addons": {"stories": {"version": "1", "resPaths": ["stories"]}}})",
         {"stories/s.ab", "does not begin with \"addon\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so leftovers are cleared before each. Without this, an
        // earlier case's files could satisfy or break a later one, and creating a link that
        // already exists would throw.
        fs::remove_all(content_);
        fs::remove_all(out_);
        fs::remove(outside);
        // Made again even for cases that add no files, so that their error is about the missing
        // asset and not about a missing content folder.
        fs::create_directories(content_);
        c.files(*this);
        const std::string error = Refused(c.description);
        for (const auto& text : c.mustName) EXPECT_NE(error.find(text), std::string::npos) << error;
        // out_ was removed at the start of this round, so a Res found here could only come from
        // the refused build.
        EXPECT_FALSE(fs::exists(Res())) << "a refused build writes no Res";
    }
}

TEST_F(BuildTest, DescriptionsThatAreRefusedBeforeAnythingIsRead) {
    // Pairs a description with a part of its error. "Assets/../../x" is refused because the second
    // ".." climbs above the content folder, while the first only undoes "Assets". "x" and "x.ab"
    // collide once the suffix is added. The version 2147483648 is one above the largest signed
    // 32-bit value.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not json", "not valid JSON"},
        {R"({"bundle": {}})", "unknown key \"bundle\""},
        {R"({"bundles": {}})", "\"bundles\" must be an object"},
        {R"({"bundles": {"x.ab": []}})", "the list of asset paths is empty"},
        {R"({"bundles": {"x.ab": ["../outside.png"]}})", "leaves the content folder"},
        {R"({"bundles": {"x.ab": ["/etc/passwd"]}})", "leaves the content folder"},
        {R"({"bundles": {"x.ab": ["Assets/../../x"]}})", "leaves the content folder"},
        {R"({"bundles": {"x.ab": ["Assets\\x.png"]}})", "not a plain relative path"},
        {R"({"bundles": {"../x.ab": ["a"]}})", "a bundle name is a relative path"},
        {R"({"bundles": {".ab": ["a"]}})", "a bundle name is a relative path"},
        {R"({"bundles": {"x": ["a"], "x.ab": ["b"]}})", "\"x.ab\" is named twice"},
        {R"({"bundles": {"x.ab": ["a"]}, "addons": {"k": {"version": "1.2"}}})", "\"version\" must be a text of decimal digits"},
        {R"({"bundles": {"x.ab": ["a"]}, "addons": {"k": {"version": "2147483648"}}})", "at most 2147483647"},
        {R"({"bundles": {"x.ab": ["a"]}, "addons": {"k": {"version": 3}}})", "\"version\" must be a text"},
        {R"({"bundles": {"x.ab": ["a"]}, "addons": {"k": {"version": "1", "resPaths": [".."]}}})", "the resource path \"..\""},
        {R"({"bundles": {"x.ab": ["a"]}, "addons": {"k": {"version": "1", "resPaths": [""]}}})", "must be a non-empty text"},
        {R"({"bundles": {"x.ab": ["a"]}, "addons": {"k": {"version": "1", "res": []}}})", "unknown key \"res\""},
    };
    for (const auto& [json, message] : cases) {
        SCOPED_TRACE(json);
        try {
            BuildDescription::Parse(json, "desc.json");
            ADD_FAILURE() << "accepted";
        } catch (const engine::ArgumentError& e) {
            // The message must begin its complaint with the name handed to Parse, so that a user
            // can tell which description is meant.
            EXPECT_NE(std::string(e.what()).find("desc.json: "), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
    // The accepted case: "ui" gains the suffix, "b/c.ab" keeps the one it has, and the bundles
    // stay in written order although "b/c.ab" would sort first.
    auto d = BuildDescription::Parse(R"({"bundles": {"ui": ["Assets/"], "b/c.ab": ["Assets/x/"]}})", "d");
    ASSERT_EQ(d.bundles.size(), 2u);
    EXPECT_EQ(d.bundles[0].name, "ui.ab");
    EXPECT_EQ(d.bundles[1].name, "b/c.ab");
}

TEST(BuildPatternTest, WildcardsStayWithinTheirStepsAndSkipHiddenNames) {
    const std::vector<std::tuple<const char*, const char*, bool>> cases = {
        {"Assets/*.png", "Assets/a.png", true},
        {"Assets/*.png", "Assets/UI/a.png", false},
        {"Assets/*.png", "Assets/a.PNG", false},
        {"Assets/*", "Assets/.hidden", false},
        {"Assets/.*", "Assets/.hidden", true},
        {"Assets/?.txt", "Assets/a.txt", true},
        {"Assets/?.txt", "Assets/ab.txt", false},
        {"Assets/[ab].txt", "Assets/b.txt", true},
        {"Assets/**", "Assets/a.txt", true},
        {"Assets/**", "Assets/x/y/z.txt", true},
        {"Assets/**", "Assets/.git/x", false},
        {"Assets/**/*.png", "Assets/a.png", true},
        {"Assets/**/*.png", "Assets/x/y/a.png", true},
        {"Assets/**/*.png", "Assets/x/y/a.txt", false},
        {"**/Owl/*", "Assets/Lesson/Owl/owl.png", true},
        {"Assets/UI", "Assets/UI/a.png", false},
    };
    for (const auto& [pattern, path, match] : cases) EXPECT_EQ(ContentFolder::Matches(pattern, path), match) << pattern << " ~ " << path;
}

TEST_F(BuildTest, SelectionsFromTheOneListingMatchAWalkOfTheirOwn) {
    // The tree holds near misses on purpose: a hidden file and a hidden folder, UIx beside UI, and
    // Owl folders at different depths. The contents are never loaded here, so one letter is
    // enough.
    for (const char* rel : {"Assets/Lessons/Owl/owl.png", "Assets/Lessons/Owl/.draft.png", "Assets/Lessons/Fox/fox.png",
                            "Assets/Lessons/Fox/Owl/x.txt", "Assets/UI/a.txt", "Assets/UI/.git/x", "Assets/UIx/b.txt",
                            "Other/Owl/y.png", "Owl/z.png"})
        Put(rel, "x");
    // Linked points to a folder inside the content and Away, below, to one outside. The first may
    // be selected and the second must be refused.
    fs::create_directory_symlink(content_ / "Assets" / "UI", content_ / "Assets" / "Linked");
    fs::create_directories(dir_ / "outside");
    Put("../outside/secret.txt", "s");
    fs::create_directory_symlink(dir_ / "outside", content_ / "Assets" / "Away");
    fs::create_symlink(dir_ / "outside" / "secret.txt", content_ / "Assets" / "UI" / "leak.txt");
    // Held in an optional so that it can be replaced by a fresh object after the files change. The
    // lambda below captures it by reference and therefore uses the replacement too.
    std::optional<ContentFolder> folder(std::in_place, content_.string());
    auto paths = [&](const std::string& source) {
        std::vector<std::string> out;
        for (const auto& f : folder->Select(source)) out.push_back(f.assetPath);
        return out;
    };
    using V = std::vector<std::string>;
    // Patterns without a literal first step are answered through their literal steps.
    EXPECT_EQ(paths("**/Owl/*"), (V{"Assets/Lessons/Fox/Owl/x.txt", "Assets/Lessons/Owl/owl.png", "Other/Owl/y.png", "Owl/z.png"}));
    // The star stands for exactly one step: Owl/z.png has no step before Owl, and
    // Assets/Lessons/Owl/owl.png has two.
    EXPECT_EQ(paths("*/Owl/*.png"), (V{"Other/Owl/y.png"}));
    EXPECT_EQ(paths("Assets/Lessons/*/*.png"), (V{"Assets/Lessons/Fox/fox.png", "Assets/Lessons/Owl/owl.png"}));
    EXPECT_EQ(paths("**/*.png"), (V{"Assets/Lessons/Fox/fox.png", "Assets/Lessons/Owl/owl.png", "Other/Owl/y.png", "Owl/z.png"}));
    // A pattern without a match is an error and not an empty selection, so a mistyped source
    // cannot silently yield an empty bundle.
    EXPECT_THROW(folder->Select("**/Nowhere/*"), engine::ArgumentError);
    // Folders: a sibling sharing the name's beginning is not below it; "." steps are the same
    // folder; a linked folder inside is walked on its own, one leading out is refused, and a
    // linked file leading out is refused where a folder source reaches it.
    EXPECT_THROW(folder->Select("Assets/UI/"), engine::ArgumentError);
    // Removes the link itself and leaves its target alone. With it gone, the same folder source
    // can be selected.
    std::remove((content_ / "Assets" / "UI" / "leak.txt").c_str());
    folder.emplace(content_.string());  // a build lists the folder once
    // UIx/b.txt shares the beginning of the name and .git/x is hidden, so only a.txt remains.
    EXPECT_EQ(paths("Assets/UI/"), (V{"Assets/UI/a.txt"}));
    EXPECT_EQ(paths("Assets/./UI"), (V{"Assets/UI/a.txt"}));
    // The result carries the path through the link, not the resolved Assets/UI path, so the asset
    // keeps the name the description used.
    EXPECT_EQ(paths("Assets/Linked/"), (V{"Assets/Linked/a.txt"}));
    EXPECT_THROW(folder->Select("Assets/Away/"), engine::ArgumentError);
}

TEST_F(BuildTest, RebuildReplacesResKeepingForeignFilesAndDroppingStaleBundles) {
    PutPng("Assets/A/a.png");
    PutPng("Assets/B/b.png");
    Build(R"({"bundles": {"a.ab": ["Assets/A/"], "b.ab": ["Assets/B/"]}})");
    // Makes sure the first build produced b.ab. Otherwise its absence after the rebuild would
    // prove nothing.
    ASSERT_TRUE(fs::exists(Res("b.ab")));
    // Files the build did not make, one directly in Res and one in a subfolder. The rebuild must
    // carry both over.
    std::ofstream(Res(".gitignore")) << "*\n";
    fs::create_directories(Res("notes"));
    std::ofstream(Res("notes/readme.txt")) << "kept";

    // b.png moves into a.ab, so its picture is still built while the bundle b.ab has no place in
    // the new description.
    Build(R"({"bundles": {"a.ab": ["Assets/A/", "Assets/B/"]}})");
    EXPECT_FALSE(fs::exists(Res("b.ab"))) << "a bundle the build no longer makes is dropped";
    EXPECT_TRUE(fs::exists(Res("a.ab")));
    EXPECT_TRUE(fs::exists(Res(".gitignore")));
    EXPECT_TRUE(fs::exists(Res("notes/readme.txt")));
    EXPECT_EQ(OutEntries(), std::vector<std::string>{"Res"});

    // A refused rebuild leaves the previous Res exactly as it was.
    const engine::Bytes before = ReadAll(Res("assetPathData.bytes"));
    Put("Assets/C/c.prefab", Template({"Assets/D/none.png"}));
    const std::string error = Refused(R"({"bundles": {"a.ab": ["Assets/A/"], "c.ab": ["Assets/C/"]}})");
    EXPECT_NE(error.find("which is in no bundle"), std::string::npos) << error;
    EXPECT_EQ(ReadAll(Res("assetPathData.bytes")), before);
    EXPECT_TRUE(fs::exists(Res("a.ab")));
    EXPECT_EQ(OutEntries(), std::vector<std::string>{"Res"});

    // The same build twice gives the same bytes.
    Build(R"({"bundles": {"a.ab": ["Assets/A/", "Assets/B/"]}})");
    // c.prefab is still in the content folder by now, but no source selects it, so it must neither
    // fail the build nor change the result.
    EXPECT_EQ(ReadAll(Res("assetPathData.bytes")), before);
}

TEST_F(BuildTest, ResThatIsAFileIsRefusedWithoutTouchingIt) {
    PutPng("Assets/a.png");
    // No build has run in this test, so the parent folder has to be made before a plain file can
    // take the place of Res.
    fs::create_directories(out_);
    std::ofstream(Res()) << "in the way";
    const std::string error = Refused(R"({"bundles": {"a.ab": ["Assets/"]}})");
    EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_regular_file(Res()));
    // Shows that the refusal left no working folder beside the file either.
    EXPECT_EQ(OutEntries(), std::vector<std::string>{"Res"});
}

TEST_F(BuildTest, CommandPrintsTheSummaryAndReportsRefusalsByExitCode) {
    PutSmallApp();
    const fs::path description = dir_ / "bundles.json";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // command reads it.
    std::ofstream(description) << kSmallApp;
    testing::internal::CaptureStdout();
    const int ok = host::RunSubCommand({"pack", "build", content_.string(), description.string(), out_.string()});
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, 0);
    // The two dependencies are splash.ab and the story bundle, each on ui_common.ab.
    EXPECT_NE(printed.find("4 bundles, 12 assets, 2 dependencies, 2 add-ons"), std::string::npos) << printed;
    EXPECT_NE(printed.find("splash.ab"), std::string::npos) << printed;
    EXPECT_TRUE(fs::exists(Res("splash.ab")));

    // Overwrites the same description with one naming a folder that does not exist. The command
    // then fails against an output folder that already holds a good build.
    std::ofstream(description) << R"({"bundles": {"x.ab": ["Assets/none/"]}})";
    testing::internal::CaptureStderr();
    const int refused = host::RunSubCommand({"pack", "build", content_.string(), description.string(), out_.string()});
    const std::string complaint = testing::internal::GetCapturedStderr();
    // A refused build exits with 1. The call further down, which lacks its last two arguments,
    // exits with 2, so scripts can tell a content problem from wrong usage.
    EXPECT_EQ(refused, 1);
    EXPECT_NE(complaint.find("Assets/none/"), std::string::npos) << complaint;
    EXPECT_TRUE(fs::exists(Res("splash.ab"))) << "the previous build stays";

    testing::internal::CaptureStderr();
    EXPECT_EQ(host::RunSubCommand({"pack", "build", content_.string()}), 2);
    // The text is not checked, but the capture has to be ended, as GoogleTest permits only one
    // capture of stderr at a time.
    testing::internal::GetCapturedStderr();
}

// The demo app's content set builds and keeps the shape the demo relies on.
TEST_F(BuildTest, DemoContentBuilds) {
    // The environment variable takes precedence over the path compiled in, so the test can run
    // against a source tree in another place.
    const char* source = std::getenv("QB_SOURCE_DIR");
    const fs::path root = source ? source : QB_SOURCE_DIR;
    const fs::path demo = root / "demo/content";
    // Uses its own builder because Build always reads from content_. The output still goes to the
    // temporary folder, so no Res appears in the demo's tree.
    ContentBuilder builder(demo.string(), BuildDescription::Load((demo / "bundles.json").string()));
    builder.Write(out_.string());
    Framework::ResPathData paths;
    paths.Decode(ReadAll(Res("assetPathData.bytes")));
    EXPECT_EQ(paths.GetAllDatas().at("Assets/Tovik/Res/Open/Open.prefab"), "splash.ab");
    Framework::ResDependData depends;
    depends.Decode(ReadAll(Res("dependenciesData.bytes")));
    ASSERT_NE(depends.GetDepends("splash.ab"), nullptr);
    EXPECT_EQ(*depends.GetDepends("splash.ab"), std::vector<std::string>{"ui_common.ab"});
    // Each bundle named in the path catalogue must exist as a file, or an asset lookup would lead
    // to nothing.
    for (const auto& [asset, bundle] : paths.GetAllDatas()) EXPECT_TRUE(fs::exists(Res(bundle))) << bundle;
}

}  // namespace
