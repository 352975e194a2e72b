#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>

#include "Common/SortedObservableCollection.h"
#include "Model/NetworkCondition.h"
#include "Platform/Event.h"
#include "ViewModels/DeviceItem.h"
#include "ViewModels/IKelmPanelViewModel.h"

namespace KelmControl::ViewModels {

using DeviceItemPtr = std::shared_ptr<DeviceItem>;
using PanelViewModelPtr = std::shared_ptr<IKelmPanelViewModel>;
using DeviceItemList = Common::SortedObservableCollection<DeviceItemPtr>;
using PanelViewModelList = Common::SortedObservableCollection<PanelViewModelPtr>;

// What became of the operator's "Add unit by address".
enum class EAddUnitResult {
    Added,
    // Not four dotted decimal octets.
    NotAnAddress,
    // 0.0.0.0, a multicast group or the broadcast address.
    NotAUnitAddress,
    AlreadyAdded,
};

// The model of the main page. Lists change, and OnError and OnCondition are
// raised, on the UI thread only.
class IMainViewModel {
public:
    virtual ~IMainViewModel() = default;
    virtual DeviceItemList& ItemList() = 0;
    virtual PanelViewModelList& PanelList() = 0;
    // Called after the item's Selected holds the new check state.
    virtual void OnDeviceSelection(DeviceItemPtr item) = 0;
    virtual QCoro::Task<> OnMulticastSettingsChanged() = 0;
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
    virtual void RemovePanel(PanelViewModelPtr panel) = 0;
    // Messages that need the operator; they stay until dismissed.
    virtual Platform::Event<QString>& OnError() = 0;
    // Conditions of the network while they last (an empty text: ended).
    virtual Platform::Event<Model::NetworkCondition>& OnCondition() = 0;
    // Lists the unit at the address at once and keeps it in the settings; an
    // empty name lists it as "Unit " + address.
    virtual EAddUnitResult AddUnitByAddress(const QString& address, const QString& name) = 0;
    // For an entry added by address: forgets it (its open panel stays).
    virtual void RemoveUnitAddedByHand(const DeviceItemPtr& item) = 0;
};

}  // namespace KelmControl::ViewModels
