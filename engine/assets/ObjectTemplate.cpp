/*
 * Turns template JSON into a tree of nodes with components, and keeps the assets the tree refers
 * to. Parse runs a TemplateParser over the document, which fills the nodes recursively and gathers
 * the asset paths found in component settings. Those paths end up in referencedPaths_; the assets
 * themselves are supplied later through SetReference and looked up by path. GetSkeletalDataAssets
 * depends on that second step, because it skips references that have not been set.
 */
#include "engine/assets/ObjectTemplate.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "engine/assets/SkeletalDataAsset.h"
#include "engine/core/Errors.h"

namespace engine {

namespace {

// Limits the recursion of ParseNode. The root has depth 0, so a node at depth 128 is accepted and
// one at 129 is refused.
constexpr int kMaxDepth = 128;

// Serves a single Parse call: paths and seen_ build up over the whole tree, so reusing an instance
// would mix the references of two documents.
class TemplateParser {
public:
    explicit TemplateParser(const std::string& name) : name_(name) {}

    // where is the position in the tree, such as root/children[0]/components[1]. Since this does
    // not return, callers use a value right after its check without an else.
    [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
        throw DecodeError("template " + name_ + ": " + where + ": " + what);
    }

    // N comes from the field being filled, so a list that is too long is refused just like one
    // that is too short. Whole numbers are accepted and converted to float.
    template <std::size_t N>
    std::array<float, N> Vec(const Json& v, const std::string& where, const char* key) const {
        if (!v.is_array() || v.size() != N) Fail(where, std::string("\"") + key + "\" must be a list of " + std::to_string(N) + " numbers");
        std::array<float, N> out{};
        for (std::size_t i = 0; i < N; ++i) {
            if (!v[i].is_number()) Fail(where, std::string("\"") + key + "\" must be a list of " + std::to_string(N) + " numbers");
            out[i] = v[i].get<float>();
        }
        return out;
    }

    float Number(const Json& v, const std::string& where, const char* key) const {
        if (!v.is_number()) Fail(where, std::string("\"") + key + "\" must be a number");
        return v.get<float>();
    }

    // Adds each path once, in the order first met. With "x.png" referenced twice and then "y.png",
    // paths becomes x.png, y.png. A reference is a leaf; other objects and lists are searched to
    // any depth.
    void CollectReferences(const Json& v) {
        std::string path = ObjectTemplate::ReferencePath(v);
        if (!path.empty()) {
            if (seen_.insert(path).second) paths.push_back(path);
            return;
        }
        if (v.is_object() || v.is_array())
            for (const auto& child : v) CollectReferences(child);
    }

    // Scale and rotation go to node.placement, the same fields ParseTransform fills, and the rest
    // to node.rect. Keys that are absent leave the node's defaults, and an unknown key is an
    // error, so a misspelt one does not pass unnoticed.
    void ParseRect(const Json& r, const std::string& where, ObjectTemplate::Node& node) const {
        if (!r.is_object()) Fail(where, "\"rect\" must be an object");
        for (const auto& [key, v] : r.items()) {
            if (key == "anchorMin") node.rect.anchorMin = Vec<2>(v, where, "rect.anchorMin");
            else if (key == "anchorMax") node.rect.anchorMax = Vec<2>(v, where, "rect.anchorMax");
            else if (key == "pivot") node.rect.pivot = Vec<2>(v, where, "rect.pivot");
            else if (key == "sizeDelta") node.rect.sizeDelta = Vec<2>(v, where, "rect.sizeDelta");
            else if (key == "anchoredPosition") node.rect.anchoredPosition = Vec<2>(v, where, "rect.anchoredPosition");
            else if (key == "scale") node.placement.scale = Vec<3>(v, where, "rect.scale");
            else if (key == "rotation") node.placement.rotation = Number(v, where, "rect.rotation");
            else Fail(where, "unknown key \"rect." + key + "\"");
        }
    }

    void ParseTransform(const Json& t, const std::string& where, ObjectTemplate::Node& node) const {
        if (!t.is_object()) Fail(where, "\"transform\" must be an object");
        for (const auto& [key, v] : t.items()) {
            if (key == "position") node.placement.position = Vec<3>(v, where, "transform.position");
            else if (key == "scale") node.placement.scale = Vec<3>(v, where, "transform.scale");
            else if (key == "rotation") node.placement.rotation = Number(v, where, "transform.rotation");
            else Fail(where, "unknown key \"transform." + key + "\"");
        }
    }

    // Only "type" and "enabled" are interpreted. Every other key is copied unchanged into
    // settings, so unknown component settings are not rejected here.
    void ParseComponent(const Json& c, const std::string& where, ObjectTemplate::Component& comp) {
        if (!c.is_object()) Fail(where, "a component must be an object");
        if (!c.contains("type") || !c["type"].is_string() || c["type"].get<std::string>().empty())
            Fail(where, "\"type\" must be a non-empty text");
        comp.type = c["type"].get<std::string>();
        for (const auto& [key, v] : c.items()) {
            if (key == "type") continue;
            if (key == "enabled") {
                if (!v.is_boolean()) Fail(where, "\"enabled\" must be true or false");
                comp.enabled = v.get<bool>();
                continue;
            }
            comp.settings[key] = v;
        }
        // "data" may be left out, but if present it must be a reference, because CollectSkeletal
        // finds the asset by that path. The test follows the loop since settings is filled there.
        if (comp.type == ObjectTemplate::kArmatureType && comp.settings.contains("data") &&
            ObjectTemplate::ReferencePath(comp.settings["data"]).empty())
            Fail(where, "an Armature's \"data\" must be {\"asset\": \"<skeletal data path>\"}");
        CollectReferences(comp.settings);
    }

    // Fills node in place and calls itself for the children. where grows by one step per level so
    // that errors point to the exact node.
    void ParseNode(const Json& n, const std::string& where, int depth, ObjectTemplate::Node& node) {
        if (depth > kMaxDepth) Fail(where, "the hierarchy is nested deeper than " + std::to_string(kMaxDepth) + " levels");
        if (!n.is_object()) Fail(where, "a node must be an object");
        // Checked before the loop, which then reads the name without testing it again. An empty
        // name is allowed.
        if (!n.contains("name") || !n["name"].is_string()) Fail(where, "\"name\" must be a text");
        // Both forms write node.placement, so with both present the result would depend on the
        // order of the keys.
        if (n.contains("rect") && n.contains("transform")) Fail(where, "a node has either \"rect\" or \"transform\", not both");
        for (const auto& [key, v] : n.items()) {
            if (key == "name") {
                node.name = v.get<std::string>();
            } else if (key == "active") {
                if (!v.is_boolean()) Fail(where, "\"active\" must be true or false");
                node.active = v.get<bool>();
            } else if (key == "layer") {
                // The range is tested on the wide type before narrowing to int. 31 passes, while
                // 32, -1 and 3.0 are refused.
                if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 31) Fail(where, "\"layer\" must be an integer from 0 to 31");
                node.layer = v.get<int>();
            } else if (key == "tag") {
                if (!v.is_string()) Fail(where, "\"tag\" must be a text");
                node.tag = v.get<std::string>();
            } else if (key == "rect") {
                node.isRect = true;
                ParseRect(v, where, node);
            } else if (key == "transform") {
                ParseTransform(v, where, node);
            } else if (key == "components") {
                if (!v.is_array()) Fail(where, "\"components\" must be a list");
                // Sized up front so that each component is parsed straight into its final slot;
                // the children below are handled the same way.
                node.components.resize(v.size());
                for (std::size_t i = 0; i < v.size(); ++i)
                    ParseComponent(v[i], where + "/components[" + std::to_string(i) + "]", node.components[i]);
            } else if (key == "children") {
                if (!v.is_array()) Fail(where, "\"children\" must be a list");
                node.children.resize(v.size());
                for (std::size_t i = 0; i < v.size(); ++i)
                    ParseNode(v[i], where + "/children[" + std::to_string(i) + "]", depth + 1, node.children[i]);
            } else {
                Fail(where, "unknown key \"" + key + "\"");
            }
        }
    }

    // Parse moves this list into the template once the whole tree has been read.
    std::vector<std::string> paths;

private:
    // A reference, not a copy: the string given to the constructor must outlive the parser.
    const std::string& name_;
    std::unordered_set<std::string> seen_;
};

// Visits a node before its children, so out follows the hierarchy from the top down. The list is
// searched for each asset, which keeps that order and drops armatures that share the same data.
void CollectSkeletal(const ObjectTemplate& tpl, const ObjectTemplate::Node& node,
                     std::vector<std::shared_ptr<SkeletalDataAsset>>& out) {
    for (const auto& c : node.components) {
        if (c.type != ObjectTemplate::kArmatureType || !c.settings.contains("data")) continue;
        // Null both when the reference is not set yet and when the asset is of another type;
        // either way the component is skipped.
        auto data = std::dynamic_pointer_cast<SkeletalDataAsset>(tpl.GetReference(ObjectTemplate::ReferencePath(c.settings["data"])));
        if (!data) continue;
        if (std::find(out.begin(), out.end(), data) == out.end()) out.push_back(std::move(data));
    }
    for (const auto& child : node.children) CollectSkeletal(tpl, child, out);
}

}  // namespace

// A reference is an object whose one and only key is "asset", holding a string. {"asset": "a.png"}
// gives a.png; adding a second key makes it an ordinary setting. An empty result means it is not a
// reference.
std::string ObjectTemplate::ReferencePath(const Json& setting) {
    if (!setting.is_object() || setting.size() != 1) return {};
    auto it = setting.find("asset");
    if (it == setting.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

std::shared_ptr<ObjectTemplate> ObjectTemplate::Parse(std::string_view json, std::string name) {
    TemplateParser p(name);
    Json doc = ParseJson(json);
    if (doc.is_discarded()) p.Fail("document", "not valid JSON");
    if (!doc.is_object()) p.Fail("document", "not a JSON object");
    for (const auto& [key, v] : doc.items()) {
        // The version may be left out, but if given it has to match kVersion.
        if (key == "version") {
            if (!v.is_number_integer() || v.get<long long>() != kVersion)
                p.Fail("document", "unsupported \"version\" " + v.dump() + " (this engine reads version " + std::to_string(kVersion) + ")");
        } else if (key != "root") {
            p.Fail("document", "unknown key \"" + key + "\"");
        }
    }
    if (!doc.contains("root")) p.Fail("document", "\"root\" is missing");
    // The name is copied, not moved, because the parser still refers to it in the error messages
    // of ParseNode.
    std::shared_ptr<ObjectTemplate> tpl(new ObjectTemplate(name));
    p.ParseNode(doc["root"], "root", 0, tpl->root_);
    tpl->referencedPaths_ = std::move(p.paths);
    return tpl;
}

// Returns nullptr both for a path that was not set and for one set to null.
std::shared_ptr<Asset> ObjectTemplate::GetReference(const std::string& path) const {
    for (const auto& [p, a] : references_)
        if (p == path) return a;
    return nullptr;
}

// Replaces the asset of a known path in place, so references_ holds one entry per path. The path
// is not checked against referencedPaths_.
void ObjectTemplate::SetReference(const std::string& path, std::shared_ptr<Asset> asset) {
    for (auto& [p, a] : references_) {
        if (p == path) {
            a = std::move(asset);
            return;
        }
    }
    references_.emplace_back(path, std::move(asset));
}

std::vector<std::shared_ptr<SkeletalDataAsset>> ObjectTemplate::GetSkeletalDataAssets() const {
    std::vector<std::shared_ptr<SkeletalDataAsset>> out;
    CollectSkeletal(*this, root_, out);
    return out;
}

// Drops the template's shares in the referenced assets and resets the tree to an empty node.
// referencedPaths_ is kept.
void ObjectTemplate::OnDestroy() {
    references_.clear();
    root_ = Node{};
}

}  // namespace engine
