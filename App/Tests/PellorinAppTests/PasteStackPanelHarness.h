/*
 * Builds a paste stack with its real panel on top of fake platform services, so that panel tests
 * need no keyboard, clipboard or permissions of the system. A test changes the public fields,
 * drives the stack and reads the widgets through view() and window(). Items go into a table first
 * and the stack loads them from there by id.
 */
#pragma once

#include "Stack/PasteStack.h"
#include "Stack/StackPanelController.h"
#include "Stack/StackView.h"

#include "PellorinPaste/KeyboardLayout.h"
#include "Platform/Fake/Keyboard/FakeKeyEventPoster.h"
#include "Platform/Fake/Keyboard/FakeKeyEventTap.h"
#include "Platform/Fake/Pasteboard/FakePasteboard.h"
#include "Platform/Fake/Permissions/FakePermissionServices.h"
#include "Platform/Fake/Screens/FakeScreens.h"
#include "Platform/Fake/Workspace/FakeWorkspace.h"
#include "VelmorSystem/FloatingPanel.h"

#include <QHash>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

namespace Pellorin {

// Each call makes a new id, so two items with the same text remain two entries in the table.
inline ClipItem makeItem(const QString& text, ClipKind kind = ClipKind::text)
{
    ClipItem item;
    item.id = QUuid::createUuid();
    item.kind = kind;
    item.previewText = text;
    return item;
}

// A stack whose items come from a table, never written anywhere; its panel's first place is on `screen`.
struct PanelHarness : ClipWriter {
    QHash<QUuid, ClipItem> items;
    // Read anew whenever the panel asks for its place, so a test can change both fields between
    // two runs.
    QRect screen{0, 0, 1280, 800};
    bool hasScreen = true;
    std::shared_ptr<Platform::FakeKeyEventTap> tap = std::make_shared<Platform::FakeKeyEventTap>();
    Platform::FakePasteboard pasteboard;
    Platform::FakePermissionServices permissions;
    Platform::FakeKeyEventPoster poster;
    Platform::FakeWorkspace workspace;
    Platform::FakeScreens screens;
    KeyboardLayout layout{nullptr};
    // Declared last and so destroyed first, as it refers to the members above.
    std::unique_ptr<PasteStack> stack;

    PanelHarness()
    {
        permissions.listenEvents = true;
        // The stack keeps pointers back to this object, which must therefore stay where it was
        // built.
        stack = std::make_unique<PasteStack>(PasteStack::Parts{
            .loadItem =
                [this](const QUuid& id) {
                    return items.contains(id) ? std::optional(items[id]) : std::nullopt;
                },
            .writer = *this,
            .pasteboard = pasteboard,
            .keyTap = tap,
            .keyAccess = nullptr,
            .keyboardLayout = layout,
            .permissions = permissions,
            .keyEventPoster = poster,
            .workspace = workspace,
            .makePanel =
                [this](PasteStack& owner) {
                    return std::make_unique<StackPanelController>(
                        owner, screens, [] { return false; },
                        [this] { return hasScreen ? std::optional<QRect>(screen) : std::nullopt; });
                },
        });
    }

    // Writes nothing and reports success before it returns, so no test has to wait for a write.
    void writeToPasteboard(const QList<ClipItem>&, bool, bool, bool, std::function<void(bool)> done) override
    {
        done(true);
    }

    // The table comes first: the stack knows only the id, and an unknown id loads as no item.
    QUuid add(const ClipItem& item)
    {
        items.insert(item.id, item);
        stack->add(item.id);
        return item.id;
    }
    // The cast holds because makePanel builds no other kind of panel. Start the stack before
    // calling this.
    StackView& view() { return static_cast<StackPanelController*>(stack->panel())->view(); }
    Velmor::FloatingPanel& window() { return static_cast<StackPanelController*>(stack->panel())->panel(); }
};

} // namespace Pellorin
