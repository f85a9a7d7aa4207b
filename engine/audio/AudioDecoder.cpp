#include "engine/audio/AudioDecoder.h"

#include <mpg123.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/Errors.h"

namespace engine {

namespace {

// What a clip may decode to, in samples of all channels together. Sizes that headers state
// (frame counts of a Xing or LAME header, an Ogg stream's last granule position) are claims: a
// buffer is sized by them only as far as the input could really hold that much, and decoding
// stops with an error past the bounds.
//
// No MPEG frame is shorter than its 4-byte header, and none holds more than 1152 samples of
// each of at most two channels.
constexpr std::size_t MaxMpegSamplesPerByte = 1152 * 2 / 4;
// Twenty minutes of 48 kHz stereo (230 MB of samples), whatever the format: far past any sound
// of the app, and within what a device can hold.
constexpr std::size_t MaxDecodedSamples = std::size_t{48000} * 2 * 20 * 60;
// The buffer sized in advance, per byte of input: more than real streams decode to (an MP3 at
// 128 kbit/s gives about 6 samples a byte, 8-bit PCM 1, 4-bit ADPCM 2); denser ones grow it.
constexpr std::size_t ReserveSamplesPerByte = 32;

// The samples to reserve for a stream whose header states `stated` samples.
std::size_t ReserveFor(std::uint64_t stated, std::size_t inputBytes, std::size_t limit) {
    const std::uint64_t byInput = static_cast<std::uint64_t>(inputBytes) * ReserveSamplesPerByte;
    return static_cast<std::size_t>(std::min<std::uint64_t>({stated, byInput, limit}));
}

// Reads three bytes, so the caller checks the size first. FF FB 90 passes: version 3, layer 1, bit
// rate 9, sample rate 0.
bool IsMpegFrameHeader(const std::uint8_t* p) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    const int version = (p[1] >> 3) & 3;   // 1 is reserved
    const int layer = (p[1] >> 1) & 3;     // 0 is reserved
    const int bitrate = (p[2] >> 4) & 15;  // 15 is invalid
    const int rate = (p[2] >> 2) & 3;      // 3 is reserved
    return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

// Reads from a byte array in memory.
struct MemoryFile {
    const std::uint8_t* data;
    sf_count_t size;
    sf_count_t pos = 0;

    static sf_count_t Length(void* self) { return static_cast<MemoryFile*>(self)->size; }
    static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
        auto* f = static_cast<MemoryFile*>(self);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : f->size;
        const sf_count_t to = base + offset;
        // A target equal to size is allowed, as the end position; a refused seek leaves pos where
        // it was.
        if (to < 0 || to > f->size) return -1;
        f->pos = to;
        return to;
    }
    static sf_count_t Read(void* out, sf_count_t count, void* self) {
        auto* f = static_cast<MemoryFile*>(self);
        // Cut to what is left: with size 100 and pos 96, a request for 8 gives 4 and the next one
        // 0, which tells the library that the data has ended.
        const sf_count_t n = std::max<sf_count_t>(0, std::min(count, f->size - f->pos));
        if (n > 0) std::memcpy(out, f->data + f->pos, static_cast<std::size_t>(n));
        f->pos += n;
        return n;
    }
    static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t Tell(void* self) { return static_cast<MemoryFile*>(self)->pos; }
};

// The type mask drops the sample encoding and byte order bits, so a WAV of any sample format
// matches. WAVEX is the extensible form of the same RIFF/WAVE container, which the signature
// cannot tell apart.
bool Agrees(AudioFormat sniffed, int sfFormat) {
    switch (sniffed) {
        case AudioFormat::Wav: return (sfFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV ||
                                      (sfFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAVEX;
        case AudioFormat::Mpeg: return (sfFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
        case AudioFormat::Ogg: return (sfFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
        case AudioFormat::Unknown: return false;
    }
    return false;
}

// MPEG audio through libmpg123 directly (libsndfile would go through it too, by way of float
// samples): it reads the bytes in place through a reader of its own (no copy is fed in), gives
// 16-bit samples at the stream's own rate with the encoder's delay and padding removed
// (gapless), and its frame count (from a LAME or Xing header, else by scanning) sizes the
// buffer at once.
struct MpegReader {
    const Bytes* bytes;
    off_t pos = 0;

    static mpg123_ssize_t Read(void* self, void* out, size_t count) {
        auto* r = static_cast<MpegReader*>(self);
        const auto size = static_cast<off_t>(r->bytes->size());
        const auto n = static_cast<size_t>(std::max<off_t>(0, std::min<off_t>(static_cast<off_t>(count), size - r->pos)));
        if (n > 0) std::memcpy(out, r->bytes->data() + r->pos, n);
        r->pos += static_cast<off_t>(n);
        return static_cast<mpg123_ssize_t>(n);
    }
    static off_t Seek(void* self, off_t offset, int whence) {
        auto* r = static_cast<MpegReader*>(self);
        const auto size = static_cast<off_t>(r->bytes->size());
        const off_t to = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r->pos : size) + offset;
        if (to < 0 || to > size) return -1;
        return r->pos = to;
    }
};

DecodedAudio DecodeMpeg(const Bytes& bytes, const std::string& name) {
    std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> h(mpg123_new(nullptr, nullptr), &mpg123_delete);
    if (!h) throw DecodeError("cannot decode audio " + name + ": the MPEG decoder cannot start");
    auto fail = [&](const std::string& why) {
        return DecodeError("cannot decode audio " + name + " (MPEG audio): " + why);
    };
    mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    mpg123_format_none(h.get());
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(h.get(), rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    MpegReader reader{&bytes};
    if (mpg123_replace_reader_handle(h.get(), &MpegReader::Read, &MpegReader::Seek, nullptr) != MPG123_OK ||
        mpg123_open_handle(h.get(), &reader) != MPG123_OK)
        throw fail(mpg123_strerror(h.get()));
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(h.get(), &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels <= 0)
        throw fail("no MPEG audio frame decodes");
    DecodedAudio out;
    out.format = AudioFormat::Mpeg;
    out.channels = channels;
    out.sampleRate = static_cast<int>(rate);
    const auto limit = static_cast<std::size_t>(
        std::min<std::uint64_t>(MaxDecodedSamples, static_cast<std::uint64_t>(bytes.size()) * MaxMpegSamplesPerByte));
    // The frame count of a Xing or LAME header is the stream's claim (a 14 KB file may claim
    // two thousand million samples): it sizes the buffer only as far as the bytes could hold.
    const off_t frames = mpg123_length(h.get());
    if (frames > 0)
        out.samples.reserve(ReserveFor(static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(channels), bytes.size(), limit));
    std::vector<unsigned char> chunk(1 << 16);
    for (;;) {
        std::size_t got = 0;
        const int rc = mpg123_read(h.get(), chunk.data(), chunk.size(), &got);
        const auto* samples = reinterpret_cast<const std::int16_t*>(chunk.data());
        if (out.samples.size() + got / sizeof(std::int16_t) > limit)
            throw fail("it decodes to more than " + std::to_string(limit) + " samples, more than its " +
                       std::to_string(bytes.size()) + " bytes can hold");
        out.samples.insert(out.samples.end(), samples, samples + got / sizeof(std::int16_t));
        if (rc == MPG123_DONE) break;
        if (rc == MPG123_NEW_FORMAT) {
            mpg123_getformat(h.get(), &rate, &channels, &encoding);
            if (channels != out.channels || rate != out.sampleRate) throw fail("the stream changes format midway");
            continue;
        }
        if (rc != MPG123_OK) throw fail(mpg123_strerror(h.get()));
    }
    if (out.samples.empty()) throw fail("no MPEG audio frame decodes");
    out.samples.shrink_to_fit();
    return out;
}

}  // namespace

// The size tests come before the bytes are read, so an empty array, even with a null pointer, is
// Unknown. 12 bytes cover the WAVE mark at offset 8, and 10 a whole ID3v2 header. The two bytes
// after "ID3" are the tag's version, where FF is not allowed.
AudioFormat DetectAudioFormat(const std::uint8_t* data, std::size_t size) {
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0) return AudioFormat::Wav;
    if (size >= 4 && std::memcmp(data, "OggS", 4) == 0) return AudioFormat::Ogg;
    if (size >= 10 && std::memcmp(data, "ID3", 3) == 0 && data[3] != 0xFF && data[4] != 0xFF) return AudioFormat::Mpeg;
    if (size >= 4 && IsMpegFrameHeader(data)) return AudioFormat::Mpeg;
    return AudioFormat::Unknown;
}

const char* AudioFormatName(AudioFormat format) {
    switch (format) {
        case AudioFormat::Mpeg: return "MPEG audio";
        case AudioFormat::Wav: return "WAV";
        case AudioFormat::Ogg: return "Ogg";
        case AudioFormat::Unknown: break;
    }
    return "unknown";
}

DecodedAudio AudioDecoder::Decode(const Bytes& bytes, const std::string& name) {
    const AudioFormat format = DetectAudioFormat(bytes.data(), bytes.size());
    if (format == AudioFormat::Unknown)
        throw DecodeError("cannot decode audio " + name + ": not WAV, MPEG or Ogg audio (" +
                          std::to_string(bytes.size()) + " bytes of an unknown format)");
    if (format == AudioFormat::Mpeg) return DecodeMpeg(bytes, name);
    MemoryFile file{bytes.data(), static_cast<sf_count_t>(bytes.size())};
    SF_VIRTUAL_IO io{&MemoryFile::Length, &MemoryFile::Seek, &MemoryFile::Read, &MemoryFile::Write, &MemoryFile::Tell};
    SF_INFO info{};
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> sf(sf_open_virtual(&io, SFM_READ, &info, &file), &sf_close);
    if (!sf)
        throw DecodeError("cannot decode audio " + name + " (" + AudioFormatName(format) + "): " + sf_strerror(nullptr));
    if (!Agrees(format, info.format))
        throw DecodeError("cannot decode audio " + name + ": its bytes begin as " + AudioFormatName(format) +
                          " but do not decode as such");
    if (info.channels <= 0 || info.samplerate <= 0)
        throw DecodeError("cannot decode audio " + name + ": no channels or no sample rate");

    // Float and double samples are scaled to the 16-bit range (not cut to their integer part).
    sf_command(sf.get(), SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
    DecodedAudio out;
    out.format = format;
    out.channels = info.channels;
    out.sampleRate = info.samplerate;
    // The frame count is the header's claim (an Ogg stream's is its last granule position):
    // it sizes the buffer only as far as the input could hold that much; decoding goes on past
    // it in any case, and the buffer grows when it was an estimate.
    if (info.frames > 0)
        out.samples.reserve(ReserveFor(static_cast<std::uint64_t>(info.frames) * static_cast<std::uint64_t>(info.channels),
                                       bytes.size(), MaxDecodedSamples));
    // About 64 K samples a read, however many channels.
    const sf_count_t chunkFrames = std::max<sf_count_t>(1, 65536 / info.channels);
    std::vector<std::int16_t> chunk(static_cast<std::size_t>(chunkFrames * info.channels));
    for (;;) {
        const sf_count_t got = sf_readf_short(sf.get(), chunk.data(), chunkFrames);
        if (got <= 0) break;
        const auto n = static_cast<std::size_t>(got * info.channels);
        if (out.samples.size() + n > MaxDecodedSamples)
            throw DecodeError("cannot decode audio " + name + " (" + AudioFormatName(format) + "): it decodes to more than " +
                              std::to_string(MaxDecodedSamples) + " samples");
        out.samples.insert(out.samples.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    }
    if (sf_error(sf.get()) != SF_ERR_NO_ERROR)
        throw DecodeError("cannot decode audio " + name + " (" + AudioFormatName(format) + "): " + sf_strerror(sf.get()));
    if (out.samples.empty()) throw DecodeError("cannot decode audio " + name + ": it holds no sound");
    out.samples.shrink_to_fit();
    return out;
}

}  // namespace engine
