#include "VelmorChangelog/WhatsNewView.h"

#include "VelmorChangelog/InlineMarkdown.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Velmor {

namespace {

QString localized(const char* text)
{
    return QCoreApplication::translate("VelmorChangelog", text);
}

QLabel* label(const QString& text, qreal pointSize, QFont::Weight weight, bool secondary, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    QFont font = result->font();
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    result->setFont(font);
    result->setTextFormat(Qt::PlainText);
    if (secondary)
        result->setForegroundRole(QPalette::PlaceholderText);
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

    auto* heading = label(title, 18, QFont::DemiBold, false, this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setWordWrap(true);
    heading->setContentsMargins(20, 20, 20, 10);
    column->addWidget(heading);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("releases"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* list = new QWidget(scroll);
    auto* entries = new QVBoxLayout(list);
    entries->setContentsMargins(20, 0, 20, 12);
    entries->setSpacing(18);
    if (releases.isEmpty()) {
        auto* empty = label(localized("Nothing here yet."), font().pointSizeF(), QFont::Normal, true, list);
        empty->setObjectName(QStringLiteral("empty"));
        entries->addWidget(empty);
    }
    for (const Changelog::Release& release : releases)
        entries->addWidget(makeReleaseBlock(release));
    entries->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(14, 14, 14, 14);
    bar->addStretch(1);
    m_closeButton = new QPushButton(localized("Got It"), this);
    m_closeButton->setDefault(true);
    m_closeButton->setAutoDefault(true);
    connect(m_closeButton, &QPushButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
    bar->addWidget(m_closeButton);
    column->addLayout(bar);
}

QWidget* WhatsNewView::makeReleaseBlock(const Changelog::Release& release)
{
    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("release:") + release.id());
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    auto* header = new QHBoxLayout;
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
    header->addStretch(1);
    stack->addLayout(header);

    for (const Changelog::Section& section : release.sections) {
        auto* group = new QVBoxLayout;
        group->setSpacing(3);
        auto* title = label(section.title, 12, QFont::Medium, true, block);
        title->setObjectName(QStringLiteral("section"));
        group->addWidget(title);
        for (const QString& item : section.items) {
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            auto* bullet = label(QStringLiteral("•"), 13, QFont::Normal, true, block);
            row->addWidget(bullet, 0, Qt::AlignTop);
            auto* text = label(QString(), 13, QFont::Normal, false, block);
            text->setObjectName(QStringLiteral("item"));
            text->setTextFormat(Qt::RichText);
            text->setText(InlineMarkdown::toHtml(item));
            text->setWordWrap(true);
            text->setOpenExternalLinks(true);
            text->setTextInteractionFlags(Qt::TextBrowserInteraction);
            text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
            row->addWidget(text, 1);
            group->addLayout(row);
        }
        stack->addLayout(group);
    }
    return block;
}

} // namespace Velmor
