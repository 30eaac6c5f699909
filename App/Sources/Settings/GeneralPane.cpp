/*
 * Builds the general settings page from cards whose controls write straight to AppSettings and
 * follow its change signals, so a value changed elsewhere shows here too. The switches share
 * boundToggle for both directions, while the sound picker and the height row make their own
 * connections. The login switch stands apart: its state comes from LaunchAtLogin, not from
 * AppSettings. The handlers hold the settings, the sound and the login items by reference, so all
 * three must outlive the page that make returns.
 */
#include "Settings/GeneralPane.h"

#include "Support/AppSettings.h"
#include "Support/SettingTable.h"
#include "Support/CopySound.h"

#include "VelmorDiagnostics/ErrorReporter.h"
#include "VelmorDiagnostics/ReportsConsent.h"
#include "VelmorSettingsUI/MenuPicker.h"
#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSettingsUI/SettingRow.h"
#include "VelmorSettingsUI/SettingsCard.h"
#include "VelmorSettingsUI/SettingsPage.h"
#include "VelmorSettingsUI/SettingsStyle.h"
#include "VelmorSettingsUI/ToggleRow.h"
#include "VelmorSystem/LaunchAtLogin.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace Pellorin::GeneralPane {

namespace {

// Far above any screen, yet small enough that its whole points print as an ordinary number.
constexpr double largestShownHeight = 99999;

QString text(const char* source)
{
    return QCoreApplication::translate("Settings", source);
}

// A switch bound to one of the settings' Boolean properties, in both directions.
template <typename Signal>
Velmor::ToggleRow* boundToggle(AppSettings& settings, const QString& title,
                               const std::optional<QString>& subtitle, bool (AppSettings::*read)() const,
                               void (AppSettings::*write)(bool), Signal changed)
{
    // The member pointers let one function serve every Boolean setting: read gives the starting
    // state and later updates, write takes the user's flips.
    auto* row = new Velmor::ToggleRow(title, subtitle, (settings.*read)());
    QObject::connect(row, &Velmor::ToggleRow::toggled, &settings,
                     [&settings, write](bool on) { (settings.*write)(on); });
    // The row is the context object, so this connection ends with the page although the settings
    // live on. The signal's own argument is not used; the getter is asked again.
    QObject::connect(&settings, changed, row, [row, &settings, read] { row->setOn((settings.*read)()); });
    return row;
}

Velmor::SettingsCard* loginAndPasteCard(AppSettings& settings, Platform::LoginItems& items)
{
    auto* card = new Velmor::SettingsCard(std::nullopt, std::nullopt);
    // What the login-item service reports when the pane comes up; after a flip, what it reports then.
    auto* login =
        new Velmor::ToggleRow(text("Open at Login"), std::nullopt, Velmor::LaunchAtLogin::isEnabled(items));
    login->setObjectName(QStringLiteral("OpenAtLoginRow"));
    // The switch is set to what setEnabled returns, not to what was asked for. If the user turns
    // it on and the service still reports off, it goes back to off.
    QObject::connect(login, &Velmor::ToggleRow::toggled, login, [login, &items](bool on) {
        login->setOn(Velmor::LaunchAtLogin::setEnabled(items, on));
    });
    card->addRow(login);

    auto* plain = boundToggle(settings, SettingLabels::title(Setting::pastePlainTextByDefault),
                              text("Paste plain text by default. Hold Alt while pasting to do the opposite."),
                              &AppSettings::pastePlainTextByDefault, &AppSettings::setPastePlainTextByDefault,
                              &AppSettings::pastePlainTextByDefaultChanged);
    plain->setObjectName(QStringLiteral("PastePlainTextRow"));
    card->addRow(plain);
    return card;
}

Velmor::SettingsCard* soundCard(AppSettings& settings, CopySound& sound)
{
    auto* card = new Velmor::SettingsCard(text("Sound"), std::nullopt);
    auto* toggle = boundToggle(settings, SettingLabels::title(Setting::playSoundOnCopy),
                               text("Play a soft sound each time a copy is saved to the history."),
                               &AppSettings::playSoundOnCopy, &AppSettings::setPlaySoundOnCopy,
                               &AppSettings::playSoundOnCopyChanged);
    toggle->setObjectName(QStringLiteral("SoundOnCopyRow"));
    card->addRow(toggle);

    // An empty stored name is not added to this list, so it never becomes a blank entry in the
    // menu.
    QStringList names = sound.names();
    // A sound chosen before that the list no longer offers stays choosable and shows as chosen.
    if (!names.contains(settings.copySoundName()) && !settings.copySoundName().isEmpty())
        names.append(settings.copySoundName());
    QList<QVariant> options;
    for (const QString& name : names)
        options.append(name);
    // The options carry the raw sound names, which are what gets stored; the function turns each
    // into a title for display only.
    auto* picker = new Velmor::MenuPicker(settings.copySoundName(), options, [](const QVariant& value) {
        return CopySound::title(value.toString());
    });
    picker->setObjectName(QStringLiteral("CopySoundPicker"));
    auto* row = new Velmor::SettingRow(SettingLabels::title(Setting::copySoundName), std::nullopt,
                                       std::nullopt, picker);
    row->setObjectName(QStringLiteral("CopySoundRow"));
    // Sets the visibility for the present state. The last connection in this function keeps it
    // right when the switch above is flipped later.
    row->setVisible(settings.playSoundOnCopy());
    card->addRow(row);

    // Only stores the name. Updating the picker and playing the sound are left to the change
    // signal below, so a change from elsewhere takes the same path.
    QObject::connect(picker, &Velmor::MenuPicker::chosen, &settings,
                     [&settings](const QVariant& value) { settings.setCopySoundName(value.toString()); });
    // Only a new choice made while the pane is shown plays; choosing the current sound changes nothing.
    QObject::connect(&settings, &AppSettings::copySoundNameChanged, picker, [picker, &settings, &sound] {
        // Needed for a change that did not come from this picker, which would otherwise keep
        // showing the previous sound.
        picker->setSelection(settings.copySoundName());
        sound.play(settings.copySoundName());
    });
    QObject::connect(&settings, &AppSettings::playSoundOnCopyChanged, row,
                     [row, &settings] { row->setVisible(settings.playSoundOnCopy()); });
    return card;
}

Velmor::SettingsCard* panelCard(AppSettings& settings)
{
    auto* card = new Velmor::SettingsCard(text("Panel"), std::nullopt);
    auto* control = new QWidget;
    auto* layout = new QHBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* height = new QLabel;
    height->setObjectName(QStringLiteral("PanelHeightLabel"));
    height->setTextFormat(Qt::PlainText);
    height->setFont(Velmor::SettingsStyle::font(13));
    // Works on a copy of the label's palette, so only the text colour changes and the other roles
    // stay as they were.
    QPalette palette = height->palette();
    palette.setColor(QPalette::WindowText, Velmor::SettingsStyle::secondary(palette));
    height->setPalette(palette);
    auto* reset = new Velmor::PillButton(text("Reset"), false);
    reset->setObjectName(QStringLiteral("PanelHeightReset"));
    // The layout already belongs to the control widget, so adding the label and the button also
    // gives them that parent.
    layout->addWidget(height, 0, Qt::AlignVCenter);
    layout->addWidget(reset, 0, Qt::AlignVCenter);

    // Captures the two widget pointers by value, because this function has returned by the time
    // the signal calls it again.
    const auto show = [height, reset, &settings] {
        height->setText(panelHeightText(settings.panelHeight()));
        // Compares the stored height, not the shown one. Were the default 300, a stored 300.4
        // would read "300 px" and still leave Reset enabled.
        reset->setEnabled(settings.panelHeight() != AppSettings::defaultPanelHeight);
    };
    // The signal reports later changes only, so the first text and button state are set by hand.
    show();
    // Reset touches neither the label nor itself; both are updated by the panelHeightChanged
    // connection.
    QObject::connect(reset, &QPushButton::clicked, &settings,
                     [&settings] { settings.setPanelHeight(AppSettings::defaultPanelHeight); });
    QObject::connect(&settings, &AppSettings::panelHeightChanged, height, show);
    auto* row = new Velmor::SettingRow(SettingLabels::title(Setting::panelHeight),
                                       text("Drag the handle on top of the panel to change it."),
                                       std::nullopt, control);
    row->setObjectName(QStringLiteral("PanelHeightRow"));
    card->addRow(row);
    return card;
}

Velmor::SettingsCard* otherCard(AppSettings& settings)
{
    auto* card = new Velmor::SettingsCard(text("Other"), std::nullopt);
    card->setObjectName(QStringLiteral("OtherCard"));
    auto* reports = boundToggle(settings, SettingLabels::title(Setting::sendErrorReports),
                                Velmor::ReportsConsent::explanation(), &AppSettings::sendErrorReports,
                                &AppSettings::setSendErrorReports, &AppSettings::sendErrorReportsChanged);
    reports->setObjectName(QStringLiteral("SendErrorReportsRow"));
    card->addRow(reports);
    return card;
}

} // namespace

QString panelHeightText(double height)
{
    // Must come before the clamp: nan passes through std::clamp unchanged, and converting nan to
    // int is undefined.
    if (!std::isfinite(height))
        return QStringLiteral("\u2014 px");
    // Cuts the fraction off instead of rounding: 412.9 shows as 412. A negative height becomes 0
    // and 1e300 becomes 99999, so the cast below is always within the range of int.
    const double shown = std::clamp(std::trunc(height), 0.0, largestShownHeight);
    return QString::number(static_cast<int>(shown)) + QStringLiteral(" px");
}

Velmor::SettingsPage* make(AppSettings& settings, CopySound& sound, Platform::LoginItems& loginItems)
{
    // The page has no parent yet; whoever calls make takes ownership of it.
    auto* page = new Velmor::SettingsPage;
    page->setObjectName(QStringLiteral("GeneralPane"));
    page->addBlock(loginAndPasteCard(settings, loginItems));
    page->addBlock(soundCard(settings, sound));
    page->addBlock(panelCard(settings));
    // With no reporter configured the consent switch would govern nothing, so the page ends with
    // the panel card. The stored consent is left untouched.
    if (Velmor::ErrorReporter::isConfigured())
        page->addBlock(otherCard(settings));
    return page;
}

} // namespace Pellorin::GeneralPane
