#pragma once
// The numbered messages of the host. The numbers travel in the message strings and are fixed.
// Values outside the list (the gate codes 24 and 25, or numbers of a newer host) are valid
// values of the type as well: messages of any number reach the listeners of that number.
#include <cstdint>

namespace Tovik {

enum class NativeMessageType : std::int32_t {
    TakePhoto = 2,
    WXLoginSuccess = 30,
    WXSendMsgComplete = 32,
    WXSubscribeSuccess = 33,
    H5ShareStaticImage = 40,
    XiaoDuLogin = 50,
    XiaoDuInfo = 51,
    XiaoDuDeepLink = 52,
    TovikStatOnEvent = 60,
    ShowOppoLoginBtn = 70,
    OppoLoginCallback = 71,
    OppoBindCallback = 72,
    PrivacyAgree = 73,  // sent without payload
    Oaid = 74,          // payload: OAID "^" HwTrackId
};

}  // namespace Tovik
