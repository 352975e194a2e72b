#pragma once

#include <QSet>
#include <QString>
#include <functional>

#include "Platform/Event.h"
#include "ViewModels/IMainViewModel.h"

namespace KelmControl {

// Keeps which units have their panel open in the setting "openPanels" (by unit
// id) and, in a later run, ticks each such unit when the list finds it, as the
// operator's tick would. A unit not found in a run stays remembered; closing a
// panel forgets it. Only what runs between Start and Stop counts, so that the
// panels closed on quitting stay remembered.
class OpenPanelMemory final {
public:
    static inline const QString keyOpenPanels = QStringLiteral("openPanels");
    using Tick = std::function<void(const ViewModels::DeviceItemPtr&)>;

    OpenPanelMemory(ViewModels::DeviceItemList& items, ViewModels::PanelViewModelList& panels,
                    Tick tick);
    ~OpenPanelMemory();
    OpenPanelMemory(const OpenPanelMemory&) = delete;
    OpenPanelMemory& operator=(const OpenPanelMemory&) = delete;

    void Start();
    void Stop();
    const QSet<QString>& Remembered() const { return m_remembered; }

private:
    void Load();
    void Save() const;
    void Reopen(const ViewModels::DeviceItemPtr& item);

    ViewModels::DeviceItemList& m_items;
    ViewModels::PanelViewModelList& m_panels;
    Tick m_tick;
    QSet<QString> m_remembered;
    // Ticked once a run: an entry the operator unticks again stays unticked.
    QSet<QString> m_reopened;
    Platform::SubscriptionId m_itemSubscription = 0;
    Platform::SubscriptionId m_panelSubscription = 0;
    bool m_started = false;
};

}  // namespace KelmControl
