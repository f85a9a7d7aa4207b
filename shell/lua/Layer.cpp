/*
 * Resolves the three sorting layer ids by name and keeps them for the rest of the run. The first
 * call to any of the accessors fills all three through Once; later calls return the stored
 * numbers.
 */
#include "shell/lua/Layer.h"

#include <algorithm>
#include <string>

#include "engine/log/Log.h"
#include "engine/ui/Canvas.h"

namespace Framework {

namespace {

std::int32_t Lookup(const char* name) {
    const auto& layers = engine::Canvas::SortingLayers();
    if (std::find(layers.begin(), layers.end(), name) == layers.end()) {
        std::string all;
        for (const auto& l : layers) all += (all.empty() ? "" : ", ") + l;
        engine::Log::Error(std::string("Layer: the sorting layer \"") + name + "\" is not one of the project's (" + all +
                           "); it reads as \"Default\"");
    }
    return engine::Canvas::SortingLayerValue(name);
}

struct Ids {
    std::int32_t defaultId = Lookup("Default");
    std::int32_t ui = Lookup("UI");
    std::int32_t sceneMovie = Lookup("SceneMovie");
};

const Ids& Once() {
    // Initialised on the first call, so the layer list has to be in place by then; a later change
    // to it is not seen here.
    static const Ids ids;
    return ids;
}

}  // namespace

std::int32_t Layer::SortingLayer_Default() { return Once().defaultId; }
std::int32_t Layer::SortingLayer_UI() { return Once().ui; }
std::int32_t Layer::SortingLayer_SceneMovie() { return Once().sceneMovie; }

}  // namespace Framework
