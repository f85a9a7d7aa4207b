/*
 * Collects named values and writes them as one request body, either URL-encoded pairs or multipart
 * parts. A binary field switches the whole form to multipart, text fields already added included.
 * contentType() and data() both go through boundary(), which swaps the boundary when a value
 * contains it. Call both after the last field is added, since a field added between them can leave
 * the header and the body with different boundaries.
 */
#include "engine/net/WebForm.h"

#include <algorithm>
#include <random>

#include "engine/core/Errors.h"

namespace engine {

namespace {

constexpr std::string_view Crlf = "\r\n";

// The prefix has 12 characters and the random tail 32, so a boundary is 44 long, within the 70
// that MIME allows.
std::string NewBoundary() {
    static constexpr char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    thread_local std::mt19937_64 rng{std::random_device{}()};
    // sizeof counts the closing NUL: 63 for 62 characters, so the last index to draw is 61.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string b = "QuillbayForm";
    for (int i = 0; i < 32; ++i) b += alphabet[pick(rng)];
    return b;
}

// A name or file name inside a quoted Content-Disposition parameter.
std::string QuotedParameter(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (char c : s) {
        if (c == '"') out += "%22";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out += c;
    }
    out += '"';
    return out;
}

bool Contains(const Bytes& haystack, std::string_view needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

void Append(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

}  // namespace

WebForm::WebForm() : boundary_(NewBoundary()) {}

void WebForm::AddField(std::string name, std::string value) {
    Field f;
    f.name = std::move(name);
    f.value = Bytes(value.begin(), value.end());
    fields_.push_back(std::move(f));
}

void WebForm::AddBinaryData(std::string name, Bytes data, std::string fileName, std::string mimeType) {
    // Checked before anything is stored, so a throw leaves the form as it was. data() writes the
    // type unescaped into a header line, where a line break would start a new header.
    if (mimeType.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        throw ArgumentError("the media type of field \"" + name + "\" holds a line break or NUL");
    Field f;
    f.name = std::move(name);
    f.value = std::move(data);
    f.fileName = std::move(fileName);
    f.mimeType = std::move(mimeType);
    f.binary = true;
    fields_.push_back(std::move(f));
    hasBinary_ = true;
}

std::string WebForm::UrlEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 0x7F. A literal + becomes %2B
    // and so stays distinct from a space.
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

void WebForm::EnsureBoundary() const {
    // A replacement is tested against all values again, since it could clash too.
    for (;;) {
        std::string delimiter = "--" + boundary_;
        bool clash = std::any_of(fields_.begin(), fields_.end(), [&](const Field& f) { return Contains(f.value, delimiter); });
        if (!clash) return;
        boundary_ = NewBoundary();
    }
}

const std::string& WebForm::boundary() const {
    EnsureBoundary();
    return boundary_;
}

std::string WebForm::contentType() const {
    if (!hasBinary_) return "application/x-www-form-urlencoded";
    return "multipart/form-data; boundary=\"" + boundary() + "\"";
}

std::vector<std::pair<std::string, std::string>> WebForm::headers() const { return {{"Content-Type", contentType()}}; }

Bytes WebForm::data() const {
    Bytes out;
    if (!hasBinary_) {
        // Two fields a = "1 2" and b = "x&y" give a=1+2&b=x%26y.
        bool first = true;
        for (const Field& f : fields_) {
            if (!first) out.push_back('&');
            first = false;
            Append(out, UrlEncode(f.name));
            out.push_back('=');
            Append(out, UrlEncode(std::string_view(reinterpret_cast<const char*>(f.value.data()), f.value.size())));
        }
        return out;
    }
    // Settled before the first byte is written; nothing below calls boundary() again, so the
    // reference keeps its value through the loop.
    const std::string& b = boundary();
    for (const Field& f : fields_) {
        Append(out, "--");
        Append(out, b);
        Append(out, Crlf);
        Append(out, "Content-Disposition: form-data; name=");
        Append(out, QuotedParameter(f.name));
        if (f.binary && !f.fileName.empty()) {
            Append(out, "; filename=");
            Append(out, QuotedParameter(f.fileName));
        }
        Append(out, Crlf);
        Append(out, "Content-Type: ");
        if (!f.binary) Append(out, "text/plain; charset=utf-8");
        else Append(out, f.mimeType.empty() ? std::string_view("application/octet-stream") : std::string_view(f.mimeType));
        Append(out, Crlf);
        Append(out, Crlf);
        // The value goes out raw, which is why EnsureBoundary() searches the values. The CRLF
        // after it belongs to the next delimiter, not to the value.
        out.insert(out.end(), f.value.begin(), f.value.end());
        Append(out, Crlf);
    }
    Append(out, "--");
    Append(out, b);
    Append(out, "--");
    Append(out, Crlf);
    return out;
}

}  // namespace engine
