#pragma once
// The base of the app's skeleton-file parsers: it keeps what one parse needs (the data name,
// the file's text and bytes, the scale) and the delegates that receive the result. The bytes
// of a file in the runtime's binary form begin with "DBDT"; any other file is read as a JSON
// object.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Bytes.h"
#include "engine/core/Delegate.h"
#include "engine/skeletal/SkeletonData.h"

namespace engine {
class TextAsset;
}

namespace Tovik {

class SkeletonDataParser {
public:
    using SkeletonDataPtr = std::shared_ptr<engine::skeletal::SkeletonData>;
    using CompleteListener = engine::Delegate<void(SkeletonDataPtr)>;

    SkeletonDataParser() = default;
    virtual ~SkeletonDataParser() = default;
    SkeletonDataParser(const SkeletonDataParser&) = delete;
    SkeletonDataParser& operator=(const SkeletonDataParser&) = delete;

    // Called with the result, in the order they were added.
    std::vector<CompleteListener> completeEvent;
    std::string dataName;

    // Keeps dataName, the file's text and bytes and scale, then StartParse(). Raises
    // engine::ArgumentError for an absent file.
    SkeletonDataPtr Parse(const std::string& name, const std::shared_ptr<engine::TextAsset>& skeletonFile,
                          float scale);
    // True when the bytes begin with "DBDT".
    bool IsBinaryData() const;

    // The skeleton data, or absent when the result comes later.
    virtual SkeletonDataPtr StartParse() = 0;
    virtual void StopParse() {}
    void Dispose() { StopParse(); }

    float scale() const { return _scale; }

protected:
    // Calls every delegate of completeEvent with result. An error raised by one of them is
    // logged and the others are still called.
    void Complete(const SkeletonDataPtr& result);
    // The parse itself: only reads the fields above, so it may run on any thread once Parse
    // has stored them. Raises engine::DecodeError or engine::InvalidCastError.
    SkeletonDataPtr ParseRawData() const;

    std::string _text;
    engine::Bytes _bytes;
    float _scale = 1.0f;
};

}  // namespace Tovik
