#pragma once

#include <QList>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

namespace PellorinTest {

// Runs the paste target window (a separate X client with a focused line edit) and follows what it
// reports. The test's event loop must turn while waiting, so that our own clipboard can answer it.
class PasteTargetWindow {
public:
    PasteTargetWindow() = default;
    ~PasteTargetWindow();
    PasteTargetWindow(const PasteTargetWindow&) = delete;
    PasteTargetWindow& operator=(const PasteTargetWindow&) = delete;

    // Starts the window and waits until it has the keyboard focus.
    bool start(int timeoutMs = 10000);
    // The line edit's current text.
    QString text();
    // Waits until the line edit's text is the expected one.
    bool waitForText(const QString& expected, int timeoutMs = 5000);

    // What the clipboard offered at one paste key the window received.
    struct Paste {
        QStringList formats;
        QString text;
        QSize image; // empty when no image was offered
    };
    // Every paste so far, in order.
    QList<Paste> pastes();
    // Waits until at least `count` pastes have arrived.
    bool waitForPastes(qsizetype count, int timeoutMs = 5000);

private:
    void readOutput();

    QProcess m_process;
    QByteArray m_pending;
    bool m_ready = false;
    QString m_text;
    QList<Paste> m_pastes;
};

} // namespace PellorinTest
