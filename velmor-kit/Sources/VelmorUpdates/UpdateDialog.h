#pragma once

#include "VelmorUpdates/UpdateFeed.h"

#include <QDialog>

#include <functional>

class QPushButton;

namespace Velmor {

// The update dialog: the newer releases with their notes, "Download" (opens the newest release's page in
// the browser; nothing is downloaded or replaced here) and "Later". Also the short answers of a check the
// user started: up to date, or the check failed.
class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    static UpdateDialog* available(const QList<UpdateFeed::Release>& newer, const QString& current,
                                   std::function<void(const QUrl&)> openPage);
    static UpdateDialog* upToDate(const QString& current);
    static UpdateDialog* checkFailed();

    QPushButton* defaultButton() const { return m_default; }
    QList<UpdateFeed::Release> releases() const { return m_releases; }

private:
    UpdateDialog(const QString& heading, const QString& message);

    QPushButton* m_default = nullptr;
    QList<UpdateFeed::Release> m_releases;
};

} // namespace Velmor
