/*
 * Makes a surface with a software renderer drawing into it, and turns pixels into PNG files.
 * Pixels reads the target's own surface, while ReadRendererPixels asks a given renderer for its
 * output. Both give tightly packed RGBA rows, which the free WritePng encodes in memory and then
 * saves through a temporary file. File and read failures come back as false with a message,
 * whereas a target that cannot be made throws.
 */
#include "engine/render/OffscreenTarget.h"

#include <SDL2/SDL.h>
#include <stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/core/Errors.h"

namespace engine {

OffscreenTarget::OffscreenTarget(int width, int height) : width_(width), height_(height) {
    if (width < 1 || height < 1)
        throw ArgumentOutOfRangeError("an off-screen target must be at least 1 x 1 pixels, not " + std::to_string(width) +
                                      " x " + std::to_string(height));
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) throw InvalidOperationError(std::string("SDL could not make the off-screen surface: ") + SDL_GetError());
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) {
        // The message is copied before any further SDL call can replace it. The surface must be
        // freed here, since a destructor does not run for an object whose constructor throws.
        std::string why = SDL_GetError();
        SDL_FreeSurface(surface_);
        throw InvalidOperationError("SDL could not make the software renderer: " + why);
    }
}

OffscreenTarget::~OffscreenTarget() {
    // The renderer goes first because it draws into the surface.
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

std::vector<std::uint8_t> OffscreenTarget::Pixels() const {
    // Widening before the multiplication keeps large sizes from overflowing int. A 3 x 2 target
    // needs 3 * 2 * 4 = 24 bytes.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    // Source rows are stepped by the surface's pitch, which may include padding, and output rows
    // by exactly width * 4 bytes. RGBA32 means the byte order R, G, B, A on any machine.
    SDL_ConvertPixels(width_, height_, surface_->format->format, surface_->pixels, surface_->pitch, SDL_PIXELFORMAT_RGBA32,
                      out.data(), width_ * 4);
    return out;
}

bool OffscreenTarget::WritePng(const std::string& path, std::string* error) const {
    std::vector<std::uint8_t> px = Pixels();
    return engine::WritePng(path, px.data(), width_, height_, error);
}

std::vector<std::uint8_t> ReadRendererPixels(SDL_Renderer* renderer, int* width, int* height) {
    int w = 0, h = 0;
    if (!renderer || SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w < 1 || h < 1) return {};
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, out.data(), w * 4) != 0) return {};
    if (width) *width = w;
    if (height) *height = h;
    return out;
}

namespace {
// The PNG encoder may hand over its output in several pieces, so each one is appended to the
// vector passed as context.
void AppendTo(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}
}  // namespace

bool WritePng(const std::string& path, const std::uint8_t* rgba, int width, int height, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "cannot write " + path + ": " + why;
        return false;
    };
    if (!rgba || width < 1 || height < 1) return fail("there are no pixels");
    std::vector<std::uint8_t> png;
    if (!stbi_write_png_to_func(AppendTo, &png, width, height, 4, rgba, width * 4)) return fail("PNG encoding failed");
    // Written beside the target and renamed, so a reader never sees half a file.
    const std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return fail(std::strerror(errno));
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose stands first in the expression so the file is closed even after a short write. Its
    // result counts too, because buffered bytes may fail to reach the disk only then.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        // The reason is taken from errno before remove can overwrite it.
        std::string why = std::strerror(errno);
        std::remove(temp.c_str());
        return fail(why);
    }
    return true;
}

bool WriteRendererPng(SDL_Renderer* renderer, const std::string& path, std::string* error) {
    int w = 0, h = 0;
    std::vector<std::uint8_t> px = ReadRendererPixels(renderer, &w, &h);
    if (px.empty()) {
        if (error) *error = "cannot write " + path + ": the renderer's pixels cannot be read (" + SDL_GetError() + ")";
        return false;
    }
    return WritePng(path, px.data(), w, h, error);
}

}  // namespace engine
