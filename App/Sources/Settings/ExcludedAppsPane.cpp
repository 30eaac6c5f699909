#include "Settings/ExcludedAppsPane.h"

#include "Services/CaptureService.h"
#include "Settings/AppChooser.h"
#include "Settings/AppRuleActionName.h"
#include "Settings/RemoveRowButton.h"
#include "Support/IconProvider.h"
#include "Support/Symbols.h"

#include "VelmorSettingsUI/MenuPicker.h"
#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSettingsUI/RowHint.h"
#include "VelmorSettingsUI/SettingRow.h"
#include "VelmorSettingsUI/SettingsCard.h"
#include "VelmorSettingsUI/SettingsPage.h"
#include "VelmorSettingsUI/SettingsStyle.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace Pellorin::ExcludedAppsPane {

namespace {

constexpr int iconSide = 22;

QString text(const char* source)
{
    return QCoreApplication::translate("Settings", source);
}

QLabel* iconLabel(IconProvider& icons, const QString& bundleID, const QPalette& palette)
{
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("AppRuleIcon"));
    label->setFixedSize(iconSide, iconSide);
    label->setAlignment(Qt::AlignCenter);
    if (const std::optional<QIcon> icon = icons.appIcon(bundleID)) {
        label->setPixmap(icon->pixmap(iconSide, iconSide));
        label->setProperty("symbol", QString());
    } else {
        label->setPixmap(
            Symbols::pixmap(QStringLiteral("app.dashed"), 16, Velmor::SettingsStyle::secondary(palette)));
        label->setProperty("symbol", QStringLiteral("app.dashed"));
    }
    return label;
}

// `sameName`: another rule shows the same application name (a Flatpak and a package of one program), so
// this row also names its desktop-file id to tell the two apart.
QWidget* ruleRow(CaptureService& capture, IconProvider& icons, const AppRule& rule, bool sameName,
                 const QPalette& palette)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("AppRuleRow"));
    row->setProperty("bundleID", rule.bundleID);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(Velmor::SettingsStyle::rowPadding);
    layout->setSpacing(10);
    layout->addWidget(iconLabel(icons, rule.bundleID, palette), 0, Qt::AlignVCenter);
    auto* name = new QLabel(rule.appName);
    name->setObjectName(QStringLiteral("AppRuleName"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(Velmor::SettingsStyle::font(13));
    if (sameName) {
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(name);
        auto* id = new Velmor::RowHint(rule.bundleID, Velmor::SettingsStyle::secondary(palette));
        id->setObjectName(QStringLiteral("AppRuleID"));
        texts->addWidget(id);
        layout->addLayout(texts, 0);
    } else {
        layout->addWidget(name, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);

    const QList<QVariant> actions = {QVariant::fromValue(int(AppRuleAction::ignore)),
                                     QVariant::fromValue(int(AppRuleAction::plainTextOnly))};
    auto* picker = new Velmor::MenuPicker(int(rule.action), actions, [](const QVariant& value) {
        return AppRuleActions::displayName(static_cast<AppRuleAction>(value.toInt()));
    });
    picker->setObjectName(QStringLiteral("AppRuleActionPicker"));
    // The rules are reloaded (and this row rebuilt) by the call: the handler touches no row afterwards.
    QObject::connect(picker, &Velmor::MenuPicker::chosen, &capture, [&capture, rule](const QVariant& value) {
        AppRule changed = rule;
        changed.action = static_cast<AppRuleAction>(value.toInt());
        capture.setRule(changed);
    });
    layout->addWidget(picker, 0, Qt::AlignVCenter);

    auto* remove = new RemoveRowButton(text("Remove"));
    remove->setObjectName(QStringLiteral("AppRuleRemove"));
    QObject::connect(remove, &QAbstractButton::clicked, &capture,
                     [&capture, bundleID = rule.bundleID] { capture.removeRule(bundleID); });
    layout->addWidget(remove, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

ChooseApplications installedApplicationsChooser(std::shared_ptr<Platform::Workspace> workspace)
{
    return [workspace = std::move(workspace)](QWidget* parent, const QSet<QString>& excluded) {
        return AppChooser::choose(workspace, parent, excluded);
    };
}

Velmor::SettingsPage* make(CaptureService& capture, IconProvider& icons, ChooseApplications choose)
{
    auto* page = new Velmor::SettingsPage;
    page->setObjectName(QStringLiteral("ExcludedAppsPane"));
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    page->addBlock(holder);

    // The chooser runs a nested event loop, in which the card holding this handler may be rebuilt (and
    // the handler with it): everything it needs afterwards is copied out first.
    auto add = [&capture, choose = std::move(choose), page] {
        if (!choose)
            return;
        const ChooseApplications chooseNow = choose;
        CaptureService* service = &capture;
        const QPointer<QWidget> window(page->window());
        QSet<QString> excluded;
        for (const AppRule& rule : service->rules())
            excluded.insert(rule.bundleID);
        const std::optional<QList<Platform::InstalledApplication>> chosen =
            chooseNow(window.data(), excluded);
        if (!chosen)
            return;
        for (const Platform::InstalledApplication& application : *chosen) {
            if (application.bundleIdentifier.isEmpty())
                continue;
            service->setRule(AppRule{application.bundleIdentifier, application.name, AppRuleAction::ignore});
        }
    };

    // The card is made anew from the rules whenever they change; removing or changing a rule from one of
    // its rows therefore deletes that row later, never inside its own click.
    auto rebuild = [&capture, &icons, holder, holderLayout, add] {
        bool hadFocus = false;
        if (QLayoutItem* old = holderLayout->takeAt(0)) {
            // The window's focus widget, also while a dialog over it or another application is active.
            QWidget* focus = holder->window()->focusWidget();
            hadFocus = focus && old->widget()->isAncestorOf(focus);
            old->widget()->hide();
            old->widget()->deleteLater();
            delete old;
        }
        auto* card = new Velmor::SettingsCard(
            text("Apps"), text("Copies made in these apps are not recorded (or only as plain text). Password "
                               "managers are excluded by default."));
        card->setObjectName(QStringLiteral("AppsCard"));
        auto* button = new Velmor::PillButton(text("Add App\u2026"), false);
        button->setObjectName(QStringLiteral("AddAppButton"));
        QObject::connect(button, &QPushButton::clicked, card, add);
        card->setAccessory(button);
        if (capture.rules().isEmpty()) {
            auto* empty =
                new Velmor::SettingRow(text("No excluded apps"), std::nullopt, std::nullopt, nullptr);
            empty->setObjectName(QStringLiteral("NoExcludedAppsRow"));
            QPalette palette = empty->titleLabel()->palette();
            palette.setColor(QPalette::WindowText, Velmor::SettingsStyle::secondary(palette));
            empty->titleLabel()->setPalette(palette);
            card->addRow(empty);
        }
        // By name as a person reads it: letter case aside, then the id.
        QList<AppRule> rules = capture.rules();
        std::stable_sort(rules.begin(), rules.end(), [](const AppRule& a, const AppRule& b) {
            const int byName = a.appName.compare(b.appName, Qt::CaseInsensitive);
            return byName != 0 ? byName < 0 : a.bundleID.compare(b.bundleID, Qt::CaseInsensitive) < 0;
        });
        QHash<QString, int> names;
        for (const AppRule& rule : std::as_const(rules))
            ++names[rule.appName];
        for (const AppRule& rule : std::as_const(rules))
            card->addRow(ruleRow(capture, icons, rule, names.value(rule.appName) > 1, holder->palette()));
        holderLayout->addWidget(card);
        // A keyboard user whose row went away carries on from the card's button, not from nowhere.
        if (hadFocus)
            button->setFocus(Qt::OtherFocusReason);
    };
    rebuild();
    QObject::connect(&capture, &CaptureService::rulesChanged, holder, rebuild);
    return page;
}

} // namespace Pellorin::ExcludedAppsPane
