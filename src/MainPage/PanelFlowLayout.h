#pragma once

#include <QLayout>
#include <QList>

namespace KelmControl {

// The control panels in rows that fill the width, in their order, each at
// its own size: a panel is never squeezed, so its header buttons stay whole.
// Where the margins and gaps alone keep one more panel out of a row (as the
// vertical scroll bar's width does at 1600 px), they shrink to half.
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
    struct Spacing {
        QMargins margins;
        int gap = 0;
    };
    // The height the items take in the rectangle's width; places them unless testOnly.
    int Arrange(const QRect& rect, bool testOnly) const;
    // The rows the items take with this spacing; places them unless testOnly.
    int Flow(const QRect& rect, const Spacing& spacing, bool testOnly, int* height) const;
    // The spacing that gives the fewest rows: the set one, or half of it
    // when that makes room for one more panel in a row.
    Spacing SpacingFor(const QRect& rect) const;

    QList<QLayoutItem*> m_items;
};

}  // namespace KelmControl
