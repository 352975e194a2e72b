#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ViewModels/IMainViewModel.h"
#include "FakePanelViewModel.h"

namespace KelmControl::Testing {

// A main view model that opens a panel for every ticked item at once and
// records what the page and the panels asked of it.
class FakeMainViewModel final : public ViewModels::IMainViewModel {
public:
    int ActivateCalls = 0;
    int DeactivateCalls = 0;
    int SettingsChangedCalls = 0;
    bool FailSettingsChanged = false;
    std::vector<ViewModels::DeviceItemPtr> Selections;
    // Every panel asked to go, in order.
    std::vector<ViewModels::PanelViewModelPtr> Removed;
    // Runs after a removal is recorded, as the page's reaction would.
    std::function<void()> OnRemove;

    ViewModels::DeviceItemList& ItemList() override { return m_items; }
    ViewModels::PanelViewModelList& PanelList() override { return m_panels; }

    ViewModels::DeviceItemPtr AddDevice(const QString& id, const QString& name) {
        auto item = std::make_shared<ViewModels::DeviceItem>(id, name);
        m_items.Add(item);
        return item;
    }

    std::shared_ptr<FakePanelViewModel> PanelFor(const QString& id) const {
        for (const auto& panel : m_panels) {
            if (panel->Id() == id) return std::static_pointer_cast<FakePanelViewModel>(panel);
        }
        return nullptr;
    }

    void OnDeviceSelection(ViewModels::DeviceItemPtr item) override {
        Selections.push_back(item);
        auto panel = PanelFor(item->Id());
        if (item->Selected().value_or(false)) {
            if (!panel)
                m_panels.Add(std::make_shared<FakePanelViewModel>(item->Id(), item->Name()));
        } else if (panel) {
            RemovePanel(panel);
        }
    }

    QCoro::Task<> OnMulticastSettingsChanged() override {
        ++SettingsChangedCalls;
        if (FailSettingsChanged) throw std::runtime_error("the transport did not restart");
        co_return;
    }

    void Activate() override { ++ActivateCalls; }
    void Deactivate() override { ++DeactivateCalls; }

    // Recorded; a panel of the list closes as the real one's does: its item
    // is unticked and its connection let go of.
    void RemovePanel(ViewModels::PanelViewModelPtr panel) override {
        Removed.push_back(panel);
        if (OnRemove) OnRemove();
        if (!panel || !m_panels.Find([&](const auto& p) { return p == panel; })) return;
        if (auto item = m_items.Find(
                [&](const ViewModels::DeviceItemPtr& i) { return i->Id() == panel->Id(); })) {
            item->SetSelected(false);
        }
        panel->DetachDevice();
        m_panels.Remove(panel);
    }

    // Units added by address, as the page asked for them.
    std::vector<std::pair<QString, QString>> AddedUnits;
    ViewModels::EAddUnitResult AddUnitResult = ViewModels::EAddUnitResult::Added;
    std::vector<ViewModels::DeviceItemPtr> RemovedByHand;
    ViewModels::EAddUnitResult AddUnitByAddress(const QString& address,
                                                const QString& name) override {
        AddedUnits.emplace_back(address, name);
        return AddUnitResult;
    }
    void RemoveUnitAddedByHand(const ViewModels::DeviceItemPtr& item) override {
        RemovedByHand.push_back(item);
    }
    Platform::Event<QString>& OnError() override { return m_error; }
    Platform::Event<Model::NetworkCondition>& OnCondition() override { return m_condition; }

private:
    ViewModels::DeviceItemList m_items;
    ViewModels::PanelViewModelList m_panels;
    Platform::Event<QString> m_error;
    Platform::Event<Model::NetworkCondition> m_condition;
};

}  // namespace KelmControl::Testing
