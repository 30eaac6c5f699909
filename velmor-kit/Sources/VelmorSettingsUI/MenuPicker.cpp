#include "VelmorSettingsUI/MenuPicker.h"

#include "VelmorSettingsUI/MenuLabel.h"
#include "VelmorSettingsUI/SettingsStyle.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

namespace Velmor {

MenuPicker::MenuPicker(QVariant selection, QList<QVariant> options, Title title, QWidget* parent)
    : QPushButton(parent)
    , m_selection(std::move(selection))
    , m_options(std::move(options))
    , m_title(std::move(title))
{
    setObjectName(QStringLiteral("MenuPicker"));
    setFlat(true);
    setAutoDefault(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(26);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new MenuLabel(currentTitle(), this);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_label);
    setAccessibleName(currentTitle());
    m_menu = new QMenu(this);
    connect(this, &QPushButton::clicked, this, &MenuPicker::popUp);
}

QString MenuPicker::currentTitle() const
{
    return m_title ? m_title(m_selection) : m_selection.toString();
}

void MenuPicker::setSelection(const QVariant& selection)
{
    m_selection = selection;
    m_label->setText(currentTitle());
    setAccessibleName(currentTitle());
    updateGeometry();
}

void MenuPicker::setOptions(const QList<QVariant>& options)
{
    m_options = options;
}

QMenu* MenuPicker::menu()
{
    rebuildMenu();
    return m_menu;
}

void MenuPicker::popUp()
{
    menu()->popup(mapToGlobal(QPoint(0, height())));
}

QSize MenuPicker::sizeHint() const
{
    return m_label->sizeHint();
}

void MenuPicker::paintEvent(QPaintEvent*)
{
    // The label draws the whole control; only keyboard focus is shown here.
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(SettingsStyle::withAlpha(SettingsStyle::accent(palette()), 0.6), 1.5));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
}

void MenuPicker::rebuildMenu()
{
    m_menu->clear();
    auto* group = new QActionGroup(m_menu);
    group->setExclusive(true);
    for (const QVariant& option : m_options) {
        QAction* action = m_menu->addAction(m_title ? m_title(option) : option.toString());
        action->setCheckable(true);
        action->setChecked(option == m_selection);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, option] {
            // Choosing what is already chosen changes nothing, so it tells nobody.
            if (option == m_selection)
                return;
            setSelection(option);
            emit chosen(option);
        });
    }
}

} // namespace Velmor
