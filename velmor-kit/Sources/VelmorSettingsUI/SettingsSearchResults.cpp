/*
 * Turns a finished search into widgets, once, in the constructor: the groups come from
 * SettingsSearchRule::groups() and are either laid out as blocks of a SettingsPage or, if there
 * are none, replaced by a placeholder. A new query needs a new object. Headers and "Show" buttons
 * change nothing here themselves; they call go() on the shared navigation, which ends the search,
 * and whoever listens to it replaces this view.
 */
#include "VelmorSettingsUI/SettingsSearchResults.h"

#include "VelmorSettingsUI/IconTile.h"
#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSettingsUI/SettingRow.h"
#include "VelmorSettingsUI/SettingsCard.h"
#include "VelmorSettingsUI/SettingsNavigation.h"
#include "VelmorSettingsUI/SettingsPage.h"
#include "VelmorSettingsUI/SettingsStyle.h"
#include "VelmorSettingsUI/SettingsSymbols.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Velmor {

namespace {
// Looks the text up in the kit's translation context; without a translation Qt returns the source
// text.
QString kitText(const char* text)
{
    return QCoreApplication::translate("VelmorSettingsUI", text);
}

// The plain header of a group: the section's tile, its name and a chevron; the whole of it is a button.
class GroupHeader : public QPushButton {
public:
    // Puts the tile, title and chevron into a layout inside the button, so the button itself has
    // no text or icon.
    GroupHeader(const SettingsSectionInfo& section, QWidget* parent)
        : QPushButton(parent)
    {
        setObjectName(QStringLiteral("SearchGroupHeader"));
        setFlat(true);
        // In a dialog an auto-default button could react to Return pressed elsewhere.
        setAutoDefault(false);
        setCursor(Qt::PointingHandCursor);
        // The title is a child label and not the button's text, so a screen reader needs the name
        // set here.
        setAccessibleName(section.title);
        setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* tile = new IconTile(section.symbol, section.tint, 20, this);
        // Mouse events pass through the tile, as through the title and chevron below, so that a
        // click on them reaches the button.
        tile->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* title = new QLabel(section.title, this);
        title->setObjectName(QStringLiteral("SearchGroupTitle"));
        title->setFont(SettingsStyle::font(13, QFont::DemiBold));
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* chevron = new QLabel(this);
        chevron->setPixmap(QPixmap::fromImage(SettingsSymbols::image(
            QStringLiteral("chevron.right"), 10, SettingsStyle::secondary(palette()), devicePixelRatioF())));
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(tile);
        layout->addWidget(title);
        layout->addWidget(chevron);
        setFixedHeight(22);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // A push button computes its size from its own text and icon, not from a layout placed in
        // it. Without this minimum the fixed-size header could cut off its children.
        setMinimumWidth(layout->sizeHint().width());
    }
};
} // namespace

// Expects the effective query, already trimmed. The navigation is kept by reference and has to
// outlive this widget, since the buttons use it on each click.
SettingsSearchResults::SettingsSearchResults(const SettingsSearchRule::Blocks& blocks, const QString& query,
                                             const QList<SettingsSearchItem>& found,
                                             SettingsNavigation& navigation, QWidget* parent)
    : QWidget(parent)
    , m_navigation(navigation)
{
    setObjectName(QStringLiteral("SettingsSearchResults"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QList<SettingsSearchRule::ResultGroup> groups = SettingsSearchRule::groups(blocks, query, found);
    m_groupCount = int(groups.size());
    // Groups decide here, not entries: a query that matches only a section's title finds no entry
    // but still gives a group.
    if (groups.isEmpty()) {
        layout->addWidget(makePlaceholder(query));
        return;
    }
    auto* page = new SettingsPage(this);
    for (const SettingsSearchRule::ResultGroup& group : groups)
        page->addBlock(makeGroup(group, page->column()));
    layout->addWidget(page);
}

QWidget* SettingsSearchResults::makeGroup(const SettingsSearchRule::ResultGroup& group, QWidget* parent)
{
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("SearchGroup"));
    block->setProperty("section", group.section.id);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* header = new GroupHeader(group.section, block);
    // The click handlers keep their own copy of the id, because the group lives in a list local to
    // the constructor.
    const QString section = group.section.id;
    connect(header, &QPushButton::clicked, this, [this, section] { m_navigation.go(section); });
    layout->addWidget(header, 0, Qt::AlignLeft);
    // A section matched by its title alone gets just the header, not an empty card.
    if (group.items.isEmpty())
        return block;
    auto* card = new SettingsCard(std::nullopt, std::nullopt, block);
    for (const SettingsSearchItem& item : group.items) {
        QWidget* control = nullptr;
        if (item.control) {
            // The card serves as parent because the row takes the finished control in its
            // constructor and does not exist yet.
            control = item.control(card);
        } else {
            auto* show = new PillButton(kitText("Show"), false, card);
            show->setObjectName(QStringLiteral("SearchShowButton"));
            connect(show, &QPushButton::clicked, this, [this, section] { m_navigation.go(section); });
            control = show;
        }
        auto* row = new SettingRow(item.title, item.subtitle, std::nullopt, control, card);
        row->setProperty("searchItemId", item.id());
        card->addRow(row);
    }
    layout->addWidget(card);
    return block;
}

QWidget* SettingsSearchResults::makePlaceholder(const QString& query)
{
    auto* placeholder = new QWidget(this);
    placeholder->setObjectName(QStringLiteral("SearchPlaceholder"));
    // No SettingsPage lies around the placeholder to paint the page background, so it fills its
    // own.
    placeholder->setAutoFillBackground(true);
    QPalette palette = placeholder->palette();
    palette.setColor(QPalette::Window, SettingsStyle::pageBackground(palette));
    placeholder->setPalette(palette);
    auto* layout = new QVBoxLayout(placeholder);
    layout->addStretch(1);
    auto* title = new QLabel(kitText("No Results for \u201C%1\u201D").arg(query), placeholder);
    title->setObjectName(QStringLiteral("SearchPlaceholderTitle"));
    // The title repeats what the user typed; plain text keeps a search for "<b>" from being read
    // as markup.
    title->setTextFormat(Qt::PlainText);
    title->setFont(SettingsStyle::font(17, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    auto* hint = new QLabel(kitText("Check the spelling or try a new search."), placeholder);
    hint->setFont(SettingsStyle::font(13));
    hint->setAlignment(Qt::AlignCenter);
    QPalette hintPalette = hint->palette();
    hintPalette.setColor(QPalette::WindowText, SettingsStyle::secondary(hintPalette));
    hint->setPalette(hintPalette);
    layout->addWidget(title);
    layout->addWidget(hint);
    // Together with the equal stretch at the top this centres both lines vertically.
    layout->addStretch(1);
    return placeholder;
}

} // namespace Velmor
