/*
 * Builds a multipart form body in a byte stream that can be repositioned, cut and grown. The
 * shorter AddParameter and AddFileObject forms work out a range or gather the bytes of a source,
 * then pass them on to the form that checks the range and writes the part. The boundary delimiter
 * written after a part also serves as the opening of the next one. The body is closed in one of
 * two ways: End rewrites the last delimiter inside the stream and bars further parts, while
 * GetSendBody completes a copy and leaves the form open.
 */
#include "shell/http/MultipartFormData.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

#include "engine/core/Errors.h"

namespace Framework {

namespace {

constexpr std::int32_t kStreamChunk = 4096;
// 100-ns ticks from 0001-01-01 to 1970-01-01.
constexpr std::int64_t kTicksAtUnixEpoch = 621355968000000000LL;
constexpr std::int64_t kTicksPerSecond = 10000000LL;

// The system clock counts from 1970 in UTC, so the epoch constant moves the count to year 1 and
// the zone offset turns it into local time. Two hours east of UTC, tm_gmtoff is 7200, which adds
// 72,000,000,000 ticks.
std::int64_t LocalTicksNow() {
    const auto now = std::chrono::system_clock::now();
    const auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, kTicksPerSecond>>>(
            now.time_since_epoch());
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    return kTicksAtUnixEpoch + sinceEpoch.count() + static_cast<std::int64_t>(local.tm_gmtoff) * kTicksPerSecond;
}

std::string MakeBoundary() {
    // Sixteen hex digits hold any 64-bit value and the last char is the terminator. Present-day
    // tick counts take 15 digits, so the boundary is 12 + 15 = 27 characters long.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(LocalTicksNow()));
    return std::string("FormBoundary") + hex;
}

}  // namespace

// ---- Stream ----

void MultipartFormData::Stream::CheckOpen() const {
    if (_disposed) throw engine::InvalidOperationError("the stream has been disposed");
}

std::int64_t MultipartFormData::Stream::Length() const {
    CheckOpen();
    return static_cast<std::int64_t>(_data.size());
}

std::int64_t MultipartFormData::Stream::Position() const {
    CheckOpen();
    return static_cast<std::int64_t>(_position);
}

void MultipartFormData::Stream::SetPosition(std::int64_t position) {
    CheckOpen();
    // The length itself is a valid position: it is where Write appends and Read returns 0.
    if (position < 0 || position > static_cast<std::int64_t>(_data.size()))
        throw engine::ArgumentOutOfRangeError("stream position " + std::to_string(position) + " is outside the stream");
    _position = static_cast<std::size_t>(position);
}

void MultipartFormData::Stream::SetLength(std::int64_t length) {
    CheckOpen();
    if (length < 0) throw engine::ArgumentOutOfRangeError("stream length must not be negative");
    _data.resize(static_cast<std::size_t>(length));
    // Keeps the position at or below the size, which Read relies on. Cutting 10 bytes to 6 with
    // the position at 8 moves the position to 6.
    _position = std::min(_position, _data.size());
}

void MultipartFormData::Stream::Write(const std::uint8_t* data, std::size_t count) {
    CheckOpen();
    if (count == 0) return;
    // With 10 bytes, position 8 and count 5, end is 13: the buffer grows by 3, bytes 8 and 9 are
    // overwritten and the position becomes 13.
    const std::size_t end = _position + count;
    if (end > _data.size()) _data.resize(end);
    std::copy(data, data + count, _data.begin() + static_cast<std::ptrdiff_t>(_position));
    _position = end;
}

std::size_t MultipartFormData::Stream::Read(std::uint8_t* out, std::size_t count) {
    CheckOpen();
    // The position never exceeds the size, so this unsigned subtraction cannot wrap. At position 8
    // of 10, a request for 4 bytes yields 2.
    const std::size_t n = std::min(count, _data.size() - _position);
    std::copy_n(_data.begin() + static_cast<std::ptrdiff_t>(_position), n, out);
    _position += n;
    return n;
}

// Refers to the live buffer, not a snapshot: later writes, length changes and Dispose show through
// it.
const engine::Bytes& MultipartFormData::Stream::Data() const {
    CheckOpen();
    return _data;
}

// Does not call CheckOpen, so it can be repeated, for example when another holder of a shared
// stream disposed of it before the form does.
void MultipartFormData::Stream::Dispose() {
    _data = engine::Bytes();
    _position = 0;
    _disposed = true;
}

// ---- builder ----

MultipartFormData::MultipartFormData() : MultipartFormData(std::make_shared<Stream>(), utf8_encodings) {}

MultipartFormData::MultipartFormData(Encoding textEncoding)
    : MultipartFormData(std::make_shared<Stream>(), std::move(textEncoding)) {}

// The boundary member is declared before internalBoundaryBytes and is therefore initialised first,
// which the conversion to bytes depends on. An empty encoder falls back to UTF-8, but a null
// stream is refused.
MultipartFormData::MultipartFormData(std::shared_ptr<Stream> dataStream, Encoding encoder)
    : boundary(MakeBoundary()),
      formStream(std::move(dataStream)),
      encoding(std::move(encoder)),
      newLineBytes(engine::ToBytes("\r\n")),
      internalBoundaryBytes(engine::ToBytes(boundary)),
      internalBoundaryStartOrEndBytes(engine::ToBytes("--")) {
    if (!formStream) throw engine::ArgumentError("MultipartFormData: the data stream is null");
    if (!encoding) encoding = utf8_encodings;
}

void MultipartFormData::CheckUsable() const {
    if (_disposed) throw engine::InvalidOperationError("MultipartFormData has been disposed");
}

void MultipartFormData::CheckOpenForParts() const {
    CheckUsable();
    if (_ended) throw engine::InvalidOperationError("MultipartFormData: no part can be added after End()");
}

std::int64_t MultipartFormData::Length() const {
    CheckUsable();
    return formStream->Length();
}

// Part headers go through the form's encoding, whereas delimiters and new lines are written from
// the bytes prepared in the constructor.
void MultipartFormData::WriteText(std::string_view text) { formStream->Write(encoding(text)); }

void MultipartFormData::WriteDelimiter() {
    formStream->Write(internalBoundaryStartOrEndBytes);
    formStream->Write(internalBoundaryBytes);
}

void MultipartFormData::WriteOpeningIfFirst() {
    // flag is 0 before the first part, becomes 1 with the opening delimiter and rises by one per
    // finished part. After two parts it is 3, and End takes any value above 1 to mean that a
    // trailing delimiter exists.
    if (flag == 0) {
        flag = 1;
        WriteDelimiter();
    }
}

MultipartFormData& MultipartFormData::AddParameter(std::string_view key, std::string_view value) {
    // Checked before encoding, so the encoder, which may be the caller's own function, does not
    // run for a form that accepts no more parts.
    CheckOpenForParts();
    return AddParameter(key, encoding(value), 0);
}

MultipartFormData& MultipartFormData::AddParameter(std::string_view key, const engine::Bytes& value) {
    return AddParameter(key, value, 0);
}

MultipartFormData& MultipartFormData::AddParameter(std::string_view key, const engine::Bytes& value,
                                                   std::int32_t start) {
    // Worked out in 64 bits and bounded before the narrowing cast. A start past the end gives a
    // negative length, which the range form then refuses.
    const std::int64_t length = static_cast<std::int64_t>(value.size()) - start;
    if (length > INT32_MAX || length < INT32_MIN)
        throw engine::ArgumentOutOfRangeError("Invalid arguments,The length should be <= value.Length - start");
    return AddParameter(key, value, start, static_cast<std::int32_t>(length));
}

MultipartFormData& MultipartFormData::AddParameter(std::string_view key, const engine::Bytes& value,
                                                   std::int32_t start, std::int32_t length) {
    CheckOpenForParts();
    const std::int64_t size = static_cast<std::int64_t>(value.size());
    // A negative start can pass this test: with 4 bytes, start -1 and length 5, the limit is also
    // 5. The sign test below catches that case, still before anything is written.
    if (length > size - start)
        throw engine::ArgumentOutOfRangeError("Invalid arguments,The length should be <= value.Length - start");
    if (length < start) throw engine::ArgumentOutOfRangeError("Invalid arguments,The start should be < length");
    if (start < 0 || length < 0)
        throw engine::ArgumentOutOfRangeError("Invalid arguments,The start and length should not be negative");

    WriteOpeningIfFirst();
    // This new line ends the line of the preceding delimiter. WriteDelimiter leaves it out so that
    // the same delimiter can instead be closed by a following "--".
    formStream->Write(newLineBytes);
    WriteText("Content-Disposition: form-data; name=\"" + std::string(key) + "\"");
    formStream->Write(newLineBytes);
    formStream->Write(newLineBytes);
    formStream->Write(value.data() + start, static_cast<std::size_t>(length));
    formStream->Write(newLineBytes);
    WriteDelimiter();
    ++flag;
    return *this;
}

MultipartFormData& MultipartFormData::AddFileObject(std::string_view key, std::string_view fileName,
                                                    const engine::Bytes& value, std::string_view mediaType) {
    return AddFileObject(key, fileName, value, 0, mediaType);
}

MultipartFormData& MultipartFormData::AddFileObject(std::string_view key, std::string_view fileName,
                                                    const engine::Bytes& value, std::int32_t start,
                                                    std::string_view mediaType) {
    const std::int64_t length = static_cast<std::int64_t>(value.size()) - start;
    // Refuses a start beyond the end, where the length would be negative: 10 bytes with start 12
    // gives -2. A start equal to the size is accepted and makes an empty file part.
    if (length > INT32_MAX || length < 0)
        throw engine::ArgumentOutOfRangeError("Invalid arguments,The file part range lies outside value");
    return AddFileObject(key, fileName, value, start, static_cast<std::int32_t>(length), mediaType);
}

MultipartFormData& MultipartFormData::AddFileObject(std::string_view key, std::string_view fileName,
                                                    const engine::Bytes& value, std::int32_t start,
                                                    std::int32_t length, std::string_view mediaType) {
    CheckOpenForParts();
    // The character array has no terminating zero, so the view needs its explicit size.
    if (fileName.find_first_of(std::string_view(invald_file_name_chars.data(), invald_file_name_chars.size())) !=
        std::string_view::npos) {
        throw engine::ArgumentError("Invalid fileName,fileName may be include [" +
                                    std::string(invald_file_name_chars.begin(), invald_file_name_chars.end()) + "]");
    }
    // Subtracting start from the size in 64 bits avoids the overflow that start + length could
    // cause. For 10 bytes and start 8, length 2 passes and length 3 is refused.
    if (start < 0 || length < 0 || static_cast<std::int64_t>(length) > static_cast<std::int64_t>(value.size()) - start)
        throw engine::ArgumentOutOfRangeError("Invalid arguments,The file part range lies outside value");

    WriteOpeningIfFirst();
    formStream->Write(newLineBytes);
    WriteText("Content-Disposition: form-data; name=\"" + std::string(key) + "\"; filename=\"" +
              std::string(fileName) + "\"");
    formStream->Write(newLineBytes);
    WriteText("Content-Type:" + (mediaType.empty() ? std::string("application/octet-stream") : std::string(mediaType)));
    formStream->Write(newLineBytes);
    formStream->Write(newLineBytes);
    formStream->Write(value.data() + start, static_cast<std::size_t>(length));
    formStream->Write(newLineBytes);
    WriteDelimiter();
    ++flag;
    return *this;
}

MultipartFormData& MultipartFormData::AddFileObject(std::string_view key, std::string_view fileObjName,
                                                    Stream& stream, std::string_view mediaType) {
    // Comes before the source is touched, so a refused call leaves its position alone. The bytes
    // are then gathered in full before the part is written, and the source ends up at its end.
    CheckOpenForParts();
    engine::Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(stream.Length()));
    stream.SetPosition(0);
    std::uint8_t chunk[kStreamChunk];
    while (std::size_t n = stream.Read(chunk, sizeof chunk)) bytes.insert(bytes.end(), chunk, chunk + n);
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
        throw engine::ArgumentOutOfRangeError("Invalid arguments,The file part is too large");
    return AddFileObject(key, fileObjName, bytes, 0, mediaType);
}

MultipartFormData& MultipartFormData::AddFileObject(std::string_view key, std::string_view fileObjName,
                                                    std::istream& stream, std::string_view mediaType) {
    CheckOpenForParts();
    // From the beginning where the stream can seek; otherwise what is left of it.
    stream.clear();
    stream.seekg(0, std::ios::beg);
    // A failed seek sets the fail bit, and every read would then return nothing; clearing it lets
    // reading go on from the current place.
    if (stream.fail()) stream.clear();
    engine::Bytes bytes;
    char chunk[kStreamChunk];
    // The last, short read sets the fail bit but still delivers bytes, so gcount decides. For 5000
    // bytes the reads give 4096, then 904, then 0, which ends the loop.
    while (stream.read(chunk, sizeof chunk) || stream.gcount() > 0) {
        bytes.insert(bytes.end(), reinterpret_cast<const std::uint8_t*>(chunk),
                     reinterpret_cast<const std::uint8_t*>(chunk) + stream.gcount());
        // Tested inside the loop so that a source without an end stops here rather than filling
        // memory. The limit is the largest length the range form can take.
        if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
            throw engine::ArgumentOutOfRangeError("Invalid arguments,The file part is too large");
    }
    // The fail bit is normal at the end of input, so only the bad bit counts as a read error.
    // Throwing here leaves the form without a partial part.
    if (stream.bad()) throw engine::IOError("MultipartFormData: the file stream could not be read");
    return AddFileObject(key, fileObjName, bytes, 0, mediaType);
}

MultipartFormData& MultipartFormData::End() {
    CheckUsable();
    if (_ended) return *this;
    if (flag > 1) {
        // The delimiter after the last part: "--" (as long as a new line) plus the boundary.
        formStream->SetLength(formStream->Length() - static_cast<std::int64_t>(internalBoundaryBytes.size()) -
                              static_cast<std::int64_t>(newLineBytes.size()));
    }
    // Writes happen at the current position, which a user of GetDataStream may have moved. With a
    // 27-character boundary, 29 bytes were cut above and 33 are written from here.
    formStream->SetPosition(formStream->Length());
    formStream->Write(internalBoundaryStartOrEndBytes);
    formStream->Write(internalBoundaryBytes);
    formStream->Write(internalBoundaryStartOrEndBytes);
    formStream->Write(newLineBytes);
    _ended = true;
    return *this;
}

// Parts are written at the stream's current position, so a caller who moves it must put it back at
// the end before adding another part, or existing bytes are overwritten.
MultipartFormData::Stream& MultipartFormData::GetDataStream() {
    CheckUsable();
    return *formStream;
}

engine::Bytes MultipartFormData::GetDataBytes(std::int32_t bufferSize) {
    CheckUsable();
    if (bufferSize <= 0) throw engine::ArgumentOutOfRangeError("MultipartFormData.GetDataBytes: bufferSize must be > 0");
    const std::int64_t total = formStream->Length();
    engine::Bytes result;
    result.reserve(static_cast<std::size_t>(total));
    // Capped by the stream length so that a large bufferSize does not allocate more than is
    // needed: 4096 for a 300-byte stream gives a 300-byte chunk.
    engine::Bytes chunk(static_cast<std::size_t>(std::min<std::int64_t>(bufferSize, total)));
    formStream->SetPosition(0);
    if (!chunk.empty()) {
        while (std::size_t n = formStream->Read(chunk.data(), chunk.size()))
            result.insert(result.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return result;
}

engine::Bytes MultipartFormData::GetSendBody() {
    engine::Bytes body = GetDataBytes(kStreamChunk);
    if (_ended) return body;  // the stream already ends with its closing delimiter
    // Without parts no opening delimiter was written, so it is built here. With parts the copy
    // already ends in "--" plus the boundary, and the "--" and new line added below turn that into
    // the closing delimiter.
    if (body.empty()) {
        body = internalBoundaryStartOrEndBytes;
        body.insert(body.end(), internalBoundaryBytes.begin(), internalBoundaryBytes.end());
    }
    body.insert(body.end(), internalBoundaryStartOrEndBytes.begin(), internalBoundaryStartOrEndBytes.end());
    body.insert(body.end(), newLineBytes.begin(), newLineBytes.end());
    return body;
}

void MultipartFormData::Dispose() {
    if (_disposed) return;
    // The stream may be shared with the caller who supplied it; it is disposed of for every
    // holder, not merely released.
    formStream->Dispose();
    formStream.reset();
    newLineBytes = engine::Bytes();
    internalBoundaryBytes = engine::Bytes();
    internalBoundaryStartOrEndBytes = engine::Bytes();
    _disposed = true;
}

}  // namespace Framework
