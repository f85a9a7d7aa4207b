/*
 * Turns parsed JSON into skeleton data and texture atlas data, checking it on the way. The helpers
 * at the top read one field each and raise a DecodeError that names the place in the document. For
 * each armature ParseSetupPose must run before ParseTimelines, since names of bones and slots are
 * resolved to indices there and the timelines are matched against those. Frame counts become
 * seconds here, so the sampling code never needs the frame rate. An error abandons the whole
 * document: no partly filled data is returned.
 */
#include "engine/skeletal/ObjectDataParser.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/core/Errors.h"

namespace engine::skeletal {

namespace {

// Being noreturn, it lets callers go on using a value after the check without an else. where is a
// path such as armature[0]/bone[2], which callers lengthen as they go deeper.
[[noreturn]] void Fail(const std::string& what, const std::string& where) {
    throw DecodeError("skeleton data: " + where + ": " + what);
}

// A key that is present with another type fails even when it is optional. A required text may
// still be empty, which is why the names of armatures and animations get a check of their own.
std::string Text(const Json& obj, const char* key, const std::string& where, bool required, std::string fallback = {}) {
    auto it = obj.find(key);
    if (it == obj.end()) {
        if (required) Fail(std::string("\"") + key + "\" is missing", where);
        return fallback;
    }
    if (!it->is_string()) Fail(std::string("\"") + key + "\" must be a text", where);
    return it->get<std::string>();
}

// The fallback is returned without being held against min. A null counts as present and fails,
// unlike an absent key.
double Number(const Json& obj, const char* key, const std::string& where, double fallback, double min) {
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < min)
        Fail(std::string("\"") + key + "\" must be a number of at least " + std::to_string(static_cast<long long>(min)), where);
    return it->get<double>();
}

// The range is checked on the wide value before narrowing, so 3000000000 fails and does not wrap
// to a negative number. A number written with a fraction, such as 24.0, is not an integer to the
// JSON library and fails too.
std::int32_t Integer(const Json& obj, const char* key, const std::string& where, std::int32_t fallback, std::int32_t min) {
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (!it->is_number_integer() || it->get<long long>() < min || it->get<long long>() > std::numeric_limits<std::int32_t>::max())
        Fail(std::string("\"") + key + "\" must be a whole number of at least " + std::to_string(min), where);
    return static_cast<std::int32_t>(it->get<long long>());
}

// A colour of multipliers in percent ({"aM": 50, "rM": 100, ...}; 100 when absent) into out.
void ColorOf(const Json& value, float out[4], const std::string& where) {
    if (!value.is_object()) Fail("a colour must be an object", where);
    const char* keys[4] = {"rM", "gM", "bM", "aM"};
    // The order r, g, b, a of keys matches the colour arrays of the pose. There is no upper limit:
    // 50 gives 0.5 and 150 gives 1.5, which brightens.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(Number(value, keys[i], where, 100, 0) / 100.0);
}

SkeletonData::Transform2D TransformOf(const Json& owner, const std::string& where) {
    SkeletonData::Transform2D t;
    auto it = owner.find("transform");
    if (it == owner.end()) return t;
    if (!it->is_object()) Fail("\"transform\" must be an object", where);
    // Number always takes a lower bound, so this one is set far enough out to let ordinary
    // negative positions, angles and mirrored scales through.
    const double lo = -1e9;
    t.x = static_cast<float>(Number(*it, "x", where, 0, lo));
    t.y = static_cast<float>(Number(*it, "y", where, 0, lo));
    t.skX = static_cast<float>(Number(*it, "skX", where, 0, lo));
    t.skY = static_cast<float>(Number(*it, "skY", where, 0, lo));
    t.scX = static_cast<float>(Number(*it, "scX", where, 1, lo));
    t.scY = static_cast<float>(Number(*it, "scY", where, 1, lo));
    return t;
}

// Bones, slots and the default skin's displays of one armature.
void ParseSetupPose(const Json& a, SkeletonData::ArmatureData& arm, const std::string& where) {
    // Finds an entry by its name in a list of bones or slots, or gives -1. Indices stay good
    // because entries are only appended to these lists.
    auto indexOf = [](const auto& list, const std::string& name) -> std::int32_t {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].name == name) return static_cast<std::int32_t>(i);
        return -1;
    };
    if (auto bones = a.find("bone"); bones != a.end()) {
        if (!bones->is_array()) Fail("\"bone\" must be a list", where);
        for (std::size_t k = 0; k < bones->size(); ++k) {
            const Json& b = (*bones)[k];
            std::string at = where + "/bone[" + std::to_string(k) + "]";
            if (!b.is_object()) Fail("a bone must be an object", at);
            SkeletonData::BoneData bone;
            bone.name = Text(b, "name", at, true);
            // Names must be unique because parents, slots and timelines refer to bones by name,
            // and the search would stop at the first match.
            if (indexOf(arm.bones, bone.name) >= 0) Fail("the bone \"" + bone.name + "\" appears twice", at);
            std::string parent = Text(b, "parent", at, false);
            if (!parent.empty()) {
                // The search covers the bones read so far and not the bone itself, so a parent's
                // index is always lower than its child's. That rules out cycles and lets
                // ArmaturePose::WorldMatrices work in a single pass. A hand listed before its arm
                // is an error.
                bone.parent = indexOf(arm.bones, parent);
                if (bone.parent < 0) Fail("the parent bone \"" + parent + "\" does not come before it", at);
            }
            bone.transform = TransformOf(b, at);
            arm.bones.push_back(std::move(bone));
        }
    }
    if (auto slots = a.find("slot"); slots != a.end()) {
        if (!slots->is_array()) Fail("\"slot\" must be a list", where);
        for (std::size_t k = 0; k < slots->size(); ++k) {
            const Json& sl = (*slots)[k];
            std::string at = where + "/slot[" + std::to_string(k) + "]";
            if (!sl.is_object()) Fail("a slot must be an object", at);
            SkeletonData::SlotData slot;
            slot.name = Text(sl, "name", at, true);
            if (indexOf(arm.slots, slot.name) >= 0) Fail("the slot \"" + slot.name + "\" appears twice", at);
            std::string bone = Text(sl, "parent", at, true);
            slot.bone = indexOf(arm.bones, bone);
            if (slot.bone < 0) Fail("the bone \"" + bone + "\" is not one of the armature's", at);
            // -1 means that the slot shows nothing. The index can't be compared with the number of
            // displays here, as those are read from the skin further down.
            slot.displayIndex = Integer(sl, "displayIndex", at, 0, -1);
            if (auto color = sl.find("color"); color != sl.end()) ColorOf(*color, slot.color, at + "/color");
            arm.slots.push_back(std::move(slot));
        }
    }
    auto skins = a.find("skin");
    if (skins == a.end()) return;
    if (!skins->is_array()) Fail("\"skin\" must be a list", where);
    if (skins->empty()) return;
    // Only the first skin is used; further ones are ignored without being checked. It comes after
    // the slots because its entries are attached to them by name.
    const Json& skin = (*skins)[0];
    if (!skin.is_object()) Fail("a skin must be an object", where + "/skin[0]");
    auto slots = skin.find("slot");
    if (slots == skin.end()) return;
    if (!slots->is_array()) Fail("\"slot\" must be a list", where + "/skin[0]");
    for (std::size_t k = 0; k < slots->size(); ++k) {
        const Json& sl = (*slots)[k];
        std::string at = where + "/skin[0]/slot[" + std::to_string(k) + "]";
        if (!sl.is_object()) Fail("a skin slot must be an object", at);
        std::string name = Text(sl, "name", at, true);
        std::int32_t index = indexOf(arm.slots, name);
        if (index < 0) Fail("the slot \"" + name + "\" is not one of the armature's", at);
        auto displays = sl.find("display");
        if (displays == sl.end()) continue;
        if (!displays->is_array()) Fail("\"display\" must be a list", at);
        for (std::size_t d = 0; d < displays->size(); ++d) {
            const Json& dj = (*displays)[d];
            std::string dat = at + "/display[" + std::to_string(d) + "]";
            if (!dj.is_object()) Fail("a display must be an object", dat);
            SkeletonData::DisplayData display;
            display.name = Text(dj, "path", dat, false);
            // "path" wins when it is there and not empty. Otherwise "name" becomes required.
            if (display.name.empty()) display.name = Text(dj, "name", dat, true);
            display.transform = TransformOf(dj, dat);
            // The position in this list is what displayIndex and the display timelines refer to,
            // so the order of the document must be kept. If a skin names a slot twice, the second
            // set continues the numbering of the first.
            arm.slots[static_cast<std::size_t>(index)].displays.push_back(std::move(display));
        }
    }
}

// The keys of one timeline: {"duration": frames, "tweenEasing": e, ...values}. read fills the
// values of one key.
template <class Read>
SkeletonData::Timeline TimelineOf(const Json& owner, const char* key, std::int32_t frameRate, bool tweens,
                                  const std::string& where, Read read) {
    SkeletonData::Timeline timeline;
    auto it = owner.find(key);
    if (it == owner.end()) return timeline;
    const std::string at = where + "/" + key;
    if (!it->is_array()) Fail(std::string("\"") + key + "\" must be a list", where);
    // The file gives each key a length and no start, so starts are summed up here. The sum is kept
    // in whole frames and divided afterwards, which avoids rounding errors that grow along the
    // timeline; it is 64 bits wide because many 32-bit lengths may add up to more. At 24 frames
    // per second, lengths 6, 12 and 6 start at 0, 0.25 and 0.75 seconds.
    std::int64_t frame = 0;
    for (std::size_t k = 0; k < it->size(); ++k) {
        const Json& f = (*it)[k];
        const std::string fat = at + "[" + std::to_string(k) + "]";
        if (!f.is_object()) Fail("a key must be an object", fat);
        SkeletonData::Frame out;
        // Lengths can't be negative, so key times never go down, as the binary search in
        // SampleTimeline requires. A key of length 0 shares its time with the next one, which then
        // takes precedence.
        const std::int32_t frames = Integer(f, "duration", fat, 1, 0);
        out.time = static_cast<float>(static_cast<double>(frame) / frameRate);
        out.duration = static_cast<float>(static_cast<double>(frames) / frameRate);
        frame += frames;
        if (tweens) {
            // An absent or null easing means that the key holds its values until the next one,
            // while 0 means an even tween. The two must not be confused.
            if (auto e = f.find("tweenEasing"); e != f.end() && !e->is_null()) {
                if (!e->is_number() || !std::isfinite(e->get<double>())) Fail("\"tweenEasing\" must be a number", fat);
                out.tween = true;
                out.easing = static_cast<float>(std::clamp(e->get<double>(), -2.0, 2.0));
            } else if (f.contains("curve")) {
                out.tween = true;  // a curve is drawn as a straight tween
            }
        }
        // read sees the key's JSON and its path, so that errors in the values name the exact key.
        read(f, out, fat);
        timeline.frames.push_back(out);
    }
    return timeline;
}

void ParseTimelines(const Json& an, const SkeletonData::ArmatureData& arm, SkeletonData::AnimationData& anim,
                    const std::string& where) {
    auto indexOf = [](const auto& list, const std::string& name) -> std::int32_t {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].name == name) return static_cast<std::int32_t>(i);
        return -1;
    };
    const double lo = -1e9;
    if (auto bones = an.find("bone"); bones != an.end()) {
        if (!bones->is_array()) Fail("\"bone\" must be a list", where);
        for (std::size_t k = 0; k < bones->size(); ++k) {
            const Json& b = (*bones)[k];
            const std::string at = where + "/bone[" + std::to_string(k) + "]";
            if (!b.is_object()) Fail("a bone timeline must be an object", at);
            SkeletonData::BoneTimeline t;
            const std::string name = Text(b, "name", at, true);
            t.bone = indexOf(arm.bones, name);
            // An unknown name is an error here, so the index stored in the timeline is valid for
            // the armature's bones.
            if (t.bone < 0) Fail("the bone \"" + name + "\" is not one of the armature's", at);
            // Values left out default to 0 for translation and rotation and to 1 for scale, the
            // amounts that leave the setup pose unchanged when Sample adds or multiplies them.
            t.translate = TimelineOf(b, "translateFrame", arm.frameRate, true, at, [&](const Json& f, SkeletonData::Frame& o, const std::string& w) {
                o.v[0] = static_cast<float>(Number(f, "x", w, 0, lo));
                o.v[1] = static_cast<float>(Number(f, "y", w, 0, lo));
            });
            t.rotate = TimelineOf(b, "rotateFrame", arm.frameRate, true, at, [&](const Json& f, SkeletonData::Frame& o, const std::string& w) {
                o.v[0] = static_cast<float>(Number(f, "rotate", w, 0, lo));
                o.v[1] = static_cast<float>(Number(f, "skew", w, 0, lo));
            });
            t.scale = TimelineOf(b, "scaleFrame", arm.frameRate, true, at, [&](const Json& f, SkeletonData::Frame& o, const std::string& w) {
                o.v[0] = static_cast<float>(Number(f, "x", w, 1, lo));
                o.v[1] = static_cast<float>(Number(f, "y", w, 1, lo));
            });
            // A bone with no keys at all is dropped, which spares a visit at every sample.
            if (!t.translate.empty() || !t.rotate.empty() || !t.scale.empty()) anim.boneTimelines.push_back(std::move(t));
        }
    }
    if (auto slots = an.find("slot"); slots != an.end()) {
        if (!slots->is_array()) Fail("\"slot\" must be a list", where);
        for (std::size_t k = 0; k < slots->size(); ++k) {
            const Json& sl = (*slots)[k];
            const std::string at = where + "/slot[" + std::to_string(k) + "]";
            if (!sl.is_object()) Fail("a slot timeline must be an object", at);
            SkeletonData::SlotTimeline t;
            const std::string name = Text(sl, "name", at, true);
            t.slot = indexOf(arm.slots, name);
            if (t.slot < 0) Fail("the slot \"" + name + "\" is not one of the armature's", at);
            // Displays don't tween: half way between image 0 and image 2 would otherwise show
            // image 1.
            t.display = TimelineOf(sl, "displayFrame", arm.frameRate, false, at, [&](const Json& f, SkeletonData::Frame& o, const std::string& w) {
                o.v[0] = static_cast<float>(Integer(f, "value", w, 0, -1));
            });
            t.color = TimelineOf(sl, "colorFrame", arm.frameRate, true, at, [&](const Json& f, SkeletonData::Frame& o, const std::string& w) {
                // A colour key without a value multiplies by 1 and so keeps the slot's setup
                // colour.
                o.v[0] = o.v[1] = o.v[2] = o.v[3] = 1.0f;
                if (auto v = f.find("value"); v != f.end()) ColorOf(*v, o.v, w);
            });
            if (!t.display.empty() || !t.color.empty()) anim.slotTimelines.push_back(std::move(t));
        }
    }
}

}  // namespace

std::shared_ptr<SkeletonData> ObjectDataParser::ParseSkeletonData(const Json& raw, float scale) {
    if (!raw.is_object()) throw InvalidCastError("skeleton data: the document is not a JSON object");
    auto data = std::make_shared<SkeletonData>();
    // The scale is stored for later use; positions are kept as the file gives them.
    data->scale = scale;
    data->name = Text(raw, "name", "document", false);
    // The version may be written as a text or a number, so anything but a text is kept in its JSON
    // form: 5 becomes "5".
    if (auto v = raw.find("version"); v != raw.end()) data->version = v->is_string() ? v->get<std::string>() : v->dump();
    data->frameRate = Integer(raw, "frameRate", "document", 24, 1);
    auto arms = raw.find("armature");
    // A document without armatures is accepted and gives data with an empty list.
    if (arms == raw.end()) return data;
    if (!arms->is_array()) Fail("\"armature\" must be a list", "document");
    for (std::size_t i = 0; i < arms->size(); ++i) {
        const Json& a = (*arms)[i];
        std::string where = "armature[" + std::to_string(i) + "]";
        if (!a.is_object()) Fail("an armature must be an object", where);
        SkeletonData::ArmatureData arm;
        arm.name = Text(a, "name", where, true);
        if (arm.name.empty()) Fail("\"name\" is empty", where);
        if (data->GetArmature(arm.name)) Fail("the armature \"" + arm.name + "\" appears twice", where);
        // An armature without a rate of its own takes the document's. Both are at least 1, so the
        // divisions by the rate below and in TimelineOf can't meet a zero.
        arm.frameRate = Integer(a, "frameRate", where, data->frameRate, 1);
        ParseSetupPose(a, arm, where);
        if (auto anims = a.find("animation"); anims != a.end()) {
            if (!anims->is_array()) Fail("\"animation\" must be a list", where);
            for (std::size_t k = 0; k < anims->size(); ++k) {
                const Json& an = (*anims)[k];
                std::string at = where + "/animation[" + std::to_string(k) + "]";
                if (!an.is_object()) Fail("an animation must be an object", at);
                SkeletonData::AnimationData anim;
                anim.name = Text(an, "name", at, true);
                if (anim.name.empty()) Fail("\"name\" is empty", at);
                if (arm.GetAnimation(anim.name)) Fail("the animation \"" + anim.name + "\" appears twice", at);
                anim.frames = Integer(an, "duration", at, 0, 0);
                // 48 frames at a rate of 24 last 2 seconds. This length is independent of the
                // keys' summed lengths; Sample clamps the time to it, so keys that lie beyond it
                // are not reached.
                anim.duration = static_cast<float>(anim.frames) / static_cast<float>(arm.frameRate);
                // 0 plays for ever. Negative counts are refused because they mean "as the
                // animation says" to Armature::Play, and this is the value that it would look up.
                anim.playTimes = Integer(an, "playTimes", at, 1, 0);
                anim.fadeInTime = static_cast<float>(Number(an, "fadeInTime", at, 0, 0));
                ParseTimelines(an, arm, anim, at);
                arm.animations.push_back(std::move(anim));
            }
        }
        // Unlike the other sections, entries of an unexpected shape are skipped without an error.
        // The first action with a text in "gotoAndPlay" wins. contains has to come before the
        // indexing, since looking up an absent key in a constant JSON object is not defined.
        if (auto actions = a.find("defaultActions"); actions != a.end() && actions->is_array()) {
            for (const auto& act : *actions) {
                if (act.is_object() && act.contains("gotoAndPlay") && act["gotoAndPlay"].is_string()) {
                    arm.defaultAnimation = act["gotoAndPlay"].get<std::string>();
                    break;
                }
            }
        }
        // This can be checked only now that all the animations are read. With no default given,
        // the first animation takes the role; an armature without animations keeps an empty name.
        if (!arm.defaultAnimation.empty() && !arm.GetAnimation(arm.defaultAnimation))
            Fail("the default animation \"" + arm.defaultAnimation + "\" is not one of its animations", where);
        if (arm.defaultAnimation.empty() && !arm.animations.empty()) arm.defaultAnimation = arm.animations.front().name;
        data->armatures.push_back(std::move(arm));
    }
    return data;
}

// Reads the atlas description alone: the image is named by imagePath and not opened. As with
// skeletons, the scale is recorded and the sizes are left as written.
std::shared_ptr<TextureAtlasData> ObjectDataParser::ParseTextureAtlasData(const Json& raw, float scale) {
    if (!raw.is_object()) throw InvalidCastError("texture atlas data: the document is not a JSON object");
    auto atlas = std::make_shared<TextureAtlasData>();
    atlas->scale = scale;
    atlas->name = Text(raw, "name", "atlas", false);
    atlas->imagePath = Text(raw, "imagePath", "atlas", false);
    // The minimum of 0 is checked while the value is still signed, so the conversion can't turn a
    // negative size into a huge one.
    atlas->width = static_cast<std::uint32_t>(Integer(raw, "width", "atlas", 0, 0));
    atlas->height = static_cast<std::uint32_t>(Integer(raw, "height", "atlas", 0, 0));
    auto subs = raw.find("SubTexture");
    if (subs == raw.end()) return atlas;
    if (!subs->is_array()) Fail("\"SubTexture\" must be a list", "atlas");
    for (std::size_t i = 0; i < subs->size(); ++i) {
        const Json& s = (*subs)[i];
        std::string where = "atlas/SubTexture[" + std::to_string(i) + "]";
        if (!s.is_object()) Fail("a sub-texture must be an object", where);
        TextureAtlasData::SubTexture sub;
        sub.name = Text(s, "name", where, true);
        sub.x = static_cast<float>(Number(s, "x", where, 0, 0));
        sub.y = static_cast<float>(Number(s, "y", where, 0, 0));
        sub.width = static_cast<float>(Number(s, "width", where, 0, 0));
        sub.height = static_cast<float>(Number(s, "height", where, 0, 0));
        if (auto r = s.find("rotated"); r != s.end()) {
            if (!r->is_boolean()) Fail("\"rotated\" must be true or false", where);
            sub.rotated = r->get<bool>();
        }
        // The frame is the image's size before its empty border was cut off. Either size is enough
        // to declare one, and the other falls back to the cut size: width 30, height 20 and
        // frameWidth 40 give a frame of 40 by 20. The offsets may be negative, and without a frame
        // size they are ignored.
        if (s.contains("frameWidth") || s.contains("frameHeight")) {
            sub.hasFrame = true;
            sub.frameX = static_cast<float>(Number(s, "frameX", where, 0, -1e9));
            sub.frameY = static_cast<float>(Number(s, "frameY", where, 0, -1e9));
            sub.frameWidth = static_cast<float>(Number(s, "frameWidth", where, sub.width, 0));
            sub.frameHeight = static_cast<float>(Number(s, "frameHeight", where, sub.height, 0));
        }
        atlas->subTextures.push_back(std::move(sub));
    }
    return atlas;
}

}  // namespace engine::skeletal
