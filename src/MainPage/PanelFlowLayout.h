#pragma once

#include <QLayout>
#include <QList>

namespace KelmControl {

// The control panels in rows that fill the width, in their order, each at
// its own size: a panel is never squeezed, so its header buttons stay whole.
// The height follows the width, for a scroll area that scrolls vertically.
class PanelFlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit PanelFlowLayout(QWidget* parent = nullptr);
    ~PanelFlowLayout() override;

    // At index, clamped to the ends.
    void insertWidget(int index, QWidget* widget);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // The height the items take in the rectangle's width; places them unless testOnly.
    int Arrange(const QRect& rect, bool testOnly) const;

    QList<QLayoutItem*> m_items;
};

}  // namespace KelmControl
