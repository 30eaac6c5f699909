#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace Velmor {

// Replaces the user's home folders by "~" before a text leaves the machine: first the known home folders
// (longest first, as plain text), then any other /home/<name>.
class UserPathRedactor {
public:
    // Keeps the absolute, non-root entries without their trailing "/", without duplicates, longest first.
    explicit UserPathRedactor(const QStringList& homeFolders);

    // The process's home ($HOME) and the account's home from the password database.
    static const UserPathRedactor& shared();

    const QStringList& homeFolders() const { return m_homeFolders; }
    QString redact(const QString& text) const;

private:
    QStringList m_homeFolders;
    QRegularExpression m_otherHomes;
};

} // namespace Velmor
