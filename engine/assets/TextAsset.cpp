/*
 * Stores a file's bytes unchanged in a string, whether they arrive as text or as raw bytes.
 */
#include "engine/assets/TextAsset.h"

#include <utility>

namespace engine {

TextAsset::TextAsset(std::string text, std::string name) : Asset(std::move(name)), text_(std::move(text)) {}

TextAsset::TextAsset(Bytes bytes, std::string name) : Asset(std::move(name)), text_(bytes.begin(), bytes.end()) {}

// Swapping with an empty string releases the buffer, whereas clear may keep its capacity.
void TextAsset::OnDestroy() { std::string().swap(text_); }

}  // namespace engine
