/*
 * Moves a clip's encoded bytes in, and swaps them out on destruction.
 */
#include "engine/assets/VideoClip.h"

#include <utility>

namespace engine {

VideoClip::VideoClip(Bytes bytes, std::string name) : Asset(std::move(name)), bytes_(std::move(bytes)) {}

void VideoClip::OnDestroy() { Bytes().swap(bytes_); }

}  // namespace engine
