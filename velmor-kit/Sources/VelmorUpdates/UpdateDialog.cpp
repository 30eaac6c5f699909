/*
 * Builds the three dialogs that end an update check. The private constructor lays out what they
 * share, a heading and a message; each static factory then appends its own widgets through
 * layout(), records its default button in m_default, and returns the dialog still hidden for the
 * caller to show. The dialogs have no parent and delete themselves on close, so a plain pointer
 * kept after that would dangle. Buttons report back only through accept() and reject(), which make
 * QDialog emit finished().
 */
#include "VelmorUpdates/UpdateDialog.h"

#include "VelmorSystem/Mnemonics.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Velmor {

namespace {

QString localized(const char* text)
{
    return QCoreApplication::translate("VelmorUpdates", text);
}

QString appName()
{
    // A program that never set its application name still gets a readable sentence.
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? localized("This application") : name;
}

} // namespace

UpdateDialog::UpdateDialog(const QString& heading, const QString& message)
{
    setObjectName(QStringLiteral("UpdateDialog"));
    setWindowTitle(localized("Software Update"));
    // Ownership rests on this flag: the factories hand out a raw pointer and nothing here deletes
    // the dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 14);
    layout->setSpacing(10);
    auto* title = new QLabel(heading, this);
    title->setObjectName(QStringLiteral("heading"));
    // Without this QLabel guesses the format, and text containing markup could be rendered as rich
    // text. The message label below is set the same way because it can carry feed and version
    // text.
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() + 3);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    layout->addWidget(title);
    auto* text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("message"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);
}

UpdateDialog* UpdateDialog::available(const QList<UpdateFeed::Release>& newer, const QString& current,
                                      std::function<void(const QUrl&)> openPage)
{
    // The list must be non-empty and sorted newest first, since first() supplies both the version
    // in the message and the page to open.
    const UpdateFeed::Release newest = newer.first();
    auto* dialog = new UpdateDialog(localized("A new version of %1 is available").arg(appName()),
                                    localized("%1 %2 is out; you have %3. Download it from its page?")
                                        .arg(appName(), newest.version, current));
    dialog->m_releases = newer;
    QString notes;
    // Each release becomes a title line, its notes if they are more than white space, and an empty
    // line, for example "Version 1.2 · 2026-12-01", "Fixed a crash.", "". The trimmed() below
    // drops the empty line after the last one.
    for (const UpdateFeed::Release& release : newer) {
        notes += localized("Version %1").arg(release.version);
        if (!release.date.isEmpty())
            notes += QStringLiteral(" · ") + release.date;
        notes += QLatin1Char('\n');
        if (!release.notes.trimmed().isEmpty())
            notes += release.notes.trimmed() + QLatin1Char('\n');
        notes += QLatin1Char('\n');
    }
    auto* view = new QPlainTextEdit(notes.trimmed(), dialog);
    view->setObjectName(QStringLiteral("notes"));
    view->setReadOnly(true);
    view->setMinimumSize(420, 180);
    dialog->layout()->addWidget(view);

    auto* buttons = new QDialogButtonBox(dialog);
    auto* later = buttons->addButton(localized("Later"), QDialogButtonBox::RejectRole);
    auto* download = buttons->addButton(localized("Download"), QDialogButtonBox::AcceptRole);
    Velmor::Mnemonics::assignTo({later, download});
    download->setDefault(true);
    dialog->m_default = download;
    QObject::connect(later, &QPushButton::clicked, dialog, &QDialog::reject);
    // The page and callback are captured by value because both locals are gone by the time of the
    // click. The page is opened before accept(), which closes the dialog and sets off its
    // deletion.
    QObject::connect(download, &QPushButton::clicked, dialog, [dialog, page = newest.page, openPage] {
        if (openPage)
            openPage(page);
        dialog->accept();
    });
    dialog->layout()->addWidget(buttons);
    return dialog;
}

UpdateDialog* UpdateDialog::upToDate(const QString& current)
{
    auto* dialog =
        new UpdateDialog(localized("You're up to date"),
                         localized("%1 %2 is the newest version available.").arg(appName(), current));
    // The standard Ok button has the accept role, so connecting the box's accepted signal is
    // enough; no reject button is needed.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
    dialog->m_default = buttons->button(QDialogButtonBox::Ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    dialog->layout()->addWidget(buttons);
    return dialog;
}

UpdateDialog* UpdateDialog::checkFailed()
{
    auto* dialog = new UpdateDialog(
        localized("Update check failed"),
        localized("The list of versions could not be fetched or verified. Try again later."));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
    dialog->m_default = buttons->button(QDialogButtonBox::Ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    dialog->layout()->addWidget(buttons);
    return dialog;
}

} // namespace Velmor
