/*
 * Drives PasteQueue with one-letter entries, so that a queue can be written as a string such as
 * "ABC" and its order compared as one after each change. queueOf builds the starting queue and ids
 * reads the order back, while the case tables pair a start and an id with the expected answer and
 * order. The last test holds the same identity rules against ClipItem.
 */
#include "PellorinStack/PasteQueue.h"

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

struct Entry {
    char id;
    int value = 0;
    // Compares value as well as id, whereas the queue matches by id alone, so a refreshed entry
    // can be told from a stale one.
    bool operator==(const Entry&) const = default;
};

QString ids(const PasteQueue<Entry>& queue)
{
    QString text;
    for (const Entry& entry : queue.items())
        text.append(QChar::fromLatin1(entry.id));
    return text;
}

PasteQueue<Entry> queueOf(const char* letters)
{
    PasteQueue<Entry> queue;
    // Goes through append, so a repeated letter keeps only its later place: "ABA" gives "BA".
    for (const char* c = letters; *c; ++c)
        queue.append({*c});
    return queue;
}

} // namespace

TEST(PasteQueueTest, AppendMovesARepeatedItemToTheBackWithItsNewValue)
{
    PasteQueue<Entry> queue;
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_FALSE(queue.next().has_value());
    queue.append({'A', 1});
    queue.append({'B', 1});
    queue.append({'A', 2});
    EXPECT_EQ(ids(queue), QStringLiteral("BA"));
    EXPECT_EQ(queue.items().last().value, 2);
    EXPECT_EQ(queue.count(), 2);
    EXPECT_EQ(queue.next(), (Entry{'B', 1}));
}

TEST(PasteQueueTest, RemoveAnswersWhetherTheHeadWent)
{
    struct Case {
        const char* queue;
        char id;
        bool answer;
        const char* after;
    };
    // The answer is about the head, not about success: taking B out of "ABC" changes the queue and
    // still answers false.
    const Case cases[] = {
        {"ABC", 'A', true, "BC"}, {"ABC", 'B', false, "AC"}, {"ABC", 'Z', false, "ABC"},
        {"", 'A', false, ""},     {"A", 'A', true, ""},
    };
    for (const Case& c : cases) {
        PasteQueue<Entry> queue = queueOf(c.queue);
        EXPECT_EQ(queue.remove(c.id), c.answer) << c.queue << " - " << c.id;
        EXPECT_EQ(ids(queue), QString::fromLatin1(c.after)) << c.queue << " - " << c.id;
    }
}

TEST(PasteQueueTest, MoveToFrontAndAdvance)
{
    struct Case {
        const char* queue;
        char id;
        bool answer;
        const char* after;
    };
    // True means that the head changed. The entries passed over keep their order, so C in "ABC"
    // gives "CAB".
    const Case moves[] = {
        {"ABC", 'B', true, "BAC"},  {"ABC", 'C', true, "CAB"}, {"ABC", 'A', false, "ABC"},
        {"ABC", 'Z', false, "ABC"}, {"", 'A', false, ""},
    };
    for (const Case& c : moves) {
        PasteQueue<Entry> queue = queueOf(c.queue);
        EXPECT_EQ(queue.moveToFront(c.id), c.answer) << c.queue << " - " << c.id;
        EXPECT_EQ(ids(queue), QString::fromLatin1(c.after)) << c.queue << " - " << c.id;
    }

    PasteQueue<Entry> queue = queueOf("AB");
    // Drops the head and answers the new one, so "AB" gives B; dropping the last entry answers
    // nothing.
    EXPECT_EQ(queue.advance(), (Entry{'B'}));
    EXPECT_EQ(ids(queue), QStringLiteral("B"));
    EXPECT_FALSE(queue.advance().has_value());
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_FALSE(queue.advance().has_value());

    queue = queueOf("ABC");
    queue.removeAll();
    EXPECT_TRUE(queue.isEmpty());
}

TEST(PasteQueueTest, HistoryItemsByIdentity)
{
    ClipItem a;
    a.id = QUuid::createUuid();
    a.previewText = QStringLiteral("old");
    ClipItem b;
    b.id = QUuid::createUuid();
    PasteQueue<ClipItem> queue;
    queue.append(a);
    queue.append(b);
    // The id stays the same, so the next append replaces the queued copy and moves it behind b.
    a.previewText = QStringLiteral("new");
    queue.append(a);
    ASSERT_EQ(queue.count(), 2);
    EXPECT_EQ(queue.next()->id, b.id);
    EXPECT_EQ(queue.items().last().previewText, QStringLiteral("new"));
    EXPECT_TRUE(queue.remove(b.id));
    EXPECT_EQ(queue.next()->id, a.id);
}
