/*
 * Implements a byte stream that is either written at its end or read through a span with a moving
 * position. The mode decides which calls are allowed: each public read or write checks it first,
 * and closing or moving from a buffer sets it to Closed. Reads go through Take, the one place that
 * checks the bounds and advances. Compound reads remember their start and go back to it on
 * failure, so a caller can rely on the position after an error.
 */
#include "shell/res/ByteBuffer.h"

#include <cstring>
#include <limits>
#include <utility>

#include "engine/core/Errors.h"

namespace Framework {

ByteBuffer::ByteBuffer() : _mode(Mode::Write) {}

// _stream is declared before _reader and so is initialised first; the span is therefore taken over
// the stored bytes and not over the moved-from argument.
ByteBuffer::ByteBuffer(engine::Bytes data) : _mode(Mode::Read), _stream(std::move(data)), _reader(_stream) {}

// _stream stays empty here and the span points at the caller's memory, so moving the buffer does
// not move the bytes.
ByteBuffer ByteBuffer::Over(std::span<const std::uint8_t> data) {
    ByteBuffer b;
    b._mode = Mode::Read;
    b._reader = data;
    return b;
}

// A moved vector keeps its storage, so a reader over owned bytes stays valid in its new home.
ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : _mode(other._mode), _stream(std::move(other._stream)), _reader(other._reader), _position(other._position) {
    // The source is closed, so it cannot read through a span whose bytes now belong to another
    // buffer.
    other._mode = Mode::Closed;
    other._stream.clear();
    other._reader = {};
    other._position = 0;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    // Without this test, self-assignment would clear the buffer's own stream and reader.
    if (this != &other) {
        _mode = std::exchange(other._mode, Mode::Closed);
        _stream = std::move(other._stream);
        other._stream.clear();
        _reader = std::exchange(other._reader, {});
        _position = std::exchange(other._position, 0);
    }
    return *this;
}

void ByteBuffer::RequireWriter(const char* operation) const {
    // Closed is tested first, otherwise a closed buffer would be reported as one made for reading.
    if (_mode == Mode::Closed) throw engine::InvalidOperationError(std::string("ByteBuffer.") + operation + ": the buffer is closed");
    if (_mode != Mode::Write) throw engine::InvalidOperationError(std::string("ByteBuffer.") + operation + ": the buffer was made for reading");
}

void ByteBuffer::RequireReader(const char* operation) const {
    if (_mode == Mode::Closed) throw engine::InvalidOperationError(std::string("ByteBuffer.") + operation + ": the buffer is closed");
    if (_mode != Mode::Read) throw engine::InvalidOperationError(std::string("ByteBuffer.") + operation + ": the buffer was made for writing");
}

const std::uint8_t* ByteBuffer::Take(std::size_t n, const char* what) {
    // _position never exceeds the reader's size, so this cannot wrap. Comparing n with what is
    // left also avoids the overflow that _position + n could have.
    const std::size_t left = _reader.size() - _position;
    if (n > left)
        throw engine::DecodeError(std::string("ByteBuffer: ") + what + " at offset " + std::to_string(_position) + " needs " +
                                  std::to_string(n) + " bytes, only " + std::to_string(left) + " remain");
    const std::uint8_t* p = _reader.data() + _position;
    _position += n;
    return p;
}

// ---- writing ----------------------------------------------------------------------------

void ByteBuffer::WriteInt32(std::int32_t value) {
    RequireWriter("WriteInt32");
    // Shifting the unsigned form gives the two's complement bytes: -2 becomes 0xFFFFFFFE and is
    // stored as FE FF FF FF.
    const auto u = static_cast<std::uint32_t>(value);
    const std::uint8_t le[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
                                static_cast<std::uint8_t>(u >> 24)};
    _stream.insert(_stream.end(), le, le + 4);
}

void ByteBuffer::WriteString(std::string_view text) {
    RequireWriter("WriteString");
    // Tested before anything is appended, so a rejected text leaves the stream unchanged and the
    // length fits its single byte.
    if (text.size() > 255)
        throw engine::ArgumentOutOfRangeError("ByteBuffer.WriteString: a text holds at most 255 bytes, this one has " +
                                              std::to_string(text.size()));
    _stream.push_back(static_cast<std::uint8_t>(text.size()));
    _stream.insert(_stream.end(), text.begin(), text.end());
}

void ByteBuffer::WriteBytes(std::span<const std::uint8_t> bytes) {
    RequireWriter("WriteBytes");
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw engine::ArgumentOutOfRangeError("ByteBuffer.WriteBytes: at most 2147483647 bytes, got " + std::to_string(bytes.size()));
    // Three bytes of data take seven in the stream: 03 00 00 00 and then the data.
    WriteInt32(static_cast<std::int32_t>(bytes.size()));
    _stream.insert(_stream.end(), bytes.begin(), bytes.end());
}

engine::Bytes ByteBuffer::ToBytes() const {
    RequireWriter("ToBytes");
    return _stream;
}

// ---- reading ----------------------------------------------------------------------------

std::int32_t ByteBuffer::ReadInt32() {
    RequireReader("ReadInt32");
    const std::uint8_t* p = Take(4, "a 32-bit integer");
    // Each byte is widened to unsigned before its shift, as shifting a promoted int by 24 could
    // reach the sign bit.
    const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                            static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    return static_cast<std::int32_t>(u);
}

std::string_view ByteBuffer::ReadStringView() {
    RequireReader("ReadString");
    // Saved because the length byte is consumed before the text is checked. With length 5 at
    // offset 10 and three bytes after it, the position reaches 11 and is put back to 10.
    const std::size_t start = _position;
    const std::size_t length = *Take(1, "a string length");
    try {
        const std::uint8_t* p = Take(length, "a string");
        return {reinterpret_cast<const char*>(p), length};
    } catch (...) {
        _position = start;
        throw;
    }
}

std::string ByteBuffer::ReadString() { return std::string(ReadStringView()); }

std::span<const std::uint8_t> ByteBuffer::ReadBytesView() {
    RequireReader("ReadBytes");
    const std::size_t start = _position;
    const std::int32_t count = ReadInt32();
    // Must precede the cast to size_t, which would turn -1 into an enormous count. The position is
    // restored by hand because ReadInt32 has already moved it by four.
    if (count < 0) {
        _position = start;
        throw engine::DecodeError("ByteBuffer: negative byte count " + std::to_string(count) + " at offset " + std::to_string(start));
    }
    try {
        const std::uint8_t* p = Take(static_cast<std::size_t>(count), "a byte block");
        return {p, static_cast<std::size_t>(count)};
    } catch (...) {
        _position = start;
        throw;
    }
}

std::span<const std::uint8_t> ByteBuffer::ReadSpan(std::size_t count) {
    RequireReader("ReadSpan");
    // A single Take needs no restoring, since it throws before it advances.
    return {Take(count, "a byte block"), count};
}

engine::Bytes ByteBuffer::ReadBytes() {
    const auto view = ReadBytesView();
    return engine::Bytes(view.begin(), view.end());
}

// ---- state ------------------------------------------------------------------------------

void ByteBuffer::Close() {
    _mode = Mode::Closed;
    // Swapping with an empty vector gives the storage back, where clear() would keep the capacity.
    // Views returned earlier from an owned stream end here.
    engine::Bytes().swap(_stream);
    _reader = {};
    _position = 0;
}

// Writing does not move _position, so a writer reports its stream size; a closed buffer reports 0.
std::size_t ByteBuffer::Position() const { return _mode == Mode::Write ? _stream.size() : _position; }

std::size_t ByteBuffer::Remaining() const { return _mode == Mode::Read ? _reader.size() - _position : 0; }

}  // namespace Framework
