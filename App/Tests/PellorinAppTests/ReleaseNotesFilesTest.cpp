#include "BuildInfo.h"
#include "VelmorChangelog/Changelog.h"
#include "VelmorChangelog/ChangelogCheck.h"

#include <gtest/gtest.h>

// The shipped release notes keep their own house rules, and the English file keeps up with the main one.
TEST(ReleaseNotesFilesTest, ShippedNotesPassTheirChecks)
{
    Q_INIT_RESOURCE(ReleaseNotes);
    const std::optional<Velmor::Changelog> main = Velmor::Changelog::bundled(":/", {"ru"});
    const std::optional<Velmor::Changelog> english = Velmor::Changelog::bundled(":/", {"en"});
    ASSERT_TRUE(main && english);
    EXPECT_FALSE(main->isEnglish);
    EXPECT_TRUE(english->isEnglish);
    EXPECT_EQ(Velmor::ChangelogCheck::problems(*main), QStringList());
    EXPECT_EQ(Velmor::ChangelogCheck::problems(*english), QStringList());
    EXPECT_EQ(Velmor::ChangelogCheck::translationProblems(*main, *english), QStringList());
    EXPECT_TRUE(english->release(BuildInfo::version)) << "the notes name the version being built";
}
