/*
 * Checks that keyboard focus visibly marks the settings controls, in a light and a dark palette.
 * Each control is drawn twice, without and with focus, and the pixels whose contrast between the
 * two drawings reaches 3:1 are counted and held against the control's perimeter. Focus needs an
 * active window, so the window is shown and activated before anything is drawn.
 */
#include "Settings/ShortcutRecorder.h"
#include "Support/AppSettings.h"
#include "Support/AppShortcuts.h"
#include "Platform/Fake/GlobalShortcuts/FakeGlobalShortcuts.h"
#include "Services/ShortcutService.h"

#include "TestSupport/TestHelpers.h"
#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSettingsUI/SettingsStyle.h"
#include "VelmorSettingsUI/SettingsSwitch.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Pellorin;

namespace {

QPalette themed(bool dark)
{
    QPalette palette;
    const QColor window = dark ? QColor(0x2b, 0x2b, 0x2b) : QColor(0xf4, 0xf4, 0xf4);
    const QColor base = dark ? QColor(0x1e, 0x1e, 0x1e) : Qt::white;
    const QColor text = dark ? QColor(0xee, 0xee, 0xee) : QColor(0x1a, 0x1a, 0x1a);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::Highlight, dark ? QColor(0x3d, 0x8e, 0xf0) : QColor(0x1c, 0x71, 0xd8));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

// How many pixels of the control look different enough (3:1) with focus than without.
int changedPixels(QWidget& control, QWidget& other)
{
    // Focus goes to the sibling first, so that the first picture shows the control without it even
    // if showing the window had focused the control. Events are processed before each picture so
    // that the focus change has taken effect.
    other.setFocus();
    QApplication::processEvents();
    const QImage without = control.grab().toImage();
    control.setFocus();
    QApplication::processEvents();
    // Without focus both pictures would be alike and the count near zero; this check tells that
    // cause apart from a missing ring.
    EXPECT_TRUE(control.hasFocus());
    const QImage with = control.grab().toImage();
    int changed = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            changed +=
                Velmor::SettingsStyle::contrast(with.pixelColor(x, y), without.pixelColor(x, y)) >= 3.0;
    return changed;
}

} // namespace

TEST(FocusRingTest, AFocusedControlIsPlainlyMarkedInALightAndADarkTheme)
{
    QTemporaryDir dir;
    AppSettings settings(dir.path() + QStringLiteral("/Pellorin.conf"));
    ShortcutService shortcuts(std::make_unique<Platform::FakeGlobalShortcuts>(), settings);
    const ShortcutRecorder::Context context{
        settings, shortcuts, {AppShortcuts::togglePanel}, &AppShortcuts::defaultSequence, [] {}};
    const struct {
        const char* name;
        std::function<QWidget*()> make;
    } controls[] = {
        {"switched-on switch",
         [] {
             auto* on = new Velmor::SettingsSwitch;
             on->setChecked(true);
             return on;
         }},
        {"switched-off switch", [] { return new Velmor::SettingsSwitch; }},
        {"accent button", [] { return new Velmor::PillButton(QStringLiteral("Next"), true); }},
        {"plain button", [] { return new Velmor::PillButton(QStringLiteral("Back"), false); }},
        {"shortcut recorder", [&] { return new ShortcutRecorder(context, AppShortcuts::togglePanel); }},
    };
    for (const bool dark : {false, true}) {
        for (const auto& c : controls) {
            SCOPED_TRACE(testing::Message() << c.name << (dark ? ", dark" : ", light"));
            QWidget window;
            window.setPalette(themed(dark));
            auto* layout = new QHBoxLayout(&window);
            // The maker returns a bare pointer. Adding the control to the layout makes it a child
            // of the window, which deletes it at the end of the round.
            QWidget* control = c.make();
            auto* other = new Velmor::PillButton(QStringLiteral("Other"), false);
            layout->addWidget(control);
            layout->addWidget(other);
            window.show();
            QApplication::setActiveWindow(&window);
            ASSERT_TRUE(PellorinTest::waitUntil([&] { return QApplication::activeWindow() == &window; }));
            // A ring all round: most of as many pixels as the control's perimeter change.
            const int perimeter = 2 * (control->width() + control->height());
            // A 40 x 20 control has a perimeter of 120, so at least 90 pixels must change. A line
            // one pixel thick along one long side changes 40 and fails.
            EXPECT_GE(changedPixels(*control, *other), perimeter * 3 / 4);
        }
    }
}
