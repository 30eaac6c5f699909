/*
 * Builds the content of the release-notes window: a heading, a scrolling list of releases, a
 * divider and a close button. The constructor makes one block per release through
 * makeReleaseBlock(), and all ways to close run through the button to the callback it was given.
 * fittingHeight() adds up the same parts for a given width, so the margins used there must match
 * those set in the constructor.
 */
#include "VelmorChangelog/WhatsNewView.h"

#include "VelmorChangelog/InlineMarkdown.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace Velmor {

namespace {

QString localized(const char* text)
{
    return QCoreApplication::translate("VelmorChangelog", text);
}

// Pixel sizes, as in the settings window: the same number reads the same size in both windows.
QLabel* label(const QString& text, int pixelSize, QFont::Weight weight, bool secondary, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    QFont font = result->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    result->setFont(font);
    // By default QLabel guesses the format from the content; fixed plain text shows a "<" in a
    // title or version as written. Item labels switch to rich text afterwards.
    result->setTextFormat(Qt::PlainText);
    if (secondary) {
        // The text colour at 60%: dimmed, yet still 4.5:1 on the window's background.
        QPalette palette = result->palette();
        QColor dimmed = palette.color(QPalette::WindowText);
        dimmed.setAlphaF(0.6f);
        palette.setColor(QPalette::WindowText, dimmed);
        result->setPalette(palette);
    }
    return result;
}

} // namespace

WhatsNewView::WhatsNewView(const QString& title, const QList<Changelog::Release>& releases,
                           std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
{
    setMinimumSize(minimumWidth, minimumHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The space around the heading belongs to a layout of its own: a label's own margins are the
    // style's to reset.
    auto* top = new QVBoxLayout;
    top->setContentsMargins(20, 20, 20, 10);
    auto* heading = label(title, 18, QFont::DemiBold, false, this);
    m_heading = heading;
    heading->setObjectName(QStringLiteral("heading"));
    heading->setWordWrap(true);
    top->addWidget(heading);
    column->addLayout(top);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("releases"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the width of the viewport, so long items wrap. With the horizontal bar off,
    // anything wider would be cut off without a way to reach it.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* list = new QWidget(scroll);
    m_list = list;
    auto* entries = new QVBoxLayout(list);
    entries->setContentsMargins(20, 0, 20, 12);
    entries->setSpacing(18);
    if (releases.isEmpty()) {
        auto* empty = label(localized("Nothing here yet."), 13, QFont::Normal, true, list);
        empty->setObjectName(QStringLiteral("empty"));
        entries->addWidget(empty);
    }
    for (const Changelog::Release& release : releases)
        entries->addWidget(makeReleaseBlock(release));
    // Takes up spare height, so that a short list stays at the top and its blocks are not spread
    // out.
    entries->addStretch(1);
    // Comes after the list has its layout, as QScrollArea requires; the scroll area owns the list
    // from here on.
    scroll->setWidget(list);
    // The stretch gives extra window height to the list, while the heading and the button bar keep
    // theirs.
    column->addWidget(scroll, 1);

    auto* divider = new QFrame(this);
    m_divider = divider;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(14, 14, 14, 14);
    bar->addStretch(1);
    m_closeButton = new QPushButton(localized("Got It"), this);
    m_closeButton->setDefault(true);
    m_closeButton->setAutoDefault(true);
    // The callback is moved into the connection and lives as long as that does. An empty one is
    // allowed, and the button then does nothing.
    connect(m_closeButton, &QPushButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
    bar->addWidget(m_closeButton);
    column->addLayout(bar);

    // A default button presses itself on Return only inside a dialog; this window is not one.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // The shortcut clicks the button and does not call the callback itself, so keyboard and
        // mouse share one path. The window context makes it work wherever the focus is inside the
        // window.
        auto* press = new QShortcut(key, this, m_closeButton, &QPushButton::click);
        press->setContext(Qt::WindowShortcut);
    }
    // Ctrl+W and Escape close it as the button does.
    for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)}) {
        auto* close = new QShortcut(key, this, m_closeButton, &QPushButton::click);
        close->setContext(Qt::WindowShortcut);
    }
}

int WhatsNewView::fittingHeight(int width) const
{
    // The heading's top and bottom margins; barSpace is the same for the button bar. The column's
    // own spacing is 0, so no gaps need adding.
    constexpr int headingSpace = 20 + 10;
    constexpr int barSpace = 14 + 14;
    // The heading is measured without its side margins of 20 each, so at a width of 460 it gets
    // 420. The list gets the full width because its margins belong to its own layout, which
    // subtracts them itself.
    return headingSpace + m_heading->heightForWidth(width - 40) + m_list->heightForWidth(width) +
           m_divider->sizeHint().height() + barSpace + m_closeButton->sizeHint().height();
}

QWidget* WhatsNewView::makeReleaseBlock(const Changelog::Release& release)
{
    // The view is only the first parent: adding the block to the list's layout hands it over to
    // the list widget.
    auto* block = new QWidget(this);
    // Makes a block findable by its release, for example "release:1.2". Releases without a version
    // all get the same name.
    block->setObjectName(QStringLiteral("release:") + release.id());
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    auto* header = new QHBoxLayout;
    // The version is set at 14 pixels and the date at 12, so they are lined up on the baseline;
    // centred, the two texts would sit at different heights.
    header->setAlignment(Qt::AlignLeft | Qt::AlignBaseline);
    auto* version = label(localized("Version %1").arg(release.version.value_or(QStringLiteral("—"))), 14,
                          QFont::DemiBold, false, block);
    version->setObjectName(QStringLiteral("version"));
    header->addWidget(version, 0, Qt::AlignBaseline);
    if (release.date) {
        auto* date = label(*release.date, 12, QFont::Normal, true, block);
        date->setObjectName(QStringLiteral("date"));
        header->addWidget(date, 0, Qt::AlignBaseline);
    }
    // Keeps version and date together on the left however wide the window gets.
    header->addStretch(1);
    stack->addLayout(header);

    for (const Changelog::Section& section : release.sections) {
        auto* group = new QVBoxLayout;
        group->setSpacing(3);
        auto* title = label(section.title, 12, QFont::Medium, true, block);
        title->setObjectName(QStringLiteral("section"));
        group->addWidget(title);
        for (const QString& item : section.items) {
            // Bullet and text share font and top edge, so the bullet sits on the text's first line
            // however many lines the text wraps onto.
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            auto* bullet = label(QStringLiteral("•"), 13, QFont::Normal, true, block);
            bullet->setObjectName(QStringLiteral("bullet"));
            bullet->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            row->addWidget(bullet, 0, Qt::AlignTop);
            // Created empty because label() sets plain text, which would show the tags. The format
            // is changed before the HTML goes in, and toHtml() has already escaped the item's own
            // characters.
            auto* text = label(QString(), 13, QFont::Normal, false, block);
            text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            text->setObjectName(QStringLiteral("item"));
            text->setTextFormat(Qt::RichText);
            text->setText(InlineMarkdown::toHtml(item));
            text->setWordWrap(true);
            // Opens clicked links in the user's browser. The interaction flags below make links
            // reachable by mouse and keyboard and let the text be selected.
            text->setOpenExternalLinks(true);
            text->setTextInteractionFlags(Qt::TextBrowserInteraction);
            // Wider as offered, as tall as its lines: the policy keeps the wrapping label's height for width.
            QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            // A newly built policy has this flag off, and setSizePolicy() replaces the label's
            // whole policy. Without it the layout would not ask for the height at the actual
            // width, and wrapped lines could be cut off.
            policy.setHeightForWidth(true);
            text->setSizePolicy(policy);
            row->addWidget(text, 1, Qt::AlignTop);
            group->addLayout(row);
        }
        stack->addLayout(group);
    }
    return block;
}

} // namespace Velmor
