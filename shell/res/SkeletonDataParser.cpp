/*
 * Holds the steps that the skeleton parsers share. Parse stores the inputs and hands over to the
 * subclass's StartParse, which decides when and on which thread ParseRawData runs. Complete then
 * passes the result to the delegates.
 */
#include "shell/res/SkeletonDataParser.h"

#include <cstring>
#include <exception>

#include "engine/assets/TextAsset.h"
#include "engine/core/Errors.h"
#include "engine/core/Json.h"
#include "engine/log/Log.h"
#include "engine/skeletal/BinaryDataParser.h"
#include "engine/skeletal/ObjectDataParser.h"

namespace Tovik {

SkeletonDataParser::SkeletonDataPtr SkeletonDataParser::Parse(const std::string& name,
                                                              const std::shared_ptr<engine::TextAsset>& skeletonFile,
                                                              float scale) {
    if (!skeletonFile) throw engine::ArgumentError("skeleton data \"" + name + "\": there is no skeleton file to parse");
    // All inputs are stored before StartParse, since ParseRawData reads only these fields and may
    // run on another thread.
    dataName = name;
    _text = skeletonFile->text();
    _bytes = skeletonFile->bytes();
    _scale = scale;
    return StartParse();
}

bool SkeletonDataParser::IsBinaryData() const { return engine::skeletal::BinaryDataParser::IsBinary(_bytes); }

SkeletonDataParser::SkeletonDataPtr SkeletonDataParser::ParseRawData() const {
    // The binary test comes first, so the text is parsed as JSON only for files without the binary
    // signature.
    if (IsBinaryData()) return engine::skeletal::BinaryDataParser::ParseSkeletonData(_bytes, _scale);
    engine::Json raw = engine::ParseJson(_text);
    // Malformed text shows up as a discarded value, whereas valid JSON of another kind, such as an
    // array, gets past this check and fails the next one.
    if (raw.is_discarded())
        throw engine::DecodeError("skeleton data \"" + dataName + "\": the file is neither \"DBDT\" binary data nor JSON");
    if (!raw.is_object())
        throw engine::InvalidCastError("skeleton data \"" + dataName + "\": the JSON document is not an object");
    return engine::skeletal::ObjectDataParser::ParseSkeletonData(raw, _scale);
}

void SkeletonDataParser::Complete(const SkeletonDataPtr& result) {
    // A copy: a delegate may add loads of other skeletons while it runs.
    const std::vector<CompleteListener> listeners = completeEvent;
    for (const auto& l : listeners) {
        if (!l) continue;
        // The try sits inside the loop, so one failing delegate does not keep the later ones from
        // their result.
        try {
            l(result);
        } catch (const std::exception& e) {
            engine::Log::Exception("skeleton data \"" + dataName + "\": a completion callback failed: " + e.what());
        }
    }
}

}  // namespace Tovik
