#include "Composition/AppShell.h"
#include "Model/AppModel.h"
#include "Support/AppSettings.h"
#include "FakeAppEnvironment.h"
#include "Composition/MenuBarMenu.h"
#include "VelmorSystem/Mnemonics.h"
#include "Settings/SettingsSection.h"
#include "Support/ReleaseNotes.h"
#include "Support/SessionTexts.h"
#include "Windows/WindowManager.h"

#include "Platform/Fake/Permissions/FakePermissionServices.h"
#include "VelmorChangelog/WhatsNew.h"
#include "VelmorSettingsUI/OnboardingFlow.h"
#include "VelmorSettingsUI/OnboardingStepRow.h"
#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSettingsUI/SettingsNavigation.h"
#include "VelmorSystem/AppWindows.h"
#include "VelmorSystem/SystemPermission.h"
#include "VelmorSystem/UserDefaults.h"

#include "TestSupport/TestHelpers.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Pellorin;

namespace {

// WCAG's relative luminance and contrast ratio of two opaque colours.
double luminance(const QColor& color)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

double contrast(const QColor& first, const QColor& second)
{
    const double a = luminance(first);
    const double b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor over(const QColor& top, const QColor& bottom)
{
    const double alpha = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * alpha + bottom.redF() * (1 - alpha)),
                            float(top.greenF() * alpha + bottom.greenF() * (1 - alpha)),
                            float(top.blueF() * alpha + bottom.blueF() * (1 - alpha)));
}

// The colour most of the area shows: what the text stands on.
QColor background(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb most = 0;
    int best = -1;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.value() > best) {
            best = it.value();
            most = it.key();
        }
    }
    return QColor::fromRgb(most);
}

bool isLarge(const QFont& font)
{
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * 96.0 / 72.0);
    return pixels >= 24 || (pixels >= 19 && font.weight() >= QFont::DemiBold);
}

struct Finding {
    QString what;
    double ratio;
};

// Every text shown in the window, against what it is drawn on: the background is measured from the
// rendered window, the text colour is the one the style gives the widget.
QList<Finding> lowContrast(QWidget* window)
{
    QList<Finding> found;
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = image.devicePixelRatio();
    const auto area = [&](const QWidget* widget, const QRect& rect) {
        const QRect mapped(widget->mapTo(window, rect.topLeft()), rect.size());
        return QRect(QPointF(mapped.topLeft() * ratio).toPoint(), QSizeF(mapped.size() * ratio).toSize());
    };
    const auto check = [&](const QWidget* widget, const QRect& rect, const QColor& text,
                           const QString& what) {
        const QColor under = background(image, area(widget, rect));
        const double measured = contrast(over(text, under), under);
        if (measured < (isLarge(widget->font()) ? 3.0 : 4.5))
            found.append({what, measured});
    };
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(window) || label->text().trimmed().isEmpty() || label->width() <= 0)
            continue;
        // What a scroll area hides is not on screen to read.
        const QRect shown = label->visibleRegion().boundingRect().intersected(label->contentsRect());
        if (shown.isEmpty())
            continue;
        QPalette palette = label->palette();
        palette.setCurrentColorGroup(label->isEnabled() ? QPalette::Active : QPalette::Disabled);
        const QColor text = palette.color(label->foregroundRole());
        check(label, shown, text, label->text());
    }
    for (Velmor::PillButton* button : window->findChildren<Velmor::PillButton*>()) {
        if (button->isVisibleTo(window) && !button->text().isEmpty() && !button->visibleRegion().isEmpty())
            check(button, button->rect(), button->foregroundColor(), button->text());
    }
    for (Velmor::OnboardingStepRow* row : window->findChildren<Velmor::OnboardingStepRow*>())
        check(row, row->textRect(), row->textColor(), row->text());
    return found;
}

// What a user can read in the widget: titles, texts, buttons, placeholders, tooltips and menu items.
QStringList texts(QWidget* root)
{
    QStringList result{root->windowTitle(), root->toolTip()};
    const auto plain = [](const QString& text) {
        if (!Qt::mightBeRichText(text))
            return text;
        QTextDocument document;
        document.setHtml(text);
        return document.toPlainText();
    };
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root))
            continue;
        result << widget->toolTip() << widget->accessibleName();
        if (auto* label = qobject_cast<QLabel*>(widget))
            result << plain(label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            result << Velmor::Mnemonics::plain(button->text());
        if (auto* field = qobject_cast<QLineEdit*>(widget))
            result << field->placeholderText();
    }
    for (QAction* action : root->findChildren<QAction*>())
        result << Velmor::Mnemonics::plain(action->text())
               << action->shortcut().toString(QKeySequence::NativeText);
    return result;
}

// Words of the other system's settings, and its units and key glyphs, that are untrue here; on Wayland,
// the words of X11 too.
QStringList untrue(const QStringList& shown, WindowSystemKind kind = WindowSystemKind::x11)
{
    static const QRegularExpression points(QStringLiteral("\\d pt\\b|\\x{2014} pt\\b"));
    QStringList phrases{QStringLiteral("Always Allow"), QStringLiteral("Input Monitoring"),
                        QStringLiteral("Accessibility list"), QStringLiteral("\u2318")};
    // Nothing sees key presses on Wayland; X11's extensions and server are not there.
    if (kind != WindowSystemKind::x11)
        phrases << QStringLiteral("X11") << QStringLiteral("XTEST") << QStringLiteral("RECORD")
                << QStringLiteral("X server") << QStringLiteral("See Key Presses");
    QStringList found;
    for (const QString& text : shown) {
        for (const QString& phrase : std::as_const(phrases))
            if (text.contains(phrase))
                found << text;
        if (text.contains(points))
            found << text;
    }
    return found;
}

class WindowTextsTest : public testing::Test {
protected:
    void SetUp() override { open(WindowSystemKind::x11); }

    void open(WindowSystemKind kind)
    {
        shell.reset();
        model.reset();
        // A display without XTEST or RECORD, after a paste asked for them: every explanation shows.
        platform.permissions->postEvents = false;
        platform.permissions->listenEvents = false;
        markRequested(true);
        AppModel::Environment environment = PellorinTest::fakeAppEnvironment(platform);
        environment.settingsFile = dir.path() + QStringLiteral("/config/Pellorin.conf");
        environment.dataDirectory = dir.path() + QStringLiteral("/data/Pellorin");
        environment.alert = [](const QString&, const QString&) {};
        environment.toast = [](const QString&, const QString&, bool) {};
        environment.beep = [] {};
        environment.windowSystem = kind;
        model = std::make_unique<AppModel>(std::move(environment));
        shell = std::make_unique<AppShell>(*model, PellorinTest::fakeShellDesktop(platform));
    }

    void TearDown() override
    {
        SessionTexts::setKind(WindowSystemKind::x11);
        markRequested(false);
        if (QWidget* notes = Velmor::WhatsNew::window())
            notes->close();
        PellorinTest::waitUntil([this] { return !model->appWindows().isActivating(); });
        shell.reset();
        model.reset();
        QCoreApplication::processEvents();
    }

    static void markRequested(bool requested)
    {
        const auto defaults = Velmor::UserDefaults::open();
        for (auto permission :
             {Velmor::SystemPermission::postEvents, Velmor::SystemPermission::inputMonitoring})
            defaults->setValue(Velmor::SystemPermissions::requestedKey(permission), requested);
        defaults->sync();
    }

    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    // Runs `look` on every settings pane, every page of the tour, What's New and the editor.
    void visitEveryWindow(const std::function<void(const QString& where, QWidget* window)>& look)
    {
        WindowManager& windows = shell->windows();
        windows.showSettings();
        for (const SettingsSection section : SettingsSections::allCases()) {
            windows.settingsNavigation().go(SettingsSections::rawValue(section));
            settle();
            look(QStringLiteral("settings: ") + SettingsSections::rawValue(section),
                 windows.settingsWindow());
        }
        windows.showOnboarding(true, true);
        for (int page = 0; page < 4; ++page) {
            if (page > 0)
                windows.onboardingFlow().next();
            settle();
            look(QStringLiteral("tour page %1").arg(page + 1), windows.onboardingWindow());
        }
        Velmor::WhatsNew::setPresent(Velmor::WhatsNew::defaultPresent());
        Velmor::WhatsNew::showHistory(bundledReleaseNotes());
        settle();
        look(QStringLiteral("What's New"), Velmor::WhatsNew::window());
        windows.showTextEditor(std::nullopt, std::nullopt, true);
        settle();
        look(QStringLiteral("editor"), windows.editorWindow());
    }

    PellorinTest::FakePlatform platform;
    QTemporaryDir dir;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppShell> shell;
};

} // namespace

TEST_F(WindowTextsTest, NoWindowSaysWhatIsOnlyTrueOnAnotherSystem)
{
    QStringList seen;
    visitEveryWindow([&seen](const QString& where, QWidget* window) {
        ASSERT_NE(window, nullptr) << where.toStdString();
        const QStringList shown = texts(window);
        seen += shown;
        EXPECT_EQ(untrue(shown), QStringList()) << where.toStdString();
    });
    // The permissions are explained as what this display lacks.
    EXPECT_TRUE(seen.contains(QStringLiteral("Send Keystrokes")));
    EXPECT_TRUE(seen.contains(QStringLiteral("See Key Presses")));
    EXPECT_TRUE(seen.filter(QStringLiteral("XTEST")).size() > 0);
    EXPECT_TRUE(seen.filter(QStringLiteral("RECORD")).size() > 0);

    MenuBarMenu menu(*model, *shell, false);
    QStringList tray;
    for (QAction* action : menu.menu().actions())
        tray << action->text() << action->shortcut().toString(QKeySequence::NativeText);
    tray << MenuBarMenu::noTrayHint(QKeySequence(QStringLiteral("Ctrl+Alt+V")));
    EXPECT_EQ(untrue(tray), QStringList());
}

TEST_F(WindowTextsTest, EachWindowSystemIsExplainedAsItIs)
{
    struct Session {
        const char* name;
        WindowSystemKind kind;
        QStringList expected;
    };
    const Session sessions[] = {
        {"wlroots Wayland",
         WindowSystemKind::wayland,
         {QStringLiteral("data-control protocol"), QStringLiteral("virtual keyboard"),
          QStringLiteral("Has no effect on Wayland")}},
        {"KWin",
         WindowSystemKind::kwin,
         {QStringLiteral("KWin lets programs read the clipboard"),
          QStringLiteral("KWin lets no program press keys for another"),
          QStringLiteral("Has no effect on Wayland")}},
    };
    for (const Session& session : sessions) {
        SCOPED_TRACE(session.name);
        TearDown();
        markRequested(true);
        open(session.kind);
        QStringList seen;
        visitEveryWindow([&](const QString& where, QWidget* window) {
            ASSERT_NE(window, nullptr) << where.toStdString();
            const QStringList shown = texts(window);
            seen += shown;
            EXPECT_EQ(untrue(shown, session.kind), QStringList()) << where.toStdString();
        });
        // Sending keys is explained as what this compositor lacks; nothing here could see key presses.
        EXPECT_TRUE(seen.contains(QStringLiteral("Send Keystrokes")));
        for (const QString& expected : session.expected)
            EXPECT_FALSE(seen.filter(expected).isEmpty()) << expected.toStdString();

        // The paste stack's panel, which shows its footer whenever it cannot see a paste.
        EXPECT_EQ(untrue({SessionTexts::stackCannotSeePaste()}, session.kind), QStringList());
        MenuBarMenu menu(*model, *shell, false);
        QStringList tray;
        for (QAction* action : menu.menu().actions())
            tray << action->text();
        EXPECT_EQ(untrue(tray, session.kind), QStringList());
    }
}

TEST_F(WindowTextsTest, EveryTextStandsOutFromWhatItIsDrawnOn)
{
    // What was measured can be looked at: each window as rendered, when a folder is named for it.
    const QString shots = qEnvironmentVariable("PELLORIN_SCREENSHOT_DIR");
    visitEveryWindow([&shots](const QString& where, QWidget* window) {
        ASSERT_NE(window, nullptr) << where.toStdString();
        if (!shots.isEmpty()) {
            QString name = where;
            name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
            window->grab().save(shots + QStringLiteral("/windows-") + name.toLower() +
                                QStringLiteral(".png"));
        }
        for (const Finding& finding : lowContrast(window))
            ADD_FAILURE() << where.toStdString() << ": \"" << finding.what.toStdString() << "\" at "
                          << finding.ratio << ":1";
    });
}
