#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

#include "KelmPanelViewModelImpl/KelmPanelViewModel.h"
#include "Model/SettingsFields.h"
#include "ModelImpl/KelmDevice.h"
#include "support/EngineFakes.h"
#include "support/FakeDispatcher.h"
#include "support/FakeKelmDevice.h"
#include "support/FakePanelViewModel.h"
#include "support/PostedWork.h"
#include "support/TaskWaiting.h"

using namespace KelmControl;
using KelmPanelViewModelImpl::KelmPanelViewModel;
using Model::EStatusPart;
using Testing::FakeKelmDevice;
using VmInputType = ViewModels::EInputType;
using VmButtonMode = ViewModels::EButtonMode;
using Setter = std::function<QCoro::Task<>(ViewModels::IKelmPanelViewModel&)>;

// These types are used as test columns, which need a meta type for each of them, the std::function
// included. The macro has to stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(Model::EInputSel)
Q_DECLARE_METATYPE(Model::EButtonMode)
Q_DECLARE_METATYPE(VmInputType)
Q_DECLARE_METATYPE(VmButtonMode)
Q_DECLARE_METATYPE(Setter)

namespace {

// One event as the listener got it. The argument itself is kept, not just its name, so that tests
// can compare the arguments of two events.
struct Notification {
    Platform::PropertyChangedArgs args;
    // The thread the listener ran on, which shows whether the event was moved to the UI thread.
    QThread* thread;
    QString deviceInfo;  // DeviceInfo as the listener saw it
};

// A view model over a fake connection, with every PropertyChanged recorded.
struct Fixture {
    // The listener is added once the view model is built, so the record starts after construction.
    // It captures this, so a Fixture must not be copied or moved to another place.
    Fixture()
        : device(std::make_shared<FakeKelmDevice>(
              QStringLiteral("Studio A"),
              Testing::MakeDeviceInfo(QStringLiteral("10.77.0.21"), QStringLiteral("41161"),
                                      QStringLiteral("Studio A")))),
          viewModel(std::make_unique<KelmPanelViewModel>(device)) {
        viewModel->PropertyChanged().Subscribe(
            [this](void*, const Platform::PropertyChangedArgs& args) {
                // DeviceInfo is read during the event; read afterwards, it could not show whether
                // the text was rebuilt before the listener was called.
                notifications.push_back({args, QThread::currentThread(), viewModel->DeviceInfo()});
            });
    }

    // Raises the connection's event on a thread of its own, as the delivery thread does,
    // then lets the UI thread run what was posted.
    void RaiseFromWorker(Model::StatusChange parts) {
        std::thread worker([this, parts] { device->RaiseStatusChanged(parts); });
        worker.join();
        Testing::RunPostedWork();
    }

    // Declared before the view model, which is built from it: members are set up in this order and
    // destroyed in reverse.
    std::shared_ptr<FakeKelmDevice> device;
    std::unique_ptr<KelmPanelViewModel> viewModel;
    std::vector<Notification> notifications;
};

}  // namespace

class tst_KelmPanelViewModel : public QObject {
    Q_OBJECT

private slots:
    // Fixes the default locale for the whole run, so that name order and number formats do not
    // vary with the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void constructionBuildsInfoWithoutConnecting();
    void gettersReadThrough();
    void gainRoundTripsForEveryRawValue();
    void gainRawToPercent_data();
    void gainRawToPercent();
    void gainPercentToRaw_data();
    void gainPercentToRaw();
    void inputTypeFromModel_data();
    void inputTypeFromModel();
    void inputTypeToModel_data();
    void inputTypeToModel();
    void buttonModeFromModel_data();
    void buttonModeFromModel();
    void buttonModeToModel_data();
    void buttonModeToModel();
    void settersForward_data();
    void settersForward();
    void setterFaultReachesCaller();
    void detachOnlyDetaches();
    void statusRelayNamesEachPartOnUiThread_data();
    void statusRelayNamesEachPartOnUiThread();
    void infoRebuildsDeviceInfoBeforeNotifying();
    void eventWithoutPartsNotifiesNothing();
    void absentModelFormatsAsEmpty();
    void pendingRelayAfterDestructionIsDropped();
    void unconfirmedFieldsInPanelTerms_data();
    void unconfirmedFieldsInPanelTerms();
    void confirmationIsRelayedUnderItsOwnName();
    void lastStatusTimeReadsThrough();
    void floodQueuesOneUpdateWithEveryPart();
    void statusDuringTheUpdateQueuesAnother();
    void floodFromTheDeliveryThreadShowsTheLatestStatus();
    void compareToByCulture_data();
    void compareToByCulture();
};

void tst_KelmPanelViewModel::constructionBuildsInfoWithoutConnecting() {
    auto device = std::make_shared<FakeKelmDevice>(
        QStringLiteral("Studio A"),
        Testing::MakeDeviceInfo(QStringLiteral("10.77.0.21"), QStringLiteral("41161"),
                                QStringLiteral("Studio A"), QStringLiteral("KM-2"),
                                QStringLiteral("kelm-21.local")));
    const KelmPanelViewModel viewModel(device);
    // Whoever opened the connection connected it: a panel on a connection
    // OSC holds already must not ask the unit again.
    QCOMPARE(device->ConnectCount(), 0);
    const QString info = viewModel.DeviceInfo();
    QVERIFY(!info.isNull());
    for (const char* part :
         {"10.77.0.21", "41161", "239.254.50.123", "6111", "kelm-21.local", "KM-2", "Unknown"}) {
        QVERIFY2(info.contains(QLatin1String(part)), part);
    }
    QVERIFY2(!info.contains(QLatin1Char('{')), qPrintable(info));
}

void tst_KelmPanelViewModel::gettersReadThrough() {
    Fixture f;
    auto& status = f.device->status;
    QCOMPARE(f.viewModel->Id(), QStringLiteral("10.77.0.21:41161"));
    QCOMPARE(f.viewModel->Name(), QStringLiteral("Studio A"));
    // Fixture passes neither a host name nor a model, so this value and the model below are the
    // defaults of MakeDeviceInfo.
    QCOMPARE(f.viewModel->HostName(), QStringLiteral("unit.local"));
    QCOMPARE(f.viewModel->UnicastIpAddress(), QStringLiteral("10.77.0.21"));
    QCOMPARE(f.viewModel->UnicastPort(), QStringLiteral("41161"));
    QCOMPARE(f.viewModel->DeviceModel(), QStringLiteral("M1"));
    QVERIFY(!f.viewModel->IsDeviceStatusValid());

    // Changed behind the view model's back: the getters show it at once.
    status.valid = true;
    status.manualInputControlEnabled = true;
    status.programMutesTb = true;
    status.programState = true;
    status.talkbackMutesPgm = true;
    status.talkbackState = true;
    status.feedbackPotLimited = true;
    status.cuePotLimited = true;
    status.meterLevel = 0x123456;
    f.device->alive = false;
    f.device->firmwareVersion = QStringLiteral("v2.7");
    f.device->multicastIp = Platform::HostName(QStringLiteral("239.1.2.3"));
    f.device->multicastPort = QStringLiteral("7000");
    // No event was raised for these changes, so a value cached in the view model would fail here.
    QVERIFY(f.viewModel->IsDeviceStatusValid());
    QVERIFY(f.viewModel->ManualInputControlEnabled());
    QVERIFY(f.viewModel->ProgramMutesTb());
    QVERIFY(f.viewModel->ProgramState());
    QVERIFY(f.viewModel->TalkbackMutesPgm());
    QVERIFY(f.viewModel->TalkbackState());
    QVERIFY(f.viewModel->FeedbackPotLimited());
    QVERIFY(f.viewModel->CuePotLimited());
    QCOMPARE(f.viewModel->MeterLevel(), 0x123456u);
    QVERIFY(!f.viewModel->IsDeviceAlive());
    QCOMPARE(f.viewModel->FirmwareVersion(), QStringLiteral("v2.7"));
    QCOMPARE(f.viewModel->MulticastIpAddress(), QStringLiteral("239.1.2.3"));
    QCOMPARE(f.viewModel->MulticastPort(), QStringLiteral("7000"));
}

// Takes each of the 256 raw gains to percent and back and expects the same number. One raw step is
// about 0.39 percent, so a small error must be rounded away rather than cut off to the step below.
void tst_KelmPanelViewModel::gainRoundTripsForEveryRawValue() {
    Fixture f;
    for (int raw = 0; raw <= 255; ++raw) {
        f.device->status.inputGain = static_cast<std::uint8_t>(raw);
        // The setter is a coroutine; waitFor runs the event loop until it has finished, so the
        // call is in the log when the next line looks.
        QCoro::waitFor(f.viewModel->SetInputGainPercent(f.viewModel->InputGainPercent()));
        // The log keeps the calls of earlier passes, so only its last entry belongs to this one.
        QCOMPARE(f.device->Calls().constLast(), QStringLiteral("SetInputGain %1").arg(raw));
    }
}

// The expected values follow raw / 255.3 * 100: 128 / 255.3 is 0.50137, so 50.137 percent. The
// highest raw value therefore shows as 99.88 percent and not as 100.
void tst_KelmPanelViewModel::gainRawToPercent_data() {
    QTest::addColumn<int>("raw");
    QTest::addColumn<double>("percent");
    QTest::newRow("0") << 0 << 0.0;
    QTest::newRow("128") << 128 << 50.13709361535449;
    QTest::newRow("255") << 255 << 99.88249118683902;
}

void tst_KelmPanelViewModel::gainRawToPercent() {
    QFETCH(int, raw);
    QFETCH(double, percent);
    Fixture f;
    f.device->status.inputGain = static_cast<std::uint8_t>(raw);
    // The division is not exact in binary, hence the small tolerance. A failure prints 17 digits,
    // enough to tell any two doubles apart.
    QVERIFY2(std::fabs(f.viewModel->InputGainPercent() - percent) < 1e-9,
             qPrintable(QString::number(f.viewModel->InputGainPercent(), 'g', 17)));
}

void tst_KelmPanelViewModel::gainPercentToRaw_data() {
    QTest::addColumn<double>("percent");
    QTest::addColumn<int>("raw");
    QTest::newRow("0%") << 0.0 << 0;
    // 50 percent of 255.3 is 127.65 and rounds to 128; 100 percent gives 255.3 and rounds to 255.
    QTest::newRow("50%") << 50.0 << 128;
    QTest::newRow("100%") << 100.0 << 255;
    // Results are held to 0 to 255. Without that, 150 percent would give 383, which as a single
    // byte wraps around to 127.
    QTest::newRow("-5% clamps") << -5.0 << 0;
    QTest::newRow("150% clamps") << 150.0 << 255;
    // 0.19 percent is 0.485 of a raw step and goes to 0, while 0.196 percent is 0.5004 of a step
    // and goes to 1.
    QTest::newRow("just under one step") << 0.19 << 0;
    QTest::newRow("half a step rounds up") << 0.196 << 1;
    // Converting a double that does not fit the integer type is undefined, so the limits must be
    // applied before the conversion. NaN is neither below nor above a limit and has to end at 0
    // all the same.
    QTest::newRow("far beyond any integer") << 1e300 << 255;
    QTest::newRow("far below any integer") << -1e300 << 0;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0;
}

void tst_KelmPanelViewModel::gainPercentToRaw() {
    QFETCH(double, percent);
    QFETCH(int, raw);
    Fixture f;
    QCoro::waitFor(f.viewModel->SetInputGainPercent(percent));
    QCOMPARE(f.device->Calls(), QStringList{QStringLiteral("SetInputGain %1").arg(raw)});
}

void tst_KelmPanelViewModel::inputTypeFromModel_data() {
    QTest::addColumn<Model::EInputSel>("model");
    QTest::addColumn<VmInputType>("expected");
    QTest::newRow("Line") << Model::EInputSel::Line << VmInputType::Line;
    QTest::newRow("Mic") << Model::EInputSel::Mic << VmInputType::Mic;
    QTest::newRow("Phantom") << Model::EInputSel::Phantom << VmInputType::Phantom;
    // Numbers that name no input type come out as Invalid, the count at the end of the enumeration
    // included, instead of passing for a real type.
    QTest::newRow("count") << Model::EInputSel::_NumModes << VmInputType::Invalid;
    QTest::newRow("out of range") << static_cast<Model::EInputSel>(200) << VmInputType::Invalid;
}

void tst_KelmPanelViewModel::inputTypeFromModel() {
    QFETCH(Model::EInputSel, model);
    QFETCH(VmInputType, expected);
    // Convert is checked alone and then through the getter, so a getter that leaves out the
    // conversion is caught too.
    QCOMPARE(KelmPanelViewModel::Convert(model), expected);
    Fixture f;
    f.device->status.inputType = model;
    QCOMPARE(f.viewModel->InputType(), expected);
}

void tst_KelmPanelViewModel::inputTypeToModel_data() {
    QTest::addColumn<VmInputType>("type");
    QTest::addColumn<Model::EInputSel>("expected");
    QTest::newRow("Phantom") << VmInputType::Phantom << Model::EInputSel::Phantom;
    QTest::newRow("Mic") << VmInputType::Mic << Model::EInputSel::Mic;
    QTest::newRow("Line") << VmInputType::Line << Model::EInputSel::Line;
    // The model has no counterpart for Invalid in this table, so Invalid and unknown numbers are
    // sent as Line.
    QTest::newRow("Invalid") << VmInputType::Invalid << Model::EInputSel::Line;
    QTest::newRow("out of range") << static_cast<VmInputType>(-7) << Model::EInputSel::Line;
}

void tst_KelmPanelViewModel::inputTypeToModel() {
    QFETCH(VmInputType, type);
    QFETCH(Model::EInputSel, expected);
    QCOMPARE(KelmPanelViewModel::Convert(type), expected);
    Fixture f;
    QCoro::waitFor(f.viewModel->SetInputType(type));
    QCOMPARE(f.device->Calls(),
             QStringList{QStringLiteral("SetInputType %1").arg(static_cast<int>(expected))});
}

void tst_KelmPanelViewModel::buttonModeFromModel_data() {
    QTest::addColumn<Model::EButtonMode>("model");
    QTest::addColumn<VmButtonMode>("expected");
    QTest::newRow("Intelligent") << Model::EButtonMode::Intelligent << VmButtonMode::Intelligent;
    QTest::newRow("Momentary") << Model::EButtonMode::Momentary << VmButtonMode::Momentary;
    QTest::newRow("Latching") << Model::EButtonMode::Latching << VmButtonMode::Latching;
    QTest::newRow("Cough") << Model::EButtonMode::Cough << VmButtonMode::Cough;
    QTest::newRow("AlwaysOn") << Model::EButtonMode::AlwaysOn << VmButtonMode::AlwaysOn;
    QTest::newRow("AlwaysOff") << Model::EButtonMode::AlwaysOff << VmButtonMode::AlwaysOff;
    QTest::newRow("count") << Model::EButtonMode::_NumModes << VmButtonMode::Invalid;
    QTest::newRow("out of range") << static_cast<Model::EButtonMode>(99) << VmButtonMode::Invalid;
}

void tst_KelmPanelViewModel::buttonModeFromModel() {
    QFETCH(Model::EButtonMode, model);
    QFETCH(VmButtonMode, expected);
    QCOMPARE(KelmPanelViewModel::Convert(model), expected);
    Fixture f;
    // Both buttons get the same mode, so one table covers both getters.
    f.device->status.programButtonMode = model;
    f.device->status.talkbackButtonMode = model;
    QCOMPARE(f.viewModel->ProgramButtonMode(), expected);
    QCOMPARE(f.viewModel->TalkbackButtonMode(), expected);
}

void tst_KelmPanelViewModel::buttonModeToModel_data() {
    QTest::addColumn<VmButtonMode>("mode");
    QTest::addColumn<Model::EButtonMode>("expected");
    QTest::newRow("Intelligent") << VmButtonMode::Intelligent << Model::EButtonMode::Intelligent;
    QTest::newRow("Momentary") << VmButtonMode::Momentary << Model::EButtonMode::Momentary;
    QTest::newRow("Latching") << VmButtonMode::Latching << Model::EButtonMode::Latching;
    QTest::newRow("Cough") << VmButtonMode::Cough << Model::EButtonMode::Cough;
    QTest::newRow("AlwaysOn") << VmButtonMode::AlwaysOn << Model::EButtonMode::AlwaysOn;
    QTest::newRow("AlwaysOff") << VmButtonMode::AlwaysOff << Model::EButtonMode::AlwaysOff;
    // The fallback for a mode that cannot be sent is Intelligent, and it holds for Invalid and for
    // unknown numbers alike.
    QTest::newRow("Invalid") << VmButtonMode::Invalid << Model::EButtonMode::Intelligent;
    QTest::newRow("out of range") << static_cast<VmButtonMode>(7)
                                  << Model::EButtonMode::Intelligent;
}

void tst_KelmPanelViewModel::buttonModeToModel() {
    QFETCH(VmButtonMode, mode);
    QFETCH(Model::EButtonMode, expected);
    QCOMPARE(KelmPanelViewModel::Convert(mode), expected);
    Fixture f;
    QCoro::waitFor(f.viewModel->SetProgramButtonMode(mode));
    QCoro::waitFor(f.viewModel->SetTalkbackButtonMode(mode));
    // The log shows the number of the model's mode, not of the panel's; the two enumerations need
    // not be numbered alike.
    const int value = static_cast<int>(expected);
    QCOMPARE(f.device->Calls(),
             (QStringList{QStringLiteral("SetProgramButtonMode %1").arg(value),
                          QStringLiteral("SetTalkbackButtonMode %1").arg(value)}));
}

// Each row pairs a lambda that calls one setter with the log line it must leave, where a bool is
// written as 1 or 0. The lambda is wrapped in Setter because the value has to match the column's
// type exactly.
void tst_KelmPanelViewModel::settersForward_data() {
    QTest::addColumn<Setter>("setter");
    QTest::addColumn<QString>("call");
    using Vm = ViewModels::IKelmPanelViewModel;
    QTest::newRow("manual input on")
        << Setter([](Vm& vm) { return vm.SetManualInputControlEnabled(true); })
        << "SetEnableManualInputControl 1";
    QTest::newRow("manual input off")
        << Setter([](Vm& vm) { return vm.SetManualInputControlEnabled(false); })
        << "SetEnableManualInputControl 0";
    QTest::newRow("program mutes talkback")
        << Setter([](Vm& vm) { return vm.SetProgramMutesTb(true); }) << "SetProgramMutesTb 1";
    QTest::newRow("program state")
        << Setter([](Vm& vm) { return vm.SetProgramState(true); }) << "SetProgramState 1";
    QTest::newRow("talkback mutes program")
        << Setter([](Vm& vm) { return vm.SetTalkbackMutesPgm(true); }) << "SetTalkbackMutesPgm 1";
    QTest::newRow("talkback state")
        << Setter([](Vm& vm) { return vm.SetTalkbackState(false); }) << "SetTalkbackState 0";
    QTest::newRow("feedback pot") << Setter([](Vm& vm) { return vm.SetFeedbackPotLimited(true); })
                                  << "SetFeedbackPotLimited 1";
    QTest::newRow("cue pot") << Setter([](Vm& vm) { return vm.SetCuePotLimited(true); })
                             << "SetCuePotLimited 1";
}

void tst_KelmPanelViewModel::settersForward() {
    QFETCH(Setter, setter);
    QFETCH(QString, call);
    Fixture f;
    // The call goes through the interface, as the Setter type takes nothing more specific.
    QCoro::waitFor(setter(*f.viewModel));
    QCOMPARE(f.device->Calls(), QStringList{call});
    // The new value shows when the unit reports it, not before.
    Testing::RunPostedWork();
    // The posted work was run just before; a notification sent too early would otherwise sit in
    // the queue and go unseen.
    QVERIFY(f.notifications.empty());
}

void tst_KelmPanelViewModel::setterFaultReachesCaller() {
    Fixture f;
    // With this set, the setters must hand the fault on with its text unchanged. The gain setter
    // is among them because it converts its value before it calls the connection.
    f.device->failure = QStringLiteral("no stream");
    const auto failure = QStringLiteral("no stream");
    QCOMPARE(Testing::FaultOf(f.viewModel->SetProgramState(true)), failure);
    QCOMPARE(Testing::FaultOf(f.viewModel->SetInputGainPercent(10.0)), failure);
    QCOMPARE(Testing::FaultOf(f.viewModel->SetCuePotLimited(true)), failure);
}

void tst_KelmPanelViewModel::detachOnlyDetaches() {
    Fixture f;
    f.viewModel->DetachDevice();
    QCOMPARE(f.device->DetachCount(), 1);
    // Still subscribed: a late report still reaches the view.
    f.RaiseFromWorker(EStatusPart::Meter);
    QCOMPARE(f.notifications.size(), 1u);
}

void tst_KelmPanelViewModel::statusRelayNamesEachPartOnUiThread_data() {
    QTest::addColumn<int>("parts");
    QTest::addColumn<QStringList>("names");
    const auto row = [](const char* name, Model::StatusChange parts, const QStringList& names) {
        QTest::newRow(name) << int(parts.toInt()) << names;
    };
    row("meter", EStatusPart::Meter, {"meter"});
    row("button states", EStatusPart::ButtonStates, {"buttons"});
    row("settings", EStatusPart::Settings, {"settings"});
    row("liveness", EStatusPart::Liveness, {"alive"});
    row("confirmation", EStatusPart::Confirmation, {"confirmation"});
    row("meter and settings", EStatusPart::Meter | EStatusPart::Settings, {"settings", "meter"});
    // Liveness comes first, so a view knows whether the unit answers.
    row("a status valid again",
        EStatusPart::Meter | EStatusPart::ButtonStates | EStatusPart::Settings |
            EStatusPart::Liveness,
        {"alive", "settings", "buttons", "meter"});
}

void tst_KelmPanelViewModel::statusRelayNamesEachPartOnUiThread() {
    QFETCH(int, parts);
    QFETCH(QStringList, names);
    Fixture f;
    const QString infoBefore = f.viewModel->DeviceInfo();
    f.device->firmwareVersion = QStringLiteral("v9.9");
    f.RaiseFromWorker(Model::StatusChange::fromInt(parts));
    f.RaiseFromWorker(Model::StatusChange::fromInt(parts));
    QCOMPARE(f.notifications.size(), std::size_t(2 * names.size()));
    for (std::size_t i = 0; i < f.notifications.size(); ++i) {
        const Notification& n = f.notifications[i];
        QCOMPARE(n.thread, QThread::currentThread());
        QCOMPARE(n.args->PropertyName, names[int(i) % names.size()]);
        // The arguments are made once: a status allocates none.
        QCOMPARE(n.args, f.notifications[i % names.size()].args);
    }
    // Only an info change rebuilds the info text.
    QCOMPARE(f.viewModel->DeviceInfo(), infoBefore);
}

void tst_KelmPanelViewModel::infoRebuildsDeviceInfoBeforeNotifying() {
    Fixture f;
    f.device->firmwareVersion = QStringLiteral("v1.2");
    f.device->multicastIp = Platform::HostName(QStringLiteral("239.9.8.7"));
    f.device->multicastPort = QStringLiteral("7001");
    QVERIFY(!f.viewModel->DeviceInfo().contains(QStringLiteral("v1.2")));
    f.RaiseFromWorker(EStatusPart::Info);
    QCOMPARE(f.notifications.size(), 1u);
    const Notification& n = f.notifications[0];
    QCOMPARE(n.thread, QThread::currentThread());
    QCOMPARE(n.args->PropertyName, QStringLiteral("info"));
    for (const char* part : {"v1.2", "239.9.8.7", "7001"}) {
        QVERIFY2(n.deviceInfo.contains(QLatin1String(part)), part);
    }
}

void tst_KelmPanelViewModel::eventWithoutPartsNotifiesNothing() {
    Fixture f;
    f.RaiseFromWorker(Model::StatusChange());
    QVERIFY(f.notifications.empty());
    // Nor does it leave an update marked as queued.
    f.RaiseFromWorker(EStatusPart::Meter);
    QCOMPARE(f.notifications.size(), 1u);
}

void tst_KelmPanelViewModel::absentModelFormatsAsEmpty() {
    auto device = std::make_shared<FakeKelmDevice>(
        QStringLiteral("Booth"),
        Testing::MakeDeviceInfo(QStringLiteral("10.77.0.22"), QStringLiteral("41161"),
                                QStringLiteral("Booth"), std::nullopt));
    const KelmPanelViewModel viewModel(device);
    // An absent model stays a null string, and its place in the info text is left empty.
    QVERIFY(viewModel.DeviceModel().isNull());
    QVERIFY(viewModel.DeviceInfo().contains(QStringLiteral("10.77.0.22")));
    QVERIFY(!viewModel.DeviceInfo().contains(QLatin1Char('{')));
}

void tst_KelmPanelViewModel::pendingRelayAfterDestructionIsDropped() {
    Fixture f;
    std::thread worker([&f] { f.device->RaiseStatusChanged(EStatusPart::Info); });
    worker.join();
    f.viewModel.reset();
    QVERIFY(!f.device->OnStatusChanged().HasSubscribers());
    Testing::RunPostedWork();
    QVERIFY(f.notifications.empty());
}

// The connection marks unconfirmed settings in a 64-bit mask and the panel in a 32-bit one with
// bits of its own. A row per setting checks that each bit lands on its counterpart, so a new
// setting needs a row here.
void tst_KelmPanelViewModel::unconfirmedFieldsInPanelTerms_data() {
    QTest::addColumn<quint64>("settings");
    QTest::addColumn<quint32>("fields");
    using namespace Model::SettingsFields;
    using ViewModels::EPanelField;
    using ViewModels::FieldBit;
    QTest::newRow("none") << quint64(0) << quint32(0);
    QTest::newRow("gain") << quint64(INPUT_GAIN) << FieldBit(EPanelField::InputGain);
    QTest::newRow("input type") << quint64(INPUT_TYPE) << FieldBit(EPanelField::InputType);
    QTest::newRow("manual") << quint64(MANUAL_INPUT_CONTROL)
                            << FieldBit(EPanelField::ManualInputControl);
    QTest::newRow("program mode") << quint64(PROGRAM_BUTTON_MODE)
                                  << FieldBit(EPanelField::ProgramButtonMode);
    QTest::newRow("program mutes")
        << quint64(PROGRAM_MUTES_TB) << FieldBit(EPanelField::ProgramMutesTb);
    QTest::newRow("program state") << quint64(PROGRAM_STATE) << FieldBit(EPanelField::ProgramState);
    QTest::newRow("talkback mode")
        << quint64(TALKBACK_BUTTON_MODE) << FieldBit(EPanelField::TalkbackButtonMode);
    QTest::newRow("talkback mutes")
        << quint64(TALKBACK_MUTES_PGM) << FieldBit(EPanelField::TalkbackMutesPgm);
    QTest::newRow("talkback state")
        << quint64(TALKBACK_STATE) << FieldBit(EPanelField::TalkbackState);
    QTest::newRow("feedback pot") << quint64(FEEDBACK_POT_LIMITED)
                                  << FieldBit(EPanelField::FeedbackPotLimited);
    QTest::newRow("cue pot") << quint64(CUE_POT_LIMITED) << FieldBit(EPanelField::CuePotLimited);
    // Two bits at once show that the results are combined and the search does not stop at the
    // first match.
    QTest::newRow("gain and talkback state")
        << quint64(INPUT_GAIN | TALKBACK_STATE)
        << (FieldBit(EPanelField::InputGain) | FieldBit(EPanelField::TalkbackState));
}

void tst_KelmPanelViewModel::unconfirmedFieldsInPanelTerms() {
    QFETCH(quint64, settings);
    QFETCH(quint32, fields);
    Fixture f;
    f.device->unconfirmedFields = settings;
    QCOMPARE(f.viewModel->UnconfirmedFields(), fields);
}

void tst_KelmPanelViewModel::confirmationIsRelayedUnderItsOwnName() {
    Fixture f;
    const QString infoBefore = f.viewModel->DeviceInfo();
    f.device->firmwareVersion = QStringLiteral("v7.0");
    std::thread worker([&f] {
        for (int i = 0; i < 1000; ++i) f.device->RaiseStatusChanged(EStatusPart::Confirmation);
    });
    worker.join();
    Testing::RunPostedWork();
    QCOMPARE(f.notifications.size(), 1u);
    QCOMPARE(f.notifications[0].args->PropertyName, QStringLiteral("confirmation"));
    QCOMPARE(f.notifications[0].thread, QThread::currentThread());
    QCOMPARE(f.viewModel->DeviceInfo(), infoBefore);
    f.RaiseFromWorker(EStatusPart::Confirmation);
    QCOMPARE(f.notifications.size(), 2u);
    QCOMPARE(f.notifications[0].args, f.notifications[1].args);
}

void tst_KelmPanelViewModel::lastStatusTimeReadsThrough() {
    Fixture f;
    // Before the first status the time is null, and it is passed on as null.
    QVERIFY(f.viewModel->LastStatusTime().isNull());
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1766491357000);
    f.device->lastStatusTime = when;
    QCOMPARE(f.viewModel->LastStatusTime(), when);
}

void tst_KelmPanelViewModel::floodQueuesOneUpdateWithEveryPart() {
    auto device = std::make_shared<FakeKelmDevice>(
        QStringLiteral("Studio A"),
        Testing::MakeDeviceInfo(QStringLiteral("10.77.0.21"), QStringLiteral("41161"),
                                QStringLiteral("Studio A")));
    const auto dispatcher = std::make_shared<Testing::FakeDispatcher>();
    KelmPanelViewModel viewModel(device, dispatcher);
    QStringList seen;
    std::vector<std::uint32_t> meters;
    viewModel.PropertyChanged().Subscribe([&](void*, const Platform::PropertyChangedArgs& args) {
        seen << args->PropertyName;
        meters.push_back(viewModel.MeterLevel());
    });

    std::thread delivery([&] {
        for (int i = 0; i < 100000; ++i) {
            device->RaiseStatusChanged(EStatusPart::Meter);
            if (i % 100 == 0) device->RaiseStatusChanged(EStatusPart::Info);
            if (i % 1000 == 0) device->RaiseStatusChanged(EStatusPart::Settings);
        }
    });
    delivery.join();
    QCOMPARE(dispatcher->Size(), std::size_t(1));

    // The update reads the connection when it runs, not when it was queued.
    device->status.meterLevel = 0x0F4240;
    device->firmwareVersion = QStringLiteral("v4.2");
    dispatcher->RunQueued();
    QCOMPARE(seen, (QStringList{"settings", "meter", "info"}));
    QCOMPARE(meters, (std::vector<std::uint32_t>(3, 0x0F4240)));
    QVERIFY(viewModel.DeviceInfo().contains(QStringLiteral("v4.2")));

    // Nothing stays marked as queued: the next change is queued again, and
    // only what changed since is named.
    seen.clear();
    device->RaiseStatusChanged(EStatusPart::Meter);
    device->RaiseStatusChanged(EStatusPart::Confirmation);
    QCOMPARE(dispatcher->Size(), std::size_t(1));
    dispatcher->RunQueued();
    QCOMPARE(seen, (QStringList{"meter", "confirmation"}));
}

void tst_KelmPanelViewModel::statusDuringTheUpdateQueuesAnother() {
    auto device = std::make_shared<FakeKelmDevice>(
        QStringLiteral("Studio A"),
        Testing::MakeDeviceInfo(QStringLiteral("10.77.0.21"), QStringLiteral("41161"),
                                QStringLiteral("Studio A")));
    const auto dispatcher = std::make_shared<Testing::FakeDispatcher>();
    KelmPanelViewModel viewModel(device, dispatcher);
    int updates = 0;
    viewModel.PropertyChanged().Subscribe([&](void*, const Platform::PropertyChangedArgs&) {
        // A status decoded while the panel is reading this one.
        if (++updates == 1) device->RaiseStatusChanged(EStatusPart::Meter);
    });
    device->RaiseStatusChanged(EStatusPart::Meter);
    dispatcher->RunQueued();
    QCOMPARE(updates, 1);
    QCOMPARE(dispatcher->Size(), std::size_t(1));
    dispatcher->RunQueued();
    QCOMPARE(updates, 2);
    QCOMPARE(dispatcher->Size(), std::size_t(0));
}

// A real connection fed distinct statuses on a thread of its own while the UI
// thread runs its event loop.
void tst_KelmPanelViewModel::floodFromTheDeliveryThreadShowsTheLatestStatus() {
    const QString unit = QStringLiteral("192.168.1.20");
    const QString port = QStringLiteral("41161");
    Testing::EngineRig rig(&ModelImpl::KelmDevice::IsKelmDevice);
    rig.discovery.Report(Testing::EngineMakeRecord(unit));
    const auto device = QCoro::waitFor(ModelImpl::KelmDevice::CreateNew(
        QStringLiteral("Studio A"), unit + u':' + port, &rig.manager));
    QVERIFY(device);
    const auto dispatcher =
        std::make_shared<Testing::FakeDispatcher>(Testing::FakeDispatcher::EMode::Forward);
    auto viewModel = std::make_unique<KelmPanelViewModel>(device, dispatcher);
    std::atomic<int> updates{0};
    std::uint32_t lastMeterSeen = 0;
    viewModel->PropertyChanged().Subscribe([&](void*, const Platform::PropertyChangedArgs& args) {
        QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
        if (args->PropertyName == ViewModels::PanelProperties::METER)
            lastMeterSeen = viewModel->MeterLevel();
        updates.fetch_add(1);
    });

    constexpr int STATUSES = 50000;
    std::atomic<bool> done{false};
    std::thread delivery([&] {
        for (int i = 1; i <= STATUSES; ++i) {
            // Gain 0x40 and meter i (little-endian): every status is a change.
            const QByteArray meter = QByteArray::number(i, 16).rightJustified(6, '0');
            const QByteArray hex =
                "00400000" + meter.mid(4, 2) + meter.mid(2, 2) + meter.mid(0, 2) + "00";
            const QByteArray datagram = Testing::EngineFromUnit("0100", hex.constData());
            rig.communicator.Deliver(datagram, unit, port);
        }
        done = true;
    });
    while (!done.load()) QCoreApplication::processEvents();
    delivery.join();
    QTRY_COMPARE(lastMeterSeen, std::uint32_t(STATUSES));

    QVERIFY2(dispatcher->MaxQueued() <= 1, qPrintable(QString::number(dispatcher->MaxQueued())));
    QVERIFY(updates.load() >= 1);
    QVERIFY(updates.load() <= STATUSES);
    QCOMPARE(viewModel->MeterLevel(), std::uint32_t(STATUSES));
    QCOMPARE(lastMeterSeen, std::uint32_t(STATUSES));
    viewModel->DetachDevice();
    viewModel.reset();
}

void tst_KelmPanelViewModel::compareToByCulture_data() {
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("other");
    QTest::addColumn<int>("sign");
    // By character code B (66) comes before a (97), so the names have to be compared by the rules
    // of the language and not by code.
    QTest::newRow("alpha before Beta") << "alpha"
                                       << "Beta" << -1;
    QTest::newRow("gamma after Beta") << "gamma"
                                      << "Beta" << 1;
    QTest::newRow("equal") << "Studio A"
                           << "Studio A" << 0;
}

void tst_KelmPanelViewModel::compareToByCulture() {
    QFETCH(QString, mine);
    QFETCH(QString, other);
    QFETCH(int, sign);
    auto device = std::make_shared<FakeKelmDevice>(
        mine, Testing::MakeDeviceInfo(QStringLiteral("10.77.0.23"), QStringLiteral("41161"), mine));
    const KelmPanelViewModel viewModel(device);
    // The other panel is another implementation of the interface, so CompareTo cannot count on
    // getting a KelmPanelViewModel.
    const Testing::FakePanelViewModel otherPanel(QStringLiteral("10.77.0.24:41161"), other);
    const int result = viewModel.CompareTo(otherPanel);
    // Only the sign is fixed, so the result is reduced to -1, 0 or 1 before it is compared.
    QCOMPARE((result > 0) - (result < 0), sign);
}

QTEST_GUILESS_MAIN(tst_KelmPanelViewModel)
#include "tst_KelmPanelViewModel.moc"
