#pragma once
// Ed25519 signatures of version files (libsodium). The publisher signs the exact bytes of the
// server's version file with a secret key; the signature is a detached side file next to it,
// "<version file>.sig". An app package that ships the public key ("versionkey.pub" in the
// package folder, beside "version.txt") takes a server version file only with a signature that
// the key verifies, and never one that would take back updates already applied.
//
// Every key and signature file is one line of Base64 (RFC 4648 alphabet, "=" padding) of the
// raw bytes; white space around it is ignored:
//   public key   32 bytes
//   secret key   64 bytes (libsodium's form: the seed, then the public key)
//   signature    64 bytes, detached
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/update/Version.h"

namespace Framework {

class VersionSignature {
public:
    static constexpr const char* PublicKeyFile = "versionkey.pub";
    static constexpr const char* SignatureSuffix = ".sig";

    using PublicKey = std::array<std::uint8_t, 32>;
    using SecretKey = std::array<std::uint8_t, 64>;
    using Signature = std::array<std::uint8_t, 64>;

    struct KeyPair {
        PublicKey publicKey{};
        SecretKey secretKey{};
    };

    // A fresh random key pair.
    static KeyPair Generate();
    // The public half of a secret key.
    static PublicKey PublicKeyOf(const SecretKey& secretKey);

    static Signature Sign(std::string_view message, const SecretKey& secretKey);
    // True when signature is a valid signature of exactly these bytes under publicKey.
    static bool Verify(std::string_view message, const Signature& signature, const PublicKey& publicKey);

    // The file text of a key or signature: Base64 and a line break.
    static std::string EncodeText(const std::uint8_t* data, std::size_t size);
    template <std::size_t N>
    static std::string EncodeText(const std::array<std::uint8_t, N>& bytes) {
        return EncodeText(bytes.data(), N);
    }
    // Reads a key or signature file text; engine::FormatError naming what when the text is not
    // Base64 of exactly the expected number of bytes.
    static PublicKey DecodePublicKey(std::string_view text);
    static SecretKey DecodeSecretKey(std::string_view text);
    static Signature DecodeSignature(std::string_view text);

    // Why a verified server version file may not be taken over the local record, or empty
    // when it may: for the same app version it must name at least as many resource updates as
    // local has applied, and its newest resource version may not be older than local's
    // newest (an older signed file replayed, or a downgrade). Files of another app version
    // are not compared: the update never applies them.
    static std::string CheckReplay(const Version& server, const Version& local);
};

}  // namespace Framework
