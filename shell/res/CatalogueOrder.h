#pragma once
// The keys of a map in a kept order: first the keys of the order list that the map holds
// (each once, in list order), then the map's other keys in its own iteration order. The map
// and the list are live containers that callers may change directly; this keeps the order
// well-defined whatever they did.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Framework {

class CatalogueOrder {
public:
    template <class Map>
    static std::vector<const std::string*> Keys(const Map& map, const std::vector<std::string>& order) {
        std::vector<const std::string*> keys;
        keys.reserve(map.size());
        std::unordered_set<std::string_view> seen;
        seen.reserve(map.size());
        for (const auto& k : order) {
            auto it = map.find(k);
            if (it != map.end() && seen.insert(it->first).second) keys.push_back(&it->first);
        }
        if (keys.size() != map.size())
            for (const auto& entry : map)
                if (seen.insert(entry.first).second) keys.push_back(&entry.first);
        return keys;
    }
};

}  // namespace Framework
