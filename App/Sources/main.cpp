#include "AppDelegate.h"
#include "BuildInfo.h"
#include "Services/URLCommandRouter.h"
#include "Support/QuitSignals.h"
#include "Support/SingleInstance.h"
#include "VelmorSystem/AppRelaunch.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellorin"));
    QApplication::setOrganizationName(QStringLiteral("Pellorin"));
    QApplication::setApplicationVersion(QString::fromLatin1(BuildInfo::version));
    QApplication::setDesktopFileName(QStringLiteral("pellorin"));
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QApplication::arguments();

    // A relaunched instance waits for its predecessor before it looks for a running one.
    Velmor::AppRelaunch::waitForPreviousInstance(arguments);
    QStringList urls;
    for (const QString& argument : arguments.mid(1))
        if (Pellorin::URLCommandRouter::isCommandURL(argument))
            urls.append(argument);
    Pellorin::SingleInstance instance;
    if (!instance.claim(urls))
        return instance.handOffFailed() ? 1 : 0;

    Pellorin::QuitSignals quitSignals;
    quitSignals.install();
    QObject::connect(&quitSignals, &Pellorin::QuitSignals::received, &app, [] { QApplication::quit(); });

    std::unique_ptr<Pellorin::AppDelegate> delegate;
    try {
        delegate = std::make_unique<Pellorin::AppDelegate>();
    } catch (const Pellorin::AppModel::StoreUnavailable& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    // URLs are routed once the model has started; until then the delegate keeps them.
    delegate->openURLs(urls);
    QObject::connect(&instance, &Pellorin::SingleInstance::urlReceived, delegate.get(),
                     [&delegate](const QString& url) { delegate->openURLs({url}); });
    QObject::connect(&app, &QApplication::aboutToQuit, delegate.get(),
                     [&delegate] { delegate->applicationWillTerminate(); });

    int exitCode = 0;
    bool launchEnded = false;
    QTimer::singleShot(0, &app, [&] {
        if (const std::optional<int> code = delegate->applicationDidFinishLaunching(arguments)) {
            exitCode = *code;
            launchEnded = true;
            QApplication::quit();
        }
    });
    const int loopCode = app.exec();
    delegate->applicationWillTerminate();
    delegate.reset();
    return launchEnded ? exitCode : loopCode;
}
