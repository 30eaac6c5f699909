/*
 * Stacks a title and subtitle closely, 6 apart, and puts the optional content 16 below them, with
 * spare height left at the bottom. The texts get a layout of their own so that the two spacings
 * can differ.
 */
#include "VelmorSettingsUI/OnboardingPage.h"

#include "VelmorSettingsUI/SettingsStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Velmor {

OnboardingPage::OnboardingPage(const QString& title, const QString& subtitle, QWidget* content,
                               QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    setObjectName(QStringLiteral("OnboardingPage"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("OnboardingPageTitle"));
    // Titles and subtitles are shown literally, with no rich text detection.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(SettingsStyle::font(20, QFont::DemiBold));
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setObjectName(QStringLiteral("OnboardingPageSubtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setFont(SettingsStyle::font(13));
    // Left with the wrapping label's own policy, so that its height follows its lines at the page's width.
    m_subtitle->setWordWrap(true);
    QPalette palette = m_subtitle->palette();
    // A label draws its text in the WindowText role, so only that colour is replaced in the copied
    // palette.
    palette.setColor(QPalette::WindowText, SettingsStyle::secondary(palette));
    m_subtitle->setPalette(palette);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    stack->addLayout(texts);
    // Null is allowed and leaves a page with its texts alone; content() then returns null.
    if (content) {
        content->setParent(this);
        stack->addWidget(content);
    }
    // Takes up leftover height, so the texts stay at the top instead of spreading out.
    stack->addStretch(1);
}

} // namespace Velmor
