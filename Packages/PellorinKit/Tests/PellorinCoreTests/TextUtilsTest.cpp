/*
 * Checks UTF-8 decoding, counting and cutting by grapheme cluster, and the one-pass measurement of
 * large UTF-8 input. Expected values come from hand-written tables and from a reference that runs
 * Qt's boundary finder over the whole text. The measurement is in turn compared with decodeUTF8,
 * graphemeCount and graphemePrefix applied to the same bytes, so a change to those functions can
 * show up in its test as well.
 */
#include "PellorinCore/TextUtils.h"

#include <QList>
#include <QRandomGenerator>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

// Code points above U+FFFF become surrogate pairs, so the string can be longer than the list:
// {0x1F600} gives a size of 2.
QString fromUcs4(std::initializer_list<char32_t> codePoints)
{
    const std::u32string text(codePoints);
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

// The reference: Qt's finder over the whole text at once, without the boundaries it wrongly reports
// inside surrogate pairs next to Thai text.
QList<qsizetype> referenceBoundaries(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    QList<qsizetype> boundaries;
    // The start of the text is not reported and the end is, so the number of boundaries equals the
    // number of clusters: "ab" gives 1 and 2. The finder answers -1 once it is past the end, which
    // stops the loop.
    for (qsizetype b = finder.toNextBoundary(); b > 0; b = finder.toNextBoundary()) {
        // The size check comes first because the last boundary equals text.size(), where text[b]
        // would be out of range.
        if (b < text.size() && text[b - 1].isHighSurrogate() && text[b].isLowSurrogate())
            continue;
        boundaries.append(b);
    }
    return boundaries;
}

qsizetype referenceCount(const QString& text)
{
    return referenceBoundaries(text).size();
}

// Seven code points but eleven UTF-16 units, four surrogate pairs and three joiners, forming a
// single cluster.
const QString family = fromUcs4({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x200D, 0x1F466});
// Regional indicators join in pairs, so these two make one flag; a third one after them starts a
// new cluster.
const QString flagDE = fromUcs4({0x1F1E9, 0x1F1EA});
const QString thumbsUpDark = fromUcs4({0x1F44D, 0x1F3FF});
const QString keycapOne = fromUcs4({0x31, 0xFE0F, 0x20E3});
const QString eAcute = fromUcs4({0x65, 0x301});
const QString hangulJamo = fromUcs4({0x1100, 0x1161, 0x11A8});

} // namespace

TEST(TextUtilsTest, DecodesOutsideBytesWithoutFailing)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString expected;
        bool lossless;
    };
    const QString fffd(QChar::ReplacementCharacter);
    // A cut-off but so far valid sequence gives one replacement character, while bytes that cannot
    // form part of a valid sequence give one apiece. So E2 82 followed by "z" yields one, but ED
    // A0 80 yields three. After an error decoding resumes at the next possible lead byte, which is
    // why the euro sign in the last case survives.
    const QList<Case> cases{
        {"empty", QByteArray(), QString(), true},
        {"ascii", "Hello", QStringLiteral("Hello"), true},
        {"ascii past a word of eight", "0123456789abcdefghij", QStringLiteral("0123456789abcdefghij"), true},
        {"ascii, then a letter beyond it", "0123456789abcdef\xC3\xBC", QStringLiteral("0123456789abcdefü"),
         true},
        {"ascii, then a stray byte", "01234567\x80", QStringLiteral("01234567") + fffd, false},
        {"multibyte", "gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80", QStringLiteral("grüß ") + fromUcs4({0x1F600}),
         true},
        {"byte order mark kept", "\xEF\xBB\xBFx", QString(QChar(0xFEFF)) + u'x', true},
        {"embedded NUL", QByteArray("a\0b", 3), QStringView(u"a\0b", 3).toString(), true},
        {"lone continuation byte", "a\x80z", u'a' + fffd + u'z', false},
        {"truncated sequence is one error", "a\xE2\x82z", u'a' + fffd + u'z', false},
        {"truncated at the end", "ab\xF0\x9F\x98", QStringLiteral("ab") + fffd, false},
        {"overlong encoding", "\xC0\xAF", fffd + fffd, false},
        {"encoded surrogate", "\xED\xA0\x80", fffd + fffd + fffd, false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, false},
        {"invalid lead byte", "\xFF\xFEok", fffd + fffd + QStringLiteral("ok"), false},
        {"valid after invalid", "\xE2\x82\xE2\x82\xAC", fffd + QChar(0x20AC), false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a decoder that forgets to write the
        // flag fails the check below.
        bool lossless = !c.lossless;
        const QString text = TextUtils::decodeUTF8(c.bytes, &lossless);
        EXPECT_EQ(text, c.expected) << c.name;
        EXPECT_EQ(lossless, c.lossless) << c.name;
        // Lossy results are left out because a replacement character encodes as EF BF BD, not as
        // the bytes it stands for.
        if (c.lossless) {
            EXPECT_EQ(text.toUtf8(), c.bytes) << c.name << ": valid input must round-trip byte for byte";
        }
    }
}

TEST(TextUtilsTest, CountsUserPerceivedCharacters)
{
    struct Case {
        const char* name;
        QString text;
        qsizetype clusters;
    };
    // Counts are clusters, not code points or UTF-16 units. "a\r\nb" is a, CR LF, b, hence 3,
    // whereas "a\rb\r" has two separate CRs, hence 4. A mark with nothing before it forms its own
    // cluster, so U+0301 followed by "a" counts 2.
    const QList<Case> cases{
        {"empty", QString(), 0},
        {"ascii", QStringLiteral("abc"), 3},
        {"CR LF is one", QStringLiteral("a\r\nb"), 3},
        {"lone CR", QStringLiteral("a\rb\r"), 4},
        {"combining mark", eAcute + eAcute, 2},
        {"several combining marks", fromUcs4({0x61, 0x301, 0x323, 0x308}), 1},
        {"ZWJ family", family, 1},
        {"ZWJ family between letters", u'a' + family + u'b', 3},
        {"skin tone", thumbsUpDark + thumbsUpDark, 2},
        {"flag", flagDE, 1},
        {"three regional indicators", flagDE + QString::fromUcs4(U"\U0001F1E9", 1), 2},
        {"keycap", keycapOne, 1},
        {"hangul jamo", hangulJamo, 1},
        {"surrogate pair", fromUcs4({0x1F600}), 1},
        {"mark at the very start", fromUcs4({0x301, 0x61}), 2},
        {"emoji beside Thai keeps its surrogate pair", fromUcs4({0x1F600, 0x0E01, 0x0E33, 0x1F600}), 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextUtils::graphemeCount(c.text), c.clusters) << c.name;
        // Holding the reference to the same table shows that it can be relied on in the random
        // test, where no hand-written counts exist.
        EXPECT_EQ(TextUtils::graphemeCount(c.text), referenceCount(c.text)) << c.name;
    }
}

TEST(TextUtilsTest, CutsNeverSplitACluster)
{
    const QString text = QStringLiteral("ab") + eAcute + family + QStringLiteral("\r\n") + flagDE + u'z';
    // Clusters: a, b, é, family, CRLF, flag, z.
    const QList<QString> prefixes{
        QString(),
        QStringLiteral("a"),
        QStringLiteral("ab"),
        QStringLiteral("ab") + eAcute,
        QStringLiteral("ab") + eAcute + family,
        QStringLiteral("ab") + eAcute + family + QStringLiteral("\r\n"),
        QStringLiteral("ab") + eAcute + family + QStringLiteral("\r\n") + flagDE,
        text,
    };
    // The index is the number of clusters kept, while graphemeOffset answers in UTF-16 units. For
    // n = 3 the offset is 4, since the accented e takes two units; for n = 4 it is 4 + 11 = 15,
    // and for n = 7 it is 22, the whole text.
    for (qsizetype n = 0; n < prefixes.size(); ++n) {
        EXPECT_EQ(TextUtils::graphemePrefix(text, n), prefixes[n]) << n;
        EXPECT_EQ(TextUtils::graphemeOffset(text, n), prefixes[n].size()) << n;
    }
    // Asking for more clusters than exist gives the whole text, and a negative count gives an
    // empty string instead of failing.
    EXPECT_EQ(TextUtils::graphemePrefix(text, 100), text);
    EXPECT_EQ(TextUtils::graphemePrefix(text, -1), QString());
}

TEST(TextUtilsTest, ShortEnoughTextIsSharedNotCopied)
{
    const QString text(5000, u'x');
    // Equal data pointers mean that both strings share one buffer through Qt's implicit sharing;
    // comparing the contents would not reveal a copy.
    EXPECT_EQ(TextUtils::graphemePrefix(text, 5000).constData(), text.constData());
    EXPECT_EQ(TextUtils::graphemePrefix(text, 4999).size(), 4999);
}

TEST(TextUtilsTest, AgreesWithWholeTextSegmentationOnMixedText)
{
    // Pieces chosen so that ASCII runs, combining marks, ZWJ sequences, regional indicators, prepended
    // marks and CR LF meet at every kind of seam; the count and every cut must match a finder run over the
    // whole text. (Thai is left out: Qt's dictionary segmentation of Thai runs is no reference.)
    const QList<QString> pieces{QStringLiteral("a"),
                                QStringLiteral("Zz"),
                                QStringLiteral("\r"),
                                QStringLiteral("\n"),
                                QString(QChar(0x301)),
                                QString(QChar(0x200D)),
                                family,
                                flagDE,
                                QString::fromUcs4(U"\U0001F1E9", 1),
                                thumbsUpDark,
                                keycapOne,
                                hangulJamo,
                                QString(QChar(0x1161)),
                                QStringLiteral("é"),
                                QString(QChar(0x0600))};
    // The fixed seed produces the same texts on each run, so a failure can be reproduced.
    QRandomGenerator random(20261212);
    for (int round = 0; round < 200; ++round) {
        QString text;
        // The upper bound is exclusive: a text has 1 to 59 pieces, and bounded(pieces.size())
        // below stays a valid index.
        const int length = random.bounded(1, 60);
        for (int i = 0; i < length; ++i)
            text += pieces[random.bounded(static_cast<int>(pieces.size()))];
        // A fatal check, so the first mismatch ends the test with its text printed instead of
        // repeating for the remaining rounds.
        ASSERT_EQ(TextUtils::graphemeCount(text), referenceCount(text)) << text.toStdString();

        const QList<qsizetype> boundaries = referenceBoundaries(text);
        // boundaries[i] is where cluster i + 1 ends, hence the shifted index. For "a" followed by
        // a flag the boundaries are 1 and 5, so graphemeOffset must give 1 for one cluster and 5
        // for two.
        for (qsizetype i = 0; i < boundaries.size(); ++i)
            ASSERT_EQ(TextUtils::graphemeOffset(text, i + 1), boundaries[i]) << text.toStdString();
    }
}

TEST(TextUtilsTest, MeasureAgreesWithDecodingWholeAcrossItsSteps)
{
    // Texts larger than one decoding step whose characters, clusters and CR LF pairs straddle the steps.
    const auto repeated = [](const QByteArray& unit, qsizetype minimum) {
        // Whole units are appended until the minimum is reached, so the text may run past it but
        // does not end inside a character. With "x\r\n" and a minimum of 2,098,153 bytes the
        // result is 2,098,155.
        QByteArray text;
        while (text.size() < minimum)
            text += unit;
        return text;
    };
    // Two MiB plus an uneven rest. No power of two is a multiple of three, so in the three-byte
    // units a step of such a size would end inside a character or a CR LF pair.
    constexpr qsizetype big = 2 * 1024 * 1024 + 1001;
    struct Case {
        const char* name;
        QByteArray bytes;
        bool blank;
    };
    // Blank means empty or nothing but white space, including the ideographic space U+3000. In the
    // last case the only letter is the final byte, so blank cannot be settled before the whole
    // input has been seen.
    const QList<Case> cases{
        {"empty", QByteArray(), true},
        {"ascii", repeated("abc def\n", big), false},
        {"CR LF", repeated("x\r\n", big), false},
        {"three-byte characters", repeated("\xE2\x82\xAC", big), false},
        {"emoji sequences",
         repeated("a\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", big),
         false},
        {"combining marks, no simple boundary at all", repeated("e\xCC\x81", big), false},
        {"CJK", repeated("\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x82\x99", big), false},
        {"white space only", repeated(" \t\n\xE3\x80\x80", big), true},
        {"white space then a letter", repeated(" \n", big) + "z", false},
    };
    for (const Case& c : cases) {
        const QString whole = TextUtils::decodeUTF8(c.bytes);
        // The heads run from nothing, through lengths that end inside the large texts, to 2^40
        // clusters. That last one exceeds all the texts here, so the head must then equal the
        // whole text.
        for (qsizetype head :
             {qsizetype(0), qsizetype(1), qsizetype(2000), qsizetype(200000), qsizetype(1) << 40}) {
            const std::optional<TextUtils::UTF8Measure> measure = TextUtils::measureUTF8(c.bytes, head);
            ASSERT_TRUE(measure) << c.name;
            EXPECT_EQ(measure->clusters, TextUtils::graphemeCount(whole)) << c.name;
            EXPECT_EQ(measure->head, TextUtils::graphemePrefix(whole, head)) << c.name << " head " << head;
            EXPECT_EQ(measure->blank, c.blank) << c.name;
        }
    }
    EXPECT_FALSE(TextUtils::measureUTF8(QByteArray("ok\xC3"), 10)) << "invalid bytes are left to decodeUTF8";
    // The bad byte follows 3 MiB of valid text, long after the ten requested clusters are
    // complete. The result must still be empty, so finishing the head is no reason to stop
    // validating.
    EXPECT_FALSE(TextUtils::measureUTF8(QByteArray(3 * 1024 * 1024, 'a') + "\xFF", 10));
}
