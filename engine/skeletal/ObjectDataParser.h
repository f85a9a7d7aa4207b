#pragma once
// The JSON forms of skeleton and texture-atlas data.
//
// Skeleton: {"name": "Hero", "version": "5.5", "frameRate": 24,
//            "armature": [{"name": "Hero", "frameRate": 24,
//                          "defaultActions": [{"gotoAndPlay": "idle"}],
//                          "animation": [{"name": "idle", "duration": 24, "playTimes": 0}]}]}
//   "duration" counts frames of the armature's frame rate (which defaults to the file's, and
//   that to 24); "playTimes" 0 loops for ever and defaults to 1. The default animation is the
//   one "defaultActions" plays, else the first. Other keys (bones, slots, timelines) are
//   accepted and not read.
// Atlas:    {"name": "Hero", "imagePath": "Hero_tex.png", "width": 512, "height": 256,
//            "SubTexture": [{"name": "head", "x": 0, "y": 0, "width": 64, "height": 64,
//                            "frameX": -2, "frameY": -2, "frameWidth": 68, "frameHeight": 68,
//                            "rotated": false}]}
//
// Parsing is pure: safe on any thread. Shape errors raise engine::DecodeError naming the key.
#include <memory>

#include "engine/core/Json.h"
#include "engine/skeletal/SkeletonData.h"
#include "engine/skeletal/TextureAtlasData.h"

namespace engine::skeletal {

class ObjectDataParser {
public:
    static std::shared_ptr<SkeletonData> ParseSkeletonData(const Json& raw, float scale = 1.0f);
    static std::shared_ptr<TextureAtlasData> ParseTextureAtlasData(const Json& raw, float scale = 1.0f);
};

}  // namespace engine::skeletal
