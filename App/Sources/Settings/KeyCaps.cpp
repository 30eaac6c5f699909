/*
 * Draws a key combination as centred text on a rounded field and presents it to screen readers as
 * static text. The constructor and setKeys put the same string into m_keys and the accessible
 * name; sizeHint measures m_keys and paintEvent draws it.
 */
#include "Settings/KeyCaps.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "VelmorSettingsUI/SettingsStyle.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace Pellorin {

namespace {
constexpr int capHeight = 22;
constexpr int capPadding = 8;
constexpr int capRadius = 6;
// Key caps only describe keys: a screen reader reads them as text.
QAccessibleInterface* keyCapsFactory(const QString&, QObject* object)
{
    if (auto* caps = qobject_cast<KeyCaps*>(object))
        return new QAccessibleWidget(caps, QAccessible::StaticText);
    // Null tells Qt that this factory does not handle the object, so it goes on to others.
    return nullptr;
}
} // namespace

KeyCaps::KeyCaps(const QString& keys, QWidget* parent)
    : QWidget(parent)
    , m_keys(keys)
{
    // A local static is initialised once, so the factory is installed with the first KeyCaps and
    // later ones skip it.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(keyCapsFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("KeyCaps"));
    setFont(Velmor::SettingsStyle::font(12, QFont::Medium));
    setFixedHeight(capHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(keys);
}

void KeyCaps::setKeys(const QString& keys)
{
    m_keys = keys;
    setAccessibleName(keys);
    // The fixed size policy takes its width from sizeHint, so the layout must ask again. The
    // repaint is needed even if the width stays the same.
    updateGeometry();
    update();
}

QSize KeyCaps::sizeHint() const
{
    // A text 40 wide gives 40 + 2 * 8 = 56.
    return {QFontMetrics(font()).horizontalAdvance(m_keys) + 2 * capPadding, capHeight};
}

void KeyCaps::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), capRadius, capRadius);
    painter.fillPath(path, Velmor::SettingsStyle::fieldFill(palette()));
    painter.setPen(Velmor::SettingsStyle::primary(palette()));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, m_keys);
}

} // namespace Pellorin
