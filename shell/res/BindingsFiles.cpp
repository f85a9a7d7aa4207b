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
    if (lua_gettop(L) < 1 || !detail::ToBox(L, 1) || !Self::Is(L, 1))
        return detail::SelfError(L, "GetDepends", "Framework.ResDependData", 1);
    if (lua_gettop(L) != 2) return detail::ArityError(L, "GetDepends", 1, lua_gettop(L) - 1);
    if (!script::Stack<std::string>::Is(L, 2)) return detail::ArgError(L, "GetDepends", 1, "string", 2);
    std::shared_ptr<ResDependData> self = Self::Get(L, 1);
    if (!self) return detail::PushError(L, "Framework.ResDependData has been released");
    ResDependData::List* list = self->GetDepends(script::Stack<std::string>::Get(L, 2));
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
std::shared_ptr<DirectoryZipProgress> UnzipperProgress(const DirectoryUnzipper& u) { return u.progress; }
std::int32_t ProgressIndex(const DirectoryZipProgress& p) { return p.progress.load(std::memory_order_relaxed); }
std::int32_t ProgressTotal(const DirectoryZipProgress& p) { return p.total.load(std::memory_order_relaxed); }
float ProgressPercent(const DirectoryZipProgress& p) { return p.percent.load(std::memory_order_relaxed); }

std::string HashText(const std::string& source) { return MD5Util::Hash(source); }
std::string HashWithEncoding(const std::string& encoding, const std::string& source) {
    return MD5Util::Hash(encoding, source);
}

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

bool SaveText(const std::string& fileName, const std::string& content) { return FileUtil::SaveFile(fileName, content); }

}  // namespace

void BindFiles(script::LuaState& lua) {
    // Textures are engine assets; whichever registration comes first stands, so these match
    // what the other registrations of the same classes offer.
    if (!Registered<engine::Asset>(lua))
        script::Class<engine::Asset>(lua, "Engine.Asset").ReadOnly("name", &AssetName).Method("IsAlive", &AssetAlive);
    if (!Registered<engine::Texture2D>(lua))
        script::Class<engine::Texture2D>(lua, "Engine.Texture2D")
            .Base<engine::Asset>()
            .ReadOnly("width", &TextureWidth)
            .ReadOnly("height", &TextureHeight);
    // Text and data assets loaded from bundles: what a Local handle of a text or bytes address holds.
    if (!Registered<engine::TextAsset>(lua))
        script::Class<engine::TextAsset>(lua, "Engine.TextAsset")
            .Base<engine::Asset>()
            .ReadOnly("text", &TextAssetText)
            .ReadOnly("bytes", &TextAssetBytes);
    if (!Registered<engine::BytesAsset>(lua))
        script::Class<engine::BytesAsset>(lua, "Engine.BytesAsset").Base<engine::Asset>().ReadOnly("bytes", &BytesAssetBytes);

    script::Class<FileConfig>(lua, "Framework.FileConfig")
        .Ctor<>()
        .StaticMethod("SetupPathByVersion", &FileConfig::SetupPathByVersion)
        .StaticField("AddonResPrefix", &FileConfig::AddonResPrefix)
        .StaticField("AddonFilePrefix", &FileConfig::AddonFilePrefix)
        .StaticField("AppCache", &FileConfig::AppCache)
        .StaticField("LocalPath", &FileConfig::LocalPath)
        .StaticField("LocalResPath", &FileConfig::LocalResPath)
        .StaticField("LocalProgramPath", &FileConfig::LocalProgramPath)
        .StaticField("AppResPath", &FileConfig::AppResPath)
        .StaticField("AppProgramPath", &FileConfig::AppProgramPath)
        .StaticField("LocalSharePath", &FileConfig::LocalSharePath)
        .StaticField("LocalShareResPath", &FileConfig::LocalShareResPath)
        .StaticField("LocalShareProgramPath", &FileConfig::LocalShareProgramPath)
        .StaticField("LocalShareAddonProgramPath", &FileConfig::LocalShareAddonProgramPath)
        .StaticField("LocalFileUrl", &FileConfig::LocalFileUrl)
        .StaticField("LocalShareFileUrl", &FileConfig::LocalShareFileUrl)
        .StaticField("AppFileUrl", &FileConfig::AppFileUrl);

    script::Class<FileUtil>(lua, "Framework.FileUtil")
        .Ctor<>()
        .StaticMethod("GetUniformPath", &FileUtil::GetUniformPath)
        .StaticMethod("GetFileDirectory", &FileUtil::GetFileDirectory)
        .StaticMethod("CreateFileDirectory", &FileUtil::CreateFileDirectory)
        .StaticMethod("CreateDirectory", &FileUtil::CreateDirectory)
        .StaticMethod("DeleteDirectory", &FileUtil::DeleteDirectory)
        .StaticMethod("DeleteFile", &FileUtil::DeleteFile)
        .StaticMethod("ExistsFile", &FileUtil::ExistsFile)
        .StaticMethod("CopyDirectory", &FileUtil::CopyDirectory)
        .StaticMethod("GetBundleFilePath", &FileUtil::GetBundleFilePath)
        .StaticMethod("GetFileUrl", &FileUtil::GetFileUrl)
        .StaticMethod("GetLocalFileUrl", &FileUtil::GetLocalFileUrl)
        .StaticMethod("GetLocalShareFileUrl", &FileUtil::GetLocalShareFileUrl)
        .StaticMethod("GetAppFileUrl", &FileUtil::GetAppFileUrl)
        .StaticMethod("GetLocalFilePath", &FileUtil::GetLocalFilePath)
        .StaticMethod("GetLocalShareFilePath", &FileUtil::GetLocalShareFilePath)
        // Lua strings carry both texts and bytes; either way the file gets the string's bytes.
        .StaticMethod("SaveFile", &SaveText)
        .StaticMethod("ReadAllBytes", &FileUtil::ReadAllBytes)
        .StaticMethod("Bytes2base64String", &FileUtil::Bytes2base64String)
        .StaticMethod("Base64String2bytes", &FileUtil::Base64String2bytes)
        .StaticMethod("Texture2D2bytes", &FileUtil::Texture2D2bytes)
        .StaticMethod("Texture2D2base64String", &FileUtil::Texture2D2base64String)
        .StaticMethod("ConvertStringToTexture2D", &FileUtil::ConvertStringToTexture2D)
        .StaticMethod("LoadTexture2D", &FileUtil::LoadTexture2D);

    script::Class<MD5Util>(lua, "Framework.MD5Util")
        .Ctor<>()
        .StaticMethod("Hash", &HashText)
        .StaticMethod("Hash", &HashWithEncoding);

    script::Class<ResPathData>(lua, "Framework.ResPathData")
        .Ctor<>()
        .Method("GetAllDatas", static_cast<ResPathData::Map& (ResPathData::*)()>(&ResPathData::GetAllDatas))
        .Method("AddBundleName", &ResPathData::AddBundleName)
        .Method("Add", &ResPathData::Add)
        .Method("GetBundleName", &ResPathData::GetBundleName)
        .Method("ContainsBundleName", &ResPathData::ContainsBundleName)
        .Method("Decode", &ResPathData::Decode)
        .Method("Encode", &ResPathData::Encode);

    script::Class<ResDependData>(lua, "Framework.ResDependData")
        .Ctor<>()
        .Method("GetAllDependData",
                static_cast<ResDependData::Map& (ResDependData::*)()>(&ResDependData::GetAllDependData))
        .Method("AddDepend", static_cast<void (ResDependData::*)(const std::string&, const std::string&)>(
                                 &ResDependData::AddDepend))
        .Method("AddDepend", static_cast<void (ResDependData::*)(const std::string&, const ResDependData::List&)>(
                                 &ResDependData::AddDepend))
        .Method("Add", &ResDependData::Add)
        .Method("GetDepends", &detail::Guarded<&GetDependsBody>)
        .Method("RemoveRedundantDepends", &ResDependData::RemoveRedundantDepends)
        .Method("Decode", &ResDependData::Decode)
        .Method("Encode", &ResDependData::Encode);

    script::Class<AddonPackData>(lua, "Framework.AddonPackData")
        .Ctor<>()
        .Method("GetAllPackData", static_cast<AddonPackData::Map& (AddonPackData::*)()>(&AddonPackData::GetAllPackData))
        .Method("GetAllPackageKey",
                static_cast<std::vector<std::string>& (AddonPackData::*)()>(&AddonPackData::GetAllPackageKey))
        .Method("AddPack", &AddonPackData::AddPack)
        .Method("RemovePack", &AddonPackData::RemovePack)
        .Method("Add", &AddonPackData::Add)
        .Method("ContainsPack",
                static_cast<bool (AddonPackData::*)(const std::string&, const std::string&) const>(&AddonPackData::ContainsPack))
        .Method("ContainsPack", static_cast<bool (AddonPackData::*)(const std::string&) const>(&AddonPackData::ContainsPack))
        .Method("Decode", &AddonPackData::Decode)
        .Method("Encode", &AddonPackData::Encode);

    script::Class<DirectoryZipProgress>(lua, "Framework.DirectoryZipProgress")
        .ReadOnly("progress", &ProgressIndex)
        .ReadOnly("total", &ProgressTotal)
        .ReadOnly("percent", &ProgressPercent);

    script::Class<DirectoryUnzipper>(lua, "Framework.DirectoryUnzipper")
        .Ctor<engine::Bytes, std::string>()
        .Method("Start", &DirectoryUnzipper::Start)
        .Method("GetError", &UnzipperError)
        .ReadOnly("isDone", &UnzipperDone)
        .ReadOnly("progress", &UnzipperProgress)
        .ReadOnly("error", &UnzipperError);
}

}  // namespace Framework
