#include "PellorinCore/OrderedSelection.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

using Selection = OrderedSelection<QString>;

QList<QString> letters(const QString& text)
{
    QList<QString> list;
    for (QChar c : text)
        list.append(QString(c));
    return list;
}

QString joined(const QList<QString>& list)
{
    return list.join(QString());
}

// Runs a script of operations separated by ";" over the display order "ABCDE" (or the order that
// "order XYZ" set): "select B", "select -", "focus B", "toggle B", "extend D", "selectAll ABC",
// "selectAll -", "collapse", "retain ACE", "retain -".
Selection run(const QString& script)
{
    Selection selection;
    QList<QString> order = letters(QStringLiteral("ABCDE"));
    for (const QString& step : script.split(u';', Qt::SkipEmptyParts)) {
        const QStringList words = step.trimmed().split(u' ');
        const QString& op = words[0];
        const QString arg = words.size() > 1 ? words[1] : QString();
        const QList<QString> list = arg == QLatin1String("-") ? QList<QString>() : letters(arg);
        if (op == QLatin1String("order"))
            order = list;
        else if (op == QLatin1String("select"))
            selection.select(arg == QLatin1String("-") ? std::nullopt : std::optional<QString>(arg));
        else if (op == QLatin1String("focus"))
            selection.focus(arg);
        else if (op == QLatin1String("toggle"))
            selection.toggle(arg);
        else if (op == QLatin1String("extend"))
            selection.extend(arg, order);
        else if (op == QLatin1String("selectAll"))
            selection.selectAll(list);
        else if (op == QLatin1String("collapse"))
            selection.collapse();
        else if (op == QLatin1String("retain"))
            selection.retain(list);
        else
            ADD_FAILURE() << "unknown step " << step.toStdString();
    }
    return selection;
}

QString cursorOf(const Selection& selection)
{
    return selection.cursor().value_or(QStringLiteral("-"));
}

} // namespace

// Each script ends in a state shown as the selected identifiers in order and the cursor. The anchor
// and the last range are private; the scripts show them through what a following extension does.
TEST(OrderedSelectionTest, Scripts)
{
    struct Case {
        const char* script;
        const char* ids;
        const char* cursor;
    };
    const Case cases[] = {
        {"", "", "-"},
        {"select B", "B", "B"},
        {"select B; select -", "", "-"},
        // Extension from the anchor, replacing the previous range.
        {"select B; extend D", "BCD", "D"},
        {"select B; extend D; extend A", "BA", "A"},
        {"select B; extend D; extend A; extend C", "BC", "C"}, // anchor stayed B
        {"select B; extend B", "B", "B"},
        {"select B; extend D; extend B", "B", "B"}, // the range B alone: C and D dropped
        // The anchor comes from a Command-click; identifiers selected before keep their place.
        {"select C; toggle E; extend A", "CEDBA", "A"},
        {"select C; toggle E; extend A; extend E", "CE", "E"},
        // Toggling always forgets the last range: B and C stay when the next extension starts at E.
        {"select A; extend C; toggle E", "ABCE", "E"},
        {"select A; extend C; toggle E; extend D", "ABCED", "D"},
        {"select A; extend C; toggle E; extend D; extend E", "ABCE", "E"},
        // Toggle off: never the last one; otherwise cursor and anchor on the last remaining.
        {"select A; toggle A", "A", "A"},
        {"select A; toggle B; toggle C; toggle B", "AC", "C"},
        {"select A; toggle B; toggle C; toggle C", "AB", "B"},
        {"select A; toggle C; toggle B; toggle B; extend E", "ACDE", "E"}, // anchor moved to C
        // Extension without a start, or with a start or target missing from the shown order, selects.
        {"extend C", "C", "C"},
        {"select Z; extend C", "C", "C"},
        {"select B; extend Z", "Z", "Z"},
        {"select B; order CDE; extend D", "D", "D"},
        {"selectAll -; extend B", "B", "B"},
        // Reverse display order ranges are listed from the start towards the target.
        {"select D; extend A", "DCBA", "A"},
        {"order EDCBA; select D; extend A", "DCBA", "A"},
        // Focus moves the cursor among the selected only.
        {"select A; extend C; focus B", "ABC", "B"},
        {"select A; extend C; focus E", "ABC", "C"},
        {"select A; extend C; focus B; extend E", "ABCDE", "E"}, // extension still starts at the anchor A
        // Select all and collapse.
        {"selectAll ABC", "ABC", "C"},
        {"selectAll ABC; extend E", "ABCDE", "E"},         // anchor A: the range A..E adds D and E
        {"selectAll ABC; extend E; extend B", "ABC", "B"}, // that range dropped again
        {"selectAll -", "", "-"},
        {"selectAll ABAB", "ABAB", "B"},
        {"selectAll ABC; collapse", "C", "C"},
        {"selectAll ABC; collapse; extend E", "CDE", "E"},
        {"collapse", "", "-"},
        {"select A; extend C; focus B; collapse", "B", "B"},
    };
    for (const Case& c : cases) {
        const Selection selection = run(QString::fromLatin1(c.script));
        EXPECT_EQ(joined(selection.ids()), QString::fromLatin1(c.ids)) << c.script;
        EXPECT_EQ(cursorOf(selection), QString::fromLatin1(c.cursor)) << c.script;
    }
}

TEST(OrderedSelectionTest, Retain)
{
    struct Case {
        const char* script;
        const char* ids;
        const char* cursor;
    };
    const Case cases[] = {
        {"select B; extend D; retain ABCDE", "BCD", "D"},
        {"select B; extend D; retain ABCD", "BCD", "D"},
        // The cursor's item vanished: the cursor goes to the last selected one that remains.
        {"select B; extend D; retain ABC", "BC", "C"},
        {"select D; extend B; retain ACDE", "DC", "C"},
        // The anchor vanished: it follows the cursor, so the next extension starts there.
        {"select B; extend D; retain ACDE; extend E", "DE", "E"}, // C and D were the last range
        // The last range keeps only what is still shown, and is still replaced by the next extension.
        {"select A; extend D; retain ABDE; extend B", "AB", "B"},
        // Nothing selected is shown any more: the first shown is selected.
        {"select B; extend C; retain ADE", "A", "A"},
        {"retain CDE", "C", "C"},
        {"select B; retain -", "", "-"},
        {"retain -", "", "-"},
    };
    for (const Case& c : cases) {
        const Selection selection = run(QString::fromLatin1(c.script));
        EXPECT_EQ(joined(selection.ids()), QString::fromLatin1(c.ids)) << c.script;
        EXPECT_EQ(cursorOf(selection), QString::fromLatin1(c.cursor)) << c.script;
    }
}

TEST(OrderedSelectionTest, RetainThatKeepsEverythingChangesNothing)
{
    const Selection before = run(QStringLiteral("select A; toggle D; extend B; focus A"));
    Selection after = before;
    after.retain(letters(QStringLiteral("EDCBA")));
    EXPECT_EQ(after, before);
}

TEST(OrderedSelectionTest, Queries)
{
    const Selection empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isMultiple());
    EXPECT_FALSE(empty.order(QStringLiteral("A")).has_value());

    const Selection one = run(QStringLiteral("select C"));
    EXPECT_FALSE(one.isEmpty());
    EXPECT_FALSE(one.isMultiple());

    const Selection several = run(QStringLiteral("select D; toggle A; toggle B"));
    EXPECT_TRUE(several.isMultiple());
    EXPECT_TRUE(several.contains(QStringLiteral("A")));
    EXPECT_FALSE(several.contains(QStringLiteral("C")));
    EXPECT_EQ(several.order(QStringLiteral("D")), 1);
    EXPECT_EQ(several.order(QStringLiteral("B")), 3);
    EXPECT_FALSE(several.order(QStringLiteral("C")).has_value());

    EXPECT_EQ(run(QStringLiteral("selectAll ABAC")).order(QStringLiteral("A")), 1);
}

// Duplicate identifiers in the shown order (damaged input) never select one identifier twice.
TEST(OrderedSelectionTest, DuplicatesInTheShownOrderAreSelectedOnce)
{
    const Selection selection = run(QStringLiteral("order ABBCA; select A; extend C"));
    EXPECT_EQ(joined(selection.ids()), QStringLiteral("ABC"));
    const Selection toggled = run(QStringLiteral("selectAll AA; toggle A"));
    EXPECT_EQ(joined(toggled.ids()), QStringLiteral("AA")); // the only identifier stays selected
}

TEST(OrderedSelectionTest, ItemIdentifiers)
{
    QList<QUuid> order;
    for (int i = 0; i < 5; ++i)
        order.append(QUuid::createUuid());
    OrderedSelection<QUuid> selection;
    selection.select(order[3]);
    selection.extend(order[1], order);
    EXPECT_EQ(selection.ids(), (QList<QUuid>{order[3], order[2], order[1]}));
    selection.retain(order.mid(0, 2));
    EXPECT_EQ(selection.ids(), QList<QUuid>{order[1]});
    EXPECT_EQ(selection.cursor(), order[1]);
    const OrderedSelection<QUuid> copy = selection;
    selection.toggle(order[0]);
    EXPECT_NE(copy, selection); // copies are independent
    EXPECT_EQ(copy.ids(), QList<QUuid>{order[1]});
}
