#pragma once

#include <QObject>

#include "Platform/Event.h"

class QWidget;

namespace KelmControl {

// The page's frame over its markup: a pane, open or compact, beside the
// content. The content takes the width the pane gives up.
class SplitView : public QObject {
    Q_OBJECT
public:
    static constexpr int OPEN_PANE_WIDTH = 260;
    static constexpr int COMPACT_PANE_WIDTH = 48;

    // pane is the markup element that narrows when compact.
    SplitView(QWidget* pane, QObject* parent);

    bool IsPaneOpen() const { return m_isPaneOpen; }
    // Closing raises PaneClosing first, whoever closes it.
    void SetIsPaneOpen(bool open);

    Platform::Event<Platform::EventArgs> PaneClosing;

private:
    void ApplyWidth();

    QWidget* m_pane;
    bool m_isPaneOpen = true;
};

}  // namespace KelmControl
