/*
 * Puts together the shortcuts page: a card with a recorder row for each global shortcut, and a
 * card that merely lists the panel's keys. The caller first makes a context with recorderContext,
 * then hands it to make, or to globalCard alone where just the first card is wanted. Each row gets
 * its own copy of the context, but the copies refer to the same settings and service.
 */
#include "Support/AppShortcuts.h"
#include "Settings/ShortcutsPane.h"

#include "Settings/KeyCaps.h"
#include "Settings/ShortcutRow.h"

#include "VelmorSettingsUI/SettingRow.h"
#include "VelmorSettingsUI/SettingsCard.h"
#include "VelmorSettingsUI/SettingsPage.h"

#include <QCoreApplication>

namespace Pellorin::ShortcutsPane {

namespace {
// The "Settings" context has to match the one in the QT_TRANSLATE_NOOP entries below, or their
// translations are not found.
QString text(const char* source)
{
    return QCoreApplication::translate("Settings", source);
}
} // namespace

ShortcutRecorder::Context recorderContext(AppSettings& settings, ShortcutService& shortcuts,
                                          std::function<void()> beep)
{
    // The values follow the member order of Context. A new global shortcut has to be added to this
    // list of names as well as to the card, since the recorder knows the others through it.
    return {settings,
            shortcuts,
            {AppShortcuts::togglePanel, AppShortcuts::togglePasteStack},
            &AppShortcuts::defaultSequence,
            std::move(beep)};
}

Velmor::SettingsCard* globalCard(const ShortcutRecorder::Context& context)
{
    // The card is created without a parent, so the caller has to place it in a page or otherwise
    // take care of its lifetime.
    auto* card = new Velmor::SettingsCard(text("Global"), std::nullopt);
    card->addRow(new ShortcutRow(text("Open Pellorin"), text("Shows the clipboard panel from any app."),
                                 context, AppShortcuts::togglePanel));
    card->addRow(new ShortcutRow(text("Paste Stack"),
                                 text("Copy several items, then each Ctrl+V pastes the next one."), context,
                                 AppShortcuts::togglePasteStack));
    return card;
}

Velmor::SettingsPage* make(const ShortcutRecorder::Context& context)
{
    auto* page = new Velmor::SettingsPage;
    page->setObjectName(QStringLiteral("ShortcutsPane"));
    page->addBlock(globalCard(context));

    // The panel's own keys, in this system's key names; the list only describes them.
    struct Key {
        const char* title;
        const char* keys;
    };
    // The table is static and holds source strings, so titles are translated each time a page is
    // made, not once for the whole run.
    static const Key keys[] = {
        {QT_TRANSLATE_NOOP("Settings", "Paste"), "Return"},
        {QT_TRANSLATE_NOOP("Settings", "Paste Without Formatting"), "Alt+Return"},
        {QT_TRANSLATE_NOOP("Settings", "Quick Paste"), "Ctrl+1 \u2026 9"},
        {QT_TRANSLATE_NOOP("Settings", "Preview"), "Space"},
        {QT_TRANSLATE_NOOP("Settings", "Select Several"), "Ctrl+Click \u00B7 Shift+Click"},
        {QT_TRANSLATE_NOOP("Settings", "Select All"), "Ctrl+A"},
        {QT_TRANSLATE_NOOP("Settings", "Copy"), "Ctrl+C"},
        {QT_TRANSLATE_NOOP("Settings", "Delete"), "Ctrl+Backspace"},
        {QT_TRANSLATE_NOOP("Settings", "Switch Lists"), "Tab"},
        {QT_TRANSLATE_NOOP("Settings", "Close"), "Esc"},
    };
    auto* panel = new Velmor::SettingsCard(text("In the Panel"), std::nullopt);
    // The key strings go to KeyCaps untranslated. They are read as UTF-8 because some contain
    // characters outside ASCII, such as the ellipsis in "Ctrl+1 … 9".
    for (const Key& key : keys)
        panel->addRow(new Velmor::SettingRow(text(key.title), std::nullopt, std::nullopt,
                                             new KeyCaps(QString::fromUtf8(key.keys))));
    page->addBlock(panel);
    return page;
}

} // namespace Pellorin::ShortcutsPane
