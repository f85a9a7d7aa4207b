#pragma once
// Script-facing registration of the error reports and the usage statistics:
// Tovik.ErrorHandler (instance; the fields id, typ, data; OnLogMessage(logString, stackTrace,
// type) with the log's type numbers (Error 0, Assert 1, Warning 2, Log 3, Exception 4), GetUniformData, DoPost;
// the static GetFontAtlasSnapshot, GetHierarchyPath(transform) and
// AppendRichTextSizes(snapshot, text, richText), which returns the snapshot with the sizes
// appended) and Tovik.BaiduStatManager (constructible; instance; Start, OnPause, OnResume,
// SetDebugOn, OnEvent, OnEventStart, OnEventEnd, OnEventDuration).
#include "engine/script/LuaStateFwd.h"

namespace Tovik {
void BindReports(engine::script::LuaState& lua);
}
