#pragma once

#include <QTextDocument>

namespace Pellorin {

// A document for copied HTML, which comes from anywhere: it never loads what the HTML refers to. A
// plain document would read local files named in it (an <img src="/dev/zero"> never ends) on the GUI
// thread; a copied page's pictures are not part of the clip anyway.
class PreviewTextDocument : public QTextDocument {
    Q_OBJECT
public:
    using QTextDocument::QTextDocument;

    int resourceRequests() const { return m_resourceRequests; }

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    int m_resourceRequests = 0;
};

} // namespace Pellorin
