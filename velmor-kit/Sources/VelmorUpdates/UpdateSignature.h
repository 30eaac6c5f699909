#pragma once

#include <QByteArray>

#include <optional>

namespace Velmor {

// Ed25519 detached signatures of the update feed. The signature file beside the feed holds the 64-byte
// signature in base64 (surrounding white space allowed) or as the raw bytes.
namespace UpdateSignature {

inline constexpr qsizetype publicKeySize = 32;
inline constexpr qsizetype signatureSize = 64;
// A signature file larger than this is not read.
inline constexpr qsizetype maximumFileSize = 1024;

// The key from its base64 text; absent unless it decodes to exactly 32 bytes.
std::optional<QByteArray> publicKey(const QByteArray& base64);
// The signature from the signature file's bytes; absent when they hold none.
std::optional<QByteArray> signature(const QByteArray& file);
bool verify(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey);

} // namespace UpdateSignature

} // namespace Velmor
