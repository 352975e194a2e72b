#pragma once

#include <QBrush>
#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <exception>
#include <memory>
#include <optional>

#include "Platform/PropertyChanged.h"
#include "Platform/ResourceLoader.h"
#include "ViewModels/EButtonMode.h"
#include "ViewModels/EInputType.h"
#include "ViewModels/IKelmPanelViewModel.h"
#include "ViewModels/IMainViewModel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QAbstractButton;

namespace KelmControl::Services {
struct OutsideChange;
}  // namespace KelmControl::Services

namespace KelmControl::View {

class DeliberateChoice;
class Dial;
class DimVeil;
class InfoTable;
class InputMeter;
class ChangedElsewhereMarks;
class LedPainter;
class LockedControls;
class MultimodeButton;
class PanelHeader;
class UnconfirmedMarks;
class UnitNames;

// The control panel of one open unit. Shows the unit's state as its view
// model reports it and turns the operator's edits into view-model calls. Two
// devices keep controls and unit in step without echoes: m_ignoreGuiEvents
// silences the operator handlers while the panel writes its own controls, and
// m_deviceState caches what was last shown or sent, so that only differences
// are written or sent.
//
// Loaded is the panel being shown as part of its page (a show that is not the
// window system's own), Unloaded its being hidden or taken out again.
//
// Safe on air: nothing is sent while the unit does not answer or has not yet
// reported a valid status (the controls are dimmed then, and show no values
// until the first one), nor by a panel that is unloaded or closing. The
// files KelmPanel*.cpp hold its jobs: loading and the full update, the
// control updates, the gain box, the operator's edits, the sub-panels.
class KelmPanel : public QWidget {
    Q_OBJECT

public:
    enum class EPanelType { Input = 0, Info = 1, Settings = 2 };

    // What the panel last showed or sent.
    struct KelmDeviceState {
        explicit KelmDeviceState(bool);
        double inputGainPercent;
        ViewModels::EInputType inputType;
        bool manualInputControlEnabled;
        ViewModels::EButtonMode programButtonMode;
        bool programMutesTb;
        bool programState;
        ViewModels::EButtonMode talkbackButtonMode;
        bool talkbackMutesPgm;
        bool talkbackState;
    };

    KelmPanel(std::shared_ptr<ViewModels::IKelmPanelViewModel> viewModel,
              ViewModels::IMainViewModel* mainViewModel, QWidget* parent = nullptr);
    // For creation from markup: no view model, not a device panel.
    explicit KelmPanel(QWidget* parent = nullptr);
    ~KelmPanel() override;

    // The panel's own resources (LED, alive and surface brushes), by key; invalid if missing.
    QVariant FindResource(const QString& key) const;

    static int ConvertButtonMode(ViewModels::EButtonMode mode);
    static ViewModels::EButtonMode ConvertButtonMode(int sel);

    // The on-air lock: while on, every control but the program and talkback
    // presses is read only and sends nothing; the header shows a lock.
    void SetLocked(bool locked);
    bool IsLocked() const { return m_locked; }

    // The text the gain box and the lists show while there is no value.
    static QString NoValueText();

    // Marks the controls of the changes a status showed that this process
    // did not send, raised on the UI thread by the show log's recorder,
    // which outlives the panel (KelmPanelOutside.cpp).
    void FollowOutsideChanges(Platform::Event<Services::OutsideChange>& changes);
    void ShowOutsideChange(const Services::OutsideChange& change);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InitializeComponent();
    void SetUpOutsideMarks();
    void StopFollowingOutsideChanges();
    void ConnectHandlers();
    void InitializeLock();
    void ShowCachedControls();
    void KelmPanel_Loaded();
    void KelmPanel_Unloaded();

    // Touches only the part of the state the notification names.
    void OnViewmodelChanged(void* sender, const Platform::PropertyChangedArgs& e);
    // Every value and the alive look, as the view model has them now.
    void UpdateAll();
    // Gain, input, modes, interlocks and pot limits; the two tallies.
    void UpdateSettings();
    void UpdateButtonStates();
    void OnDialRotated(void* sender, const Platform::PropertyChangedArgs& e);
    // The parts the markup binds to the data context: name and pot limits.
    void UpdateBoundParts();
    // The info sub-panel, from the unit's addresses, model and firmware.
    void UpdateInfo();
    void UpdateConfirmation();
    // The panel's accessible name and its controls'.
    void ShowUnitName(const QString& name);
    // Until the first valid status, and should it become invalid again:
    // no values at all, rather than defaults the unit never reported.
    void ShowNoValues();
    // What was typed but not taken goes; the box shows the cached gain again.
    void RestoreGainFigure();
    // The figure the box shows for the cached gain; whether the box holds another.
    QString ShownGainFigure() const;
    bool GainTyped() const;
    void GainBox_FocusOut(Qt::FocusReason reason);
    // The click that took the focus from the box is over.
    void GainBox_ClickOver();
    void StopWaitingForClick();
    // Whether an operator edit may go to the unit now.
    bool CanSend() const;

    bool UpdateInputGain(double percent, bool dialToo);
    bool UpdateInputType(ViewModels::EInputType inputType, bool updateGui);
    bool UpdateManualControlInputEnable(bool enabled, bool updateGui);
    bool UpdateProgramButtonMode(ViewModels::EButtonMode mode, bool updateGui);
    bool UpdateTalkbackButtonMode(ViewModels::EButtonMode mode, bool updateGui);
    bool UpdateProgramMutesTB(bool enabled, bool updateGui);
    bool UpdateTalkbackMutesPgm(bool enabled, bool updateGui);
    void UpdateProgramState(bool state);
    void UpdateTalkbackState(bool state);
    void UpdateMeterLevel(std::uint32_t meterLevel);
    // The header always; the dimming and the deaf controls when the panel's
    // being live (alive with a valid status) changes.
    void UpdateAliveState(bool isDeviceAlive, bool statusValid);

    void OpenPanel(EPanelType panel, const Platform::ResourceLoader& loader);
    void ClosePanel(EPanelType panel, const Platform::ResourceLoader& loader);

    // Operator handlers. Each returns at once while m_ignoreGuiEvents is set;
    // the ones that call the view model finish when its task does.
    QCoro::Task<> comboInputSel_SelectionChanged(int index);
    QCoro::Task<> manualInputControl_Toggled(bool on);
    QCoro::Task<> comboProgramMode_SelectionChanged(int index);
    QCoro::Task<> comboTalkbackMode_SelectionChanged(int index);
    QCoro::Task<> programMutes_Click();
    QCoro::Task<> talkbackMutes_Click();
    QCoro::Task<> MultimodeButton_Changed(MultimodeButton* sender, bool state);
    QCoro::Task<> switchLimited_Toggled(QObject* sender, bool on);
    QCoro::Task<> gainText_LostFocus();
    QCoro::Task<> SendInputGain(double percent);
    bool gainText_KeyDown(int key);
    void buttonInfo_Click();
    void butDeviceSettings_Click();
    void buttonClose_Click();

    template <typename T>
    T* Part(const char* name) const;
    static void ReportFailure(const char* operation, const std::exception_ptr& failure);

    std::shared_ptr<ViewModels::IKelmPanelViewModel> m_viewModel;
    ViewModels::IMainViewModel* m_mainViewModel = nullptr;
    KelmDeviceState m_deviceState{false};
    bool m_ignoreGuiEvents = true;
    bool _contentLoaded = false;
    bool m_loaded = false;
    bool m_shownBefore = false;
    bool m_closing = false;
    // The on-air lock: only the program and talkback presses send.
    bool m_locked = false;
    // A click elsewhere took the focus from the box holding a typed gain.
    bool m_gainCommitPending = false;
    bool m_gainClickReleased = false;
    bool m_gainCheckScheduled = false;
    // Alive with a valid status; unknown until the first full update.
    std::optional<bool> m_live;
    bool m_valuesShown = false;
    bool m_potFeedbackShown = false;
    bool m_potCueShown = false;
    // The view model the bound parts follow; set while loaded.
    std::shared_ptr<ViewModels::IKelmPanelViewModel> m_dataContext;
    Platform::SubscriptionId m_viewModelSubscription = 0;
    Platform::SubscriptionId m_dialSubscription = 0;

    QBrush m_brushLedGreenOff;
    QBrush m_brushLedGreenOn;
    QBrush m_brushLedYellowOff;
    QBrush m_brushLedYellowOn;
    QBrush m_brushLedRedOff;
    QBrush m_brushLedRedOn;
    QVariant m_brushAlive;
    QVariant m_brushDead;

    QWidget* m_content = nullptr;
    LedPainter* m_ledPainter = nullptr;
    PanelHeader* m_header = nullptr;
    DeliberateChoice* m_choice = nullptr;
    UnconfirmedMarks* m_unconfirmed = nullptr;
    ChangedElsewhereMarks* m_changedElsewhere = nullptr;
    Platform::Event<Services::OutsideChange>* m_outsideChanges = nullptr;
    Platform::SubscriptionId m_outsideSubscription = 0;
    LockedControls* m_lockedControls = nullptr;
    QWidget* m_lockMarker = nullptr;
    std::unique_ptr<InputMeter> m_meter;
    std::unique_ptr<InfoTable> m_infoTable;
    std::unique_ptr<UnitNames> m_unitNames;
    // The veils of the parts dimmed while the unit is not live.
    QList<DimVeil*> m_dimmed;

    QAbstractButton* butDeviceSettings = nullptr;
    QLabel* labelInput = nullptr;
    QWidget* gridInput = nullptr;
    QWidget* ledTalkback = nullptr;
    MultimodeButton* butTalkback = nullptr;
    QComboBox* comboTalkbackMode = nullptr;
    QCheckBox* talkbackMutes = nullptr;
    QWidget* ledProgram = nullptr;
    MultimodeButton* butProgram = nullptr;
    QComboBox* comboProgramMode = nullptr;
    QCheckBox* programMutes = nullptr;
    QWidget* gridDeviceInfo = nullptr;
    QWidget* gridDeviceSettings = nullptr;
    QCheckBox* switchFeedback = nullptr;
    QCheckBox* switchCue = nullptr;
    QCheckBox* manualInputControl = nullptr;
    QWidget* meter = nullptr;
    QComboBox* comboInputSel = nullptr;
    Dial* gainDial = nullptr;
    QLineEdit* gainText = nullptr;
    QLabel* textWarningIcon = nullptr;
    QLabel* textDeviceName = nullptr;
    QAbstractButton* butInfo = nullptr;
    QAbstractButton* buttonClose = nullptr;
    QLabel* textAliveState = nullptr;
    QWidget* tableDeviceInfo = nullptr;
};

}  // namespace KelmControl::View
