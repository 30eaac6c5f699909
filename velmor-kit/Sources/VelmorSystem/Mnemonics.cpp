/*
 * Chooses access keys for texts that are shown together and writes them back as Qt labels. Each
 * text is first reduced to what is shown, then a position is picked against the characters already
 * taken, then its ampersands are doubled again around the new mark. The taken set lives for one
 * pass only, so earlier texts choose first.
 */
#include "VelmorSystem/Mnemonics.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QSet>

namespace Velmor::Mnemonics {

namespace {

QString mnemonicEscaped(const QString& shown)
{
    return QString(shown).replace(u'&', QStringLiteral("&&"));
}

// Where the mark goes in the text as shown: the first free word start, else the first free character.
qsizetype mnemonicPosition(const QString& shown, const QSet<QChar>& taken)
{
    const auto free = [&](qsizetype at) {
        return shown.at(at).isLetterOrNumber() && !taken.contains(shown.at(at).toLower());
    };
    for (qsizetype at = 0; at < shown.size(); ++at)
        if ((at == 0 || !shown.at(at - 1).isLetterOrNumber()) && free(at))
            return at;
    for (qsizetype at = 0; at < shown.size(); ++at)
        if (free(at))
            return at;
    return -1;
}

// The key column after the tab is set aside and put back untouched. With 's' taken,
// "&Save\tCtrl+S" becomes "S&ave\tCtrl+S", and 'a' is taken for the texts that follow.
QString mnemonicMarked(const QString& text, QSet<QChar>& taken)
{
    const qsizetype tab = text.indexOf(u'\t');
    const QString label = tab < 0 ? text : text.left(tab);
    const QString keys = tab < 0 ? QString() : text.mid(tab);
    const QString shown = plain(label);
    const qsizetype at = mnemonicPosition(shown, taken);
    if (at < 0)
        return mnemonicEscaped(shown) + keys;
    taken.insert(shown.at(at).toLower());
    // Escaping both halves separately keeps the new mark single: "R&&D" with 'r' taken becomes
    // "R&&&D", an ampersand followed by a marked D.
    return mnemonicEscaped(shown.left(at)) + u'&' + mnemonicEscaped(shown.mid(at)) + keys;
}

void mnemonicRelabel(QMenu& menu)
{
    QSet<QChar> taken;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        const QString text = action->text();
        QString next;
        // A disabled item loses any mark it had, leaving its letter to the enabled ones.
        if (action->isEnabled()) {
            next = mnemonicMarked(text, taken);
        } else {
            const qsizetype tab = text.indexOf(u'\t');
            next = mnemonicEscaped(plain(tab < 0 ? text : text.left(tab))) +
                   (tab < 0 ? QString() : text.mid(tab));
        }
        if (next != text)
            action->setText(next);
    }
}

} // namespace

QString plain(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    // A pair is consumed in one step, so "A&&&B" gives "A&B"; a lone '&' at the end is dropped.
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text.at(at) != u'&') {
            shown.append(text.at(at));
        } else if (at + 1 < text.size() && text.at(at + 1) == u'&') {
            shown.append(u'&');
            ++at;
        }
    }
    return shown;
}

QStringList assign(const QStringList& texts)
{
    QSet<QChar> taken;
    QStringList result;
    result.reserve(texts.size());
    for (const QString& text : texts)
        result.append(mnemonicMarked(text, taken));
    return result;
}

void keepAssigned(QMenu& menu)
{
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [menu = &menu] { mnemonicRelabel(*menu); });
}

void assignTo(const QList<QAbstractButton*>& buttons)
{
    QStringList texts;
    for (const QAbstractButton* button : buttons)
        texts.append(button->text());
    const QStringList labels = assign(texts);
    for (qsizetype index = 0; index < buttons.size(); ++index)
        buttons[index]->setText(labels[index]);
}

} // namespace Velmor::Mnemonics
