/*
 * Builds a small settings application whose state lives in one struct, so tests can inspect and
 * change it from outside the shell. makeShell passes the shell the navigation, the blocks and two
 * callbacks, one listing search entries and one building panes. Both callbacks capture `this`, so
 * the struct must outlive its shells and stay at the same address.
 */
#pragma once

#include "VelmorSettingsUI/SettingsNavigation.h"
#include "VelmorSettingsUI/SettingsSearchItem.h"
#include "VelmorSettingsUI/SettingsSearchRule.h"
#include "VelmorSettingsUI/SettingsShell.h"
#include "VelmorSettingsUI/SettingsSwitch.h"

#include <QLabel>
#include <QVBoxLayout>

#include <memory>

namespace SettingsUITest {

// A sample application for the settings kit: three blocks of sections, a handful of search entries (one
// with an inline switch bound to `paused`), and panes that name their section.
struct SampleSettings {
    // Kept here and not in the shell, so a second shell can continue from it. The starting id must
    // be one of those in blocks().
    Velmor::SettingsNavigation navigation{QStringLiteral("general")};
    bool paused = false;
    int panesBuilt = 0;

    static Velmor::SettingsSectionInfo section(const char* id, const char* title, const char* symbol,
                                               QColor tint)
    {
        return {QString::fromLatin1(id), QString::fromLatin1(title), QString::fromLatin1(symbol), tint};
    }

    Velmor::SettingsSearchRule::Blocks blocks() const
    {
        return {
            {section("general", "General", "gearshape.fill", QColor(0x8E, 0x8E, 0x93)),
             section("privacy", "Privacy", "hand.raised.fill", QColor(0x0A, 0x84, 0xFF))},
            {section("storage", "Storage", "internaldrive.fill", QColor(0x73, 0x73, 0x80))},
            {section("about", "About", "info", QColor(0x8E, 0x8E, 0x93))},
        };
    }

    // Not const, because the inline switch writes to `paused`. Each entry's section id must match
    // an id in blocks() for its group to form.
    QList<Velmor::SettingsSearchItem> items()
    {
        using Velmor::SettingsSearchItem;
        return {
            SettingsSearchItem(QStringLiteral("general"), QStringLiteral("Sound on Copy"), std::nullopt,
                               {QStringLiteral("sound"), QStringLiteral("звук")}),
            SettingsSearchItem(QStringLiteral("privacy"), QStringLiteral("Pause Recording"), std::nullopt,
                               {QStringLiteral("pause"), QStringLiteral("пауза")},
                               [this](QWidget* parent) -> QWidget* {
                                   auto* toggle = new Velmor::SettingsSwitch(parent);
                                   // Reads `paused` when the control is built, so a switch made by
                                   // a later search starts with the current value.
                                   toggle->setChecked(paused);
                                   // clicked is emitted on user action or click(), not by
                                   // setChecked, so setting the initial state does not write back.
                                   QObject::connect(toggle, &QAbstractButton::clicked,
                                                    [this](bool on) { paused = on; });
                                   return toggle;
                               }),
            SettingsSearchItem(QStringLiteral("storage"), QStringLiteral("Keep History For"), std::nullopt,
                               {QStringLiteral("retention"), QStringLiteral("истори")}),
            SettingsSearchItem(QStringLiteral("about"), QStringLiteral("Event Log"), std::nullopt,
                               {QStringLiteral("log")}),
        };
    }

    // The caller owns the returned shell. An absent subtitle makes the header show the version.
    std::unique_ptr<Velmor::SettingsShell> makeShell(QWidget* footer = nullptr,
                                                     std::optional<QString> subtitle = std::nullopt)
    {
        auto shell = std::make_unique<Velmor::SettingsShell>(
            navigation, blocks(), subtitle, [this] { return items(); },
            [this](const QString& id) -> QWidget* {
                ++panesBuilt;
                // Created without a parent, for the shell to place. The text names the section, so
                // a test can tell which pane is showing.
                auto* pane = new QLabel(QStringLiteral("pane:") + id);
                pane->setObjectName(QStringLiteral("pane"));
                return pane;
            },
            footer);
        shell->resize(860, 620);
        return shell;
    }
};

} // namespace SettingsUITest
