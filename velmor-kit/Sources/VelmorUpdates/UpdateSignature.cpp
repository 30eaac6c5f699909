/*
 * Decodes the update key and signature and checks a message against them with libsodium; malformed
 * input gives an absent value or false, so callers need no separate error path.
 */
#include "VelmorUpdates/UpdateSignature.h"

#include <sodium.h>

namespace Velmor::UpdateSignature {

namespace {

bool sodiumReady()
{
    // sodium_init() returns 1 when the library was already initialised, so only negative values
    // mean failure. The static runs it once.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<QByteArray> strictBase64(const QByteArray& text)
{
    // Trimming allows a trailing newline; any other stray character aborts decoding.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

std::optional<QByteArray> publicKey(const QByteArray& base64)
{
    const std::optional<QByteArray> key = strictBase64(base64);
    if (!key || key->size() != publicKeySize)
        return std::nullopt;
    return key;
}

std::optional<QByteArray> signature(const QByteArray& file)
{
    if (file.size() > maximumFileSize)
        return std::nullopt;
    // Base64 is tried first without ambiguity: 64 raw bytes that happen to be valid base64 decode
    // to at most 48 bytes, so they still reach the raw case below.
    if (const std::optional<QByteArray> decoded = strictBase64(file);
        decoded && decoded->size() == signatureSize)
        return decoded;
    if (file.size() == signatureSize)
        return file;
    return std::nullopt;
}

bool verify(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey)
{
    // libsodium receives bare pointers and reads fixed lengths from them, so the sizes must be
    // checked before the call.
    if (signature.size() != signatureSize || publicKey.size() != publicKeySize || !sodiumReady())
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

} // namespace Velmor::UpdateSignature
