/*
 * Exposes the resource, path, hashing and archive classes to Lua, with the engine asset types they
 * hand out. BindFiles does the work: it registers the engine assets first, each one only if the
 * Lua state does not know it yet, and then the Framework classes without such a test. The small
 * functions ahead of it adapt C++ members that cannot be bound as they stand, such as atomics and
 * overloads. GetDependsBody works on the Lua stack itself, because its result is either nil or a
 * list tied to its owner.
 */
#include "shell/res/BindingsFiles.h"

#include <exception>
#include <memory>
#include <string>

#include "engine/assets/BytesAsset.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/script/Class.h"
#include "shell/res/AddonPackData.h"
#include "shell/res/DirectoryUnzipper.h"
#include "shell/res/DirectoryZipProgress.h"
#include "shell/res/FileConfig.h"
#include "shell/res/FileUtil.h"
#include "shell/res/MD5Util.h"
#include "shell/res/ResDependData.h"
#include "shell/res/ResPathData.h"

namespace Framework {

namespace {

namespace script = engine::script;
namespace detail = engine::script::detail;

// ---- ResDependData.GetDepends: the live list of a bundle, or nil for a bundle without one ----

int GetDependsBody(lua_State* L) {
    using Self = script::Stack<std::shared_ptr<ResDependData>>;
    // The tests run left to right, so slot 1 is looked at only once the stack is known to have
    // one. A script writing data.GetDepends() with a dot and no arguments has a stack of 0 and
    // ends here.
    if (lua_gettop(L) < 1 || !detail::ToBox(L, 1) || !Self::Is(L, 1))
        return detail::SelfError(L, "GetDepends", "Framework.ResDependData", 1);
    // Self takes slot 1, so a correct call has exactly two slots. For data:GetDepends("a", "b")
    // the stack holds 3, and the error reports 2 arguments where 1 is expected.
    if (lua_gettop(L) != 2) return detail::ArityError(L, "GetDepends", 1, lua_gettop(L) - 1);
    // The script's first argument is stack slot 2, which is why both numbers are passed to the
    // error.
    if (!script::Stack<std::string>::Is(L, 2)) return detail::ArgError(L, "GetDepends", 1, "string", 2);
    // This local shared_ptr holds the catalogue through the call and is later handed to PushResult
    // as the owner of the list.
    std::shared_ptr<ResDependData> self = Self::Get(L, 1);
    // A value can pass the type test above and still hold an empty pointer, so this has to come
    // before the first use of self.
    if (!self) return detail::PushError(L, "Framework.ResDependData has been released");
    ResDependData::List* list = self->GetDepends(script::Stack<std::string>::Get(L, 2));
    // A null pointer must not reach PushResult, which is given a dereferenced list. The 1 returned
    // is the number of Lua results, so nil counts as a real result.
    if (!list) {
        lua_pushnil(L);
        return 1;
    }
    // The proxy keeps the catalogue alive for as long as the script holds the list.
    return detail::PushResult<ResDependData::List&>(L, *list, self);
}

// ---- atomics of the archive classes, read as plain values ----

bool UnzipperDone(const DirectoryUnzipper& u) { return u.isDone.load(std::memory_order_acquire); }
std::string UnzipperError(const DirectoryUnzipper& u) { return u.GetError(); }
// Returns a shared_ptr, so a script that keeps the progress object can go on reading it after the
// unzipper itself is gone.
std::shared_ptr<DirectoryZipProgress> UnzipperProgress(const DirectoryUnzipper& u) { return u.progress; }
// Relaxed loads give a whole value but no ordering between the three counters. A script that reads
// progress, then total, then percent may see values from different moments, so they need not agree
// exactly.
std::int32_t ProgressIndex(const DirectoryZipProgress& p) { return p.progress.load(std::memory_order_relaxed); }
std::int32_t ProgressTotal(const DirectoryZipProgress& p) { return p.total.load(std::memory_order_relaxed); }
float ProgressPercent(const DirectoryZipProgress& p) { return p.percent.load(std::memory_order_relaxed); }

// MD5Util::Hash is overloaded, and a template argument needs one definite function; these two
// wrappers give each form its own name.
std::string HashText(const std::string& source) { return MD5Util::Hash(source); }
// Both parameters are strings, so swapping encoding and source would still compile; the encoding
// comes first.
std::string HashWithEncoding(const std::string& encoding, const std::string& source) {
    return MD5Util::Hash(encoding, source);
}

// Looks the type up in the core belonging to this Lua state, so the answer holds for that state
// alone.
template <class T>
bool Registered(script::LuaState& lua) {
    return detail::CoreOf(lua.L())->Find(detail::KeyOf<T>()) != nullptr;
}
std::string AssetName(const engine::Asset& a) { return a.name(); }
bool AssetAlive(const engine::Asset& a) { return a.IsAlive(); }
int TextureWidth(const engine::Texture2D& t) { return t.width(); }
int TextureHeight(const engine::Texture2D& t) { return t.height(); }
std::string TextAssetText(const engine::TextAsset& a) { return a.text(); }
engine::Bytes TextAssetBytes(const engine::TextAsset& a) { return a.bytes(); }
engine::Bytes BytesAssetBytes(const engine::BytesAsset& a) { return a.bytes(); }

// Passes the bool of FileUtil::SaveFile on to the script. A std::string stores its length, so a
// zero byte inside content does not cut it short.
bool SaveText(const std::string& fileName, const std::string& content) { return FileUtil::SaveFile(fileName, content); }

}  // namespace

// Asset comes first because the three asset classes after it name it as their base; by then it is
// registered, either here or earlier.
void BindFiles(script::LuaState& lua) {
    // Textures are engine assets; whichever registration comes first stands, so these match
    // what the other registrations of the same classes offer.
    if (!Registered<engine::Asset>(lua))
        script::Class<engine::Asset>(lua, "Engine.Asset").ReadOnly<&AssetName>("name").Method<&AssetAlive>("IsAlive");
    // Each class is tested separately, since Asset may be known while Texture2D is not. When a
    // class is already registered its whole block is skipped, so a member added only here would
    // then be absent from scripts.
    if (!Registered<engine::Texture2D>(lua))
        script::Class<engine::Texture2D>(lua, "Engine.Texture2D")
            .Base<engine::Asset>()
            .ReadOnly<&TextureWidth>("width")
            .ReadOnly<&TextureHeight>("height");
    // Text and data assets loaded from bundles: what a Local handle of a text or bytes address holds.
    if (!Registered<engine::TextAsset>(lua))
        script::Class<engine::TextAsset>(lua, "Engine.TextAsset")
            .Base<engine::Asset>()
            .ReadOnly<&TextAssetText>("text")
            .ReadOnly<&TextAssetBytes>("bytes");
    if (!Registered<engine::BytesAsset>(lua))
        script::Class<engine::BytesAsset>(lua, "Engine.BytesAsset").Base<engine::Asset>().ReadOnly<&BytesAssetBytes>("bytes");

    // Scripts depend on the quoted names, not the C++ ones; renaming a C++ field is harmless to
    // them while its string stays the same.
    script::Class<FileConfig>(lua, "Framework.FileConfig")
        .Ctor<>()
        .StaticMethod<&FileConfig::SetupPathByVersion>("SetupPathByVersion")
        .StaticField<&FileConfig::AddonResPrefix>("AddonResPrefix")
        .StaticField<&FileConfig::AddonFilePrefix>("AddonFilePrefix")
        .StaticField<&FileConfig::AppCache>("AppCache")
        .StaticField<&FileConfig::LocalPath>("LocalPath")
        .StaticField<&FileConfig::LocalResPath>("LocalResPath")
        .StaticField<&FileConfig::LocalProgramPath>("LocalProgramPath")
        .StaticField<&FileConfig::AppResPath>("AppResPath")
        .StaticField<&FileConfig::AppProgramPath>("AppProgramPath")
        .StaticField<&FileConfig::LocalSharePath>("LocalSharePath")
        .StaticField<&FileConfig::LocalShareResPath>("LocalShareResPath")
        .StaticField<&FileConfig::LocalShareProgramPath>("LocalShareProgramPath")
        .StaticField<&FileConfig::LocalShareAddonProgramPath>("LocalShareAddonProgramPath")
        .StaticField<&FileConfig::LocalFileUrl>("LocalFileUrl")
        .StaticField<&FileConfig::LocalShareFileUrl>("LocalShareFileUrl")
        .StaticField<&FileConfig::AppFileUrl>("AppFileUrl");

    // Functions are bound by address, and default arguments in a C++ declaration are not part of a
    // function's address.
    script::Class<FileUtil>(lua, "Framework.FileUtil")
        .Ctor<>()
        .StaticMethod<&FileUtil::GetUniformPath>("GetUniformPath")
        .StaticMethod<&FileUtil::GetFileDirectory>("GetFileDirectory")
        .StaticMethod<&FileUtil::CreateFileDirectory>("CreateFileDirectory")
        .StaticMethod<&FileUtil::CreateDirectory>("CreateDirectory")
        .StaticMethod<&FileUtil::DeleteDirectory>("DeleteDirectory")
        .StaticMethod<&FileUtil::DeleteFile>("DeleteFile")
        .StaticMethod<&FileUtil::ExistsFile>("ExistsFile")
        .StaticMethod<&FileUtil::CopyDirectory>("CopyDirectory")
        .StaticMethod<&FileUtil::GetBundleFilePath>("GetBundleFilePath")
        .StaticMethod<&FileUtil::GetFileUrl>("GetFileUrl")
        .StaticMethod<&FileUtil::GetLocalFileUrl>("GetLocalFileUrl")
        .StaticMethod<&FileUtil::GetLocalShareFileUrl>("GetLocalShareFileUrl")
        .StaticMethod<&FileUtil::GetAppFileUrl>("GetAppFileUrl")
        .StaticMethod<&FileUtil::GetLocalFilePath>("GetLocalFilePath")
        .StaticMethod<&FileUtil::GetLocalShareFilePath>("GetLocalShareFilePath")
        // Lua strings carry both texts and bytes; either way the file gets the string's bytes.
        .StaticMethod<&SaveText>("SaveFile")
        .StaticMethod<&FileUtil::ReadAllBytes>("ReadAllBytes")
        .StaticMethod<&FileUtil::Bytes2base64String>("Bytes2base64String")
        .StaticMethod<&FileUtil::Base64String2bytes>("Base64String2bytes")
        .StaticMethod<&FileUtil::Texture2D2bytes>("Texture2D2bytes")
        .StaticMethod<&FileUtil::Texture2D2base64String>("Texture2D2base64String")
        .StaticMethod<&FileUtil::ConvertStringToTexture2D>("ConvertStringToTexture2D")
        .StaticMethod<&FileUtil::LoadTexture2D>("LoadTexture2D");

    // The two forms share one script name and differ in argument count: Hash("a") fits the first,
    // Hash("enc", "a") the second.
    script::Class<MD5Util>(lua, "Framework.MD5Util")
        .Ctor<>()
        .StaticMethod<&HashText>("Hash")
        .StaticMethod<&HashWithEncoding>("Hash");

    // The cast selects the non-const GetAllDatas, which returns a reference to the map and not a
    // copy.
    script::Class<ResPathData>(lua, "Framework.ResPathData")
        .Ctor<>()
        .Method<static_cast<ResPathData::Map& (ResPathData::*)()>(&ResPathData::GetAllDatas)>("GetAllDatas")
        .Method<&ResPathData::AddBundleName>("AddBundleName")
        .Method<&ResPathData::Add>("Add")
        .Method<&ResPathData::GetBundleName>("GetBundleName")
        .Method<&ResPathData::ContainsBundleName>("ContainsBundleName")
        .Method<&ResPathData::Decode>("Decode")
        .Method<&ResPathData::Encode>("Encode");

    // The AddDepend forms both take two arguments and differ only in the second, a string or a
    // List, so the casts spell out the full signatures. GetDepends is bound through its
    // stack-level body, which checks its own arguments.
    script::Class<ResDependData>(lua, "Framework.ResDependData")
        .Ctor<>()
        .Method<static_cast<ResDependData::Map& (ResDependData::*)()>(&ResDependData::GetAllDependData)>("GetAllDependData")
        .Method<static_cast<void (ResDependData::*)(const std::string&, const std::string&)>(
                                 &ResDependData::AddDepend)>("AddDepend")
        .Method<static_cast<void (ResDependData::*)(const std::string&, const ResDependData::List&)>(
                                 &ResDependData::AddDepend)>("AddDepend")
        .Method<&ResDependData::Add>("Add")
        .Method<&detail::Guarded<&GetDependsBody>>("GetDepends")
        .Method<&ResDependData::RemoveRedundantDepends>("RemoveRedundantDepends")
        .Method<&ResDependData::Decode>("Decode")
        .Method<&ResDependData::Encode>("Encode");

    // The ContainsPack casts include const because it is part of a member function's type; without
    // it they would match neither overload. Here the argument count, two strings or one, tells the
    // forms apart.
    script::Class<AddonPackData>(lua, "Framework.AddonPackData")
        .Ctor<>()
        .Method<static_cast<AddonPackData::Map& (AddonPackData::*)()>(&AddonPackData::GetAllPackData)>("GetAllPackData")
        .Method<static_cast<std::vector<std::string>& (AddonPackData::*)()>(&AddonPackData::GetAllPackageKey)>("GetAllPackageKey")
        .Method<&AddonPackData::AddPack>("AddPack")
        .Method<&AddonPackData::RemovePack>("RemovePack")
        .Method<&AddonPackData::Add>("Add")
        .Method<static_cast<bool (AddonPackData::*)(const std::string&, const std::string&) const>(&AddonPackData::ContainsPack)>("ContainsPack")
        .Method<static_cast<bool (AddonPackData::*)(const std::string&) const>(&AddonPackData::ContainsPack)>("ContainsPack")
        .Method<&AddonPackData::Decode>("Decode")
        .Method<&AddonPackData::Encode>("Encode");

    // There is no Ctor here: a script gets this object from an unzipper's progress property and
    // can only read it.
    script::Class<DirectoryZipProgress>(lua, "Framework.DirectoryZipProgress")
        .ReadOnly<&ProgressIndex>("progress")
        .ReadOnly<&ProgressTotal>("total")
        .ReadOnly<&ProgressPercent>("percent");

    // Constructing and starting are separate steps, so a script calls Start itself and then polls
    // isDone. The error text is offered both as a method and as a property, through the same
    // function.
    script::Class<DirectoryUnzipper>(lua, "Framework.DirectoryUnzipper")
        .Ctor<engine::Bytes, std::string>()
        .Method<&DirectoryUnzipper::Start>("Start")
        .Method<&UnzipperError>("GetError")
        .ReadOnly<&UnzipperDone>("isDone")
        .ReadOnly<&UnzipperProgress>("progress")
        .ReadOnly<&UnzipperError>("error");
}

}  // namespace Framework
