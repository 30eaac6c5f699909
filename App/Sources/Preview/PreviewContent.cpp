/*
 * Builds the preview widget of one clip item and fills it in two stages. The constructor lays out
 * header, divider, body and footer from the item's own fields; then startLoad reads the full
 * content on a pool thread and queues it back to apply on the application's thread. The body
 * builders record what they made in m_text, m_imageHolder or m_fileRows, and apply tests these
 * pointers, not the item's kind, to decide what to update. Link and colour bodies set none of
 * them, so they keep what they showed at first.
 */
#include "Preview/PreviewContent.h"

#include "PellorinCore/ClipClassifier.h"
#include "PellorinStorage/ClipReading.h"
#include "Preview/PreviewLoader.h"
#include "Preview/PreviewTextDocument.h"
#include "Support/ClipKindStyle.h"
#include "Support/IconProvider.h"
#include "Support/Symbols.h"
#include "Support/ThumbnailCache.h"
#include "Platform/FileManager/FileManager.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTextEdit>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Pellorin {

namespace {

constexpr int contentInset = 20;
constexpr int sectionSpacing = 14;
constexpr int iconSide = 36;
constexpr int bodyFontSize = 14;
const QString hint = QStringLiteral(
    "Space \u2014 close preview \u00b7 \u2190 \u2192 \u2014 switch \u00b7 Return \u2014 paste");

// The size is in pixels, not points, so it does not vary with the screen's DPI setting. The style
// hint lets Qt pick another fixed-width font where no family called Monospace is installed.
QFont sizedFont(int pixels, int weight = QFont::Normal, bool monospace = false)
{
    QFont font = monospace ? QFont(QStringLiteral("Monospace")) : QApplication::font();
    if (monospace)
        font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(sizedFont(11));
    // The dimmed shade is the palette's own placeholder colour copied into the text role, so it
    // suits the theme and no colour is fixed here.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

// A picture scaled to fit, centred, never enlarged past its own size.
class FittedImage : public QWidget {
public:
    explicit FittedImage(QImage image, QWidget* parent)
        : QWidget(parent)
        , m_image(std::move(image))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Logical pixels, the unit of width() and height(). An image of 1600 by 1200 pixels with
        // ratio 2 counts as 800 by 600; in a widget of 400 by 400 it is drawn at 400 by 300, with
        // 50 left free above and below.
        const QSizeF natural = QSizeF(m_image.size()) / m_image.devicePixelRatio();
        // Only a picture too large for the space is scaled, down; a small one keeps its own size.
        const bool fits = natural.width() <= width() && natural.height() <= height();
        const QSizeF shown = fits ? natural : natural.scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

// The colour swatch: rounded, with a faint inner border; grey when the text is no colour.
class Swatch : public QWidget {
public:
    static constexpr int largestSide = 360;
    static constexpr int smallestSide = 80;

    Swatch(const QColor& color, QWidget* parent)
        : QWidget(parent)
        , m_color(color)
    {
        setFixedSize(smallestSide, smallestSide);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Half a pixel in from each edge puts the border's centre line on pixel centres, so the
        // one-pixel stroke is crisp and its outer half is not clipped by the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        painter.fillPath(shape, m_color);
        QColor border = palette().color(QPalette::Text);
        border.setAlphaF(0.1);
        painter.setPen(QPen(border, 1));
        painter.drawPath(shape);
    }

private:
    QColor m_color;
};

// The colour body: the swatch stays square, as large as the body's height allows (up to its largest
// side), whatever the panel's width; the texts take the rest of the row.
class ColorBody : public QWidget {
public:
    using QWidget::QWidget;

    // Keeps a plain pointer, so the swatch must live as long as this body; colorBody makes it a
    // child. Until this is called, a resize changes no swatch.
    void setSwatch(QWidget* swatch) { m_swatch = swatch; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (!m_swatch)
            return;
        // Half the width caps the side so that the texts keep room beside it. A body of 780 by 300
        // gives 300; 780 by 500 gives 390, cut to 360; 100 by 300 gives 50, raised to 80.
        const int side =
            std::clamp(std::min(height(), width() / 2), int(Swatch::smallestSide), int(Swatch::largestSide));
        m_swatch->setFixedSize(side, side);
    }

private:
    QWidget* m_swatch = nullptr;
};

// The preview's buttons, drawn as capsules in the panel's flat look instead of the style's square
// push buttons.
QPushButton* capsuleButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    // Border, fills and disabled text are all the parent's text colour at different opacities,
    // which works on light and dark palettes alike. The colour is read once, when the button is
    // made, and written into the style sheet as text such as rgba(0, 0, 0, 0.18).
    const QColor ink = parent->palette().color(QPalette::WindowText);
    const auto tone = [&ink](double alpha) {
        return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(ink.red())
            .arg(ink.green())
            .arg(ink.blue())
            .arg(alpha, 0, 'f', 2);
    };
    button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 12px; "
                                         "background: %2; padding: 4px 14px; min-height: 16px; }"
                                         "QPushButton:hover { background: %3; }"
                                         "QPushButton:pressed { background: %4; }"
                                         "QPushButton:disabled { color: %5; }")
                              .arg(tone(0.18), tone(0.06), tone(0.12), tone(0.2), tone(0.35)));
    return button;
}

} // namespace

PreviewContent::PreviewContent(const ClipItem& item, PreviewServices services, QWidget* parent)
    : QWidget(parent)
    , m_item(item)
    , m_services(std::move(services))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(contentInset, contentInset, contentInset, contentInset);
    layout->setSpacing(sectionSpacing);
    buildHeader(layout);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::WindowText, dividerPalette.color(QPalette::Mid));
    divider->setPalette(dividerPalette);
    layout->addWidget(divider);
    // Only the body has a stretch factor, so it takes the height that header, divider and footer
    // leave.
    layout->addWidget(buildBody(), 1);
    auto* footer = secondaryLabel(hint, this);
    footer->setObjectName(QStringLiteral("previewFooter"));
    layout->addWidget(footer);
    // Comes last because apply writes into the widgets made above. The result returns through the
    // event queue, so a caller on the GUI thread that connects to the loaded signal right after
    // construction does not miss it.
    startLoad();
}

QString PreviewContent::title(const ClipItem& item)
{
    // A title that is present but empty counts as none, and the kind's name stands in.
    if (item.title && !item.title->isEmpty())
        return *item.title;
    return ClipKindStyle::displayName(item.kind);
}

QString PreviewContent::abbreviatedDateFormat(const QLocale& locale)
{
    // The locale's long date without the weekday and with the month's short name: "Mar 4, 2026",
    // "4. März 2026", "4 mars 2026". Qt offers only the long and the numeric short form.
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Takes the weekday with the comma (Latin or Arabic) and spaces on one side of it, so no stray
    // separator stays behind: "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy". The single d of the day
    // of the month does not match. Being static, the pattern is compiled once.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,،]?\\s*|\\s*[,،]?\\s*d{4}"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    format = format.trimmed();
    return format.isEmpty() ? locale.dateFormat(QLocale::ShortFormat) : format;
}

QString PreviewContent::subtitle(const ClipItem& item)
{
    // An unknown app is simply not added, and join puts dots only between the parts present. SI
    // sizes count in thousands, so 1536 bytes read as 1.5 kB in an English locale.
    QStringList parts;
    if (item.sourceAppName)
        parts.append(*item.sourceAppName);
    const QLocale locale;
    const QDateTime created = item.createdAt.toLocalTime();
    parts.append(locale.toString(created.date(), abbreviatedDateFormat(locale)) + QLatin1Char(' ') +
                 locale.toString(created.time(), QLocale::ShortFormat));
    parts.append(locale.formattedDataSize(item.byteSize, 1, QLocale::DataSizeSIFormat));
    return parts.join(QStringLiteral(" \u00b7 "));
}

void PreviewContent::buildHeader(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(iconSide, iconSide);
    m_icon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("previewTitle"));
    m_title->setFont(sizedFont(13, QFont::Bold));
    m_subtitle = secondaryLabel(QString(), this);
    m_subtitle->setObjectName(QStringLiteral("previewSubtitle"));
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    layout->addLayout(row);
    // refreshHeader writes to all three labels without a null check, so they must exist by now.
    // The title's font must be set too, since the eliding measures with it.
    refreshHeader();
}

void PreviewContent::refreshHeader()
{
    const qreal ratio = devicePixelRatioF();
    std::optional<QIcon> appIcon;
    if (m_services.icons)
        appIcon = m_services.icons->appIcon(m_item.sourceAppBundleID);
    // No icon service, no icon for the app and an empty icon all lead to the symbol of the item's
    // kind.
    if (appIcon && !appIcon->isNull())
        m_icon->setPixmap(appIcon->pixmap(QSize(iconSide, iconSide), ratio));
    else
        m_icon->setPixmap(
            Symbols::pixmap(ClipKindStyle::symbol(m_item.kind), 22, palette().color(QPalette::Text), ratio));
    // The limit is a fixed 720 logical pixels, so the result does not depend on the label's width,
    // which no layout has set yet when buildHeader gets here.
    m_title->setText(m_title->fontMetrics().elidedText(title(m_item), Qt::ElideRight, 720));
    m_subtitle->setText(subtitle(m_item));
}

void PreviewContent::setItem(const ClipItem& item)
{
    // An item with another id is refused, because the body and a pending load belong to the item
    // given at construction. The body is not rebuilt for changed fields. As the id stays the same,
    // a load still under way passes the check in startLoad.
    if (item.id != m_item.id || item == m_item)
        return;
    m_item = item;
    refreshHeader();
}

QWidget* PreviewContent::buildBody()
{
    // There is no default label, so a compiler that checks switches can point out a kind added
    // later. A value outside the listed ones ends at the empty widget below, which gives the
    // constructor something to lay out.
    switch (m_item.kind) {
    case ClipKind::text:
    case ClipKind::richText:
        return textBody();
    case ClipKind::link:
        return linkBody();
    case ClipKind::color:
        return colorBody();
    case ClipKind::image:
        return imageBody();
    case ClipKind::file:
        return fileBody();
    }
    return new QWidget(this);
}

QWidget* PreviewContent::textBody()
{
    m_text = new QTextEdit(this);
    m_text->setObjectName(QStringLiteral("previewText"));
    // Replaces the document the editor was made with, so it goes in before the text; text set
    // earlier would stay behind in the old one. The editor is its parent and deletes it.
    m_text->setDocument(new PreviewTextDocument(m_text));
    m_text->setReadOnly(true);
    // Must follow setReadOnly, which sets interaction flags of its own and would override these.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setFont(sizedFont(bodyFontSize));
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->viewport()->setAutoFillBackground(false);
    // Shown until the load ends. apply puts the HTML or the longer plain text in its place; if the
    // load brings neither, this text stays.
    m_text->setPlainText(m_item.previewText);
    return m_text;
}

QWidget* PreviewContent::linkBody()
{
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // A valid URL is not enough: a bare domain name also parses, as a relative path with neither
    // scheme nor host. Asking for a scheme sorts such text out, and it then gets an empty host
    // line and no button.
    const QUrl url(m_item.previewText.trimmed(), QUrl::StrictMode);
    const bool parses = url.isValid() && !url.scheme().isEmpty();
    auto* host = new QLabel(parses ? url.host() : QString(), body);
    host->setObjectName(QStringLiteral("previewHost"));
    host->setFont(sizedFont(22, QFont::Bold));
    layout->addWidget(host);
    auto* text = new QLabel(m_item.previewText, body);
    text->setObjectName(QStringLiteral("previewLink"));
    text->setFont(sizedFont(bodyFontSize));
    text->setWordWrap(true);
    // Tags in the clipped text stay literal; a label left to guess the format could render them.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Link));
    text->setPalette(palette);
    layout->addWidget(text);
    if (parses) {
        auto* open = capsuleButton(tr("Open in Browser"), body);
        open->setObjectName(QStringLiteral("previewOpen"));
        connect(open, &QPushButton::clicked, this, [url] { QDesktopServices::openUrl(url); });
        layout->addWidget(open, 0, Qt::AlignLeft);
    }
    layout->addStretch(1);
    return body;
}

QWidget* PreviewContent::colorBody()
{
    auto* body = new ColorBody(this);
    auto* layout = new QHBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    const QString text = m_item.previewText.trimmed();
    const auto components = ClipClassifier::colorComponents(text);
    // Grey stays when the text gives no components, and then the RGB line below is left out too.
    // Each component is brought into 0 to 1, the range of an ordinary QColor, so 1.2 becomes 1.0.
    QColor color = Qt::gray;
    if (components)
        color = QColor::fromRgbF(
            float(std::clamp(components->red, 0.0, 1.0)), float(std::clamp(components->green, 0.0, 1.0)),
            float(std::clamp(components->blue, 0.0, 1.0)), float(std::clamp(components->alpha, 0.0, 1.0)));
    auto* swatch = new Swatch(color, body);
    swatch->setObjectName(QStringLiteral("previewSwatch"));
    body->setSwatch(swatch);
    layout->addWidget(swatch, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto* value = new QLabel(text, body);
    value->setFont(sizedFont(22, QFont::DemiBold, true));
    value->setTextFormat(Qt::PlainText);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(value);
    if (components) {
        const auto channel = [](double fraction) { return QString::number(int(fraction * 255)); };
        auto* rgb =
            secondaryLabel(QStringLiteral("RGB ") + channel(components->red) + QStringLiteral(", ") +
                               channel(components->green) + QStringLiteral(", ") + channel(components->blue),
                           body);
        rgb->setObjectName(QStringLiteral("previewRGB"));
        rgb->setFont(sizedFont(bodyFontSize, QFont::Normal, true));
        texts->addWidget(rgb);
    }
    texts->addStretch(1);
    layout->addLayout(texts, 1);
    return body;
}

QWidget* PreviewContent::imageBody()
{
    m_imageHolder = new QWidget(this);
    // The spinner is the first page; apply adds the picture as another and switches to it. apply
    // casts this layout to QStackedLayout without a check, so the type must change in both places
    // or in neither.
    auto* stack = new QStackedLayout(m_imageHolder);
    auto* spinnerPage = new QWidget(m_imageHolder);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    auto* spinner = new QProgressBar(spinnerPage);
    spinner->setObjectName(QStringLiteral("previewSpinner"));
    // A range of 0 to 0 puts the bar in busy mode, since the load reports no progress.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(120);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    stack->addWidget(spinnerPage);
    return m_imageHolder;
}

QWidget* PreviewContent::fileBody()
{
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Made without a parent: setWidget below hands it to the scroll area, after its layout is in
    // place, as Qt requires for the contents to show.
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    if (m_item.thumbnailHash && m_services.thumbnails) {
        auto* thumbnail = new QLabel(inner);
        thumbnail->setObjectName(QStringLiteral("previewThumbnail"));
        thumbnail->setAlignment(Qt::AlignCenter);
        thumbnail->setMinimumHeight(220);
        thumbnail->setMaximumHeight(320);
        layout->addWidget(thumbnail);
        // The picture may arrive after the label is deleted, so the callback holds a guarded
        // pointer and tests it first.
        QPointer<QLabel> target(thumbnail);
        m_services.thumbnails->image(
            *m_item.thumbnailHash, thumbnail, [target](const std::optional<QImage>& image) {
                if (!target || !image)
                    return;
                const QSize box(target->width(), 320);
                // boundedTo returns the same size only when both sides fit, and then the picture
                // is used as it is. In a box of 700 by 320, a picture of 600 by 300 is kept and
                // one of 1400 by 400 becomes 700 by 200.
                target->setPixmap(QPixmap::fromImage(
                    image->size().boundedTo(box) == image->size()
                        ? *image
                        : image->scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            });
    }
    // Stays empty until apply calls showFileRows. The stretch added after it keeps a short list at
    // the top.
    m_fileRows = new QVBoxLayout;
    m_fileRows->setSpacing(10);
    layout->addLayout(m_fileRows);
    layout->addStretch(1);
    scroll->setWidget(inner);
    return scroll;
}

void PreviewContent::showFileRows(const QStringList& paths)
{
    // A row is an icon, two labels and a button: a copy of thousands of files shows its first ones and
    // says how many more there are, rather than build a row for each.
    const QStringList shown = paths.mid(0, maxFileRows);
    for (const QString& path : shown) {
        // Has no parent yet; addWidget at the end of the loop gives the row to the widget that
        // holds the layout.
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("previewFileRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        // A path that ends in a slash has an empty file name, so the whole path is shown instead.
        const QString name = QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName();
        auto* icon = new QLabel(row);
        icon->setFixedSize(40, 40);
        if (m_services.icons)
            icon->setPixmap(m_services.icons->fileIcon(name).pixmap(QSize(40, 40), devicePixelRatioF()));
        layout->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* nameLabel = new QLabel(name, row);
        nameLabel->setTextFormat(Qt::PlainText);
        nameLabel->setFont(sizedFont(bodyFontSize, QFont::Medium));
        auto* pathLabel = secondaryLabel(path, row);
        pathLabel->setTextFormat(Qt::PlainText);
        pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(nameLabel);
        texts->addWidget(pathLabel);
        layout->addLayout(texts, 1);
        auto* reveal = capsuleButton(tr("Show in File Manager"), row);
        reveal->setObjectName(QStringLiteral("previewReveal"));
        // Without a file manager service the button is still shown, but disabled.
        reveal->setEnabled(m_services.fileManager != nullptr);
        connect(reveal, &QPushButton::clicked, this, [this, path] {
            if (m_services.fileManager)
                m_services.fileManager->showItem(path);
        });
        layout->addWidget(reveal);
        m_fileRows->addWidget(row);
    }
    if (paths.size() > shown.size()) {
        auto* more =
            secondaryLabel(tr("and %1 more").arg(QLocale().toString(paths.size() - shown.size())), nullptr);
        more->setObjectName(QStringLiteral("previewMoreFiles"));
        m_fileRows->addWidget(more);
    }
}

QString PreviewContent::shownText() const
{
    return m_text ? m_text->toPlainText() : QString();
}

void PreviewContent::startLoad()
{
    // With no store, isLoaded stays false and the body keeps its first content.
    if (!m_services.store)
        return;
    // The background read may end after this view is gone: it holds its own copies and the store.
    QPointer<PreviewContent> self(this);
    // The task gets its values copied here, on the GUI thread, and reads nothing through self.
    // Only the queued call looks at self, on the thread where the view is also deleted, so the
    // view cannot vanish between test and use. Priority 1 puts the task ahead of pool tasks
    // waiting with the default 0.
    QThreadPool::globalInstance()->start(
        [self, store = m_services.store, kind = m_item.kind, id = m_item.id, box = m_services.imageBox] {
            LoadedContent content = PreviewLoader::load(*store, kind, id, box);
            // The application object is the target because the view itself might be deleted while
            // the worker posts the call. The lambda is mutable so that the content can be moved
            // into apply.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, id, content = std::move(content)]() mutable {
                    // Another item was selected meanwhile: its own view loads its own content.
                    if (self && self->m_item.id == id)
                        self->apply(std::move(content));
                },
                Qt::QueuedConnection);
        },
        1);
}

void PreviewContent::apply(LoadedContent content)
{
    // HTML wins over the plain text that a rich text item loads as well. Link and colour items
    // also load text, but without an editor it is only kept in m_loaded.
    if (m_text) {
        if (content.html) {
            m_text->setHtml(*content.html);
            m_showsRichText = true;
        } else if (content.text) {
            m_text->setPlainText(*content.text);
        }
    }
    if (m_imageHolder && !content.image.isNull()) {
        auto* stack = static_cast<QStackedLayout*>(m_imageHolder->layout());
        QImage image = content.image;
        // The loader fits pictures to a box in device pixels. Without the ratio, FittedImage would
        // take those pixels for logical ones and draw the picture too large on a scaled screen.
        image.setDevicePixelRatio(devicePixelRatioF());
        auto* picture = new FittedImage(std::move(image), m_imageHolder);
        picture->setObjectName(QStringLiteral("previewImage"));
        stack->addWidget(picture);
        stack->setCurrentWidget(picture);
    }
    if (m_fileRows)
        showFileRows(content.filePaths);
    // The payload was only needed to decode the picture.
    content.imageData.reset();
    // Stored before the signal goes out, so a receiver already finds isLoaded true. In this
    // non-const method the name loaded picks the signal, not the const getter.
    m_loaded = std::move(content);
    emit loaded();
}

} // namespace Pellorin
