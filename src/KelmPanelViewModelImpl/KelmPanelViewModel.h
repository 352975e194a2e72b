#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "Model/EButtonMode.h"
#include "Model/EInputSel.h"
#include "Model/IKelmDevice.h"
#include "Model/IKelmStatus.h"
#include "Model/StatusChange.h"
#include "Platform/Dispatcher.h"
#include "Platform/Event.h"
#include "Platform/PropertyChanged.h"
#include "ViewModels/EButtonMode.h"
#include "ViewModels/EInputType.h"
#include "ViewModels/IKelmPanelViewModel.h"

namespace KelmControl::KelmPanelViewModelImpl {

// The view model of one open unit. Build and destroy it on the UI thread;
// the connection may raise its status event on any thread.
class KelmPanelViewModel final : public ViewModels::IKelmPanelViewModel {
public:
    // The default argument is evaluated at each call, so it asks for the dispatcher of the thread
    // that runs the constructor.
    explicit KelmPanelViewModel(std::shared_ptr<Model::IKelmDevice> device,
                                std::shared_ptr<Platform::IDispatcher> dispatcher =
                                    Platform::Dispatcher::ForCurrentThread());
    ~KelmPanelViewModel() override;

    // A copy would share one subscription id and one relay with the original.
    KelmPanelViewModel(const KelmPanelViewModel&) = delete;
    KelmPanelViewModel& operator=(const KelmPanelViewModel&) = delete;

    int CompareTo(const ViewModels::IKelmPanelViewModel& other) const override;

    QString Id() const override;
    QString Name() const override;
    // Reads the stored text, so the answer changes when m_deviceInfo is rewritten, not when the
    // device does.
    QString DeviceInfo() const override { return m_deviceInfo; }
    QString HostName() const override;
    QString UnicastIpAddress() const override;
    QString UnicastPort() const override;
    QString MulticastIpAddress() const override;
    QString MulticastPort() const override;
    QString DeviceModel() const override;
    QString FirmwareVersion() const override;
    bool IsDeviceAlive() const override;
    bool IsDeviceStatusValid() const override;
    double InputGainPercent() const override;
    ViewModels::EInputType InputType() const override;
    bool ManualInputControlEnabled() const override;
    ViewModels::EButtonMode ProgramButtonMode() const override;
    bool ProgramMutesTb() const override;
    bool ProgramState() const override;
    ViewModels::EButtonMode TalkbackButtonMode() const override;
    bool TalkbackMutesPgm() const override;
    bool TalkbackState() const override;
    bool FeedbackPotLimited() const override;
    bool CuePotLimited() const override;
    std::uint32_t MeterLevel() const override;
    QDateTime LastStatusTime() const override;
    std::uint32_t UnconfirmedFields() const override;

    // The setters take their arguments by value: a reference parameter could dangle once the
    // coroutine has suspended.
    QCoro::Task<> SetInputGainPercent(double percent) override;
    QCoro::Task<> SetInputType(ViewModels::EInputType type) override;
    QCoro::Task<> SetManualInputControlEnabled(bool enable) override;
    QCoro::Task<> SetProgramButtonMode(ViewModels::EButtonMode mode) override;
    QCoro::Task<> SetProgramMutesTb(bool enable) override;
    QCoro::Task<> SetProgramState(bool state) override;
    QCoro::Task<> SetTalkbackButtonMode(ViewModels::EButtonMode mode) override;
    QCoro::Task<> SetTalkbackMutesPgm(bool enable) override;
    QCoro::Task<> SetTalkbackState(bool state) override;
    QCoro::Task<> SetFeedbackPotLimited(bool enable) override;
    QCoro::Task<> SetCuePotLimited(bool enable) override;
    void DetachDevice() override;

    // Hands out the member itself, so the reference is valid only as long as this view model
    // lives.
    Platform::Event<Platform::PropertyChangedArgs>& PropertyChanged() override {
        return m_propertyChanged;
    }

    // Raw gain byte to percent: raw * 100 / 255.3.
    static double GainToPercent(std::uint8_t gain);
    // Percent to raw gain byte, rounded to the nearest step and clamped to 0..255.
    static std::uint8_t PercentToGain(double percent);

    // The overloads differ by parameter type alone. Both namespaces have an EButtonMode, so
    // callers must pass the right one for the direction they want.
    static ViewModels::EInputType Convert(Model::EInputSel type);
    static Model::EInputSel Convert(ViewModels::EInputType type);
    static ViewModels::EButtonMode Convert(Model::EButtonMode mode);
    static Model::EButtonMode Convert(ViewModels::EButtonMode mode);

private:
    static Platform::PropertyChangedArgs MakeArgs(QLatin1String name) {
        return Platform::MakePropertyChangedArgs(QString(name));
    }

    // What the connection's event and the UI thread share: at most one queued
    // update, carrying every part that changed meanwhile, so no rate of
    // statuses can grow the queue.
    struct Relay;

    static void Forward(const std::shared_ptr<Relay>& relay, Platform::IDispatcher& dispatcher,
                        Model::StatusChange parts);
    // One notification for each part, on the UI thread.
    void OnRemoteStatusChanged(Model::StatusChange parts);
    void UpdateDeviceInfo();

    using Properties = Platform::PropertyChangedArgs;
    const Properties m_aliveArgs = MakeArgs(ViewModels::PanelProperties::ALIVE);
    const Properties m_settingsArgs = MakeArgs(ViewModels::PanelProperties::SETTINGS);
    const Properties m_buttonStatesArgs = MakeArgs(ViewModels::PanelProperties::BUTTON_STATES);
    const Properties m_meterArgs = MakeArgs(ViewModels::PanelProperties::METER);
    const Properties m_infoArgs = MakeArgs(ViewModels::PanelProperties::INFO);
    const Properties m_confirmationArgs = MakeArgs(ViewModels::PanelProperties::CONFIRMATION);
    std::shared_ptr<Model::IKelmDevice> m_device;
    const Model::IKelmStatus& m_status;
    QString m_deviceInfo;
    std::shared_ptr<Platform::IDispatcher> m_dispatcher;
    Platform::Event<Platform::PropertyChangedArgs> m_propertyChanged;
    std::shared_ptr<Relay> m_relay;
    Platform::SubscriptionId m_statusSubscription = 0;
};

}  // namespace KelmControl::KelmPanelViewModelImpl
