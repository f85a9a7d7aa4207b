#pragma once
// The engine's web form encoder: named fields in the order they were added, encoded as a
// request body with the matching "Content-Type" header.
//
// While the form holds only text fields it is "application/x-www-form-urlencoded":
// name=value pairs joined by "&", with RFC 3986 unreserved characters (A-Z a-z 0-9 - . _ ~)
// kept, a space written as "+", and every other byte of the UTF-8 text as "%XX" (upper-case
// hex). An empty form is an empty body.
//
// Once it holds binary data it is "multipart/form-data" with a boundary of its own, quoted in
// the header (multipart/form-data; boundary="..."):
//   --B CRLF
//   Content-Disposition: form-data; name="key"[; filename="file"] CRLF
//   Content-Type: text/plain; charset=utf-8 | <media type> | application/octet-stream CRLF
//   CRLF
//   value CRLF
//   ... next part ...
//   --B-- CRLF
// In names and file names the characters '"', CR and LF are written as %22, %0D and %0A, so
// that a name can never end its quoted string or its header line. The boundary is random and
// replaced by a fresh one should a value ever contain it.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Bytes.h"

namespace engine {

class WebForm {
public:
    WebForm();

    void AddField(std::string name, std::string value);
    // A binary field; fileName may be empty (no filename parameter), mimeType empty means
    // "application/octet-stream"; a media type holding CR, LF or NUL throws ArgumentError.
    void AddBinaryData(std::string name, Bytes data, std::string fileName = {}, std::string mimeType = {});

    bool IsMultipart() const { return hasBinary_; }
    std::size_t FieldCount() const { return fields_.size(); }

    // The encoded body and its content type; both reflect the fields added so far.
    Bytes data() const;
    std::string contentType() const;
    // The headers the body needs: one "Content-Type".
    std::vector<std::pair<std::string, std::string>> headers() const;
    // The multipart boundary (fixed unless a value happens to contain it).
    const std::string& boundary() const;

    // One name or value as the URL-encoded form writes it.
    static std::string UrlEncode(std::string_view text);

private:
    struct Field {
        std::string name;
        Bytes value;
        std::string fileName;
        std::string mimeType;
        bool binary = false;
    };
    void EnsureBoundary() const;

    std::vector<Field> fields_;
    bool hasBinary_ = false;
    mutable std::string boundary_;
};

}  // namespace engine
