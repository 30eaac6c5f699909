// A small text window for the paste tests: a line edit that the window manager focuses. It prints
// "ready" once it has the keyboard focus, and every change of its text as a percent-encoded line
// "text <encoded>", so a test sees what a synthetic paste delivered.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Pellorin paste target"));
    auto* edit = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    window.resize(400, 80);
    QObject::connect(edit, &QLineEdit::textChanged, [](const QString& text) {
        std::printf("text %s\n", QUrl::toPercentEncoding(text).constData());
        std::fflush(stdout);
    });
    window.show();
    window.activateWindow();
    edit->setFocus();

    QTimer readiness;
    QObject::connect(&readiness, &QTimer::timeout, [&] {
        if (window.isActiveWindow() && edit->hasFocus()) {
            readiness.stop();
            std::printf("ready\n");
            std::fflush(stdout);
        } else {
            window.activateWindow();
        }
    });
    readiness.start(20);
    return app.exec();
}
