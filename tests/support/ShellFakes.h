#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Platform/Culture.h"
#include "ViewModels/IMainViewModel.h"

namespace KelmControl::Testing {

// A panel view model that only knows its id and name; it records detaching.
class ShellFakePanelViewModel final : public ViewModels::IKelmPanelViewModel {
public:
    ShellFakePanelViewModel(QString id, QString name)
        : m_id(std::move(id)), m_name(std::move(name)) {}

    bool Detached = false;

    int CompareTo(const IKelmPanelViewModel& other) const override {
        return Platform::Culture::Compare(m_name, other.Name());
    }
    QString Id() const override { return m_id; }
    QString Name() const override { return m_name; }
    QString DeviceInfo() const override { return {}; }
    QString HostName() const override { return {}; }
    QString UnicastIpAddress() const override { return {}; }
    QString UnicastPort() const override { return {}; }
    QString MulticastIpAddress() const override { return {}; }
    QString MulticastPort() const override { return {}; }
    QString DeviceModel() const override { return {}; }
    QString FirmwareVersion() const override { return {}; }
    bool IsDeviceAlive() const override { return false; }
    bool IsDeviceStatusValid() const override { return false; }
    double InputGainPercent() const override { return 0; }
    ViewModels::EInputType InputType() const override { return ViewModels::EInputType::Invalid; }
    bool ManualInputControlEnabled() const override { return false; }
    ViewModels::EButtonMode ProgramButtonMode() const override {
        return ViewModels::EButtonMode::Invalid;
    }
    bool ProgramMutesTb() const override { return false; }
    bool ProgramState() const override { return false; }
    ViewModels::EButtonMode TalkbackButtonMode() const override {
        return ViewModels::EButtonMode::Invalid;
    }
    bool TalkbackMutesPgm() const override { return false; }
    bool TalkbackState() const override { return false; }
    bool FeedbackPotLimited() const override { return false; }
    bool CuePotLimited() const override { return false; }
    std::uint32_t MeterLevel() const override { return 0; }

    QCoro::Task<> SetInputGainPercent(double) override { co_return; }
    QCoro::Task<> SetInputType(ViewModels::EInputType) override { co_return; }
    QCoro::Task<> SetManualInputControlEnabled(bool) override { co_return; }
    QCoro::Task<> SetProgramButtonMode(ViewModels::EButtonMode) override { co_return; }
    QCoro::Task<> SetProgramMutesTb(bool) override { co_return; }
    QCoro::Task<> SetProgramState(bool) override { co_return; }
    QCoro::Task<> SetTalkbackButtonMode(ViewModels::EButtonMode) override { co_return; }
    QCoro::Task<> SetTalkbackMutesPgm(bool) override { co_return; }
    QCoro::Task<> SetTalkbackState(bool) override { co_return; }
    QCoro::Task<> SetFeedbackPotLimited(bool) override { co_return; }
    QCoro::Task<> SetCuePotLimited(bool) override { co_return; }
    void DetachDevice() override { Detached = true; }

    Platform::Event<Platform::PropertyChangedArgs>& PropertyChanged() override { return m_changed; }

private:
    Platform::Event<Platform::PropertyChangedArgs> m_changed;
    QString m_id;
    QString m_name;
};

// A main view model that opens a panel for every ticked item at once and
// records what the page asked of it.
class ShellFakeMainViewModel final : public ViewModels::IMainViewModel {
public:
    int ActivateCalls = 0;
    int DeactivateCalls = 0;
    int SettingsChangedCalls = 0;
    bool FailSettingsChanged = false;
    std::vector<ViewModels::DeviceItemPtr> Selections;

    ViewModels::DeviceItemList& ItemList() override { return m_items; }
    ViewModels::PanelViewModelList& PanelList() override { return m_panels; }

    // Returns the same shared item that went into the list, so a tick set on it is seen there too.
    ViewModels::DeviceItemPtr AddDevice(const QString& id, const QString& name) {
        auto item = std::make_shared<ViewModels::DeviceItem>(id, name);
        m_items.Add(item);
        return item;
    }

    std::shared_ptr<ShellFakePanelViewModel> PanelFor(const QString& id) const {
        for (const auto& panel : m_panels) {
            if (panel->Id() == id) return std::static_pointer_cast<ShellFakePanelViewModel>(panel);
        }
        return nullptr;
    }

    void OnDeviceSelection(ViewModels::DeviceItemPtr item) override {
        Selections.push_back(item);
        auto panel = PanelFor(item->Id());
        if (item->Selected().value_or(false)) {
            if (!panel)
                m_panels.Add(std::make_shared<ShellFakePanelViewModel>(item->Id(), item->Name()));
        } else {
            RemovePanel(panel);
        }
    }

    QCoro::Task<> OnMulticastSettingsChanged() override {
        ++SettingsChangedCalls;
        // Inside a coroutine, so the fault reaches the caller that awaits the task. The call has
        // been counted by then.
        if (FailSettingsChanged) throw std::runtime_error("the transport did not restart");
        co_return;
    }

    void Activate() override { ++ActivateCalls; }
    void Deactivate() override { ++DeactivateCalls; }

    void RemovePanel(ViewModels::PanelViewModelPtr panel) override {
        if (!panel) return;
        if (auto item = m_items.Find(
                [&](const ViewModels::DeviceItemPtr& i) { return i->Id() == panel->Id(); })) {
            item->SetSelected(false);
        }
        // Detached while still listed, so whoever reacts to the list change finds the panel
        // already detached.
        panel->DetachDevice();
        m_panels.Remove(panel);
    }

    Platform::Event<QString>& OnError() override { return m_error; }

private:
    ViewModels::DeviceItemList m_items;
    ViewModels::PanelViewModelList m_panels;
    Platform::Event<QString> m_error;
};

}  // namespace KelmControl::Testing
