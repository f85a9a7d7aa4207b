#pragma once
// Grey copies of custom materials whose shader supports greying (declares "_UseGray"): one
// copy per base material, with the keyword "UI_GRAY" switched on, shared by every user and
// counted. Add hands out the copy (or the material itself when it cannot grey), Remove gives
// one use back and destroys the copy with its last user. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {
class Material;
}

namespace Framework {

class GrayMaterials {
public:
    struct Entry {
        std::shared_ptr<engine::Material> baseMat;
        std::shared_ptr<engine::Material> customMat;
        std::int32_t count = 0;
    };

    // The shared grey copy of baseMaterial (its count grows by one), or baseMaterial itself
    // when it is absent or its shader has no "_UseGray".
    static std::shared_ptr<engine::Material> Add(const std::shared_ptr<engine::Material>& baseMaterial);
    // One use of a grey copy less; the last one destroys it. Anything else: nothing happens.
    static void Remove(const std::shared_ptr<engine::Material>& customMaterial);
    // Destroys every copy and forgets every entry.
    static void Clear();

    static const std::vector<Entry>& entries() { return _list; }
    // The users of the grey copy of baseMaterial (0 when there is none).
    static std::int32_t CountOf(const std::shared_ptr<engine::Material>& baseMaterial);

private:
    static inline std::vector<Entry> _list;
};

}  // namespace Framework
