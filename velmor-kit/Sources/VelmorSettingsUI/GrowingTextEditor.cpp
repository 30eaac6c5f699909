#include "VelmorSettingsUI/GrowingTextEditor.h"

#include "VelmorSettingsUI/SettingsStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>
#include <memory>

namespace Velmor {

namespace {
constexpr int textInset = 5; // between the text area's edge and its text, left and right
constexpr int radius = 7;
constexpr int fallbackWidth = 240;
} // namespace

GrowingTextEditor::GrowingTextEditor(const QString& text, const QString& placeholder,
                                     std::optional<int> maxHeight, QWidget* parent)
    : QWidget(parent)
    , m_maxHeight(maxHeight)
{
    setObjectName(QStringLiteral("GrowingTextEditor"));
    // No layout: a layout would answer the field's height for width from the text area's, and the field
    // answers it from its text. The text area is placed by hand (resizeEvent).
    m_edit = new QTextEdit(this);
    m_edit->setObjectName(QStringLiteral("GrowingTextArea"));
    m_edit->setAcceptRichText(false);
    m_edit->setFont(SettingsStyle::font(12));
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setLineWrapMode(QTextEdit::WidgetWidth);
    m_edit->viewport()->setAutoFillBackground(false);
    m_edit->setAutoFillBackground(false);
    m_edit->document()->setDocumentMargin(0);
    m_edit->setPlaceholderText(placeholder);
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::PlaceholderText, SettingsStyle::tertiary(palette));
    palette.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(palette);
    m_edit->setPlainText(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    connect(m_edit, &QTextEdit::textChanged, this, [this] {
        updateGeometry();
        emit textChanged(this->text());
    });
    connect(m_edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
}

QString GrowingTextEditor::text() const
{
    return m_edit->toPlainText();
}

void GrowingTextEditor::setText(const QString& text)
{
    if (text != this->text())
        m_edit->setPlainText(text);
}

int GrowingTextEditor::contentHeight(int textWidth) const
{
    // A copy of the document, laid out at the given width, so that asking never disturbs the editor.
    // An empty text, or one ending in a line feed, still has its last (empty) line counted.
    std::unique_ptr<QTextDocument> sizing(m_edit->document()->clone());
    sizing->setDocumentMargin(0);
    sizing->setDefaultFont(m_edit->font());
    sizing->setTextWidth(qMax(1, textWidth));
    int height = int(std::ceil(sizing->size().height()));
    height = qMax(height, m_edit->fontMetrics().height());
    if (m_maxHeight)
        height = qMin(height, *m_maxHeight);
    return height;
}

int GrowingTextEditor::textAreaHeight() const
{
    return contentHeight(m_edit->viewport()->width() > 0
                             ? m_edit->viewport()->width()
                             : fallbackWidth - padding.left() - padding.right() - 2 * textInset);
}

int GrowingTextEditor::heightForWidth(int width) const
{
    const int textWidth = width - padding.left() - padding.right() - 2 * textInset;
    return contentHeight(textWidth) + padding.top() + padding.bottom();
}

QSize GrowingTextEditor::sizeHint() const
{
    const int width = this->width() > 0 && isVisible() ? this->width() : fallbackWidth;
    return {fallbackWidth, heightForWidth(width)};
}

QSize GrowingTextEditor::minimumSizeHint() const
{
    return {textInset * 2 + padding.left() + padding.right(),
            m_edit->fontMetrics().height() + padding.top() + padding.bottom()};
}

void GrowingTextEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The text's own inset and the field's padding, on each side.
    m_edit->setGeometry(rect().marginsRemoved(padding + QMargins(textInset, 0, textInset, 0)));
    updateGeometry();
}

void GrowingTextEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, SettingsStyle::fieldFill(palette()));
}

} // namespace Velmor
