#pragma once
// Script-facing registration of the storage locations, file utilities, digests, catalogues and
// the directory archive: Framework.FileConfig, Framework.FileUtil, Framework.MD5Util,
// Framework.ResPathData, Framework.ResDependData, Framework.AddonPackData,
// Framework.DirectoryUnzipper, Framework.DirectoryZipProgress (and Engine.Texture2D, which the
// texture operations of FileUtil hand out and take).
#include "engine/script/LuaStateFwd.h"

namespace Framework {
void BindFiles(engine::script::LuaState& lua);
}
