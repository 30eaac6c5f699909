/*
 * Checks the parts of the updater that need no network: parsing and ordering a feed, decoding and
 * verifying its signature, and deciding whether a build's settings allow checks at all. Feeds are
 * assembled as bytes by two small helpers and handed straight to the parser. Signatures come from
 * a key pair made on the spot with libsodium, and the configuration rules are run as a table of
 * addresses, keys and overrides.
 */
#include "VelmorUpdates/UpdateConfiguration.h"
#include "VelmorUpdates/UpdateFeed.h"
#include "VelmorUpdates/UpdateSignature.h"

#include <sodium.h>

#include "QStringPrinter.h"

#include <gtest/gtest.h>

using namespace Velmor;

namespace {

QByteArray feedWith(const QByteArray& releases)
{
    return "<?xml version=\"1.0\"?>\n<updates>\n" + releases + "</updates>\n";
}

// Both values go into the attributes unescaped, so callers must pass text that is valid there. The
// entry carries no date.
QByteArray release(const QByteArray& version, const QByteArray& page = "https://example.org/p")
{
    return "<release version=\"" + version + "\" page=\"" + page + "\"><notes>n</notes></release>\n";
}

TEST(UpdateFeedTest, KeepsOnlyPlainVersionsWithHttpsPages)
{
    const auto feed = UpdateFeed::parse(
        feedWith("<release version=\"1.2.0\" date=\"2026-12-01\" page=\"https://example.org/1.2.0\">"
                 "<notes>Faster &amp; safer.</notes><extra>ignored</extra></release>" +
                 release("v1.3") + release("1.3-beta") + release("١.٣") + release("1..3") + release("") +
                 release("1.3.") + release(" 1.3") + release("1.4", "http://example.org/1.4") +
                 release("1.5", "javascript:alert(1)") + release("1.6", "https:///nohost") + release("0.9") +
                 "<unknown version=\"9.9\" page=\"https://example.org\"/>"));
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->releases.size(), 2);
    EXPECT_EQ(feed->releases[0], (UpdateFeed::Release{"1.2.0", "2026-12-01",
                                                      QUrl("https://example.org/1.2.0"), "Faster & safer."}));
    EXPECT_EQ(feed->releases[1].version, "0.9");
}

// Here the whole document is refused, and a reason must come with it.
TEST(UpdateFeedTest, RefusesWhatIsNotAFeed)
{
    // The cut at 40 bytes falls right after "<release", since the XML line and the opening tag
    // take 32. The padded feed exceeds the size limit by the 43 bytes of its wrapper, and the last
    // case exceeds the release limit by one.
    const QByteArray cases[] = {
        "",
        "not xml at all",
        "<other><release version=\"1.0\" page=\"https://e.org\"/></other>",
        feedWith(release("1.0")).left(40), // truncated
        "<?xml version=\"1.0\"?><!DOCTYPE updates [<!ENTITY a \"aaaa\">]><updates>&a;</updates>",
        feedWith(QByteArray(UpdateFeed::maximumSize, ' ')),
        feedWith(release("1.0").repeated(UpdateFeed::maximumReleases + 1)),
    };
    for (const QByteArray& bytes : cases) {
        QString why;
        EXPECT_FALSE(UpdateFeed::parse(bytes, &why)) << bytes.left(80).toStdString();
        EXPECT_FALSE(why.isEmpty());
    }
}

// Versions are ordered by number, part by part, so 1.10 is above 1.9. The entry 01.2.1 ranks as
// 1.2.1 but keeps its spelling, and the long row of nines would not fit a 64-bit integer, so parts
// must not be squeezed into one.
TEST(UpdateFeedTest, NewerReleasesComeNewestFirst)
{
    const auto feed = UpdateFeed::parse(feedWith(release("1.9") + release("1.10") + release("1.2") +
                                                 release("01.2.1") + release("99999999999999999999999")));
    ASSERT_TRUE(feed);
    QStringList versions;
    for (const auto& r : feed->newerThan("1.2"))
        versions.append(r.version);
    EXPECT_EQ(versions, QStringList({"99999999999999999999999", "1.10", "1.9", "01.2.1"}));
    // A missing part counts as zero.
    EXPECT_EQ(UpdateFeed::compareVersions("1.2", "1.2.0"), 0);
    EXPECT_EQ(UpdateFeed::compareVersions("2", "1.99.99"), 1);
    EXPECT_TRUE(feed->newerThan("99999999999999999999999").isEmpty());
}

TEST(UpdateSignatureTest, VerifiesOnlyTheSignedBytesUnderTheRightKey)
{
    // sodium_init() returns 1 when the library is already running, so only a negative result is a
    // failure.
    ASSERT_GE(sodium_init(), 0);
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    const QByteArray key(reinterpret_cast<const char*>(publicKey), sizeof publicKey);
    const QByteArray message = feedWith(release("1.0"));
    unsigned char signature[crypto_sign_BYTES];
    // The length output is not needed, as a detached signature has a fixed size of
    // crypto_sign_BYTES.
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.constData()),
                         message.size(), secretKey);
    const QByteArray raw(reinterpret_cast<const char*>(signature), sizeof signature);

    EXPECT_EQ(UpdateSignature::publicKey(key.toBase64()), key);
    EXPECT_FALSE(UpdateSignature::publicKey(key.left(31).toBase64()));
    EXPECT_FALSE(UpdateSignature::publicKey("not base64 !"));

    // Both forms of a signature file are accepted: base64 with a trailing newline, and the 64 raw
    // bytes.
    EXPECT_EQ(UpdateSignature::signature(raw.toBase64() + "\n"), raw);
    EXPECT_EQ(UpdateSignature::signature(raw), raw);
    EXPECT_FALSE(UpdateSignature::signature(raw.left(63)));
    // This is valid base64, but it decodes to 3072 bytes, so it is the length that rules it out.
    EXPECT_FALSE(UpdateSignature::signature(QByteArray(4096, 'A')));

    EXPECT_TRUE(UpdateSignature::verify(message, raw, key));
    QByteArray tamperedMessage = message;
    // One flipped bit turns the "i" of "version" into "h", which is enough to break the signature.
    tamperedMessage[10] = tamperedMessage[10] ^ 1;
    EXPECT_FALSE(UpdateSignature::verify(tamperedMessage, raw, key));
    QByteArray tamperedSignature = raw;
    tamperedSignature[0] = tamperedSignature[0] ^ 1;
    EXPECT_FALSE(UpdateSignature::verify(message, tamperedSignature, key));
    EXPECT_FALSE(UpdateSignature::verify(message, raw, QByteArray(32, '\0')));
}

TEST(UpdateConfigurationTest, OnlySecureAddressesAndWholeKeysCountAsConfigured)
{
    const QString key = QByteArray(32, 'k').toBase64();
    // Plain http passes only for the loopback hosts, which is what lets LocalFeedServer act as a
    // feed elsewhere in these tests. The host 127.0.0.1.example.org merely starts like one. An
    // override replaces the build's address even when it is unusable, with no falling back, and
    // keys of 31 or 33 bytes fail on either side of the required 32.
    const struct {
        const char* feed;
        QString key;
        std::optional<QString> override;
        const char* expected; // the feed used, or nullptr when off
    } cases[] = {
        {"https://example.org/feed.xml", key, std::nullopt, "https://example.org/feed.xml"},
        {"https://example.org/feed.xml", key, "https://mirror.example.org/f.xml",
         "https://mirror.example.org/f.xml"},
        {"https://example.org/feed.xml", key, "", nullptr}, // an empty override is set, and not an address
        {"https://example.org/feed.xml", key, "http://example.org/f.xml", nullptr},
        {"http://127.0.0.1:8080/feed.xml", key, std::nullopt, "http://127.0.0.1:8080/feed.xml"},
        {"http://localhost/feed.xml", key, std::nullopt, "http://localhost/feed.xml"},
        {"http://[::1]/feed.xml", key, std::nullopt, "http://[::1]/feed.xml"},
        {"http://example.org/feed.xml", key, std::nullopt, nullptr},
        {"http://127.0.0.1.example.org/feed.xml", key, std::nullopt, nullptr},
        {"ftp://example.org/feed.xml", key, std::nullopt, nullptr},
        {"https://user:pw@example.org/feed.xml", key, std::nullopt, nullptr},
        {"file:///tmp/feed.xml", key, std::nullopt, nullptr},
        {"", key, std::nullopt, nullptr},
        {"https://example.org/feed.xml", "", std::nullopt, nullptr},
        {"https://example.org/feed.xml", QByteArray(31, 'k').toBase64(), std::nullopt, nullptr},
        {"https://example.org/feed.xml", QByteArray(33, 'k').toBase64(), std::nullopt, nullptr},
        {"https://example.org/feed.xml", "@@@@", std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        QString why;
        const auto configuration = UpdateConfiguration::make(c.feed, c.key, c.override, &why);
        if (c.expected) {
            // This has to be fatal, because the next checks dereference the result.
            ASSERT_TRUE(configuration) << c.feed;
            EXPECT_EQ(configuration->feedURL, QUrl(c.expected));
            EXPECT_EQ(configuration->publicKey, QByteArray(32, 'k'));
        } else {
            EXPECT_FALSE(configuration) << c.feed << " " << c.key.toStdString();
            EXPECT_TRUE(why.endsWith("проверка выключена")) << why.toStdString();
        }
    }
    // The suffix goes on the path, ahead of the query, and the fragment is dropped.
    EXPECT_EQ(UpdateConfiguration::signatureURL(QUrl("https://e.org/a/feed.xml?x=1#f")),
              QUrl("https://e.org/a/feed.xml.sig?x=1"));
}

} // namespace
