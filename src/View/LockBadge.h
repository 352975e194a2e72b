#pragma once

#include <QWidget>

namespace KelmControl::View {

// A small padlock, drawn in the palette's text colour on a light disc so that
// it reads over any control it sits on. Takes no pointer or focus.
class LockBadge final : public QWidget {
public:
    explicit LockBadge(QWidget* parent, int side = 14);

    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_side;
};

}  // namespace KelmControl::View
