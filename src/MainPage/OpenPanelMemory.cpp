#include "MainPage/OpenPanelMemory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <algorithm>

#include "Common/Settings.h"

namespace KelmControl {

using Platform::CollectionChangedAction;

OpenPanelMemory::OpenPanelMemory(ViewModels::DeviceItemList& items,
                                 ViewModels::PanelViewModelList& panels, Tick tick)
    : m_items(items), m_panels(panels), m_tick(std::move(tick)) {}

OpenPanelMemory::~OpenPanelMemory() { Stop(); }

void OpenPanelMemory::Start() {
    if (m_started) return;
    m_started = true;
    Load();
    m_panelSubscription = m_panels.CollectionChanged.Subscribe(
        [this](void*, const ViewModels::PanelViewModelList::ChangedArgs& e) {
            if (e.Action == CollectionChangedAction::Add) {
                for (const auto& panel : e.NewItems)
                    if (panel) m_remembered.insert(panel->Id());
            } else if (e.Action == CollectionChangedAction::Remove) {
                for (const auto& panel : e.OldItems)
                    if (panel) m_remembered.remove(panel->Id());
            } else {
                return;
            }
            Save();
        });
    m_itemSubscription = m_items.CollectionChanged.Subscribe(
        [this](void*, const ViewModels::DeviceItemList::ChangedArgs& e) {
            if (e.Action == CollectionChangedAction::Add) {
                for (const auto& item : e.NewItems) Reopen(item);
            } else if (e.Action == CollectionChangedAction::Reset) {
                for (int i = 0; i < m_items.Count(); ++i) Reopen(m_items[i]);
            }
        });
    for (int i = 0; i < m_panels.Count(); ++i) m_remembered.insert(m_panels[i]->Id());
    for (int i = 0; i < m_items.Count(); ++i) Reopen(m_items[i]);
}

void OpenPanelMemory::Stop() {
    if (!m_started) return;
    m_started = false;
    m_items.CollectionChanged.Unsubscribe(m_itemSubscription);
    m_panels.CollectionChanged.Unsubscribe(m_panelSubscription);
}

void OpenPanelMemory::Load() {
    m_remembered.clear();
    const auto stored = Common::Settings::Store()->Get(keyOpenPanels);
    if (!stored) return;
    // Whatever the file holds: only a list of texts counts.
    const QJsonDocument document = QJsonDocument::fromJson(stored->toString().toUtf8());
    for (const auto& value : document.array())
        if (value.isString() && !value.toString().isEmpty()) m_remembered.insert(value.toString());
}

void OpenPanelMemory::Save() const {
    QStringList ids(m_remembered.begin(), m_remembered.end());
    std::sort(ids.begin(), ids.end());
    Common::Settings::Store()->Set(
        keyOpenPanels,
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact)));
}

void OpenPanelMemory::Reopen(const ViewModels::DeviceItemPtr& item) {
    if (!item || !m_remembered.contains(item->Id()) || m_reopened.contains(item->Id())) return;
    m_reopened.insert(item->Id());
    if (item->Selected() == true) return;
    item->SetSelected(true);
    if (m_tick) m_tick(item);
}

}  // namespace KelmControl
