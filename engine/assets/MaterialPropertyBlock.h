#pragma once
// Shader property values for one renderer that override its material's without copying the
// material (a tint per sprite). A renderer keeps a copy of the block it was given.
#include <map>
#include <string>

#include "engine/assets/Color.h"

namespace engine {

class MaterialPropertyBlock {
public:
    void SetColor(const std::string& property, Color value) { colors_[property] = value; }
    bool HasColor(const std::string& property) const { return colors_.count(property) != 0; }
    // An unset colour reads (0, 0, 0, 0).
    Color GetColor(const std::string& property) const {
        auto it = colors_.find(property);
        return it == colors_.end() ? Color{} : it->second;
    }
    void SetFloat(const std::string& property, float value) { floats_[property] = value; }
    bool HasFloat(const std::string& property) const { return floats_.count(property) != 0; }
    float GetFloat(const std::string& property) const {
        auto it = floats_.find(property);
        return it == floats_.end() ? 0.0f : it->second;
    }
    void Clear() {
        colors_.clear();
        floats_.clear();
    }
    bool isEmpty() const { return colors_.empty() && floats_.empty(); }

private:
    std::map<std::string, Color> colors_;
    std::map<std::string, float> floats_;
};

}  // namespace engine
