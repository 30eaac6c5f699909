/*
 * Lets the user write a new text or change an existing item, and stores the result through a set
 * of callbacks. Whether m_item is set fixes the mode: a new text gets the list picker and goes
 * through saveNew, an existing one goes through saveExisting. The button and the keys both lead to
 * save, which closes the editor only on success; a failure is shown in place and the typed text
 * stays. The lists are read after the first showing.
 */
#include "Windows/TextEditorView.h"

#include "PellorinStorage/ClipEditing.h"
#include "VelmorDiagnostics/Log.h"
#include "VelmorSettingsUI/SettingsStyle.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace Pellorin {

using Velmor::Log;

namespace {
constexpr int padding = 20;
constexpr int spacing = 12;
constexpr int textMinimumHeight = 220;
constexpr int textCornerRadius = 8;
constexpr int textInset = 6;

// The plain format matters because a QLabel otherwise guesses whether its text is rich text.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Velmor::SettingsStyle::font(11));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Velmor::SettingsStyle::secondary(palette));
    label->setPalette(palette);
    return label;
}
} // namespace

// The lambdas hold the store by reference, so it must outlive each copy of the result, and with it
// the view.
TextEditorView::Store TextEditorView::Store::from(ClipEditing& store)
{
    Store calls;
    calls.pinboards = [&store] { return store.pinboards(); };
    calls.item = [&store](const QUuid& id) { return store.item(id); };
    calls.plainText = [&store](const QUuid& id) { return store.plainText(id); };
    calls.addText = [&store](const QString& text, const std::optional<QString>& title,
                             const std::optional<QUuid>& pinboardID,
                             const QDateTime& at) { return store.addText(text, title, pinboardID, at); };
    calls.updateText = [&store](const QUuid& id, const QString& text, const QDateTime& at) {
        store.updateText(id, text, at);
    };
    calls.rename = [&store](const QUuid& id, const std::optional<QString>& title, const QDateTime& at) {
        store.rename(id, title, at);
    };
    return calls;
}

// Title and text are copied from `start`, not moved, because the fields below are still filled
// from it.
TextEditorView::TextEditorView(Store store, Start start, std::function<void()> onClose,
                               std::function<void()> beep, QWidget* parent)
    : QWidget(parent)
    , m_store(std::move(store))
    , m_item(std::move(start.item))
    , m_openedTitle(start.title)
    , m_openedText(start.text)
    , m_pinboardID(start.pinboardID)
    , m_onClose(std::move(onClose))
    , m_beep(std::move(beep))
{
    setObjectName(QStringLiteral("TextEditorView"));
    setFixedWidth(width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    // The view takes exactly the size its layout asks for, so it grows when the failure line
    // appears instead of squeezing the text.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_titleField = new QLineEdit(start.title, this);
    m_titleField->setObjectName(QStringLiteral("TextEditorTitle"));
    m_titleField->setPlaceholderText(tr("Title (optional)"));
    layout->addWidget(m_titleField);

    m_textArea = new QPlainTextEdit(this);
    m_textArea->setObjectName(QStringLiteral("TextEditorText"));
    m_textArea->setPlainText(start.text);
    m_textArea->setFont(Velmor::SettingsStyle::font(13));
    m_textArea->setMinimumHeight(textMinimumHeight);
    // Tab moves on to the next field, so the key does not type a tab character.
    m_textArea->setTabChangesFocus(true);
    // The padding of 20 on both sides leaves width − 40. With the fixed-size layout the contents
    // set the size, so this keeps the view at its width.
    m_textArea->setFixedWidth(width - 2 * padding);
    {
        // A rounded field on the text background with a faint outline, as the title field reads.
        const QPalette colors = m_textArea->palette();
        const QColor outline = Velmor::SettingsStyle::withAlpha(Velmor::SettingsStyle::primary(colors), 0.12);
        m_textArea->setFrameShape(QFrame::NoFrame);
        // The outline's alpha goes in as a whole number from 0 to 255, the scale that a style
        // sheet's rgba() accepts.
        m_textArea->setStyleSheet(
            QStringLiteral(
                "QPlainTextEdit#TextEditorText { background: %1; border: 1px solid rgba(%2, %3, %4, %5);"
                " border-radius: %6px; padding: %7px; }")
                .arg(colors.color(QPalette::Base).name())
                .arg(outline.red())
                .arg(outline.green())
                .arg(outline.blue())
                .arg(outline.alpha())
                .arg(textCornerRadius)
                .arg(textInset));
    }
    layout->addWidget(m_textArea);

    // For an existing item m_listPicker stays null, and loadPinboards relies on that. "History
    // only" carries an invalid QVariant, which the handler turns into no list.
    if (!m_item) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(tr("Add to list"), this);
        m_listPicker = new QComboBox(this);
        m_listPicker->setObjectName(QStringLiteral("TextEditorList"));
        m_listPicker->addItem(tr("History only"), QVariant());
        label->setBuddy(m_listPicker);
        row->addWidget(label);
        row->addWidget(m_listPicker, 1);
        layout->addLayout(row);
        // `activated` fires only for the user's own choice, so selecting an entry from
        // loadPinboards leaves m_pinboardID alone.
        connect(m_listPicker, &QComboBox::activated, this, [this](int index) {
            const QVariant value = m_listPicker->itemData(index);
            m_pinboardID = value.isValid() ? std::optional<QUuid>(value.toUuid()) : std::nullopt;
        });
    } else if (m_item->kind == ClipKind::richText) {
        layout->addWidget(caption(tr("Formatting will be removed when you save."), this));
    }

    m_failure = new QLabel(this);
    m_failure->setObjectName(QStringLiteral("TextEditorFailure"));
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setWordWrap(true);
    QPalette failurePalette = m_failure->palette();
    failurePalette.setColor(QPalette::WindowText, Velmor::SettingsStyle::red(failurePalette));
    m_failure->setPalette(failurePalette);
    m_failure->hide();
    layout->addWidget(m_failure);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(caption(tr("Ctrl+Return \u2014 save"), this), 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("TextEditorCancel"));
    // In a dialog an auto-default button becomes the default while it has the focus; switched off
    // here, Save stays the default.
    m_cancel->setAutoDefault(false);
    m_save = new QPushButton(tr("Save"), this);
    m_save->setObjectName(QStringLiteral("TextEditorSave"));
    m_save->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    connect(m_save, &QPushButton::clicked, this, &TextEditorView::save);
    // Escape presses the Cancel button, so both take the same way out and nothing is saved or
    // asked.
    auto* cancelKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    cancelKey->setContext(Qt::WindowShortcut);
    connect(cancelKey, &QShortcut::activated, m_cancel, &QPushButton::click);
    // Plain Return starts a new line in the text area, so saving takes Ctrl with it; the second
    // key is the keypad's Enter.
    for (const QKeySequence& key :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* saveKey = new QShortcut(key, this);
        saveKey->setContext(Qt::WindowShortcut);
        connect(saveKey, &QShortcut::activated, this, &TextEditorView::save);
    }
    connect(m_textArea, &QPlainTextEdit::textChanged, this, &TextEditorView::updateSaveButton);
    // The text was set before the signal was connected, so the button's first state must be set by
    // hand.
    updateSaveButton();
}

// Trimming serves the test only: a text of blanks and line breaks is refused, while " a " is
// stored with its spaces. The title does not count.
bool TextEditorView::canSave() const
{
    return !m_textArea->toPlainText().trimmed().isEmpty();
}

// Asks isHidden, not isVisible, so the answer is right even while the whole editor is off screen.
QString TextEditorView::failureText() const
{
    return m_failure->isHidden() ? QString() : m_failure->text();
}

void TextEditorView::updateSaveButton()
{
    m_save->setEnabled(canSave());
}

void TextEditorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The flag lets the lists load once, however often the view is shown. The zero timer puts the
    // store's work after this event, and the timer is dropped if the view goes first.
    if (!m_loadedPinboards) {
        m_loadedPinboards = true;
        QTimer::singleShot(0, this, &TextEditorView::loadPinboards);
    }
}

void TextEditorView::loadPinboards()
{
    try {
        m_pinboards = m_store.pinboards();
    } catch (const std::exception&) {
        // The list offers "History only" then; a preset list is still used when saving.
        m_pinboards.clear();
    }
    if (!m_listPicker)
        return;
    // The new entry is always the last one, so count() − 1 is its index: with "History only" at 0,
    // the first list lands at 1.
    for (const Pinboard& pinboard : std::as_const(m_pinboards)) {
        m_listPicker->addItem(pinboard.name, pinboard.id);
        if (m_pinboardID && pinboard.id == *m_pinboardID)
            m_listPicker->setCurrentIndex(m_listPicker->count() - 1);
    }
}

// The shortcuts call this directly and are not stopped by a disabled Save button, hence the check
// at the start. The closing callback comes last because it may end the view.
void TextEditorView::save()
{
    if (!canSave())
        return;
    bool saved = false;
    try {
        // False means that the called method has already shown its reason through fail; an
        // exception is reported below, and the editor stays open in both cases.
        saved = m_item ? saveExisting() : saveNew();
    } catch (const std::exception& error) {
        fail(QStringLiteral("Saving text failed: ") + Log::describe(error),
             tr("The text could not be saved. Try again, or cancel."), true);
        return;
    }
    if (saved && m_onClose)
        m_onClose();
}

bool TextEditorView::saveNew()
{
    // An empty title field reaches the store as an empty string, not as a missing title.
    const QString title = m_titleField->text();
    const std::optional<QUuid> id =
        m_store.addText(m_textArea->toPlainText(), title, m_pinboardID, QDateTime::currentDateTimeUtc());
    if (!id) {
        // The store kept nothing of it: closing now would lose what the user typed.
        fail(QStringLiteral("Saving text failed: the store kept nothing of the text"),
             tr("Nothing was saved: the store did not keep this text."), false);
        return false;
    }
    return true;
}

bool TextEditorView::saveExisting()
{
    const QUuid id = m_item->id;
    // m_item is a copy from when the editor opened, so the store is asked again. An item that is
    // still there but carries a deletion time counts as deleted.
    const std::optional<ClipItem> live = m_store.item(id);
    if (!live || live->deletedAt) {
        fail(QStringLiteral("Saving text failed: the item was deleted while it was being edited"),
             tr("This item was deleted meanwhile, so the changes cannot be saved. Copy the text if you "
                "want to keep it."),
             false);
        return false;
    }
    const QString text = m_textArea->toPlainText();
    // When the full text is missing or cannot be read, the preview stands in for the comparison,
    // so a failed read does not stop the save.
    QString current;
    try {
        current = m_store.plainText(id).value_or(m_item->previewText);
    } catch (const std::exception&) {
        current = m_item->previewText;
    }
    // The editor may have opened with the shortened preview: text the user left as it opened is no edit,
    // and writing it back would cut the item's full text.
    if (text != m_openedText && text != current)
        m_store.updateText(id, text, QDateTime::currentDateTimeUtc());
    // A missing title counts as empty, so an untitled item with an empty field is not renamed.
    // Text and title are two separate writes: if the rename throws, the new text is already
    // stored, and on a second try it equals `current`, so only the rename is repeated.
    const QString title = m_titleField->text();
    if (title != m_item->title.value_or(QString()))
        m_store.rename(id, title, QDateTime::currentDateTimeUtc());
    return true;
}

// The first text goes to the log, the second to the user. This neither closes the editor nor
// clears the fields, and the message stays until a later failure replaces it.
void TextEditorView::fail(const QString& logLine, const QString& shown, bool isError)
{
    // A failing store is a fault worth a report; a text the store turned down or an item deleted
    // meanwhile is not.
    if (isError)
        Log::error(logLine, Velmor::ErrorReporter::Policy::always);
    else
        Log::warn(logLine);
    if (m_beep)
        m_beep();
    m_failure->setText(shown);
    m_failure->show();
}

} // namespace Pellorin
