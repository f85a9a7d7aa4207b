/*
 * Wraps libsodium's detached Ed25519 signatures in fixed-size arrays and reads their Base64 file
 * texts back with a strict length check. The functions that call libsodium first make sure it is
 * initialised, so callers need no setup step. CheckReplay is separate from the cryptography: it
 * compares two decoded version files and verifies no signature, so Verify has to have accepted the
 * server's bytes beforehand.
 */
#include "shell/update/VersionSignature.h"

#include <sodium.h>

#include <exception>
#include <stdexcept>

#include "engine/core/Errors.h"
#include "shell/res/FileUtil.h"

namespace Framework {

namespace {

void InitSodium() {
    // The static runs sodium_init once, even with several threads calling. It returns 0 on first
    // success and 1 when already initialised, hence >= 0; after a failure each later call throws
    // again.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

template <std::size_t N>
std::array<std::uint8_t, N> DecodeExactly(std::string_view text, const char* what) {
    engine::Bytes bytes;
    try {
        bytes = FileUtil::Base64String2bytes(std::string(text));
    } catch (const engine::Error&) {
        throw engine::FormatError(std::string(what) + " is not Base64 text");
    }
    // The length must be settled before the copy, because out has room for exactly N bytes. A
    // 64-byte secret key given as a public key fails here with "holds 64 bytes instead of 32".
    if (bytes.size() != N) {
        throw engine::FormatError(std::string(what) + " holds " + std::to_string(bytes.size()) + " bytes instead of " +
                                  std::to_string(N));
    }
    std::array<std::uint8_t, N> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

}  // namespace

// libsodium receives bare pointers without sizes, so an array shorter than its constants would be
// overrun; these checks stop the build instead.
static_assert(sizeof(VersionSignature::PublicKey) == crypto_sign_PUBLICKEYBYTES);
static_assert(sizeof(VersionSignature::SecretKey) == crypto_sign_SECRETKEYBYTES);
static_assert(sizeof(VersionSignature::Signature) == crypto_sign_BYTES);

VersionSignature::KeyPair VersionSignature::Generate() {
    InitSodium();
    KeyPair pair;
    crypto_sign_keypair(pair.publicKey.data(), pair.secretKey.data());
    return pair;
}

VersionSignature::PublicKey VersionSignature::PublicKeyOf(const SecretKey& secretKey) {
    InitSodium();
    PublicKey key{};
    // This copies the public half stored in the secret key and does not derive it from the seed,
    // so the result is as good as the key passed in.
    crypto_sign_ed25519_sk_to_pk(key.data(), secretKey.data());
    return key;
}

VersionSignature::Signature VersionSignature::Sign(std::string_view message, const SecretKey& secretKey) {
    InitSodium();
    Signature signature{};
    // The null argument is the optional length output, not needed because a detached signature has
    // a fixed size.
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secretKey.data());
    return signature;
}

bool VersionSignature::Verify(std::string_view message, const Signature& signature, const PublicKey& publicKey) {
    InitSodium();
    return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                       publicKey.data()) == 0;
}

std::string VersionSignature::EncodeText(const std::uint8_t* data, std::size_t size) {
    return FileUtil::Bytes2base64String(engine::Bytes(data, data + size)) + "\n";
}

VersionSignature::PublicKey VersionSignature::DecodePublicKey(std::string_view text) {
    return DecodeExactly<32>(text, "the public key");
}

VersionSignature::SecretKey VersionSignature::DecodeSecretKey(std::string_view text) {
    auto key = DecodeExactly<64>(text, "the secret key");
    // libsodium's secret key is the seed followed by its public key: a key whose second half
    // is not the seed's public key was damaged.
    InitSodium();
    PublicKey fromSeed{};
    SecretKey again{};
    // Reads the first 32 bytes of key as the seed and rebuilds the pair from them. The rebuilt
    // secret key is a by-product, wiped at once with a call the optimiser may not drop.
    crypto_sign_seed_keypair(fromSeed.data(), again.data(), key.data());
    sodium_memzero(again.data(), again.size());
    if (sodium_memcmp(fromSeed.data(), key.data() + crypto_sign_SEEDBYTES, fromSeed.size()) != 0) {
        throw engine::FormatError("the secret key is damaged: its public half does not belong to it");
    }
    return key;
}

VersionSignature::Signature VersionSignature::DecodeSignature(std::string_view text) {
    return DecodeExactly<64>(text, "the signature");
}

std::string VersionSignature::CheckReplay(const Version& server, const Version& local) {
    if (server.version != local.version) return {};
    // For example, a server list of 3 entries against 5 applied ones is refused before any version
    // text is looked at.
    if (server.resVersionCount() < local.resVersionCount()) {
        return "it names " + std::to_string(server.resVersionCount()) + " resource updates, fewer than the " +
               std::to_string(local.resVersionCount()) + " this app has applied (an older file replayed)";
    }
    // back() on an empty list is undefined, and with nothing applied there is nothing to
    // downgrade.
    if (server.listResVersion.empty() || local.listResVersion.empty()) return {};
    const std::string& newest = server.listResVersion.back()->version;
    const std::string& applied = local.listResVersion.back()->version;
    bool older = false;
    try {
        // The applied version goes first, so true means it is strictly higher: applied "1.0.7"
        // against newest "1.0.5" is refused, while equal versions pass.
        older = Version::CompareVersion(applied, newest);
    } catch (const std::exception&) {
        older = false;  // versions that do not compare as numbers are matched by position only
    }
    if (older) return "its newest resource version " + newest + " is older than the applied " + applied + " (a downgrade)";
    return {};
}

}  // namespace Framework
