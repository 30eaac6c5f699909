#include "PellorinStorage/SearchPhrases.h"

#include "PellorinCore/AsciiRuns.h"
#include "PellorinStorage/Database/Connection.h"
#include "PellorinStorage/Database/DatabaseError.h"
#include "PellorinStorage/SearchFolding.h"
#include "PellorinCore/TextUtils.h"

#include <sqlite3.h>

#include <QSet>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace Pellorin::SearchPhrases {

namespace {

// A term's trigrams asked of the index at most: any of them narrows the rows, the test of the texts
// decides, and a pasted paragraph stays a small query.
constexpr qsizetype maxTrigrams = 64;
// Bytes of folded text a reading thread keeps between rows.
constexpr size_t keptFolding = 64 * 1024;

// Where the trigrams asked of a term of `length` characters begin: side by side from its start, and the
// last one, so that each character of the term is in one of them. The index walks the rows of every
// trigram asked in step with the others, so each one costs as much as the stretch of history that holds
// the page's matches; the overlapping trigrams between would seldom refuse a row that the test of the
// texts keeps.
QList<qsizetype> coveringStarts(qsizetype length)
{
    QList<qsizetype> starts;
    for (qsizetype i = 0; i + 3 <= length; i += 3)
        starts.append(i);
    if (length >= 3 && starts.last() != length - 3)
        starts.append(length - 3);
    return starts;
}

QString quoted(QString text)
{
    return u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

size_t utf8Length(unsigned char lead)
{
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return 4;
}

// The connection's trigram tokenizer, as the index makes it (no options), kept for the function's life.
struct Folder {
    fts5_tokenizer methods{};
    Fts5Tokenizer* tokenizer = nullptr;
    // What the tokenizer makes of each character other than ASCII met so far (0: it drops it). The
    // function is the connection's, and a connection is used by one thread at a time. Bounded: a text
    // holding every character there is must not leave a map of a million entries in each reader; the
    // characters met past it are asked of the tokenizer each time.
    static constexpr size_t keptFolds = 4096;
    mutable std::unordered_map<char32_t, char32_t> folds;
    // Those of two bytes (Latin, Greek, Cyrillic and the other alphabets most texts beyond ASCII are
    // written in), looked up without a hash: a long text of them is folded character by character.
    static constexpr char32_t notYetAsked = 0xFFFFFFFF;
    mutable std::array<char32_t, 0x800> twoByteFolds = [] {
        std::array<char32_t, 0x800> unknown{};
        unknown.fill(notYetAsked);
        return unknown;
    }();

    ~Folder()
    {
        if (tokenizer)
            methods.xDelete(tokenizer);
    }

    // The text as the index sees it: each character folded as the tokenizer folds it. Every trigram the
    // tokenizer gives starts one character further on, so the text is the first character of each and
    // the rest of the last. Texts shorter than a trigram give nothing, as the index holds nothing of them.
    // The tokenizer folds each character on its own, so a text of well-formed UTF-8 is folded here
    // character by character, each character asked of the tokenizer once: the test of a page of rows
    // then costs a table lookup per character instead of a trigram per character.
    bool fold(std::string_view text, int flags, std::string& out) const
    {
        return walk(text, flags, out, false) == Walk::folded;
    }

    // The same of the search folding of the text (SearchFolding::normalize), as the index was given it.
    // Most texts need no more than ё and Ё replaced on the way; only the others are decoded and composed
    // first.
    bool foldNormalized(std::string_view text, int flags, std::string& out) const
    {
        switch (walk(text, flags, out, true)) {
        case Walk::folded:
            return true;
        case Walk::failed:
            return false;
        case Walk::partly:
        case Walk::needsNormalizing:
            break;
        }
        return foldWhenNormalized(text, flags, out);
    }

    // A text folded a part at a time, for a test that may find its terms in the first part. Folding is
    // character by character, so a part's folding is the start of the whole text's, except for its last
    // character, which a combining mark further on may yet change (the whole text is then composed
    // first), and for a text too short for a trigram, which folds to nothing.
    struct Parts {
        std::string_view text;
        bool normalizing = false;
        // The text is the start of a longer one, so its end is never settled.
        bool cut = false;
        size_t offset = 0;
        qsizetype characters = 0;
        bool complete = false;
    };

    // Folds about `bytes` more of the text into `out`; false when it cannot be folded.
    bool foldPart(Parts& parts, int flags, std::string& out, size_t bytes) const
    {
        if (parts.offset == 0) {
            out.clear();
            out.reserve(std::min(parts.text.size(), keptFolding));
        }
        switch (walk(parts.text, flags, out, parts.normalizing, parts.offset, parts.characters, bytes)) {
        case Walk::partly:
            return true;
        case Walk::folded:
            parts.complete = true;
            return true;
        case Walk::failed:
            return false;
        case Walk::needsNormalizing:
            parts.complete = true;
            return foldWhenNormalized(parts.text, flags, out);
        }
        return false;
    }

    // The bytes of a part's folding that the rest of the text cannot change.
    static size_t settled(const Parts& parts, const std::string& out)
    {
        if (parts.complete && !parts.cut)
            return out.size();
        // Three characters at least (of four bytes at most), and all but the last (four bytes at most).
        return out.size() >= 12 ? out.size() - 4 : 0;
    }

private:
    enum class Walk { folded, partly, failed, needsNormalizing };

    bool foldWhenNormalized(std::string_view text, int flags, std::string& out) const
    {
        const QByteArray normalized =
            SearchFolding::normalize(
                TextUtils::decodeUTF8(QByteArrayView(text.data(), qsizetype(text.size()))))
                .toUtf8();
        return fold(std::string_view(normalized.constData(), size_t(normalized.size())), flags, out);
    }

    Walk walk(std::string_view text, int flags, std::string& out, bool normalizing) const
    {
        out.clear();
        out.reserve(text.size());
        size_t offset = 0;
        qsizetype characters = 0;
        return walk(text, flags, out, normalizing, offset, characters, text.size());
    }

    // Folds the text from `offset` on into the end of `out`, until `bytes` of it are read (or the end of
    // the character there); `offset` and `characters` are where it stopped and how many characters it
    // gave so far.
    Walk walk(std::string_view text, int flags, std::string& out, bool normalizing, size_t& offset,
              qsizetype& characters, size_t bytes) const
    {
        if (text.size() > size_t(INT_MAX))
            return Walk::failed;
        const auto* const start = reinterpret_cast<const unsigned char*>(text.data());
        const auto* at = start + offset;
        const auto* const end = start + text.size();
        const auto* const stop = size_t(end - at) > bytes ? at + bytes : end;
        while (at < end) {
            if (at >= stop) {
                offset = size_t(at - start);
                return Walk::partly;
            }
            const unsigned char lead = *at;
            if (lead < 0x80) {
                // The index is given a space for a nul (see SearchFolding::normalize).
                if (lead == 0) {
                    out.push_back(' ');
                    ++at;
                    ++characters;
                    continue;
                }
                // Most texts are mostly ASCII: a run of it is lowered at once.
                const size_t length = AsciiRuns::length(at, size_t(stop - at), true);
                const size_t from = out.size();
                out.resize(from + length);
                AsciiRuns::lower(at, length, out.data() + from);
                at += length;
                characters += qsizetype(length);
                continue;
            }
            if (lead >= 0xC2 && lead <= 0xDF && end - at >= 2 && (at[1] & 0xC0) == 0x80) {
                char32_t c = char32_t(lead & 0x1F) << 6 | char32_t(at[1] & 0x3F);
                at += 2;
                if (normalizing) {
                    if (c == 0x401 || c == 0x451)
                        c = 0x435;
                    else if (!SearchFolding::keptByFolding(c))
                        return Walk::needsNormalizing;
                }
                char32_t folded = twoByteFolds[c];
                if (folded == notYetAsked)
                    folded = foldOf(c);
                if (folded != 0) {
                    appendUtf8(out, folded);
                    ++characters;
                }
                continue;
            }
            if (normalizing)
                return Walk::needsNormalizing;
            const std::optional<std::pair<char32_t, size_t>> decoded = decode(at, end);
            if (!decoded) {
                offset = text.size();
                return foldByTrigrams(text, flags, out) ? Walk::folded : Walk::failed;
            }
            at += decoded->second;
            const char32_t folded = foldOf(decoded->first);
            if (folded == 0)
                continue;
            appendUtf8(out, folded);
            ++characters;
        }
        offset = text.size();
        if (characters < 3)
            out.clear();
        return Walk::folded;
    }

    // One well-formed UTF-8 sequence of two to four bytes and its length; absent for anything else, which
    // the tokenizer reads in ways of its own.
    static std::optional<std::pair<char32_t, size_t>> decode(const unsigned char* at,
                                                             const unsigned char* end)
    {
        const unsigned char lead = *at;
        size_t length = 0;
        char32_t c = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
        } else {
            return std::nullopt;
        }
        if (size_t(end - at) < length)
            return std::nullopt;
        for (size_t i = 1; i < length; ++i) {
            if ((at[i] & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (at[i] & 0x3F);
        }
        const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
        if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        return std::pair{c, length};
    }

    static void appendUtf8(std::string& out, char32_t c)
    {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }

    // The tokenizer's folding of one character: the first character of the trigram of three of it.
    char32_t foldOf(char32_t c) const
    {
        if (c < twoByteFolds.size() && twoByteFolds[c] != notYetAsked)
            return twoByteFolds[c];
        if (const auto known = folds.find(c); known != folds.end())
            return known->second;
        std::string three;
        for (int i = 0; i < 3; ++i)
            appendUtf8(three, c);
        std::string folded;
        char32_t result = 0;
        if (foldByTrigrams(three, FTS5_TOKENIZE_DOCUMENT, folded) && !folded.empty()) {
            const auto* first = reinterpret_cast<const unsigned char*>(folded.data());
            if (first[0] < 0x80)
                result = first[0];
            else if (const auto decoded = decode(first, first + folded.size()))
                result = decoded->first;
        }
        if (c < twoByteFolds.size())
            twoByteFolds[c] = result;
        else if (folds.size() < keptFolds)
            folds.emplace(c, result);
        return result;
    }

public:
    // The folding as the tokenizer gives it, trigram by trigram: for text the walk above does not read.
    bool foldByTrigrams(std::string_view text, int flags, std::string& out) const
    {
        out.clear();
        if (text.size() > size_t(INT_MAX))
            return false;
        // The index is given a space for a nul (see SearchFolding::normalize), where the tokenizer stops.
        std::string spaced;
        if (text.find('\0') != std::string_view::npos) {
            spaced.assign(text);
            std::replace(spaced.begin(), spaced.end(), '\0', ' ');
            text = spaced;
        }
        struct Tokens {
            std::string* out;
            std::string last;
        } tokens{&out, {}};
        const auto each = [](void* context, int, const char* token, int size, int, int) -> int {
            auto* t = static_cast<Tokens*>(context);
            if (size > 0) {
                t->out->append(token,
                               std::min(size_t(size), utf8Length(static_cast<unsigned char>(token[0]))));
                t->last.assign(token, size_t(size));
            }
            return SQLITE_OK;
        };
        if (methods.xTokenize(tokenizer, &tokens, flags, text.data(), int(text.size()), each) != SQLITE_OK)
            return false;
        if (!tokens.last.empty())
            out.append(tokens.last,
                       std::min(tokens.last.size(), utf8Length(static_cast<unsigned char>(tokens.last[0]))));
        return true;
    }
};

std::string_view textOf(sqlite3_value* value)
{
    const int type = sqlite3_value_type(value);
    if (type != SQLITE_TEXT && type != SQLITE_BLOB)
        return {};
    const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return data ? std::string_view(data, size_t(sqlite3_value_bytes(value))) : std::string_view();
}

// The folder of one of the two functions, and whether it is the one given an item's texts.
struct PhraseTest {
    Folder folder;
    bool itemTexts = false;
};

// pellorin_contains_phrases(title, body, appName, term...), or with an item's texts
// pellorin_item_contains_phrases(title, searchBody, unfoldedBody, bodyIsCut, appName, term...): the body is
// the item's own searchBody where it has one, already folded, else its text before the search folding,
// which is done here on the way. Given the body as clip_search shows it, a long text was folded twice:
// into a copy by pellorin_fold, then again here. With bodyIsCut the unfolded body is only the start of
// the item's text: a term it does not hold gives 2, the text has to be asked whole.
void containsPhrasesFunction(sqlite3_context* context, int count, sqlite3_value** arguments)
{
    constexpr int texts = 3;
    constexpr int body = 1;
    constexpr int appName = 4;
    // Bytes of an item's body folded at a time: a long text that holds the terms mostly holds them well
    // before its end.
    constexpr size_t partBytes = 1024;
    const auto* test = static_cast<const PhraseTest*>(sqlite3_user_data(context));
    const Folder& folder = test->folder;
    const int firstTerm = test->itemTexts ? appName + 1 : texts;
    if (count < firstTerm) {
        sqlite3_result_error(context, "too few arguments", -1);
        return;
    }
    thread_local std::string folded[texts];
    thread_local std::string term;
    Folder::Parts bodyParts;
    if (test->itemTexts) {
        // Nothing of the last row's body is this row's.
        folded[body].clear();
        const bool ownBody = sqlite3_value_type(arguments[1]) != SQLITE_NULL;
        bodyParts.text = textOf(arguments[ownBody ? 1 : 2]);
        bodyParts.normalizing = !ownBody;
        bodyParts.cut = !ownBody && sqlite3_value_int(arguments[3]) != 0;
    }
    const auto foldText = [&](int i, std::string& out) {
        if (!test->itemTexts)
            return folder.fold(textOf(arguments[i]), FTS5_TOKENIZE_DOCUMENT, out);
        return folder.fold(textOf(arguments[i == 0 ? 0 : appName]), FTS5_TOKENIZE_DOCUMENT, out);
    };
    // Whether the item's body holds the term, folding more of it as far as needed; absent when it cannot
    // be folded.
    const auto bodyHolds = [&]() -> std::optional<bool> {
        std::string& out = folded[body];
        size_t from = 0;
        for (;;) {
            const size_t settled = Folder::settled(bodyParts, out);
            const size_t at = out.find(term, from);
            if (at != std::string::npos && at + term.size() <= settled)
                return true;
            if (bodyParts.complete)
                return false;
            if (settled >= term.size())
                from = std::max(from, settled - term.size() + 1);
            if (!folder.foldPart(bodyParts, FTS5_TOKENIZE_DOCUMENT, out, partBytes))
                return std::nullopt;
            // A text composed first is folded whole again.
            if (bodyParts.complete)
                from = 0;
        }
    };
    bool done[texts] = {};
    bool found = true;
    for (int t = firstTerm; t < count && found; ++t) {
        if (!folder.fold(textOf(arguments[t]), FTS5_TOKENIZE_QUERY, term)) {
            sqlite3_result_error_nomem(context);
            return;
        }
        found = false;
        for (int i = 0; i < texts && i < firstTerm && i < count && !found && !term.empty(); ++i) {
            if (test->itemTexts && i == body) {
                const std::optional<bool> holds = bodyHolds();
                if (!holds) {
                    sqlite3_result_error_nomem(context);
                    return;
                }
                found = *holds;
                continue;
            }
            if (!done[i]) {
                if (!foldText(i, folded[i])) {
                    sqlite3_result_error_nomem(context);
                    return;
                }
                done[i] = true;
            }
            found = folded[i].find(term) != std::string::npos;
        }
        if (!found)
            break;
    }
    // A long text's folding is not kept past its row: the readers' threads live as long as the program.
    for (std::string& text : folded) {
        if (text.capacity() > keptFolding)
            std::string().swap(text);
    }
    sqlite3_result_int(context, found ? 1 : bodyParts.cut ? 2 : 0);
}

fts5_api* fts5Of(sqlite3* db)
{
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
        sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    return api;
}

} // namespace

QString trigramQuery(const QStringList& terms)
{
    QStringList trigrams;
    QSet<QString> seen;
    for (const QString& term : terms) {
        const QList<uint> characters = term.toUcs4();
        for (const qsizetype i : coveringStarts(characters.size())) {
            const QString trigram =
                QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData() + i), 3);
            if (!seen.contains(trigram)) {
                seen.insert(trigram);
                trigrams.append(trigram);
            }
        }
    }
    QStringList chosen;
    const qsizetype kept = std::min(trigrams.size(), maxTrigrams);
    for (qsizetype i = 0; i < kept; ++i)
        chosen.append(quoted(trigrams[i * trigrams.size() / kept]));
    return chosen.join(QStringLiteral(" AND "));
}

QString anyTrigramQuery(const QStringList& trigrams)
{
    QStringList chosen;
    for (const QString& trigram : trigrams)
        chosen.append(quoted(trigram));
    return chosen.join(QStringLiteral(" OR "));
}

namespace {

std::unique_ptr<PhraseTest> makeTest(Connection& connection, bool itemTexts)
{
    fts5_api* api = fts5Of(connection.handle());
    if (!api || api->iVersion < 2)
        throw DatabaseError(SQLITE_ERROR, QStringLiteral("this SQLite has no FTS5"));
    auto test = std::make_unique<PhraseTest>();
    test->itemTexts = itemTexts;
    Folder& folder = test->folder;
    void* tokenizerData = nullptr;
    int rc = api->xFindTokenizer(api, "trigram", &tokenizerData, &folder.methods);
    if (rc == SQLITE_OK)
        rc = folder.methods.xCreate(tokenizerData, nullptr, 0, &folder.tokenizer);
    if (rc != SQLITE_OK)
        throw DatabaseError(rc, QStringLiteral("the trigram tokenizer is missing"));
    return test;
}

} // namespace

void registerOn(Connection& connection)
{
    sqlite3* db = connection.handle();
    for (const bool itemTexts : {false, true}) {
        const int rc = sqlite3_create_function_v2(
            db, itemTexts ? "pellorin_item_contains_phrases" : "pellorin_contains_phrases", -1,
            SQLITE_UTF8 | SQLITE_DETERMINISTIC, makeTest(connection, itemTexts).release(),
            &containsPhrasesFunction, nullptr, nullptr,
            [](void* made) { delete static_cast<PhraseTest*>(made); });
        // SQLite has called the destructor itself when it failed.
        if (rc != SQLITE_OK)
            throw DatabaseError(rc, QString::fromUtf8(sqlite3_errmsg(db)));
    }
}

std::pair<std::string, std::string> foldings(Connection& connection, std::string_view text)
{
    const std::unique_ptr<PhraseTest> test = makeTest(connection, false);
    std::pair<std::string, std::string> result;
    if (!test->folder.fold(text, FTS5_TOKENIZE_DOCUMENT, result.first) ||
        !test->folder.foldByTrigrams(text, FTS5_TOKENIZE_DOCUMENT, result.second))
        throw DatabaseError(SQLITE_NOMEM, QStringLiteral("the text could not be folded"));
    return result;
}

} // namespace Pellorin::SearchPhrases
