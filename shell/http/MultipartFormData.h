#pragma once
// Writes a multipart/form-data request body part by part into a byte stream. Each part is
// written whole, with the delimiter that follows it, as soon as it is added, so the stream
// always holds a body that needs only its closing delimiter. The request that owns the builder
// sends "multipart/form-data;boundary=" + Boundary() and takes GetSendBody() as its body.
#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Bytes.h"

namespace Framework {

class MultipartFormData {
public:
    // A growable, seekable in-memory byte stream.
    class Stream {
    public:
        std::int64_t Length() const;
        std::int64_t Position() const;
        // Moves the position within [0, Length()].
        void SetPosition(std::int64_t position);
        // Cuts or zero-extends the stream; the position stays within the new length.
        void SetLength(std::int64_t length);
        // Writes at the position, overwriting or growing the stream, and moves past the bytes.
        void Write(const std::uint8_t* data, std::size_t count);
        void Write(const engine::Bytes& data) { Write(data.data(), data.size()); }
        // Reads up to count bytes from the position; 0 at the end.
        std::size_t Read(std::uint8_t* out, std::size_t count);
        const engine::Bytes& Data() const;
        // Frees the buffer; every later use raises engine::InvalidOperationError.
        void Dispose();
        bool IsDisposed() const { return _disposed; }

    private:
        void CheckOpen() const;
        engine::Bytes _data;
        std::size_t _position = 0;
        bool _disposed = false;
    };

    // Turns a UTF-8 text into the bytes of a text encoding.
    using Encoding = std::function<engine::Bytes(std::string_view text)>;
    static engine::Bytes Utf8Bytes(std::string_view text) { return engine::ToBytes(text); }

    MultipartFormData();
    explicit MultipartFormData(Encoding encoding);
    MultipartFormData(std::shared_ptr<Stream> dataStream, Encoding encoder);
    MultipartFormData(const MultipartFormData&) = delete;
    MultipartFormData& operator=(const MultipartFormData&) = delete;

    // "FormBoundary" + the local date and time in 100-ns ticks since 0001-01-01, upper-case hex.
    const std::string& Boundary() const { return boundary; }
    std::int64_t Length() const;
    const engine::Bytes& InternalBoundaryBytes() const { return internalBoundaryBytes; }

    // Plain parts. The range form refuses (engine::ArgumentOutOfRangeError, nothing written)
    // a length above value.size() - start, a length below start, and negative numbers.
    MultipartFormData& AddParameter(std::string_view key, std::string_view value);
    MultipartFormData& AddParameter(std::string_view key, const engine::Bytes& value);
    MultipartFormData& AddParameter(std::string_view key, const engine::Bytes& value, std::int32_t start);
    MultipartFormData& AddParameter(std::string_view key, const engine::Bytes& value, std::int32_t start,
                                    std::int32_t length);

    // File parts. A file name holding \ / ? or " is refused with engine::ArgumentError, a range
    // outside value with engine::ArgumentOutOfRangeError; nothing is written then. An empty
    // media type is sent as "application/octet-stream".
    MultipartFormData& AddFileObject(std::string_view key, std::string_view fileName, const engine::Bytes& value,
                                     std::string_view mediaType);
    MultipartFormData& AddFileObject(std::string_view key, std::string_view fileName, const engine::Bytes& value,
                                     std::int32_t start, std::string_view mediaType);
    MultipartFormData& AddFileObject(std::string_view key, std::string_view fileName, const engine::Bytes& value,
                                     std::int32_t start, std::int32_t length, std::string_view mediaType);
    // The whole content of stream, read from its beginning.
    MultipartFormData& AddFileObject(std::string_view key, std::string_view fileObjName, Stream& stream,
                                     std::string_view mediaType);
    MultipartFormData& AddFileObject(std::string_view key, std::string_view fileObjName, std::istream& stream,
                                     std::string_view mediaType);

    // Replaces the delimiter after the last part by the closing delimiter. A second End() does
    // nothing; parts cannot be added after End() (engine::InvalidOperationError).
    MultipartFormData& End();

    Stream& GetDataStream();
    // A copy of the whole stream, read from position 0 in chunks of min(bufferSize, length)
    // bytes; the position is left at the end, so later parts are appended.
    engine::Bytes GetDataBytes(std::int32_t bufferSize);
    // The body to send: the stream with its closing delimiter, the stream itself left as it
    // is. A form without parts gives "--" + boundary + "--" CR LF.
    engine::Bytes GetSendBody();

    // Disposes of the stream; every later use raises engine::InvalidOperationError.
    void Dispose();

private:
    void CheckUsable() const;
    void CheckOpenForParts() const;
    void WriteText(std::string_view text);
    void WriteDelimiter();
    void WriteOpeningIfFirst();

    int flag = 0;
    std::string boundary;
    std::shared_ptr<Stream> formStream;
    Encoding encoding;
    engine::Bytes newLineBytes;
    engine::Bytes internalBoundaryBytes;
    engine::Bytes internalBoundaryStartOrEndBytes;
    bool _ended = false;
    bool _disposed = false;

    static constexpr engine::Bytes (*utf8_encodings)(std::string_view) = &Utf8Bytes;
    static constexpr std::array<char, 4> invald_file_name_chars{'\\', '/', '?', '"'};
};

}  // namespace Framework
