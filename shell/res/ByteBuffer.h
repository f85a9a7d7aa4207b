#pragma once
// A byte stream with a writer or a reader over it, in the encoding of the directory archive:
//   32-bit integer  4 bytes, little-endian, two's complement
//   string          one unsigned length byte L, then L bytes of UTF-8 (at most 255 bytes)
//   bytes           a signed 32-bit little-endian count N, then N bytes
//
// A buffer made without arguments writes; a buffer made over bytes reads. Reading never goes
// past the end: a read that needs more bytes than remain, or a negative count, raises
// engine::DecodeError naming the offset and leaves the position where it was. Using a closed
// buffer, writing to a reader or reading from a writer raises engine::InvalidOperationError.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/Bytes.h"

namespace Framework {

class ByteBuffer {
public:
    // Empty stream, ready for writing.
    ByteBuffer();
    // Stream over data (kept by the buffer), ready for reading.
    explicit ByteBuffer(engine::Bytes data);
    // Stream over bytes that the caller keeps alive and unchanged while the buffer reads them.
    static ByteBuffer Over(std::span<const std::uint8_t> data);

    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    // Writing. WriteString raises engine::ArgumentOutOfRangeError for a text over 255 bytes,
    // WriteBytes for more than 2^31 - 1 bytes.
    void WriteInt32(std::int32_t value);
    void WriteString(std::string_view text);
    void WriteBytes(std::span<const std::uint8_t> bytes);

    // Reading. The View forms return the bytes in place (valid while the stream is), without
    // a copy. ReadString returns the bytes as they are stored (UTF-8 is not checked here).
    std::int32_t ReadInt32();
    std::string ReadString();
    std::string_view ReadStringView();
    engine::Bytes ReadBytes();
    std::span<const std::uint8_t> ReadBytesView();
    // The next count bytes as they are (no count before them), in place.
    std::span<const std::uint8_t> ReadSpan(std::size_t count);

    // A copy of everything written so far (writer only).
    engine::Bytes ToBytes() const;
    // Closes the writer or reader and forgets the stream. Closing twice does nothing.
    void Close();

    bool IsReading() const { return _mode == Mode::Read; }
    bool IsClosed() const { return _mode == Mode::Closed; }
    // Reader: bytes read so far and bytes left. Writer: bytes written (Remaining is 0).
    std::size_t Position() const;
    std::size_t Remaining() const;

private:
    enum class Mode { Write, Read, Closed };

    void RequireWriter(const char* operation) const;
    void RequireReader(const char* operation) const;
    // The next n bytes of the reader, after checking that they are there; advances past them.
    const std::uint8_t* Take(std::size_t n, const char* what);

    Mode _mode;
    engine::Bytes _stream;                  // written bytes, or the owned bytes being read
    std::span<const std::uint8_t> _reader;  // what is being read (into _stream or the caller's)
    std::size_t _position = 0;
};

}  // namespace Framework
