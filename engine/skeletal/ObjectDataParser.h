#pragma once
// The JSON forms of skeleton and texture-atlas data.
//
// Skeleton: {"name": "Hero", "version": "5.5", "frameRate": 24,
//            "armature": [{"name": "Hero", "frameRate": 24,
//                          "bone": [{"name": "root"}, {"name": "head", "parent": "root",
//                                    "transform": {"x": 0, "y": -20, "skX": 0, "skY": 0, "scX": 1, "scY": 1}}],
//                          "slot": [{"name": "head", "parent": "head", "displayIndex": 0, "color": {"aM": 100}}],
//                          "skin": [{"slot": [{"name": "head", "display": [{"name": "head", "transform": {...}}]}]}],
//                          "defaultActions": [{"gotoAndPlay": "idle"}],
//                          "animation": [{"name": "idle", "duration": 24, "playTimes": 0, "fadeInTime": 0.2,
//                            "bone": [{"name": "head",
//                                      "translateFrame": [{"duration": 12, "tweenEasing": 0, "x": 0, "y": 0}, ...],
//                                      "rotateFrame": [{"duration": 12, "tweenEasing": 0, "rotate": 10, "skew": 0}],
//                                      "scaleFrame": [{"duration": 12, "tweenEasing": 0, "x": 1, "y": 1}]}],
//                            "slot": [{"name": "head", "displayFrame": [{"duration": 20, "value": 0}, {"value": -1}],
//                                      "colorFrame": [{"duration": 12, "tweenEasing": 0, "value": {"aM": 50}}]}]}]}]}
//   "duration" counts frames of the armature's frame rate (which defaults to the file's, and
//   that to 24); "playTimes" 0 loops for ever and defaults to 1. The default animation is the
//   one "defaultActions" plays, else the first. A key's "duration" defaults to 1; a key
//   without "tweenEasing" (or with null) holds its values, "tweenEasing" 0 tweens straight and
//   other values blend in an ease-in-out curve by that weight (clamped to -2..2). Colours are
//   multipliers in percent. Other keys are accepted and not read.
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
