/*
 * Stands in for the main view model in page tests: removals and units added or removed by hand
 * land in public vectors, while selection, activation and deactivation do nothing. RemovePanel
 * leaves the panel list alone, so a test that wants the panel gone has to take it out itself, for
 * instance from OnRemove. Lists and events are handed out by reference, so the test fills and
 * raises the same objects that the page gets.
 */
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ViewModels/IMainViewModel.h"

namespace KelmControl::Testing {

// A main view model that records what the panel asks of it.
class FakeMainViewModel final : public ViewModels::IMainViewModel {
public:
    std::vector<ViewModels::PanelViewModelPtr> Removed;
    // Runs after a removal is recorded, as the page's reaction would.
    std::function<void()> OnRemove;

    ViewModels::DeviceItemList& ItemList() override { return m_items; }
    ViewModels::PanelViewModelList& PanelList() override { return m_panels; }
    void OnDeviceSelection(ViewModels::DeviceItemPtr) override {}
    // The co_return makes this a coroutine, so the caller gets a finished task to await.
    QCoro::Task<> OnMulticastSettingsChanged() override { co_return; }
    void Activate() override {}
    void Deactivate() override {}
    void RemovePanel(ViewModels::PanelViewModelPtr panel) override {
        // Recorded first, so OnRemove already finds the panel at Removed.back().
        Removed.push_back(std::move(panel));
        if (OnRemove) OnRemove();
    }
    // Units added by address, as the page asked for them.
    std::vector<std::pair<QString, QString>> AddedUnits;
    // Returned for each address alike; the request is recorded whatever the result.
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
    Platform::Event<QString>& OnError() override { return m_onError; }
    Platform::Event<Model::NetworkCondition>& OnCondition() override { return m_onCondition; }

private:
    ViewModels::DeviceItemList m_items;
    ViewModels::PanelViewModelList m_panels;
    Platform::Event<QString> m_onError;
    Platform::Event<Model::NetworkCondition> m_onCondition;
};

}  // namespace KelmControl::Testing
