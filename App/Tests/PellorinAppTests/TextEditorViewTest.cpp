/*
 * Drives the text editor window against an in-memory store and checks what saving, cancelling and
 * failing leave behind. The window is handed the store as a set of functions, so a test can put a
 * failing or recording function into `calls` before it opens the view, and afterwards look into
 * the real store for the outcome. Closing and beeping are callbacks that merely count: a save that
 * went through shows as one more close, a failed one as a beep with the text still in the window.
 */
#include "Windows/TextEditorView.h"

#include "PellorinCore/ClipQuery.h"
#include "PellorinStorage/ClipStore.h"
#include "VelmorDiagnostics/Error.h"
#include "VelmorDiagnostics/Log.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Pellorin;

namespace {
class TextEditorViewTest : public ::testing::Test {
protected:
    // A default `start` opens the editor for new text; one with an item edits that item, with the
    // title and text given beside it as the starting point. Changes to `calls` have to be made
    // before this.
    std::unique_ptr<TextEditorView> open(TextEditorView::Start start)
    {
        auto view = std::make_unique<TextEditorView>(
            calls, std::move(start), [this] { ++closes; }, [this] { ++beeps; });
        view->show();
        QCoreApplication::processEvents(); // the lists load once the view is on screen
        return view;
    }

    // Reads the item back instead of building it, so that its preview and modification time are
    // those the store holds. Both results are used unchecked, so `text` must be one the store
    // keeps.
    ClipItem stored(const QString& text, const std::optional<QString>& title = std::nullopt)
    {
        const auto id = store->addText(text, title, std::nullopt, QDateTime::currentDateTimeUtc());
        return *store->item(*id);
    }

    // Flushes first, so that lines logged just before are in the file when it is read. A file that
    // cannot be opened gives an empty string, which fails any check for a message.
    static QString logText()
    {
        Velmor::Log::flush();
        QFile file(Velmor::Log::fileURL());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    std::shared_ptr<ClipStore> store = ClipStore::inMemory(QStringLiteral("device"));
    // Has to stay below `store`: members are initialised in the order they are declared, and this
    // one is built from it.
    TextEditorView::Store calls = TextEditorView::Store::from(*store);
    int closes = 0;
    int beeps = 0;
};

// Without an id this finds items saved to the history alone; with one, just those in that list.
// Comparing the two shows where a save went.
ClipQuery everything(std::optional<QUuid> pinboardID = std::nullopt)
{
    return ClipQuery(QString(), pinboardID, {}, std::nullopt, 1000);
}

// Deliberately not a `Velmor::Error`, so the tests show that the editor copes with ordinary
// standard exceptions from the store.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
} // namespace

TEST_F(TextEditorViewTest, BlankTextCannotBeSaved)
{
    auto view = open({});
    for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral("\n \t\n")}) {
        view->textArea()->setPlainText(blank);
        EXPECT_FALSE(view->saveButton()->isEnabled());
        // The shortcut and the direct call are tried besides the button, since a disabled button
        // by itself would stop neither.
        QTest::keyClick(view->textArea(), Qt::Key_Return, Qt::ControlModifier);
        view->save();
    }
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(store->items(everything()).isEmpty());
}

TEST_F(TextEditorViewTest, NewTextGoesToTheHistoryOrTheChosenList)
{
    const Pinboard list =
        store->createPinboard(QStringLiteral("Snippets"), std::nullopt, QDateTime::currentDateTimeUtc());
    auto view = open({});
    // Two rows: the history at index 0 and the list just created at index 1.
    ASSERT_EQ(view->listPicker()->count(), 2);
    EXPECT_EQ(view->listPicker()->itemText(0), QStringLiteral("History only"));
    // The text keeps its outer spaces while the title loses them, as the checks below expect.
    view->textArea()->setPlainText(QStringLiteral("  kept as typed  "));
    view->titleField()->setText(QStringLiteral("  Greeting "));
    view->save();
    EXPECT_EQ(closes, 1);
    const auto items = store->items(everything());
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(store->plainText(items.first().id), QStringLiteral("  kept as typed  "));
    EXPECT_EQ(items.first().title, QStringLiteral("Greeting"));
    EXPECT_TRUE(store->items(everything(list.id)).isEmpty());

    auto second = open({std::nullopt, {}, {}, std::nullopt});
    second->listPicker()->setCurrentIndex(1);
    // Setting the index from code does not emit `activated`, which Qt keeps for a choice made by
    // the user, so the test emits it in the user's place.
    emit second->listPicker()->activated(1);
    second->textArea()->setPlainText(QStringLiteral("into the list"));
    // The first view still exists, and Qt matches window shortcuts in the active window, so the
    // second has to be made active before the key is sent.
    QApplication::setActiveWindow(second.get());
    QTest::keyClick(second->textArea(), Qt::Key_Return, Qt::ControlModifier);
    // The counter belongs to the fixture and covers both views: one close from the first save, one
    // from this.
    EXPECT_EQ(closes, 2);
    const auto pinned = store->items(everything(list.id));
    ASSERT_EQ(pinned.size(), 1);
    EXPECT_EQ(store->plainText(pinned.first().id), QStringLiteral("into the list"));
}

TEST_F(TextEditorViewTest, APresetListIsUsedEvenWhenTheListsCannotBeRead)
{
    const Pinboard list =
        store->createPinboard(QStringLiteral("Work"), std::nullopt, QDateTime::currentDateTimeUtc());
    // Only the reading of the lists fails; adding text still reaches the real store.
    calls.pinboards = []() -> QList<Pinboard> { throw Failure("database is locked"); };
    auto view = open({std::nullopt, {}, {}, list.id});
    // The picker has no row for each list now, so the destination has to come from the id passed
    // at opening.
    EXPECT_EQ(view->listPicker()->count(), 1);
    view->textArea()->setPlainText(QStringLiteral("preset"));
    view->save();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(store->items(everything(list.id)).size(), 1);
}

TEST_F(TextEditorViewTest, TextTheStoreDidNotKeepStaysOpenAndIsSaid)
{
    // The quieter kind of failure: nothing is thrown, but no id comes back. Treating that as
    // success would close the window and lose the text.
    calls.addText = [](const QString&, const std::optional<QString>&, const std::optional<QUuid>&,
                       const QDateTime&) { return std::optional<QUuid>(); };
    auto view = open({});
    view->textArea()->setPlainText(QStringLiteral("precious words"));
    view->save();
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(view->failureText().isEmpty());
    EXPECT_EQ(view->textArea()->toPlainText(), QStringLiteral("precious words"));
    EXPECT_TRUE(logText().contains(QStringLiteral("Saving text failed: the store kept nothing")));
}

TEST_F(TextEditorViewTest, AStoreFailureIsLoggedBeepedAndKeepsTheText)
{
    const ClipItem item = stored(QStringLiteral("original"), QStringLiteral("Old"));
    // Only the text update is replaced, while renaming still works on the real store. The title
    // staying `Old` therefore shows that the text is written first and that its failure ends the
    // save.
    calls.updateText = [](const QUuid&, const QString&, const QDateTime&) {
        throw Failure("disk I/O error");
    };
    auto view = open({item, QStringLiteral("Old"), QStringLiteral("original"), std::nullopt});
    view->textArea()->setPlainText(QStringLiteral("changed"));
    view->titleField()->setText(QStringLiteral("New"));
    view->save();
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(view->textArea()->toPlainText(), QStringLiteral("changed"));
    EXPECT_EQ(view->titleField()->text(), QStringLiteral("New"));
    EXPECT_EQ(store->item(item.id)->title, QStringLiteral("Old")) << "steps after the failure are skipped";
    EXPECT_TRUE(logText().contains(QStringLiteral("Saving text failed: ")));
}

TEST_F(TextEditorViewTest, EditingAnItemDeletedMeanwhileFailsClearly)
{
    const ClipItem item = stored(QStringLiteral("soon gone"));
    auto view = open({item, QString(), QStringLiteral("soon gone"), std::nullopt});
    // Deleted after the view has opened, so the view holds an item that no longer exists and can
    // learn of it only when it saves.
    store->deleteItems({item.id}, QDateTime::currentDateTimeUtc());
    view->textArea()->setPlainText(QStringLiteral("edited too late"));
    view->save();
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(view->failureText().contains(QStringLiteral("deleted")));
    EXPECT_EQ(view->textArea()->toPlainText(), QStringLiteral("edited too late"));
}

TEST_F(TextEditorViewTest, SavingWithoutAnEditKeepsTheFullText)
{
    // 1000 times 5 characters make 5000, which the store shortens for the preview.
    const QString full = QStringLiteral("line\n").repeated(1000);
    const ClipItem item = stored(full);
    ASSERT_NE(item.previewText, full) << "the fixture needs a shortened preview";
    // The editor opened with the preview because the full text could not be read then.
    auto view = open({item, QString(), item.previewText, std::nullopt});
    // The text equals what the editor opened with, so nothing may be written; saving it would
    // replace the 5000 characters with the preview.
    view->save();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(store->plainText(item.id), full);
    // An unchanged time shows that the store was not written to at all, not even with the same
    // text.
    EXPECT_EQ(store->item(item.id)->modifiedAt, item.modifiedAt);
}

TEST_F(TextEditorViewTest, OnlyWhatChangedIsWritten)
{
    const ClipItem item = stored(QStringLiteral("body"), QStringLiteral("Title"));
    QStringList calls_;
    // The originals are copied before the members are replaced. A wrapper that called through
    // `calls` would call itself without end.
    auto update = calls.updateText;
    auto rename = calls.rename;
    calls.updateText = [&](const QUuid& id, const QString& text, const QDateTime& at) {
        calls_ << QStringLiteral("update");
        update(id, text, at);
    };
    calls.rename = [&](const QUuid& id, const std::optional<QString>& title, const QDateTime& at) {
        calls_ << QStringLiteral("rename");
        rename(id, title, at);
    };

    struct Case {
        const char* name;
        QString title;
        QString text;
        QStringList expected;
    };
    // The cases build on each other. The second stores the title `Renamed`, so in the third only
    // the text differs; the third stores `new body`, so in the fourth only the title does.
    // Reordering them changes the expected calls.
    const Case cases[] = {
        {"nothing", QStringLiteral("Title"), QStringLiteral("body"), {}},
        {"title only", QStringLiteral("Renamed"), QStringLiteral("body"), {QStringLiteral("rename")}},
        {"text only", QStringLiteral("Renamed"), QStringLiteral("new body"), {QStringLiteral("update")}},
        {"title cleared", QString(), QStringLiteral("new body"), {QStringLiteral("rename")}},
    };
    for (const Case& c : cases) {
        calls_.clear();
        // Read anew in every round, so that the editor opens with what the previous case left in
        // the store.
        const ClipItem now = *store->item(item.id);
        auto view = open({now, now.title.value_or(QString()), *store->plainText(item.id), std::nullopt});
        view->titleField()->setText(c.title);
        view->textArea()->setPlainText(c.text);
        view->save();
        EXPECT_EQ(calls_, c.expected) << c.name;
    }
    // The cleared field was stored as no title, not as an empty one.
    EXPECT_EQ(store->item(item.id)->title, std::nullopt);
    EXPECT_EQ(store->plainText(item.id), QStringLiteral("new body"));

    // An item without a title and an empty field: no rename.
    const ClipItem untitled = stored(QStringLiteral("untitled"));
    // The last case left its `rename` in the list.
    calls_.clear();
    auto view = open({untitled, QString(), QStringLiteral("untitled"), std::nullopt});
    view->save();
    EXPECT_TRUE(calls_.isEmpty());
}

TEST_F(TextEditorViewTest, EscapeAndCancelCloseWithoutSaving)
{
    auto view = open({});
    view->textArea()->setPlainText(QStringLiteral("draft"));
    // The close callback only counts, so the view lives on and Escape can be tried on the same
    // one; hence two closes at the end.
    view->cancelButton()->click();
    QApplication::setActiveWindow(view.get());
    QTest::keyClick(view->textArea(), Qt::Key_Escape);
    EXPECT_EQ(closes, 2);
    EXPECT_TRUE(store->items(everything()).isEmpty());
}
