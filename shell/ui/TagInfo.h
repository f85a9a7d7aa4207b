#pragma once
// The records of a rich text's extra tags (RichTextExt): a range [startIndex, endIndex) of
// characters (code points) of the converted text, both -1 while the record is unused, and what
// the tag says. Records are reused from one text to the next: Reset() sets the range back to
// -1 and IsValid() tells a record in use.
#include <cstdint>
#include <string>

namespace Framework {

class TagInfo {
public:
    virtual ~TagInfo() = default;
    virtual void Reset() {
        startIndex = -1;
        endIndex = -1;
    }
    virtual bool IsValid() const { return startIndex != -1; }

    std::int32_t startIndex = -1;
    std::int32_t endIndex = -1;
};

// <u>: one band under the characters of the range.
class UnderlineTagInfo : public TagInfo {};

// <a type="..." value="...">: a link over the characters of the range.
class HrefTagInfo : public TagInfo {
public:
    std::string type;
    std::string value;
};

// <quad type="..." value="..." size="..."/>: an inline sprite in a square of size units.
class SpriteTagInfo : public TagInfo {
public:
    std::string type;
    std::string value;
    float size = 0.0f;
};

}  // namespace Framework
