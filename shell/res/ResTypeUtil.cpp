/*
 * Classifies addresses purely by their text, without touching any file.
 */
#include "shell/res/ResTypeUtil.h"

namespace Framework {

// The result is a view into path and is valid only as long as the caller's characters are.
std::string_view ResTypeUtil::GetExtension(std::string_view path) {
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == path.size()) return {};
    const auto slash = path.rfind('/');
    // Here the dot belongs to a directory: in "a.b/c" the dot is at 1 and the slash at 3, so there
    // is no extension, while "ui/bg.png" gives ".png".
    if (slash != std::string_view::npos && slash > dot) return {};
    return path.substr(dot);
}

ResType ResTypeUtil::GetFileResType(std::string_view path) {
    const std::string_view ext = GetExtension(path);
    if (ext == ".ab") return ResType::Bundle;
    if (ext == ".jpg" || ext == ".png") return ResType::Texture;
    if (ext == ".txt" || ext == ".json") return ResType::Text;
    if (ext == ".prefab") return ResType::Template;
    if (ext == ".mat") return ResType::Material;
    if (ext == ".bytes" || ext == ".asset") return ResType::Bytes;
    if (ext == ".mp3" || ext == ".wav") return ResType::AudioClip;
    if (ext == ".mp4" || ext == ".avi") return ResType::VideoClip;
    return ResType::Text;
}

}  // namespace Framework
