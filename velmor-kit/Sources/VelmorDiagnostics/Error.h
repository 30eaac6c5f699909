#pragma once

#include <QString>

#include <exception>
#include <memory>
#include <string>

namespace Velmor {

// The one base of every error the program throws. A failure is described twice: a localised text for
// the user and a log text (domain and code, and those of the underlying error in parentheses) that
// carries no user content. Log::describe() uses logDescription(), so an error type supplies its own log
// text by overriding it.
class Error : public std::exception {
public:
    Error(QString domain, int code, QString localizedDescription,
          std::shared_ptr<const Error> underlying = nullptr);
    ~Error() override;

    const QString& domain() const { return m_domain; }
    int code() const { return m_code; }
    const std::shared_ptr<const Error>& underlying() const { return m_underlying; }

    virtual QString localizedDescription() const { return m_localizedDescription; }
    // "<domain>#<code>", followed by " (<underlying domain>#<underlying code>)" when there is one.
    // Subclasses that carry a better log text of their own override it.
    virtual QString logDescription() const;
    // A cancelled task or a user's cancel: reported to nobody.
    virtual bool isCancellation() const { return false; }

    const char* what() const noexcept override;

private:
    QString m_domain;
    int m_code;
    QString m_localizedDescription;
    std::shared_ptr<const Error> m_underlying;
    mutable std::string m_what;
};

// A task that was cancelled before it finished.
class CancellationError : public Error {
public:
    CancellationError();
    bool isCancellation() const override { return true; }
};

} // namespace Velmor
