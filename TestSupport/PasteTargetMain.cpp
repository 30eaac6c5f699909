// A small text window for the paste tests: a line edit that the window manager focuses. It prints
// "ready" once it has the keyboard focus, every change of its text as a percent-encoded line
// "text <encoded>", and for every paste key it receives what the clipboard offered at that moment as
// "paste <encoded formats, comma-separated> <encoded text> <image width>x<image height>", so a test
// sees each paste of a multi-part paste separately (an image cannot go into a line edit).
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

void report(const char* tag, const QByteArray& line)
{
    std::printf("%s %s\n", tag, line.constData());
    std::fflush(stdout);
}

class TargetEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!event->matches(QKeySequence::Paste)) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        // The clipboard is read once per paste, as an application reads it, and the text reported is the
        // text inserted: the line edit's own paste would read it again, and a multi-part paste may already
        // have put its next part there by then.
        const QString text = reportClipboard();
        if (!text.isEmpty())
            insert(text);
    }

private:
    // Reads what an application that takes text and images would: the text, and the image's bytes.
    static QString reportClipboard()
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        QStringList formats;
        QString text;
        QImage image;
        if (data) {
            formats = data->formats();
            text = data->text();
            if (data->hasImage())
                image = qvariant_cast<QImage>(data->imageData());
        }
        report("paste", QUrl::toPercentEncoding(formats.join(QLatin1Char(','))) + ' ' +
                            QUrl::toPercentEncoding(text) + ' ' + QByteArray::number(image.width()) + 'x' +
                            QByteArray::number(image.height()));
        return text;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Pellorin paste target"));
    auto* edit = new TargetEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    window.resize(400, 80);
    QObject::connect(edit, &QLineEdit::textChanged,
                     [](const QString& text) { report("text", QUrl::toPercentEncoding(text)); });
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
