#include "app/content/VersionFileCheck.h"

#include <exception>

#include "engine/core/Json.h"
#include "engine/core/Text.h"
#include "engine/log/Log.h"
#include "engine/log/TerminalText.h"

namespace host {

std::string VersionFileCheck::Decode(std::string_view text, Framework::Version& v) {
    // The decoder logs a line of its own for text that is no JSON; the tool's message says it.
    engine::LogCapture quiet;
    try {
        v.Decode(text);
        return {};
    } catch (const std::exception& e) {
        engine::Json j;
        try {
            j = engine::ParseJson(text);
        } catch (const std::exception&) {
            j = engine::Json(engine::Json::value_t::discarded);
        }
        if (j.is_discarded())
            return "it is not JSON (it begins \"" + engine::TerminalText::Escape(engine::Excerpt(text, 40)) + "\")";
        if (!j.is_object()) return "it is JSON but not an object with \"version\", \"resUrl\" and \"resVersions\"";
        std::string why = e.what();
        const std::string prefix = "version file: ";
        if (why.rfind(prefix, 0) == 0) why.erase(0, prefix.size());
        return why;
    }
}

}  // namespace host
