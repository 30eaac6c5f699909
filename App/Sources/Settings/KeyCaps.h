#pragma once

#include <QWidget>

namespace Pellorin {

// A key combination shown as a key cap: the text exactly as given, 22 high, as wide as the text.
class KeyCaps : public QWidget {
    Q_OBJECT
public:
    explicit KeyCaps(const QString& keys, QWidget* parent = nullptr);

    QString keys() const { return m_keys; }
    void setKeys(const QString& keys);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_keys;
};

} // namespace Pellorin
