#pragma once

#include "PellorinCore/ClipItem.h"
#include "Preview/LoadedContent.h"
#include "Preview/PreviewServices.h"

#include <QLocale>
#include <QWidget>

#include <optional>

class QLabel;
class QTextEdit;
class QVBoxLayout;

namespace Pellorin {

// The preview of one item: a header (icon, title, where and when it came from, its size), a body for
// its kind and a footer with the keys. Made afresh for every item, so a load that ends after the
// selection moved on finds its view gone and is dropped. The full content loads off the GUI thread;
// until it arrives the body shows what the card showed.
class PreviewContent : public QWidget {
    Q_OBJECT
public:
    PreviewContent(const ClipItem& item, PreviewServices services, QWidget* parent = nullptr);

    const ClipItem& item() const { return m_item; }
    // The same item with changed fields (a new title): the header follows, nothing loads again.
    void setItem(const ClipItem& item);

    // Whether the load has come back and been applied.
    bool isLoaded() const { return m_loaded.has_value(); }
    const std::optional<LoadedContent>& loaded() const { return m_loaded; }
    // The text the body shows (text-like kinds), for tests.
    QString shownText() const;
    bool showsRichText() const { return m_showsRichText; }

    // The most files a file item's preview lists one by one.
    static constexpr qsizetype maxFileRows = 50;

    static QString subtitle(const ClipItem& item);
    // The date pattern with the month's short name, in the locale's own order.
    static QString abbreviatedDateFormat(const QLocale& locale);
    static QString title(const ClipItem& item);

signals:
    void loaded();

private:
    void startLoad();
    void apply(LoadedContent content);
    void buildHeader(QVBoxLayout* layout);
    QWidget* buildBody();
    QWidget* textBody();
    QWidget* linkBody();
    QWidget* colorBody();
    QWidget* imageBody();
    QWidget* fileBody();
    void showFileRows(const QStringList& paths);
    void refreshHeader();

    ClipItem m_item;
    PreviewServices m_services;
    std::optional<LoadedContent> m_loaded;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QTextEdit* m_text = nullptr;
    QWidget* m_imageHolder = nullptr;
    QVBoxLayout* m_fileRows = nullptr;
    bool m_showsRichText = false;
};

} // namespace Pellorin
