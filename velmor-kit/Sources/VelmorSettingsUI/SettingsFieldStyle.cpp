/*
 * Gives existing controls the look of the settings panes from outside, without subclassing them.
 * settingsField() has a fill painted under a line edit, and outlinedControl() lays a see-through
 * child over a control to draw its border. Both rely on event filters that return false, so the
 * control still handles its events itself. The helpers are children of the control and are deleted
 * with it, so callers have nothing to keep or free.
 */
#include "VelmorSettingsUI/SettingsFieldStyle.h"

#include "VelmorSettingsUI/SettingsStyle.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace Velmor::SettingsFieldStyle {

namespace {
constexpr int fieldHeight = 26;
constexpr int fieldPadding = 8;
constexpr int fieldRadius = 7;
constexpr int outlineRadius = 6;

// Follows its control's size and paints the outline above it, letting every click through.
class Outline : public QWidget {
public:
    explicit Outline(QWidget* control)
        : QWidget(control)
    {
        setObjectName(QStringLiteral("ControlOutline"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        control->installEventFilter(this);
        setGeometry(control->rect());
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sits on the control alone, so watched is that control. A child added later
        // would be stacked above the outline, hence the new raise().
        if (event->type() == QEvent::Resize)
            setGeometry(static_cast<QWidget*>(watched)->rect());
        else if (event->type() == QEvent::ChildAdded)
            raise();
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Half a pixel in on each side puts the 1 wide pen fully inside the widget; on the edge
        // itself its outer half would be clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), outlineRadius, outlineRadius);
        painter.setPen(QPen(SettingsStyle::withAlpha(SettingsStyle::primary(palette()), 0.15), 1));
        painter.drawPath(path);
    }
};

// Paints the faint rounded fill behind a frameless field.
class FieldBackground : public QObject {
public:
    using QObject::QObject;

protected:
    // An event filter runs before the field's own paintEvent(), so the fill lands under the text.
    // The painter ends with the inner block, before the field opens its own on the same widget.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* field = static_cast<QLineEdit*>(watched);
            QPainter painter(field);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(field->rect()), fieldRadius, fieldRadius);
            painter.fillPath(path, SettingsStyle::fieldFill(field->palette()));
        }
        return false;
    }
};
} // namespace

void settingsField(QLineEdit* field)
{
    field->setFrame(false);
    field->setFont(SettingsStyle::font(13));
    field->setTextMargins(fieldPadding, 0, fieldPadding, 0);
    field->setFixedHeight(fieldHeight);
    QPalette palette = field->palette();
    // An opaque base would cover the fill that FieldBackground has just painted.
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    // Call once per field: each call adds another filter, and with it another layer of fill.
    field->installEventFilter(new FieldBackground(field));
}

void outlinedControl(QWidget* control)
{
    new Outline(control);
}

} // namespace Velmor::SettingsFieldStyle
