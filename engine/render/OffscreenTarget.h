#pragma once
// A drawing target without a window: a 32-bit RGBA surface and SDL's software renderer over
// it. Needs no display and no video driver. Pixels and PNG files read what was drawn last.
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Surface;

namespace engine {

class OffscreenTarget {
public:
    // width and height at least 1 (engine::ArgumentOutOfRangeError otherwise); raises
    // engine::InvalidOperationError when SDL cannot make the surface or the renderer.
    OffscreenTarget(int width, int height);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    SDL_Renderer* renderer() const { return renderer_; }

    // Pixels as 8-bit R, G, B, A, rows from the top.
    std::vector<std::uint8_t> Pixels() const;
    // Writes the pixels as a PNG file; false with error set when it cannot be written.
    bool WritePng(const std::string& path, std::string* error = nullptr) const;

private:
    int width_;
    int height_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

// What a renderer shows now, as R, G, B, A rows from the top (empty when SDL cannot read it).
std::vector<std::uint8_t> ReadRendererPixels(SDL_Renderer* renderer, int* width, int* height);
// RGBA rows from the top to a PNG file; false with error set when it cannot be written.
bool WritePng(const std::string& path, const std::uint8_t* rgba, int width, int height, std::string* error = nullptr);
// What a renderer shows now, to a PNG file.
bool WriteRendererPng(SDL_Renderer* renderer, const std::string& path, std::string* error = nullptr);

}  // namespace engine
