#pragma once

#include <QByteArray>
#include <QString>

namespace PellorinTest {

// xclip as the outside program on the test display's CLIPBOARD.

// Copies the data under the target (xclip's own text targets when empty). xclip stays in the background
// as the owner until it has served `loops` requests (0: until another copy takes the clipboard). Answers
// whether xclip started and handed the data over.
bool xclipCopy(const QByteArray& data, const QString& target = {}, int loops = 0);

// What the clipboard's owner gives for the target (text when empty). The event loop turns meanwhile, so
// that this process can answer when it is the owner. Empty when nobody answered within five seconds.
QByteArray xclipPaste(const QString& target = {});

} // namespace PellorinTest
