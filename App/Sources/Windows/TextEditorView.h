#pragma once

#include "PellorinCore/ClipItem.h"
#include "PellorinCore/Pinboard.h"

#include <QDateTime>
#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Pellorin {

class ClipEditing;

// Types a new text clip into the history (optionally into a list) or changes an item's text and title.
// Writes to the store directly; on success it closes its window through onClose, on failure it stays
// open with what the user typed and says what went wrong.
class TextEditorView : public QWidget {
    Q_OBJECT
public:
    // The store operations the editor uses; from() binds them to a clip store.
    struct Store {
        std::function<QList<Pinboard>()> pinboards;
        std::function<std::optional<ClipItem>(const QUuid&)> item;
        std::function<std::optional<QString>(const QUuid&)> plainText;
        std::function<std::optional<QUuid>(const QString&, const std::optional<QString>&,
                                           const std::optional<QUuid>&, const QDateTime&)>
            addText;
        std::function<void(const QUuid&, const QString&, const QDateTime&)> updateText;
        std::function<void(const QUuid&, const std::optional<QString>&, const QDateTime&)> rename;

        static Store from(ClipEditing& store);
    };

    struct Start {
        std::optional<ClipItem> item; // none: a new text
        QString title;
        QString text; // what the editor opens with; for an item, its plain text or else its preview
        std::optional<QUuid> pinboardID;
    };

    TextEditorView(Store store, Start start, std::function<void()> onClose, std::function<void()> beep,
                   QWidget* parent = nullptr);

    static constexpr int width = 520;

    bool canSave() const;
    void save();

    QLineEdit* titleField() const { return m_titleField; }
    QPlainTextEdit* textArea() const { return m_textArea; }
    QComboBox* listPicker() const { return m_listPicker; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The last failure told in the window; empty while none is shown.
    QString failureText() const;
    std::optional<QUuid> selectedPinboard() const { return m_pinboardID; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadPinboards();
    void fail(const QString& logLine, const QString& shown, bool isError);
    void updateSaveButton();
    bool saveNew();
    bool saveExisting();

    Store m_store;
    std::optional<ClipItem> m_item;
    QString m_openedTitle;
    QString m_openedText;
    std::optional<QUuid> m_pinboardID;
    QList<Pinboard> m_pinboards;
    std::function<void()> m_onClose;
    std::function<void()> m_beep;
    bool m_loadedPinboards = false;

    QLineEdit* m_titleField = nullptr;
    QPlainTextEdit* m_textArea = nullptr;
    QComboBox* m_listPicker = nullptr;
    QLabel* m_failure = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace Pellorin
