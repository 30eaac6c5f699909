#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace PellorinTest {

// wl-copy and wl-paste (package wl-clipboard) as the outside programs on the test compositor's clipboard.

// Copies the data under the MIME type (wl-copy's own text types when empty). wl-copy stays in the
// background serving it until another copy takes the clipboard. Answers whether it handed the data over.
bool wlCopy(const QByteArray& data, const QString& mimeType = {});

// What the clipboard gives for the type (wl-paste's choice of text when empty), without a trailing newline
// added; absent when nothing answered within five seconds or nothing is offered. The event loop turns
// meanwhile, so that this process can answer when it holds the clipboard.
std::optional<QByteArray> wlPaste(const QString& mimeType = {});
// The types the clipboard offers now.
QStringList wlPasteTypes();

} // namespace PellorinTest
