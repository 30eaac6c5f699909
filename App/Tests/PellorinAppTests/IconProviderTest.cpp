/*
 * Checks the colours, names and icons shown for clips: a tint worked out from an icon's pixels,
 * icons looked up for applications and file names, and the labels of pinboard colours and clip
 * kinds. The provider tests put a fake workspace in place of the desktop; they fill its maps of
 * icon names and window icons, and the provider asks it by application identifier. A miss is
 * remembered until the workspace announces a launch, so the order of calls matters there.
 * One-colour images keep the expected hues easy to work out.
 */
#include "PellorinCore/Pinboard.h"
#include "Platform/Fake/Workspace/FakeWorkspace.h"
#include "Support/ClipKindStyle.h"
#include "Support/DominantColor.h"
#include "Support/IconProvider.h"
#include "Support/PinboardColors.h"

#include <QPainter>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

QImage filled(const QColor& colour, int side = 32)
{
    // The format has an alpha channel, which the transparent case needs: without one its pixels
    // would count as opaque.
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

} // namespace

TEST(DominantColorTest, IconsGiveReadableTints)
{
    // Each case names only the components it pins down. Pale blue (200, 210, 250) has a saturation
    // of 50/250 = 0.2, which is raised to 0.45, and a brightness of 250/255, which is lowered to
    // 0.62.
    struct Case {
        const char* name;
        QImage image;
        float hue;        // negative: not checked
        float saturation; // negative: not checked
        float brightness; // negative: not checked
    };
    QImage mostlyGrey = filled(QColor(128, 128, 128));
    {
        // A few coloured pixels do not outweigh a grey icon.
        QPainter painter(&mostlyGrey);
        // Four red pixels of 1024 must leave the hue and saturation where plain grey has them. The
        // block ends the painter before the image is copied into the cases.
        painter.fillRect(0, 0, 2, 2, QColor(255, 0, 0));
    }
    const QList<Case> cases{
        {"grey", filled(QColor(128, 128, 128)), 0.6f, 0.08f, 0.35f},
        {"mostly grey", mostlyGrey, 0.6f, 0.08f, -1},
        {"dark grey floors at 0.3", filled(QColor(20, 20, 20)), 0.6f, 0.08f, 0.3f},
        {"transparent", filled(Qt::transparent), 0.6f, 0.08f, 0.4f},
        {"yellow turns orange", filled(QColor(255, 220, 0)), 0.085f, -1, 0.62f},
        {"pure red is capped", filled(QColor(255, 0, 0)), 0.0f, 0.8f, 0.62f},
        {"pale blue is strengthened", filled(QColor(200, 210, 250)), -1, 0.45f, 0.62f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QColor> colour = dominantColor(c.image);
        ASSERT_TRUE(colour);
        EXPECT_EQ(colour->alpha(), 255);
        if (c.hue >= 0) {
            // Qt gives a colour without a hue the value -1, which becomes 0 here. The red case
            // expects 0 too, but its saturation check would still catch a grey result.
            EXPECT_NEAR(std::max(0.0f, colour->hsvHueF()), c.hue, 0.01);
        }
        if (c.saturation >= 0) {
            EXPECT_NEAR(colour->hsvSaturationF(), c.saturation, 0.01);
        }
        if (c.brightness >= 0) {
            EXPECT_NEAR(colour->valueF(), c.brightness, 0.01);
        }
    }
    // An image without pixels has no colour at all, unlike the fully transparent one above, which
    // gets a default tint.
    EXPECT_FALSE(dominantColor(QImage()));
}

TEST(IconProviderTest, TintFallsBackToTheKindWithoutAnApplicationIcon)
{
    // Declared before the provider that refers to it, so it is destroyed after it.
    Platform::FakeWorkspace workspace;
    IconProvider icons(workspace);

    EXPECT_EQ(icons.tint(std::nullopt, ClipKind::link), ClipKindStyle::fallbackTint(ClipKind::link));
    EXPECT_EQ(icons.tint(QStringLiteral("not.installed"), ClipKind::image),
              ClipKindStyle::fallbackTint(ClipKind::image));
    EXPECT_FALSE(icons.appIcon(QStringLiteral("not.installed")));
    EXPECT_TRUE(icons.isMissing(QStringLiteral("not.installed")));

    // A missing application is asked for once, not on every card painted.
    const int queries = workspace.iconQueries;
    // The lookups above have already recorded the miss, so these five calls must add nothing to
    // the count.
    for (int i = 0; i < 5; ++i)
        icons.appIcon(QStringLiteral("not.installed"));
    EXPECT_EQ(workspace.iconQueries, queries);

    // Once any application starts, the missing one is looked up again and found.
    workspace.windowIcons.insert(QStringLiteral("not.installed"), filled(QColor(0, 160, 0)));
    // The signal carries no identifier, so the provider cannot tell from it which application to
    // try again.
    emit workspace.applicationDidLaunch();
    EXPECT_FALSE(icons.isMissing(QStringLiteral("not.installed")));
    ASSERT_TRUE(icons.appIcon(QStringLiteral("not.installed")));
    const QColor tint = icons.tint(QStringLiteral("not.installed"), ClipKind::text);
    // Pure green lies at 120 of 360 degrees, a third of the circle; the fallback tint of the kind
    // must no longer show.
    EXPECT_NEAR(tint.hsvHueF(), 1.0 / 3.0, 0.02);
}

// The two sources get different colours, so the hue of the tint tells which one was used: red (0)
// for the desktop file's icon, blue (240/360 = 2/3) for the window's.
TEST(IconProviderTest, DesktopFileIconComesBeforeTheWindowIcon)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("editor.png"));
    ASSERT_TRUE(filled(QColor(200, 0, 0), 48).save(path));

    Platform::FakeWorkspace workspace;
    workspace.iconNames.insert(QStringLiteral("org.example.Editor"), path);
    workspace.windowIcons.insert(QStringLiteral("org.example.Editor"), filled(QColor(0, 0, 200)));
    // This path lies in the temporary folder but no file is ever written there.
    workspace.iconNames.insert(QStringLiteral("org.example.Broken"),
                               dir.filePath(QStringLiteral("none.png")));
    workspace.windowIcons.insert(QStringLiteral("org.example.Broken"), filled(QColor(0, 0, 200)));
    IconProvider icons(workspace);

    EXPECT_NEAR(icons.tint(QStringLiteral("org.example.Editor"), ClipKind::text).hsvHueF(), 0.0, 0.02);
    // A desktop file naming a file that is not there falls through to the window's icon.
    EXPECT_NEAR(icons.tint(QStringLiteral("org.example.Broken"), ClipKind::text).hsvHueF(), 2.0 / 3.0, 0.02);
}

// Copies of one QIcon share a cache key, so equal keys show that two names ended at the same icon,
// not merely at similar ones.
TEST(IconProviderTest, FileIconsAreKeptPerLowerCaseExtension)
{
    Platform::FakeWorkspace workspace;
    IconProvider icons(workspace);
    const QIcon upper = icons.fileIcon(QStringLiteral("HOLIDAY.JPG"));
    const QIcon lower = icons.fileIcon(QStringLiteral("beach.jpg"));
    EXPECT_FALSE(upper.isNull());
    EXPECT_EQ(upper.cacheKey(), lower.cacheKey());
    // Without an extension: the folder icon, the same for every such name.
    const QIcon folder = icons.fileIcon(QStringLiteral("Documents"));
    EXPECT_FALSE(folder.isNull());
    EXPECT_EQ(folder.cacheKey(), icons.fileIcon(QStringLiteral("Music")).cacheKey());
    // Guards against one icon serving for everything, which would satisfy the two equalities
    // above.
    EXPECT_NE(folder.cacheKey(), upper.cacheKey());
    // Every name gets an icon, whatever the machine's icon theme holds.
    for (const QString& name : {QStringLiteral("notes.txt"), QStringLiteral("x.unknown-extension"),
                                QStringLiteral("archive.tar.gz"), QStringLiteral(".bashrc")})
        EXPECT_FALSE(icons.fileIcon(name).pixmap(32).isNull()) << name.toStdString();
}

TEST(IconProviderTest, FileTypesGetTheirOwnIconsUnderAWindowManagerWithoutAnIconTheme)
{
    // What Qt names on X11 outside GNOME and KDE: hicolor as theme and fallback, which holds no file-type
    // icons, searched for in the system's icon folder.
    const QString theme = QIcon::themeName();
    // The icon theme settings belong to the whole process, so the values found are kept here and
    // set again in the last lines.
    const QString fallback = QIcon::fallbackThemeName();
    const QStringList searchPaths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths({QStringLiteral("/usr/share/icons")});
    QIcon::setThemeName(QStringLiteral("hicolor"));
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    // Shows that the bare theme really lacks file-type icons; otherwise the checks below could
    // pass without the installed fallback.
    EXPECT_TRUE(QIcon::fromTheme(QStringLiteral("text-x-generic")).isNull()) << "hicolor has none";
    IconProvider::installFallbackTheme();
    EXPECT_EQ(QIcon::fallbackThemeName(), QStringLiteral("Adwaita"));
    // Qt keeps the themes it has read; the program sets the fallback before its first icon, the test
    // has the themes read again.
    QIcon::setThemeSearchPaths({QStringLiteral("/usr/share/icons")});

    Platform::FakeWorkspace workspace;
    IconProvider icons(workspace);
    const QIcon generic = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    ASSERT_FALSE(generic.isNull()) << "Adwaita's icons are installed";
    QSet<QString> distinct;
    for (const char* name : {"report.pdf", "holiday.mp4", "song.ogg", "letter.odt", "bundle.zip"}) {
        const QIcon icon = icons.fileIcon(QString::fromLatin1(name));
        EXPECT_FALSE(icon.isNull()) << name;
        // Theme icons are compared by name, because a type without an icon of its own would show
        // the generic document.
        EXPECT_NE(icon.name(), generic.name()) << name << " shows the plain document icon";
        EXPECT_FALSE(icon.pixmap(32).isNull()) << name;
        distinct.insert(icon.name());
    }
    // Five types are asked for, so one pair may share an icon without failing the test.
    EXPECT_GE(distinct.size(), 4) << "different types look different";

    // A desktop that names its own fallback keeps it.
    QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    // The call replaced hicolor above but must leave any other choice alone, here one that differs
    // from both hicolor and Adwaita.
    IconProvider::installFallbackTheme();
    EXPECT_EQ(QIcon::fallbackThemeName(), QStringLiteral("breeze"));
    QIcon::setThemeName(theme);
    QIcon::setFallbackThemeName(fallback);
    QIcon::setThemeSearchPaths(searchPaths);
}

TEST(PinboardColorsTest, PaletteNamesAndColours)
{
    // Palette colours are found whatever the case of their hex digits. Text outside the palette
    // comes back unchanged, whether it is a valid colour or not.
    const QList<std::pair<QString, QString>> names{
        {QStringLiteral("#FF3B30"), QStringLiteral("Red")},
        {QStringLiteral("#ff9500"), QStringLiteral("Orange")},
        {QStringLiteral("#FFcc00"), QStringLiteral("Yellow")},
        {QStringLiteral("#8e8e93"), QStringLiteral("Gray")},
        {QStringLiteral("#123456"), QStringLiteral("#123456")},
        {QStringLiteral("teal"), QStringLiteral("teal")},
    };
    for (const auto& [hex, name] : names)
        EXPECT_EQ(PinboardColors::colorName(hex), name) << hex.toStdString();
    // An unnamed colour would come back as its own hex text, so a palette entry added without a
    // name fails here.
    for (const QString& hex : Pinboard::palette())
        EXPECT_NE(PinboardColors::colorName(hex), hex);

    EXPECT_EQ(PinboardColors::color(QStringLiteral("#FF0000")), QColor(255, 0, 0));
    // Text that cannot be read as a colour gives a middle grey, not an invalid QColor.
    EXPECT_EQ(PinboardColors::color(QStringLiteral("not a colour")), QColor::fromRgbF(0.5f, 0.5f, 0.5f));

    // The second argument is the pixel ratio: 24 pixels at 2.0 make a swatch 12 units wide.
    const QImage swatch = PinboardColors::swatch(QColor(0, 0, 255), 2.0);
    EXPECT_EQ(swatch.size(), QSize(24, 24));
    EXPECT_EQ(swatch.pixelColor(12, 12), QColor(0, 0, 255));
    EXPECT_EQ(swatch.pixelColor(0, 0).alpha(), 0); // the inset corner stays clear
}

TEST(ClipKindStyleTest, NamesTintsAndSymbols)
{
    const QStringList names{QStringLiteral("Text"),  QStringLiteral("Rich Text"), QStringLiteral("Link"),
                            QStringLiteral("Color"), QStringLiteral("Image"),     QStringLiteral("File")};
    // The names stand in the order of allCases, so reordering the kinds means reordering this list
    // too.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ClipKindStyle::displayName(ClipKinds::allCases[i]), names[i]);
    EXPECT_EQ(ClipKindStyle::fallbackTint(ClipKind::text), ClipKindStyle::fallbackTint(ClipKind::richText));
    EXPECT_EQ(ClipKindStyle::fallbackTint(ClipKind::image), QColor::fromRgbF(0.20f, 0.55f, 0.45f));
}
