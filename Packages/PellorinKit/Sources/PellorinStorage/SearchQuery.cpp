#include "PellorinStorage/SearchQuery.h"

#include "PellorinCore/AsciiRuns.h"
#include "PellorinStorage/Database/Connection.h"
#include "PellorinStorage/Database/DatabaseError.h"
#include "PellorinStorage/SearchFolding.h"
#include "PellorinStorage/SearchPhrases.h"
#include "PellorinStorage/SearchPrefilter.h"
#include "PellorinStorage/SearchSignature.h"
#include "PellorinCore/TextUtils.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace Pellorin::SearchQuery {

namespace {

const QString shortTermCondition =
    QStringLiteral("(pellorin_lower(body) LIKE ? ESCAPE '\\' OR pellorin_lower(title) LIKE ? ESCAPE '\\' OR "
                   "pellorin_lower(appName) LIKE ? ESCAPE '\\')");

qsizetype scalarCount(QStringView term)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < term.size(); ++i) {
        if (term[i].isHighSurrogate() && i + 1 < term.size() && term[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

// Every character with the Unicode White_Space property lies in the BMP, and QChar::isSpace() is
// exactly that property.
QList<QStringView> terms(QStringView text)
{
    QList<QStringView> result;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text[i].isSpace();
        if (space && start >= 0) {
            result.append(text.sliced(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return result;
}

QString escapeLike(QString term)
{
    term.replace(u'\\', QStringLiteral("\\\\"));
    term.replace(u'%', QStringLiteral("\\%"));
    term.replace(u'_', QStringLiteral("\\_"));
    return term;
}

char* appendUtf8(char* out, char32_t cp)
{
    if (cp < 0x80) {
        *out++ = char(cp);
    } else if (cp < 0x800) {
        *out++ = char(0xC0 | (cp >> 6));
        *out++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = char(0xE0 | (cp >> 12));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    } else {
        *out++ = char(0xF0 | (cp >> 18));
        *out++ = char(0x80 | ((cp >> 12) & 0x3F));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    }
    return out;
}

// Decodes one well-formed UTF-8 sequence at data[i] (no overlongs, surrogates or values past
// U+10FFFF); answers its length, or 0 when the bytes there are not one.
int decodeUtf8(const unsigned char* data, int size, int i, char32_t& cp)
{
    const unsigned char b0 = data[i];
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            low = 0xA0;
        else if (b0 == 0xED)
            high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            low = 0x90;
        else if (b0 == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > size)
        return 0;
    for (int k = 1; k < length; ++k) {
        const unsigned char b = data[i + k];
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    return length;
}

int asciiPrefixLength(const unsigned char* data, int size)
{
    return int(AsciiRuns::length(data, size_t(size)));
}

// How much room the lower case of some UTF-8 bytes needs.
struct Lowering {
    // Most texts are ASCII from start to end; their lower case has the same length and takes one pass
    // of eight bytes at a time. Lowering never more than doubles a longer sequence's bytes (U+0130: 2
    // bytes become 3; a few 2-byte letters have 3-byte lower cases), and U+FFFD (3 bytes) replaces at
    // least 1.
    int asciiPrefix = 0;
    size_t capacity = 0;
    Lowering(const unsigned char* data, int size)
        : asciiPrefix(asciiPrefixLength(data, size))
        , capacity(asciiPrefix == size ? size_t(size) + 1 : size_t(size) * 3 + 1)
    {
    }
};

// Lower case of UTF-8 bytes, with the full Unicode default mapping (the only lower-case mapping longer
// than one character is U+0130, which becomes i and U+0307). Written over the bytes because a search of
// one or two letters runs it over every row of the history, where a round trip through UTF-16 costs
// several times as much. Invalid sequences make a BLOB answer nothing (null) and become U+FFFD in TEXT
// (SQLite does not check that TEXT is valid). `out` must hold `lowering.capacity` bytes; answers the
// end of what was written.
char* lowerInto(const unsigned char* data, int size, bool isBlob, const Lowering& lowering, char* out)
{
    for (int i = 0; i < size;) {
        // Runs of ASCII, which even mostly non-Latin texts are full of (spaces, digits, punctuation).
        const int run = i == 0 ? lowering.asciiPrefix : asciiPrefixLength(data + i, size - i);
        AsciiRuns::lower(data + i, size_t(run), out);
        out += run;
        i += run;
        if (i == size)
            break;
        char32_t cp = 0;
        const int length = decodeUtf8(data, size, i, cp);
        if (length == 0) {
            if (isBlob)
                return nullptr;
            out = appendUtf8(out, 0xFFFD);
            ++i;
            continue;
        }
        i += length;
        if (cp == 0x130) {
            *out++ = 'i';
            out = appendUtf8(out, 0x307);
            continue;
        }
        out = appendUtf8(out, QChar::toLower(cp));
    }
    return out;
}

void resultLower(sqlite3_context* context, const char* text, int size, bool isBlob)
{
    const auto* data = reinterpret_cast<const unsigned char*>(text);
    const Lowering lowering(data, size);
    auto* const buffer = static_cast<char*>(sqlite3_malloc64(lowering.capacity));
    if (!buffer) {
        sqlite3_result_error_nomem(context);
        return;
    }
    char* const end = lowerInto(data, size, isBlob, lowering, buffer);
    if (!end) {
        sqlite3_free(buffer);
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_text64(context, buffer, sqlite3_uint64(end - buffer), sqlite3_free, SQLITE_UTF8);
}

// A text's lower case, in storage kept from row to row so that a scan allocates only when a text is
// longer than any before it.
struct LoweredText {
    std::unique_ptr<char[]> storage;
    size_t capacity = 0;
    std::string_view text;

    // False for values other than TEXT and BLOB, and for a BLOB that is not valid UTF-8, which
    // pellorin_lower answers with NULL.
    bool assign(sqlite3_value* value)
    {
        const int type = sqlite3_value_type(value);
        if (type != SQLITE_TEXT && type != SQLITE_BLOB)
            return false;
        const auto* data = static_cast<const unsigned char*>(type == SQLITE_TEXT ? sqlite3_value_text(value)
                                                                                 : sqlite3_value_blob(value));
        const int size = sqlite3_value_bytes(value);
        if (!data || size == 0) {
            text = {};
            return true;
        }
        const Lowering lowering(data, size);
        if (capacity < lowering.capacity) {
            storage = std::make_unique<char[]>(lowering.capacity);
            capacity = lowering.capacity;
        }
        char* const end = lowerInto(data, size, type == SQLITE_BLOB, lowering, storage.get());
        if (!end)
            return false;
        text = std::string_view(storage.get(), size_t(end - storage.get()));
        return true;
    }
};

std::string_view termOf(sqlite3_value* value)
{
    const auto* term = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return std::string_view(term ? term : "", term ? size_t(sqlite3_value_bytes(value)) : 0);
}

// The term's prefilter, made at the statement's first row and kept with the term's argument for the rows
// that follow.
const SearchPrefilter& prefilterOf(sqlite3_context* context, int argument, sqlite3_value* value,
                                   std::optional<SearchPrefilter>& unkept)
{
    if (const auto* kept = static_cast<const SearchPrefilter*>(sqlite3_get_auxdata(context, argument)))
        return *kept;
    sqlite3_set_auxdata(context, argument, new SearchPrefilter(termOf(value)),
                        [](void* made) { delete static_cast<SearchPrefilter*>(made); });
    // SQLite may have had to let it go at once.
    if (const auto* kept = static_cast<const SearchPrefilter*>(sqlite3_get_auxdata(context, argument)))
        return *kept;
    return unkept.emplace(termOf(value));
}

std::string_view bytesOf(sqlite3_value* value)
{
    const int type = sqlite3_value_type(value);
    if (type != SQLITE_TEXT && type != SQLITE_BLOB)
        return {};
    const void* data =
        type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(value)) : sqlite3_value_blob(value);
    return data ? std::string_view(static_cast<const char*>(data), size_t(sqlite3_value_bytes(value)))
                : std::string_view();
}

void containsTermsFunction(sqlite3_context* context, int count, sqlite3_value** arguments)
{
    constexpr int texts = 3;
    // Most texts of a search that matches little are ruled out by their bytes alone, before any lowering.
    std::string_view bytes[texts];
    for (int i = 0; i < texts && i < count; ++i)
        bytes[i] = bytesOf(arguments[i]);
    for (int t = texts; t < count; ++t) {
        std::optional<SearchPrefilter> unkept;
        const SearchPrefilter& prefilter = prefilterOf(context, t, arguments[t], unkept);
        if (!prefilter.mayContain(bytes[0]) && !prefilter.mayContain(bytes[1]) &&
            !prefilter.mayContain(bytes[2])) {
            sqlite3_result_int(context, 0);
            return;
        }
    }
    thread_local LoweredText lowered[texts];
    bool present[texts] = {};
    for (int i = 0; i < texts && i < count; ++i)
        present[i] = lowered[i].assign(arguments[i]);
    for (int t = texts; t < count; ++t) {
        const std::string_view needle = termOf(arguments[t]);
        bool found = false;
        for (int i = 0; i < texts && !found; ++i)
            found = present[i] && lowered[i].text.find(needle) != std::string_view::npos;
        if (!found) {
            sqlite3_result_int(context, 0);
            return;
        }
    }
    sqlite3_result_int(context, 1);
}

// The texts lowered as containsTermsFunction lowers them, so that a text holding a term has every bit
// of the term's signature.
void searchSignatureFunction(sqlite3_context* context, int count, sqlite3_value** arguments)
{
    qint64 bits = 0;
    thread_local LoweredText lowered;
    for (int i = 0; i < count; ++i) {
        if (lowered.assign(arguments[i]))
            bits |= SearchSignature::ofLowered(lowered.text);
    }
    sqlite3_result_int64(context, bits);
}

void lowerFunction(sqlite3_context* context, int, sqlite3_value** arguments)
{
    switch (sqlite3_value_type(arguments[0])) {
    case SQLITE_TEXT: {
        const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
        resultLower(context, data, sqlite3_value_bytes(arguments[0]), false);
        return;
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_value_blob(arguments[0]));
        resultLower(context, data, sqlite3_value_bytes(arguments[0]), true);
        return;
    }
    default:
        sqlite3_result_null(context);
        return;
    }
}

// What the search folding does to a text made only of characters it keeps (keptByFolding) and ё and Ё:
// it leaves the text as it is but for those two, which it replaces with е and Е, each two bytes as well.
enum class QuickFolding { itself, replacingYo, none };

QuickFolding quickFolding(const unsigned char* data, int size)
{
    QuickFolding folding = QuickFolding::itself;
    for (int i = 0;;) {
        i += int(AsciiRuns::length(data + i, size_t(size - i), true));
        if (i == size)
            return folding;
        if (data[i] == 0)
            return QuickFolding::none;
        char32_t cp = 0;
        const int length = decodeUtf8(data, size, i, cp);
        if (cp == 0x451 || cp == 0x401)
            folding = QuickFolding::replacingYo;
        else if (length != 2 || !SearchFolding::keptByFolding(cp))
            return QuickFolding::none;
        i += length;
    }
}

// The search folding of a TEXT, or of a BLOB read as UTF-8 the way the store decodes copied text. Most
// texts fold without a decoding: that spares the test of the rows of a page, and the walk over the
// history, a round trip through UTF-16 per row.
void foldFunction(sqlite3_context* context, int, sqlite3_value** arguments)
{
    const int type = sqlite3_value_type(arguments[0]);
    if (type != SQLITE_TEXT && type != SQLITE_BLOB) {
        sqlite3_result_null(context);
        return;
    }
    const std::string_view bytes = bytesOf(arguments[0]);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    switch (quickFolding(data, int(bytes.size()))) {
    case QuickFolding::itself:
        sqlite3_result_text64(context, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8);
        return;
    case QuickFolding::replacingYo: {
        // ё is D1 91 and Ё D0 81; е is D0 B5 and Е D0 95. A second byte of 0x81 or 0x91 after D0 or D1
        // is one of these two, as every other pair was refused above.
        auto* folded = static_cast<char*>(sqlite3_malloc64(bytes.size()));
        if (!folded) {
            sqlite3_result_error_nomem(context);
            return;
        }
        std::memcpy(folded, bytes.data(), bytes.size());
        for (size_t i = 0; i + 1 < bytes.size(); ++i) {
            const auto lead = static_cast<unsigned char>(folded[i]);
            const auto next = static_cast<unsigned char>(folded[i + 1]);
            if (lead == 0xD1 && next == 0x91) {
                folded[i] = char(0xD0);
                folded[i + 1] = char(0xB5);
            } else if (lead == 0xD0 && next == 0x81) {
                folded[i + 1] = char(0x95);
            }
            if (lead >= 0x80)
                ++i;
        }
        sqlite3_result_text64(context, folded, bytes.size(), sqlite3_free, SQLITE_UTF8);
        return;
    }
    case QuickFolding::none:
        break;
    }
    const QByteArray folded =
        SearchFolding::normalize(TextUtils::decodeUTF8(QByteArrayView(bytes.data(), qsizetype(bytes.size()))))
            .toUtf8();
    sqlite3_result_text64(context, folded.constData(), sqlite3_uint64(folded.size()), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
}

} // namespace

std::optional<Condition> build(const QString& text)
{
    const QString normalized = SearchFolding::normalize(text);
    const QList<QStringView> all = terms(normalized);
    if (all.isEmpty())
        return std::nullopt;

    Condition condition;
    QList<QStringView> shortTerms;
    for (const QStringView term : all) {
        if (scalarCount(term) >= 3)
            condition.longTerms.append(term.toString());
        else
            shortTerms.append(term);
    }

    QStringList conditions;
    if (!condition.longTerms.isEmpty()) {
        conditions.append(
            QStringLiteral("clip_fts MATCH ? AND pellorin_contains_phrases(title, body, appName") +
            QStringLiteral(", ?").repeated(condition.longTerms.size()) + u')');
        condition.arguments.append(SearchPhrases::trigramQuery(condition.longTerms));
        for (const QString& term : condition.longTerms)
            condition.arguments.append(term);
    }
    for (const QStringView term : shortTerms) {
        condition.shortTerms.append(term.toString().toLower());
        const QString pattern = u'%' + escapeLike(condition.shortTerms.last()) + u'%';
        conditions.append(shortTermCondition);
        condition.arguments.append(pattern);
        condition.arguments.append(pattern);
        condition.arguments.append(pattern);
    }
    condition.sql = conditions.join(QStringLiteral(" AND "));
    return condition;
}

bool usesTrigramIndex(const Condition& condition)
{
    return condition.sql.startsWith(QStringLiteral("clip_fts MATCH ?"));
}

void registerOn(Connection& connection)
{
    const int rc = sqlite3_create_function_v2(connection.handle(), "pellorin_lower", 1,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &lowerFunction,
                                              nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw DatabaseError(rc, QString::fromUtf8(sqlite3_errmsg(connection.handle())));
    const int rcTerms = sqlite3_create_function_v2(connection.handle(), "pellorin_contains_terms", -1,
                                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                                   &containsTermsFunction, nullptr, nullptr, nullptr);
    if (rcTerms != SQLITE_OK)
        throw DatabaseError(rcTerms, QString::fromUtf8(sqlite3_errmsg(connection.handle())));
    const int rcSignature = sqlite3_create_function_v2(connection.handle(), "pellorin_search_signature", 3,
                                                       SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                                       &searchSignatureFunction, nullptr, nullptr, nullptr);
    if (rcSignature != SQLITE_OK)
        throw DatabaseError(rcSignature, QString::fromUtf8(sqlite3_errmsg(connection.handle())));
    // Innocuous: the view the full-text index reads its texts through calls it.
    const int rcFold = sqlite3_create_function_v2(connection.handle(), "pellorin_fold", 1,
                                                  SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                                  nullptr, &foldFunction, nullptr, nullptr, nullptr);
    if (rcFold != SQLITE_OK)
        throw DatabaseError(rcFold, QString::fromUtf8(sqlite3_errmsg(connection.handle())));
    SearchPhrases::registerOn(connection);
}

} // namespace Pellorin::SearchQuery
