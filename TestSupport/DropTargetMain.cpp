// A small drop target for the drag tests: a window that accepts every drag as a copy and prints, for
// each drop, one line "drop <formats> <text> <item reference> <urls> <image width>x<image height>",
// every field percent-encoded (formats and URLs comma-separated). It prints "ready" once it is shown.
// Arguments: x y width height, where the window stands.
#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

QByteArray encoded(const QString& text)
{
    return QUrl::toPercentEncoding(text);
}

class DropTarget : public QWidget {
public:
    DropTarget()
    {
        setAcceptDrops(true);
        setWindowTitle(QStringLiteral("Pellorin drop target"));
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, QColor(0xd8, 0xe8, 0xff));
        setPalette(colours);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    void dropEvent(QDropEvent* event) override
    {
        const QMimeData* data = event->mimeData();
        QStringList urls;
        for (const QUrl& url : data->urls())
            urls.append(url.toString());
        QImage image;
        if (data->hasFormat(QStringLiteral("image/png")))
            image = QImage::fromData(data->data(QStringLiteral("image/png")), "PNG");
        const QByteArray line =
            "drop " + encoded(data->formats().join(QLatin1Char(','))) + ' ' + encoded(data->text()) + ' ' +
            encoded(QString::fromUtf8(data->data(QStringLiteral("app.pellorin.item-reference")))) + ' ' +
            encoded(urls.join(QLatin1Char(','))) + ' ' + QByteArray::number(image.width()) + 'x' +
            QByteArray::number(image.height());
        std::printf("%s\n", line.constData());
        std::fflush(stdout);
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    DropTarget window;
    if (arguments.size() == 5)
        window.setGeometry(arguments[1].toInt(), arguments[2].toInt(), arguments[3].toInt(),
                           arguments[4].toInt());
    else
        window.setGeometry(20, 20, 400, 300);
    window.show();
    QTimer::singleShot(300, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
