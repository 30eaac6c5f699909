#pragma once

#include <QJsonDocument>
#include <QString>
#include <QStringList>

namespace PellorinTest::SwayControl {

// Runs a command in the test's sway through its IPC socket, which lies in sway's runtime folder beside
// the Wayland socket; the answer as JSON, empty when sway did not answer.
QJsonDocument message(const QStringList& arguments);

// The sway rule the README gives for the history panel, as the README writes it; empty when it gives none.
QString readmePanelRule();

// Gives the README's rule to the test's sway, as a user who followed the README has it; whether sway took
// it. `answer` receives what sway said.
bool applyReadmePanelRule(QString* answer = nullptr);

} // namespace PellorinTest::SwayControl
