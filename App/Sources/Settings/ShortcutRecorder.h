#pragma once

#include <QKeySequence>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace Pellorin {

class AppSettings;
class ShortcutService;

// Records a new key combination for one named global shortcut. While recording, every global shortcut
// of the application is let go, so the combination reaches this control instead of firing; when
// recording ends they are taken again as the settings have them. A combination is kept only when it has
// Ctrl, Alt or Meta, or is a function key, is not another shortcut's, and the desktop lets us have it;
// otherwise it is refused with a beep and the previous one stays.
class ShortcutRecorder : public QWidget {
    Q_OBJECT
public:
    struct Context {
        AppSettings& settings;
        ShortcutService& shortcuts;
        QStringList names; // every global shortcut of the application
        std::function<QKeySequence(const QString&)> defaultFor;
        std::function<void()> beep;
    };

    ShortcutRecorder(Context context, const QString& name, QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    QString name() const { return m_name; }
    QKeySequence current() const;
    bool isRecording() const { return m_recording; }
    void startRecording();
    void cancelRecording();
    // Puts the default combination back for this name only; refused like a recorded one when the
    // other shortcut or another program has it.
    void resetToDefault();
    // The text shown now: the combination in this system's key names, or the prompt while recording.
    QString text() const;
    // What the combination does ("Open Pellorin"): a screen reader names the recorder by it and reads
    // the combination after it.
    void setLabel(const QString& label) { m_label = label; }
    QString label() const { return m_label; }
    // Why the last combination was refused; empty after a success.
    QString refusal() const { return m_refusal; }

    // Ctrl, Alt or Meta held, or a function key.
    static bool isAcceptable(QKeyCombination combination);

    QSize sizeHint() const override;

signals:
    void recordingChanged(bool recording);
    void shortcutChanged(const QKeySequence& sequence);
    void refused(const QString& why);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void finishRecording();
    void registerAll();
    void refuse(const QString& why);
    void take(QKeyCombination combination);
    // Binds and stores the sequence unless the other shortcut or another program has it.
    bool adopt(const QKeySequence& sequence);

    Context m_context;
    QString m_name;
    bool m_recording = false;
    QString m_refusal;
    QString m_label;
};

} // namespace Pellorin
