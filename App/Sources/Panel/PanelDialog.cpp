/*
 * Turns a name dialog into two texts, its identity and its translated title, by asking which of
 * the three kinds the variant holds.
 */
#include "Panel/PanelDialog.h"

#include <QCoreApplication>

namespace Pellorin {

namespace {
QString text(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}
} // namespace

QString PanelDialog::id() const
{
    if (const auto* rename = std::get_if<RenameItem>(&kind))
        return QStringLiteral("rename-") + text(rename->item.id);
    if (const auto* create = std::get_if<NewPinboard>(&kind)) {
        // With nothing to add this stays plain "new-", and the same items in another order give
        // another identity.
        QString result = QStringLiteral("new-");
        for (const ClipItem& item : create->adding)
            result += text(item.id);
        return result;
    }
    // The other two kinds have returned above, so std::get finds a RenamePinboard.
    return QStringLiteral("pinboard-") + text(std::get<RenamePinboard>(kind).pinboard.id);
}

QString PanelDialog::title() const
{
    if (std::holds_alternative<RenameItem>(kind))
        return QCoreApplication::translate("PanelView", "Rename Item");
    if (std::holds_alternative<NewPinboard>(kind))
        return QCoreApplication::translate("PanelView", "New Pinboard");
    return QCoreApplication::translate("PanelView", "Rename Pinboard");
}

} // namespace Pellorin
