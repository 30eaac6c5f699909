/*
 * Builds the search capsule and keeps its line edit, clear button and composing flag in step. Text
 * set by the program and text changed by the user take separate paths: both update the clear
 * button, but only the user's changes are announced through textEdited. An event filter on the
 * line edit follows input method composition.
 */
#include "Panel/SearchField.h"

#include "Support/SecondaryText.h"
#include "Support/Symbols.h"

#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace Pellorin {

namespace {
QColor secondary(const QPalette& palette)
{
    return SecondaryText::colour(palette);
}
} // namespace

SearchField::SearchField(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(260, 30);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(6);

    auto* glass = new QLabel(this);
    glass->setPixmap(
        Symbols::pixmap(QStringLiteral("magnifyingglass"), 14, secondary(palette()), devicePixelRatioF()));
    glass->setAccessibleName(QString());
    layout->addWidget(glass);

    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(tr("Search"));
    m_edit->setAccessibleName(tr("Search"));
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_edit->installEventFilter(this);
    layout->addWidget(m_edit, 1);

    m_clear = new QToolButton(this);
    m_clear->setAutoRaise(true);
    // Without focus of its own, the button leaves the keyboard in the line edit when clicked.
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setIcon(
        Symbols::icon(QStringLiteral("xmark.circle.fill"), 14, secondary(palette()), devicePixelRatioF()));
    m_clear->setIconSize(QSize(14, 14));
    m_clear->setAccessibleName(tr("Clear Search"));
    m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // An empty field has sent no textChanged yet, so the button starts hidden by hand.
    m_clear->setVisible(false);
    layout->addWidget(m_clear);

    connect(m_edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_clear->setVisible(!text.isEmpty()); });
    connect(m_edit, &QLineEdit::textEdited, this, &SearchField::textEdited);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_edit->clear();
        // QLineEdit::clear() emits textChanged but not textEdited, so listeners would miss the
        // clearing without this signal.
        emit textEdited(QString());
    });
}

void SearchField::setText(const QString& text)
{
    // Setting equal text again would still move the cursor to the end and drop the selection and
    // undo history.
    if (m_edit->text() != text)
        m_edit->setText(text);
}

QString SearchField::text() const
{
    return m_edit->text();
}

bool SearchField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        // An input method shows its uncommitted text as preedit; a commit or an empty preedit ends it.
        if (event->type() == QEvent::InputMethod)
            m_isComposing = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        else if (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide)
            m_isComposing = false;
    }
    // The filter only watches; the base class returns false, so the line edit still handles the
    // event.
    return QWidget::eventFilter(watched, event);
}

void SearchField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.06f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // Half the height as radius, 15 for the fixed height of 30, makes the ends full half circles.
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}

} // namespace Pellorin
