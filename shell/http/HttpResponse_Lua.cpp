/*
 * Fills the response from a finished web request; each Decode replaces whatever an earlier one
 * left.
 */
#include "shell/http/HttpResponse_Lua.h"

#include "engine/net/WebRequest.h"

namespace Framework {

void HttpResponse_Lua::Decode(const engine::WebRequest& webRequest) {
    _text = webRequest.text();
    _bytes = webRequest.data();
    _contentType = webRequest.GetResponseHeader("Content-Type").value_or(DefaultContentType);
}

}  // namespace Framework
