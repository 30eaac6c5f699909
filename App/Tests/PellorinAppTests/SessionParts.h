#pragma once

#include "Composition/AppShell.h"
#include "Composition/ProgramParts.h"
#include "Model/AppModel.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace PellorinTest {

// What a window system's session gives holds every service: each field of the model's environment and of
// the shell's desktop is set (those the model lets stay empty aside: the folders and the folder chooser),
// it names the window system expected, and the model and the shell take the parts as they are.
inline void expectWholeParts(Pellorin::ProgramParts parts, Pellorin::WindowSystemKind kind)
{
    Pellorin::AppModel::Environment& model = parts.model;
    const Pellorin::AppShell::Desktop& desktop = parts.desktop;
    EXPECT_EQ(model.windowSystem, kind);
    const std::pair<const char*, bool> present[] = {
        {"pasteboard", model.pasteboard != nullptr},
        {"workspace", model.workspace != nullptr},
        {"shortcuts", model.shortcuts != nullptr},
        {"keyEventPoster", model.keyEventPoster != nullptr},
        {"keyboardLayouts", model.keyboardLayouts != nullptr},
        {"keyEventTap", model.keyEventTap != nullptr},
        {"keyboardAccess", model.keyboardAccess != nullptr},
        {"presence", model.presence != nullptr},
        {"permissions", model.permissions != nullptr},
        {"alert", model.alert != nullptr},
        {"toast", model.toast != nullptr},
        {"beep", model.beep != nullptr},
        {"copySound", model.copySound != nullptr},
        {"playSound", model.playSound != nullptr},
        {"desktop.screens", desktop.screens != nullptr},
        {"desktop.fileManager", desktop.fileManager != nullptr},
        {"desktop.loginItems", desktop.loginItems != nullptr},
        {"desktop.workspace", desktop.workspace != nullptr},
        {"desktop.desktopWatch", desktop.desktopWatch != nullptr},
        {"desktop.reduceMotion", desktop.reduceMotion != nullptr},
        {"systemFacts", parts.systemFacts != nullptr},
    };
    for (const auto& [name, isSet] : present)
        EXPECT_TRUE(isSet) << name << " is missing";
    EXPECT_EQ(desktop.workspace, model.workspace) << "the settings list the applications the model sees";

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    model.settingsFile = folder.path() + QStringLiteral("/config/Pellorin.conf");
    model.dataDirectory = folder.path() + QStringLiteral("/data/Pellorin");
    // Nothing of the session is shown to the user here.
    model.alert = [](const QString&, const QString&) {};
    model.toast = [](const QString&, const QString&, bool) {};
    model.beep = [] {};
    model.playSound = [](const QString&) {};
    std::unique_ptr<Pellorin::AppModel> appModel;
    try {
        appModel = std::make_unique<Pellorin::AppModel>(std::move(model));
        Pellorin::AppShell shell(*appModel, std::move(parts.desktop));
    } catch (const std::exception& error) {
        ADD_FAILURE() << "refused: " << error.what();
    }
}

} // namespace PellorinTest
