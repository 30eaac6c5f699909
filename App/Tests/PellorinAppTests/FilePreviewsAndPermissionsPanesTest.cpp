/*
 * Tests two settings panes on a real AppModel whose desktop services are fakes and whose files lie
 * in a temporary folder. A click on the add button asks the fixture's folder chooser, a granted
 * folder goes to the model's folder access, and the maintenance service makes previews in the
 * background. The pane then shows the folders and the number of previews added as rows, which the
 * tests read back as text. Because results arrive later, tests wait for the work and run posted
 * events before they look.
 */
#include "Model/AppModel.h"
#include "FakeAppEnvironment.h"
#include "PellorinCore/PasteboardTypes.h"
#include "PellorinStorage/ClipStore.h"
#include "Services/MaintenanceService.h"
#include "Settings/FilePreviewsPane.h"
#include "Settings/PermissionsPane.h"
#include "Settings/RemoveRowButton.h"
#include "Support/FolderAccess.h"
#include "Settings/PermissionsCard.h"

#include "VelmorSettingsUI/DividedRows.h"
#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSettingsUI/SettingRow.h"
#include "VelmorSettingsUI/SettingsCard.h"

#include "TestSupport/TestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

class SettingsPanesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppModel::Environment environment = PellorinTest::quietAppEnvironment(platform, dir.path());
        // Stands in for the folder dialog. The answer is read at the click, so a test can change
        // it between clicks; no value means the dialog was cancelled, which is how a test starts.
        environment.chooseFolders = [this](const QString&) {
            ++dialogs;
            return chooserAnswer;
        };
        model = std::make_unique<AppModel>(std::move(environment));
    }
    void TearDown() override
    {
        // The order matters: the pane was built on services of the model and goes first, then
        // background work must end before the model it belongs to is destroyed.
        pane.reset();
        model->maintenance().waitForBackgroundWork();
        model.reset();
    }

    QString folder(const QString& name)
    {
        // The name may hold slashes: mkpath makes the missing levels too.
        const QString path = dir.path() + QStringLiteral("/home/") + name;
        QDir().mkpath(path);
        return path;
    }

    // The titles of the card's rows: a setting row's title, or a folder row's full path.
    QStringList rowTitles() const
    {
        QStringList titles;
        // A folder's path is taken from the tooltip because the label's own text may be shortened
        // to fit. Rows of other kinds are left out.
        for (QWidget* row : pane->card()->rows()->rows()) {
            if (auto* setting = qobject_cast<Velmor::SettingRow*>(row))
                titles << setting->titleLabel()->text();
            else if (auto* path = row->findChild<QLabel*>(QStringLiteral("folderPath")))
                titles << path->toolTip();
        }
        return titles;
    }

    void removeFolderRow(int index)
    {
        // The index counts the card's rows from the top, and the row must be a folder's: others
        // needn't have a remove button, and the result of findChild isn't checked.
        QWidget* row = pane->card()->rows()->rows().at(index);
        row->findChild<RemoveRowButton*>()->click();
        QCoreApplication::processEvents();
    }

    void openPane()
    {
        // A pane already open is replaced. The count of added previews belongs to the pane, so the
        // new one starts without it, while granted folders stay with the model.
        pane = std::make_unique<FilePreviewsPane>(model->maintenance(), model->folderAccess());
        pane->resize(700, 500);
    }

    // Declared before the model, and so destroyed after it, as the model's environment uses the
    // platform throughout its life.
    PellorinTest::FakePlatform platform;
    QTemporaryDir dir;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<FilePreviewsPane> pane;
    std::optional<QStringList> chooserAnswer;
    int dialogs = 0;
};

TEST_F(SettingsPanesTest, GrantingAFolderListsItAndCountsThePreviewsMadeForFilesInIt)
{
    const QString pictures = folder(QStringLiteral("Pictures"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(pictures + QStringLiteral("/shot.png")));
    // The clip is stored before its folder is granted, so its preview can only come from the work
    // that the grant starts.
    model->store().ingest(
        CapturedClip({{PasteboardTypes::fileURL,
                       QUrl::fromLocalFile(pictures + QStringLiteral("/shot.png")).toEncoded(), 0}},
                     QDateTime::currentDateTimeUtc()),
        false);

    openPane();
    EXPECT_EQ(rowTitles(), QStringList{QStringLiteral("No folders yet")});
    EXPECT_EQ(pane->card()->titleLabel()->text(), QStringLiteral("Folders"));
    EXPECT_EQ(pane->addButton()->text(), QStringLiteral("Add Folder\u2026"));

    // Cancelling the dialog starts no preview work and shows no count.
    pane->addButton()->click();
    EXPECT_EQ(dialogs, 1);
    model->maintenance().waitForBackgroundWork();
    QCoreApplication::processEvents();
    // No value, which isn't the same as a count of 0: a count would add a row.
    EXPECT_EQ(pane->added(), std::nullopt);
    EXPECT_EQ(rowTitles(), QStringList{QStringLiteral("No folders yet")});

    chooserAnswer = QStringList{pictures};
    pane->addButton()->click();
    ASSERT_TRUE(PellorinTest::waitUntil([this] { return pane->added().has_value(); }, 20000));
    EXPECT_EQ(pane->added(), 1);
    EXPECT_EQ(rowTitles(), (QStringList{pictures, QStringLiteral("Previews added: 1")}));

    // Confirming with a folder granted before makes previews again and shows the new count.
    pane->addButton()->click();
    // One dialog was cancelled, one granted the folder and one confirmed it again.
    EXPECT_EQ(dialogs, 3);
    ASSERT_TRUE(PellorinTest::waitUntil(
        [this] { return model->folderAccess().backfilledUntil() > FolderAccess::distantPast(); }, 20000));
    model->maintenance().waitForBackgroundWork();
    QCoreApplication::processEvents();
    // Granting the same folder twice must not list it twice.
    EXPECT_EQ(model->folderAccess().folders(), QStringList{pictures});
    ASSERT_TRUE(pane->added().has_value());
    EXPECT_EQ(rowTitles(), (QStringList{pictures, QStringLiteral("Previews added: %1").arg(*pane->added())}));

    // Removing revokes at once; the count stays until the pane is made anew.
    removeFolderRow(0);
    EXPECT_TRUE(model->folderAccess().folders().isEmpty());
    EXPECT_EQ(rowTitles().first(), QStringLiteral("No folders yet"));
    // The row saying that there are no folders, and the count that is still shown.
    EXPECT_EQ(rowTitles().size(), 2);
    openPane();
    EXPECT_EQ(rowTitles(), QStringList{QStringLiteral("No folders yet")});
}

TEST_F(SettingsPanesTest, ALongFolderPathKeepsItsBeginningAndEndInSight)
{
    QString deep = QStringLiteral("start-of-the-path");
    // Makes about 219 characters below the home folder, far too long for the pane once it is
    // narrowed to 420 pixels, so the label has to shorten it.
    for (int i = 0; i < 12; ++i)
        deep += QStringLiteral("/nested-folder-%1").arg(i);
    deep += QStringLiteral("/the-end");
    const QString path = folder(deep);
    chooserAnswer = QStringList{path};
    openPane();
    pane->addButton()->click();
    pane->resize(420, 500);
    pane->show();
    QCoreApplication::processEvents();

    auto* label = pane->card()->findChild<QLabel*>(QStringLiteral("folderPath"));
    ASSERT_NE(label, nullptr);
    // The row is laid out by posted events.
    PellorinTest::waitUntil([label] { return !label->text().isEmpty(); });
    EXPECT_TRUE(label->text().contains(QStringLiteral("\u2026"))) << label->text().toStdString();
    // Four characters are enough to show that the start is kept, such as "/tmp"; with the ending
    // checked below, the cut must lie in between.
    EXPECT_TRUE(label->text().startsWith(dir.path().left(4))) << label->text().toStdString();
    EXPECT_TRUE(label->text().endsWith(QStringLiteral("the-end"))) << label->text().toStdString();
    EXPECT_EQ(label->toolTip(), path);
}

TEST_F(SettingsPanesTest, PermissionsPaneShowsTheCardWithItsFooter)
{
    // A local pane, gone before TearDown takes the model apart; the fixture's own `pane` stays
    // empty in this test.
    PermissionsPane permissions(model->pasteboardAccess(), model->permissions());
    ASSERT_NE(permissions.card(), nullptr);
    ASSERT_NE(permissions.card()->footerLabel(), nullptr);
    EXPECT_EQ(permissions.card()->footerLabel()->text(),
              QStringLiteral("Your clipboard history never leaves this computer."));
}

} // namespace
