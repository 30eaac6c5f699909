#include "PellorinCore/ClipQuery.h"

namespace Pellorin {

namespace {

// An absent value must hash apart from every present one, so the presence is folded in first.
template <typename T>
size_t hashOptional(const std::optional<T>& value, size_t seed)
{
    seed = qHashMulti(seed, value.has_value());
    return value ? qHash(*value, seed) : seed;
}

} // namespace

ClipQuery::ClipQuery(QString searchText, std::optional<QUuid> pinboardID, QSet<ClipKind> kinds,
                     std::optional<QString> sourceAppBundleID, qint64 limit)
    : searchText(std::move(searchText))
    , pinboardID(std::move(pinboardID))
    , kinds(std::move(kinds))
    , sourceAppBundleID(std::move(sourceAppBundleID))
    , limit(limit)
{
}

ClipQuery::ClipQuery(QString searchText, QSet<ClipKind> kinds, qint64 limit)
    : ClipQuery(std::move(searchText), std::nullopt, std::move(kinds), std::nullopt, limit)
{
}

QString ClipQuery::trimmedSearch() const
{
    // QChar::isSpace covers the Unicode separators (Zs, Zl, Zp) and the line-break controls
    // U+0009..U+000D and U+0085: the white space and newline set.
    return searchText.trimmed();
}

size_t qHash(const ClipQuery& query, size_t seed) noexcept
{
    size_t hash = qHash(query.searchText, seed);
    hash = hashOptional(query.pinboardID, hash);
    // Insertion order of the kinds must not matter. The first kind hashes to 0, as does the empty
    // range, so the count goes in as well.
    hash = qHashMulti(hash, query.kinds.size(),
                      qHashRangeCommutative(query.kinds.cbegin(), query.kinds.cend(), 0));
    hash = hashOptional(query.sourceAppBundleID, hash);
    return qHashMulti(hash, query.limit);
}

} // namespace Pellorin
