#pragma once
// A text file of the content: its bytes as stored and the same bytes read as UTF-8 text.
#include <string>

#include "engine/assets/Asset.h"
#include "engine/core/Bytes.h"

namespace engine {

class TextAsset : public Asset {
public:
    TextAsset() = default;
    explicit TextAsset(std::string text, std::string name = {});
    TextAsset(Bytes bytes, std::string name);

    const std::string& text() const { return text_; }
    Bytes bytes() const { return ToBytes(text_); }
    std::size_t size() const { return text_.size(); }
    const char* TypeName() const override { return "TextAsset"; }

protected:
    void OnDestroy() override;

private:
    std::string text_;  // the stored bytes, unchanged
};

}  // namespace engine
