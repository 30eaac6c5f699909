/*
 * Drives CardStripModel through a chain of list changes and checks that the signals it sends agree
 * with the rows it answers. QAbstractItemModelTester listens to the model and writes its findings
 * to the Qt log, where ModelTesterLog picks them up so that they can fail the test. A second test
 * covers the numbers that the first nine rows carry. The log has to exist before the tester
 * starts, since its message handler is what catches the findings.
 */
#include "Panel/CardStripModel.h"

#include <QAbstractItemModelTester>
#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <functional>

using namespace Pellorin;

namespace {

QList<ClipItem> makeItems(int count)
{
    QList<ClipItem> items;
    for (int i = 0; i < count; ++i) {
        ClipItem item;
        // Fresh ids make the items of two calls distinct even where their preview texts are equal,
        // so a second list shares no item with the first.
        item.id = QUuid::createUuid();
        item.previewText = QStringLiteral("item %1").arg(i);
        items.append(item);
    }
    return items;
}

// What the model tester complains about while it watches: it reports through the "qt.modeltest"
// category, which this collects for the length of a test.
class ModelTesterLog {
public:
    ModelTesterLog()
    {
        // Set before the handler is installed, because the handler reaches this object through the
        // pointer. The destructor goes the other way round: it restores the earlier handler first
        // and clears the pointer last.
        current = this;
        m_previous = qInstallMessageHandler(&ModelTesterLog::handle);
    }
    ~ModelTesterLog()
    {
        qInstallMessageHandler(m_previous);
        current = nullptr;
    }
    const QStringList& complaints() const { return m_complaints; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (current && context.category && QByteArray(context.category) == "qt.modeltest") {
            // Debug and info output of the tester is dropped and anything more severe is kept as a
            // complaint. Neither is passed on to the earlier handler.
            if (type != QtDebugMsg && type != QtInfoMsg)
                current->m_complaints << message;
            return;
        }
        if (current && current->m_previous)
            current->m_previous(type, context, message);
    }

    // Qt takes a plain function pointer as message handler, which cannot carry an object, so the
    // active log is found through this static. It holds one log, so two must not be alive at once.
    static inline ModelTesterLog* current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_complaints;
};

// A named step that computes the next list from the one the model holds, so the steps build on
// each other. The sizes run 30, 32, 27, 27, 27, 30, 30, 200, 0 and 12.
struct Transition {
    const char* name;
    std::function<QList<ClipItem>(const QList<ClipItem>& now)> next;
};

// Every way a new list can differ from the shown one is applied under the model tester, which checks
// each insertion, removal, move, reset and change against what the model answers before and after it.
TEST(CardStripModelTest, EveryListUpdateKeepsTheModelConsistent)
{
    ModelTesterLog log;
    CardStripModel model;
    // In Warning mode a failed check is logged and the test goes on, so the log can collect it and
    // the trace can name the transition.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    const QList<ClipItem> start = makeItems(30);
    model.setItems(start);

    const QList<Transition> transitions{
        {"new items at the front",
         [](QList<ClipItem> now) {
             const QList<ClipItem> fresh = makeItems(2);
             now.prepend(fresh[1]);
             now.prepend(fresh[0]);
             return now;
         }},
        {"runs removed in the middle and at the end",
         [](QList<ClipItem> now) {
             now.remove(5, 3);
             // The size is read after the first removal: 32 items less 3 leave 29, so rows 27 and
             // 28 go.
             now.remove(now.size() - 2, 2);
             return now;
         }},
        {"a used item moves to the front",
         [](QList<ClipItem> now) {
             now.move(12, 0);
             return now;
         }},
        {"a renamed item",
         [](QList<ClipItem> now) {
             now[3].title = QStringLiteral("renamed");
             return now;
         }},
        {"insertions, removals and moves at once",
         [](QList<ClipItem> now) {
             now.removeAt(4);
             now.move(9, 1);
             now.insert(6, makeItems(1).first());
             now.append(makeItems(3));
             return now;
         }},
        {"reversed, past the operations told one by one",
         [](const QList<ClipItem>& now) { return QList<ClipItem>(now.rbegin(), now.rend()); }},
        {"a wholly different list", [](const QList<ClipItem>&) { return makeItems(200); }},
        {"nothing", [](const QList<ClipItem>&) { return QList<ClipItem>(); }},
        {"a list again after nothing", [](const QList<ClipItem>&) { return makeItems(12); }},
    };
    for (const Transition& transition : transitions) {
        SCOPED_TRACE(transition.name);
        const QList<ClipItem> next = transition.next(model.items());
        model.setItems(next);
        EXPECT_EQ(model.items(), next);
        for (int row = 0; row < next.size(); ++row)
            ASSERT_EQ(model.row(next[row].id), row);
        // Complaints are not cleared between transitions, so one of them makes the later steps
        // fail too; the first failing trace names the culprit.
        EXPECT_EQ(log.complaints(), QStringList());
    }
}

TEST(CardStripModelTest, ShortcutNumbersFollowThePosition)
{
    CardStripModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QList<ClipItem> items = makeItems(12);
    model.setItems(items);
    QList<int> changedTop;
    // Connected after the first setItems, so the recorded rows come from the move alone.
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& top, const QModelIndex&) { changedTop << top.row(); });
    // Item 10 takes number 1, item 0 goes from 1 to 2, and item 8 slides to row 9 and loses its
    // number.
    items.move(10, 0);
    model.setItems(items);
    // The cards that were numbered 1 to 9 now show other numbers, so they are told.
    EXPECT_TRUE(changedTop.contains(0));
    for (int row = 0; row < 12; ++row) {
        const QVariant number = model.data(model.index(row), CardStripModel::ShortcutNumberRole);
        EXPECT_EQ(number, row < 9 ? QVariant(row + 1) : QVariant()) << row;
    }
}

} // namespace
