// Asset kinds by extension and the stored forms of materials, shaders and templates' parts.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/assets/AssetDecoder.h"
#include "engine/assets/AssetKind.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Material.h"
#include "engine/assets/Shader.h"
#include "engine/assets/SkeletalDataAsset.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/VideoClip.h"
#include "engine/core/Errors.h"
#include "tests/engine/audio/TestWav.h"

namespace engine {
namespace {

// Follows an asset from its path to a finished object: the path gives an AssetKind, the kind
// selects a decoder, and the decoder returns the matching asset type. The later tests skip that
// route and hand text straight to the parsers of shaders, materials and skeletal manifests.
// Content that cannot be read is expected to surface as DecodeError, and where the message is
// checked it must hold the asset path. The tests share no fixture, and their inputs are built in
// memory.
TEST(AssetTypesTest, KindFollowsTheExtension) {
    struct Case {
        const char* path;
        AssetKind kind;
    };
    // The less obvious rows fix the matching rules. A.PNG shows that case is ignored, and
    // dir.v2/noext that a dot in a directory is not an extension. Hero.skel.json is Skeletal
    // although it also ends in .json, while skel.json has no dot before "skel" and so stays Text.
    const Case cases[] = {
        {"Assets/a.txt", AssetKind::Text},        {"Assets/a.json", AssetKind::Text},
        {"64/Lua/Main.lua", AssetKind::Text},     {"Assets/a.csv", AssetKind::Text},
        {"Assets/noext", AssetKind::Text},        {"Assets/dir.v2/noext", AssetKind::Text},
        {"Assets/a.bytes", AssetKind::Bytes},     {"Assets/a.asset", AssetKind::Bytes},
        {"Assets/a.png", AssetKind::Texture},     {"Assets/A.PNG", AssetKind::Texture},
        {"Assets/a.jpg", AssetKind::Texture},     {"Assets/a.jpeg", AssetKind::Texture},
        {"Assets/a.prefab", AssetKind::Template}, {"Assets/a.mat", AssetKind::Material},
        {"Assets/a.shader", AssetKind::Shader},   {"Assets/a.mp3", AssetKind::Audio},
        {"Assets/a.wav", AssetKind::Audio},       {"Assets/a.ogg", AssetKind::Audio},
        {"Assets/a.mp4", AssetKind::Video},       {"Assets/a.avi", AssetKind::Video},
        {"Assets/Hero.skel.json", AssetKind::Skeletal}, {"Assets/skel.json", AssetKind::Text},
    };
    for (const auto& c : cases) EXPECT_EQ(AssetKindFromPath(c.path), c.kind) << c.path;
    // Kinds are numbered 1 to 9 without gaps, and each name must parse back to its own kind.
    // Adding a kind means moving this bound and the check of 10 below.
    for (int k = 1; k <= 9; ++k) {
        auto kind = static_cast<AssetKind>(k);
        EXPECT_EQ(ParseAssetKind(AssetKindName(kind)), kind);
    }
    // An unknown name gives an empty result instead of an exception.
    EXPECT_FALSE(ParseAssetKind("sprite"));
    EXPECT_FALSE(IsAssetKind(0));
    EXPECT_FALSE(IsAssetKind(10));
}

TEST(AssetTypesTest, DecoderMakesTheTypeOfEachKind) {
    EXPECT_TRUE(std::dynamic_pointer_cast<TextAsset>(AssetDecoder::Decode(AssetKind::Text, "a.txt", ToBytes("x"))));
    // Half a second at 16000 samples a second gives the 8000 samples expected below. The
    // upper-case extension in the path must come back unchanged from assetPath().
    auto clip = std::dynamic_pointer_cast<AudioClip>(
        AssetDecoder::Decode(AssetKind::Audio, "Assets/Voice/hi.WAV", audiotest::LevelWav(0.5, 1000, 16000)));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->format(), AudioFormat::Wav);
    EXPECT_FLOAT_EQ(clip->length(), 0.5f) << "decoded when loaded, so the length is real";
    EXPECT_EQ(clip->samples(), 8000);
    EXPECT_EQ(clip->assetPath(), "Assets/Voice/hi.WAV");
    // The message has to be inspected, so the exception is caught by hand. Reaching ADD_FAILURE
    // means nothing was thrown, and an exception of another type would escape and fail the test.
    try {
        AssetDecoder::Decode(AssetKind::Audio, "Assets/Voice/broken.mp3", Bytes{1, 2});
        ADD_FAILURE() << "bytes that are not audio decode";
    } catch (const DecodeError& e) {
        EXPECT_NE(std::string(e.what()).find("Assets/Voice/broken.mp3"), std::string::npos) << e.what();
    }
    // One arbitrary byte is accepted as a video, so this decoder keeps the bytes without judging
    // them, unlike the audio and texture decoders.
    auto video = std::dynamic_pointer_cast<VideoClip>(AssetDecoder::Decode(AssetKind::Video, "v.mp4", Bytes{9}));
    ASSERT_TRUE(video);
    // Destroy releases the content, but the shared pointer keeps the object itself, so its state
    // can still be asked for afterwards.
    video->Destroy();
    EXPECT_FALSE(video->IsAlive());
    EXPECT_TRUE(video->bytes().empty());
    EXPECT_THROW(AssetDecoder::Decode(AssetKind::Texture, "t.png", ToBytes("no")), DecodeError);
}

TEST(AssetTypesTest, ShaderNameComesFromItsDeclaration) {
    EXPECT_EQ(Shader::DeclaredName("Shader \"Tovik/UI/Default\" {\n Properties {} }"), "Tovik/UI/Default");
    // Comments and blanks before the keyword are skipped, and the brace may follow the closing
    // quote directly.
    EXPECT_EQ(Shader::DeclaredName("// comment\n/* block */\n  Shader   \"A/B\"{}"), "A/B");
    // A shader may also be described in JSON, where the name is the "name" member.
    EXPECT_EQ(Shader::DeclaredName(R"({"name": "Tovik/Sprites/Default"})"), "Tovik/Sprites/Default");
    for (const char* bad : {"", "Shader {}", "Shader \"\" {}", "Pass {}", "{\"name\": 3}", "{broken"})
        EXPECT_THROW(Shader::DeclaredName(bad), DecodeError) << bad;

    auto builtIn = Shader::Find("UI/Default");
    ASSERT_TRUE(builtIn);
    EXPECT_EQ(builtIn->name(), "UI/Default");
    // Pointers are compared here, so a repeated lookup must return the same object and not an
    // equal one.
    EXPECT_EQ(Shader::Find("UI/Default"), builtIn);
    // The lookup takes the full name: "UI/Default" is known, but the same name behind a prefix is
    // not, and a miss gives null.
    EXPECT_EQ(Shader::Find("Tovik/UI/Default"), nullptr);
}

TEST(AssetTypesTest, ShaderPropertiesComeFromItsPropertiesBlockOrItsList) {
    // The sample has a plain attribute, an attribute with an argument, and properties without one,
    // because the parser must step over the brackets to reach the name. The pass below the block
    // supplies identifiers that must not be collected.
    const char* lab = R"lab(Shader "Tovik/UI/Lesson" {
  Properties {
    [PerRendererData] _MainTex ("Sprite (Texture)", 2D) = "white" {}
    _Color ("Tint", Color) = (1, 1, 1, 1)
    [Toggle(UI_GRAY)] _UseGray ("Use Gray", Float) = 0
    _ClipRect ("Clip", Vector) = (-32767, -32767, 32767, 32767)
  }
  SubShader { Pass { CGPROGRAM float4 frag(v2f i) : SV_Target { return tex2D(_MainTex, i.uv); } ENDCG } }
})lab";
    EXPECT_EQ(Shader::DeclaredProperties(lab), (std::set<std::string>{"_MainTex", "_Color", "_UseGray", "_ClipRect"}));
    Shader fromFile("Tovik/UI/Lesson", std::string(lab));
    EXPECT_TRUE(fromFile.HasProperty("_UseGray"));
    EXPECT_FALSE(fromFile.HasProperty("tex2D")) << "only the Properties block counts";
    // Entries that are empty or not strings are dropped, so one usable name remains of three and
    // nothing is thrown.
    EXPECT_EQ(Shader::DeclaredProperties(R"({"name": "A", "properties": ["_UseGray", "", 3]})"),
              (std::set<std::string>{"_UseGray"}));
    EXPECT_TRUE(Shader::DeclaredProperties("Shader \"A\" { SubShader {} }").empty());
    // Constructing a shader is more lenient than DeclaredName: source that cannot be parsed leaves
    // an empty property set.
    EXPECT_TRUE(Shader("Broken", std::string("{not json")).properties().empty());
    // The engine's effect shaders are known by name, with what their materials set.
    for (const char* name : {"Tovik/UI/Default Gray", "Tovik/UI/DefaultETC1Gray", "Tovik/UI/PureColor",
                             "Tovik/UI/PureColorETC", "Tovik/UI/Premultiplied", "Tovik/UI/Additive"}) {
        auto s = Shader::Find(name);
        ASSERT_TRUE(s) << name;
        EXPECT_TRUE(s->HasProperty("_Color")) << name;
        EXPECT_FALSE(s->HasProperty("_UseGray")) << name;
    }
}

TEST(AssetTypesTest, MaterialKeywordsParseCopyAndCountAsChanges) {
    auto m = Material::Parse(R"({"shader": "UI/Default", "keywords": ["UI_GRAY"]})", "k.mat");
    EXPECT_TRUE(m->IsKeywordEnabled("UI_GRAY"));
    // The revision is compared by order and not by an exact step, so a change may raise it by more
    // than one.
    const auto before = m->revision();
    m->DisableKeyword("UI_GRAY");
    EXPECT_GT(m->revision(), before);
    m->EnableKeyword("OTHER");
    // The copy is taken after both switches, so it must carry the current keywords. Rebuilding it
    // from the parsed document would bring UI_GRAY back and lose OTHER.
    Material copy("copy", *m);
    EXPECT_TRUE(copy.IsKeywordEnabled("OTHER"));
    EXPECT_FALSE(copy.IsKeywordEnabled("UI_GRAY"));
    for (const char* bad : {R"({"shader": "A", "keywords": "UI_GRAY"})", R"({"shader": "A", "keywords": [""]})"})
        EXPECT_THROW(Material::Parse(bad, "bad.mat"), DecodeError) << bad;
    // A material answers HasProperty through its shader. One whose shader name cannot be found can
    // still be constructed, but reports no such property.
    EXPECT_TRUE(Material("u", Shader::Find("UI/Default")).HasProperty("_Color"));
    EXPECT_FALSE(Material("u", std::string("No/Such")).HasProperty("_Color"));
}

TEST(AssetTypesTest, MaterialParsesItsPropertiesAndRefusesBadDocuments) {
    auto m = Material::Parse(R"({"shader": "Tovik/UI/Default", "colors": {"_Color": [0.1, 0.2, 0.3, 0.4], "_Tint": [1, 1, 1]},
                                 "floats": {"_Strength": 2.5}, "textures": {"_MainTex": "Assets/a.png"}})", "Assets/a.mat");
    EXPECT_EQ(m->name(), "Assets/a.mat");
    EXPECT_EQ(m->shaderName(), "Tovik/UI/Default");
    EXPECT_EQ(m->GetColor("_Color"), (Color{0.1f, 0.2f, 0.3f, 0.4f}));
    // A colour of three numbers is accepted and gets alpha 1; the four-number form above sets its
    // own alpha.
    EXPECT_EQ(m->GetColor("_Tint").a, 1.0f);
    EXPECT_EQ(m->GetFloat("_Strength"), 2.5f);
    EXPECT_TRUE(m->HasTexture("_MainTex"));
    // HasTexture answers for the path named in the document, mainTexture for a loaded object.
    // Nothing has supplied one here, so the first is true while the second is null.
    EXPECT_EQ(m->mainTexture(), nullptr);
    EXPECT_EQ(m->GetColor("_Unset"), Color{});

    Material copy("copy", *m);
    EXPECT_EQ(copy.GetFloat("_Strength"), 2.5f);
    // The copy owns its values: writing 1.0 to it must leave 2.5 in the source.
    copy.SetFloat("_Strength", 1.0f);
    EXPECT_EQ(m->GetFloat("_Strength"), 2.5f);

    // The cases go from the outside in: not an object, then a shader that is missing, empty or not
    // a string, then sections and values of the wrong shape. A colour of two numbers is too short,
    // and a numeric string does not count as a number.
    const char* bad[] = {
        "not json", "[]", "{}", R"({"shader": ""})", R"({"shader": 1})",
        R"({"shader": "s", "colors": []})", R"({"shader": "s", "colors": {"_C": [1, 2]}})",
        R"({"shader": "s", "colors": {"_C": [1, 2, "3"]}})", R"({"shader": "s", "floats": {"_F": "1"}})",
        R"({"shader": "s", "textures": {"_T": ""}})", R"({"shader": "s", "textures": {"_T": 5}})",
    };
    for (const char* doc : bad) {
        try {
            Material::Parse(doc, "Assets/bad.mat");
            ADD_FAILURE() << "accepted " << doc;
        } catch (const DecodeError& e) {
            EXPECT_NE(std::string(e.what()).find("Assets/bad.mat"), std::string::npos) << e.what();
        }
    }
}

TEST(AssetTypesTest, SkeletalManifestNamesItsFiles) {
    auto d = SkeletalDataAsset::ParseManifest(
        R"({"skeleton": "A/Hero_ske.json", "atlases": [{"atlas": "A/Hero_tex.json", "texture": "A/Hero_tex.png", "material": "A/m.mat"}]})",
        "A/Hero.skel.json");
    // The manifest gives no dataName, so it is derived from the path: "A/Hero.skel.json" loses its
    // directory and the whole .skel.json ending, leaving "Hero".
    EXPECT_EQ(d->dataName, "Hero");
    // The order is part of the check: the skeleton first, then the atlas, texture and material of
    // the entry.
    EXPECT_EQ(d->ReferencedAssetPaths(), (std::vector<std::string>{"A/Hero_ske.json", "A/Hero_tex.json", "A/Hero_tex.png", "A/m.mat"}));
    // dataName may be left out but not be empty, and an atlas entry needs its texture. The last
    // case is complete apart from a numeric uiMaterial, so an optional member is still checked
    // when present.
    const char* bad[] = {
        "", "[1]", "{}", R"({"skeleton": ""})", R"({"skeleton": "s", "dataName": ""})",
        R"({"skeleton": "s", "atlases": {}})", R"({"skeleton": "s", "atlases": [3]})",
        R"({"skeleton": "s", "atlases": [{"atlas": "a"}]})", R"({"skeleton": "s", "atlases": [{"atlas": "a", "texture": "t", "uiMaterial": 1}]})",
    };
    for (const char* doc : bad) EXPECT_THROW(SkeletalDataAsset::ParseManifest(doc, "A/x.skel.json"), DecodeError) << doc;
}

}  // namespace
}  // namespace engine
