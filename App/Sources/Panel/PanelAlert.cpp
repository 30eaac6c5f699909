/*
 * Lays a translucent widget over its parent and paints a rounded box behind a column of labels, a
 * text field and two buttons. present() refills the same widgets each time, so every call must set
 * or reset whatever an earlier one may have changed. The answer leaves through accepted() or
 * cancelled(), and the owner reads the entry with text(). The alert does not hide itself after
 * either signal; that is up to the owner.
 */
#include "Panel/PanelAlert.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace Pellorin {

PanelAlert::PanelAlert(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("alertBox"));
    // The fixed width makes long titles and messages wrap and the box grow in height instead.
    m_box->setFixedWidth(300);
    outer->addWidget(m_box, 0, Qt::AlignCenter);

    auto* layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(10);
    m_title = new QLabel(m_box);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    m_message = new QLabel(m_box);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    m_field = new QLineEdit(m_box);
    layout->addWidget(m_field);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_cancel = new QPushButton(tr("Cancel"), m_box);
    m_accept = new QPushButton(m_box);
    m_accept->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_accept);
    layout->addLayout(buttons);

    connect(m_accept, &QPushButton::clicked, this, &PanelAlert::accepted);
    connect(m_cancel, &QPushButton::clicked, this, &PanelAlert::cancelled);
    connect(m_field, &QLineEdit::returnPressed, this, &PanelAlert::accepted);
    // textEdited reports only the user's typing, so the setText() calls in present() and setText()
    // do not emit it.
    connect(m_field, &QLineEdit::textEdited, this, &PanelAlert::textEdited);
    // An explicit hide keeps the alert from appearing along with its parent; only present() shows
    // it.
    hide();
}

void PanelAlert::present(const Content& content, const QString& text)
{
    m_title->setText(content.title);
    m_message->setText(content.message);
    // A hidden label takes no room in the layout, so an alert without a message leaves no gap; the
    // same holds for the field below.
    m_message->setVisible(!content.message.isEmpty());
    m_field->setVisible(content.hasTextField);
    m_field->setPlaceholderText(content.placeholder);
    m_field->setText(text);
    m_accept->setText(content.acceptTitle);
    QPalette palette = m_accept->palette();
    // The accept button outlives each presentation, so the other branch copies the cancel button's
    // palette to remove the red a destructive alert may have left.
    if (content.acceptIsDestructive)
        palette.setColor(QPalette::ButtonText, QColor(0xD7, 0x26, 0x1E));
    else
        palette = m_cancel->palette();
    m_accept->setPalette(palette);
    // The geometry is taken from the parent once per call; a parent resized while the alert is
    // open is not followed here.
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    show();
    raise();
    if (content.hasTextField) {
        m_field->setFocus(Qt::OtherFocusReason);
        // With the whole text selected, the first key typed replaces the suggested text.
        m_field->selectAll();
    } else {
        m_accept->setFocus(Qt::OtherFocusReason);
    }
}

QString PanelAlert::text() const
{
    return m_field->text();
}

void PanelAlert::setText(const QString& text)
{
    m_field->setText(text);
}

void PanelAlert::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dims the panel under the box; the box itself is drawn with rounded corners and a hairline.
    painter.fillRect(rect(), QColor(0, 0, 0, 60));
    // The box's geometry is in this widget's coordinates, so it can be painted directly. Its
    // children are drawn after this widget and so land on top of the fill; the extra pixel on each
    // side leaves room for the edge.
    const QRectF box = QRectF(m_box->geometry()).adjusted(-1, -1, 1, 1);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.15f);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(box, 12, 12);
}

void PanelAlert::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        emit cancelled();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The cancel button keeps its meaning when it has the focus: Return then cancels rather
        // than accepts.
        if (m_cancel->hasFocus())
            emit cancelled();
        else
            emit accepted();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void PanelAlert::mousePressEvent(QMouseEvent* event)
{
    // A click on the dimmed panel outside the box dismisses it, as clicking away from an alert would.
    if (!m_box->geometry().contains(event->position().toPoint()))
        emit cancelled();
}

} // namespace Pellorin
