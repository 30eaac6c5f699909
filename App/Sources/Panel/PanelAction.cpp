/*
 * Builds the actions that carry a payload and renders an action as text. Each factory sets the
 * kind and just the fields that kind uses, leaving the rest at their defaults; as the defaulted
 * comparison covers every field, two actions of one kind with the same payload are equal.
 * description() reads back the fields that belong to the kind.
 */
#include "Panel/PanelAction.h"

namespace Pellorin {

PanelAction PanelAction::moveSelection(int by)
{
    PanelAction action(Kind::moveSelection);
    action.m_step = by;
    return action;
}

PanelAction PanelAction::extendSelection(int by)
{
    PanelAction action(Kind::extendSelection);
    action.m_step = by;
    return action;
}

PanelAction PanelAction::paste(std::optional<bool> plainText)
{
    // An empty flag is kept as empty rather than turned into false, so whoever carries out the
    // action can tell "not stated" from "formatted".
    PanelAction action(Kind::paste);
    action.m_plainText = plainText;
    return action;
}

PanelAction PanelAction::pasteShortcut(int index, bool plainText)
{
    PanelAction action(Kind::pasteShortcut);
    action.m_index = index;
    action.m_plainText = plainText;
    return action;
}

PanelAction PanelAction::copy(bool plainText)
{
    PanelAction action(Kind::copy);
    action.m_plainText = plainText;
    return action;
}

PanelAction PanelAction::pinTo(const QUuid& pinboardID)
{
    PanelAction action(Kind::pinTo);
    action.m_pinboardID = pinboardID;
    return action;
}

PanelAction PanelAction::newText(const std::optional<QUuid>& pinboardID)
{
    PanelAction action(Kind::newText);
    action.m_pinboardID = pinboardID;
    return action;
}

QString PanelAction::description() const
{
    const std::string_view kindName = name(m_kind);
    // The length is passed along because a string_view does not promise a terminating null.
    const QString text = QString::fromLatin1(kindName.data(), qsizetype(kindName.size()));
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    switch (m_kind) {
    case Kind::moveSelection:
    case Kind::extendSelection:
        return QStringLiteral("%1(by: %2)").arg(text).arg(m_step);
    case Kind::paste:
    case Kind::copy:
        // Without a flag only the name is given: paste() yields "paste", paste(false) yields
        // "paste(plainText: false)".
        if (!m_plainText)
            return text;
        return QStringLiteral("%1(plainText: %2)").arg(text, flag(*m_plainText));
    case Kind::pasteShortcut:
        // A card index of 2 with plain text gives "pasteShortcut(index: 2, plainText: true)". The
        // fallback to false covers an action made with the plain constructor, which has no flag.
        return QStringLiteral("%1(index: %2, plainText: %3)")
            .arg(text)
            .arg(m_index)
            .arg(flag(m_plainText.value_or(false)));
    case Kind::pinTo:
    case Kind::newText:
        if (!m_pinboardID)
            return text;
        return QStringLiteral("%1(pinboard: %2)").arg(text, m_pinboardID->toString(QUuid::WithoutBraces));
    default:
        return text;
    }
}

} // namespace Pellorin
