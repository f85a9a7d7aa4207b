/*
 * Holds a block of bytes as an asset and frees it on destruction.
 */
#include "engine/assets/BytesAsset.h"

#include <utility>

namespace engine {

BytesAsset::BytesAsset(Bytes bytes, std::string name) : Asset(std::move(name)), bytes_(std::move(bytes)) {}

// Swapping with an empty buffer releases the storage, where clear() could keep its capacity.
void BytesAsset::OnDestroy() { Bytes().swap(bytes_); }

}  // namespace engine
