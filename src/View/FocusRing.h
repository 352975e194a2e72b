#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

namespace KelmControl::View {

// A ring in the accent colour (the palette's highlight), WIDTH pixels wide,
// around whichever control of the window holds the keyboard focus, so the
// focus is plain on every control whatever its style draws. It lies over the
// window as a masked overlay: it takes no input and covers only the ring.
class FocusRing final : public QWidget {
    Q_OBJECT
public:
    static constexpr int WIDTH = 2;

    explicit FocusRing(QWidget* window);

    // The control the ring surrounds; null while it is hidden.
    QWidget* Target() const { return m_target; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnFocusChanged(QWidget* now);
    void Follow();
    void Unwatch();

    QWidget* m_window;
    QPointer<QWidget> m_target;
    std::vector<QPointer<QWidget>> m_watched;
};

}  // namespace KelmControl::View
