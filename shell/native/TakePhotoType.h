#pragma once
// The photo requests the host takes (PhotoService.takePhoto); the values equal their names.
namespace Tovik {

struct TakePhotoType {
    static constexpr const char* SelectFromPhone = "SelectFromPhone";
    static constexpr const char* TakePhoto = "TakePhoto";
    static constexpr const char* TakePhotoORC = "TakePhotoORC";
};

}  // namespace Tovik
