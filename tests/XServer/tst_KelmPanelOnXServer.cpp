// The control panel on a real X server, worked with pointer and key events
// that come through the server (XTest), as an operator's do: a press moves
// the focus before anything else sees it. What reaches the unit is read from
// the control packets its connection writes.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoroTask>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "KelmPanelViewModelImpl/KelmPanelViewModel.h"
#include "ModelImpl/KelmDevice.h"
#include "View/Dial.h"
#include "View/KelmPanel.h"
#include "View/MultimodeButton.h"
#include "support/EngineFakes.h"
#include "support/FakeMainViewModel.h"
#include "support/XvfbServer.h"

using namespace KelmControl;
using Testing::XvfbServer;
using View::Dial;
using View::KelmPanel;
using View::MultimodeButton;

namespace {

const QString ADDRESS = QStringLiteral("10.77.3.1");
const QString PORT = QStringLiteral("41161");
// Raw gain 78 reads back as -7.0 dB, which typed means another raw value:
// leaving the box unchanged used to send it.
constexpr std::uint8_t UNIT_GAIN = 78;
// Both pots not limited, so that a pot switch would change a bit.
constexpr std::uint8_t OTHER_FLAGS = 0x11;

QByteArray StatusDatagram(std::uint8_t gain) {
    QByteArray datagram = QByteArray::fromHex("514D204B656C6D0018000100000000000000000000000000");
    datagram[17] = static_cast<char>(gain);
    datagram[19] = static_cast<char>(OTHER_FLAGS);
    return datagram;
}

// One control packet as the unit would read it.
struct Control {
    std::uint8_t inputFlags;
    std::uint8_t gain;
    std::uint8_t buttonFlags;
    std::uint8_t otherFlags;
    bool talkback;
    bool program;
    bool operator==(const Control&) const = default;
    // The operator's settings are as the unit reported them.
    bool Unchanged() const {
        return inputFlags == 0 && gain == UNIT_GAIN && buttonFlags == 0 &&
               otherFlags == OTHER_FLAGS;
    }
};

}  // namespace

class tst_KelmPanelOnXServer : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Testing::EngineRig> m_rig;
    std::shared_ptr<ModelImpl::KelmDevice> m_device;
    std::shared_ptr<KelmPanelViewModelImpl::KelmPanelViewModel> m_viewModel;
    Testing::FakeMainViewModel m_main;
    std::unique_ptr<QWidget> m_window;
    QLineEdit* m_elsewhere = nullptr;
    KelmPanel* m_panel = nullptr;

    template <typename T>
    T* Find(const char* name) const {
        T* part = m_panel->findChild<T*>(QString::fromLatin1(name));
        if (!part) qFatal("no element %s", name);
        return part;
    }
    static QPoint Global(const QWidget* widget, QPoint local) { return widget->mapToGlobal(local); }
    static QPoint Centre(const QWidget* widget) { return Global(widget, widget->rect().center()); }
    // Near the left edge, where a check box or a switch has its mark.
    static QPoint Mark(const QWidget* widget) { return Global(widget, {8, widget->height() / 2}); }

    // Every control packet the connection has written so far.
    QList<Control> Controls() const {
        QList<Control> controls;
        const auto stream = m_rig->communicator.LastStreamFor(ADDRESS);
        if (!stream) return controls;
        for (const QByteArray& d : stream->Sent()) {
            if (d.size() != 24 || d[10] != 3) continue;
            const auto byte = [&d](int i) { return static_cast<std::uint8_t>(d[i]); };
            controls << Control{byte(16),
                                byte(17),
                                byte(18),
                                byte(19),
                                (byte(23) & 0x40) != 0,
                                (byte(23) & 0x80) != 0};
        }
        return controls;
    }
    // Waits for the connection's writes, letting its time run.
    bool WaitForControls(const std::function<bool(const QList<Control>&)>& enough) {
        return QTest::qWaitFor(
            [&] {
                m_rig->clock.Advance(5);
                return enough(Controls());
            },
            10000);
    }
    // X delivers events in order: once the talkback press, sent after the
    // events under test, has reached the unit, everything before it has
    // been handled. Nothing was sent by them if the first control packet is
    // the press's and no packet changes a setting.
    void VerifyNothingSentBeforeThePress() {
        auto* press = Find<MultimodeButton>("butTalkback")->findChild<QPushButton*>();
        QVERIFY(XvfbServer::ClickAt(Centre(press)));
        const bool pressed = WaitForControls([](const QList<Control>& c) {
            for (const Control& control : c)
                if (control.talkback) return true;
            return false;
        });
        const QList<Control> controls = Controls();
        // A change sent before waits for the unit to confirm it, and the press with it.
        QVERIFY2(pressed || !controls.isEmpty(), "the talkback press did not reach the unit");
        QVERIFY2(controls.front().talkback, "something was sent before the press");
        for (const Control& control : controls) {
            QVERIFY2(control.Unchanged(),
                     qPrintable(QStringLiteral("a setting was sent: gain %1, flags %2 %3 %4")
                                    .arg(control.gain)
                                    .arg(control.inputFlags)
                                    .arg(control.buttonFlags)
                                    .arg(control.otherFlags)));
        }
    }
    // Focus into the gain box by a real click, everything in it selected.
    void ClickIntoGainBox() {
        auto* box = Find<QLineEdit>("gainText");
        QVERIFY(XvfbServer::ClickAt(Centre(box)));
        QTRY_VERIFY(box->hasFocus());
        QVERIFY(XvfbServer::Keys({QStringLiteral("ctrl+a")}));
    }

private slots:
    void init() {
        m_rig = std::make_unique<Testing::EngineRig>(&ModelImpl::KelmDevice::IsKelmDevice);
        m_rig->discovery.Report(Testing::EngineMakeRecord(ADDRESS));
        m_device = QCoro::waitFor(ModelImpl::KelmDevice::CreateNew(
            ADDRESS, ADDRESS + QLatin1Char(':') + PORT, &m_rig->manager));
        QVERIFY(m_device);
        m_viewModel = std::make_shared<KelmPanelViewModelImpl::KelmPanelViewModel>(m_device);
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        m_elsewhere = new QLineEdit(m_window.get());
        m_elsewhere->setObjectName("elsewhere");
        layout->addWidget(m_elsewhere);
        m_panel = new KelmPanel(m_viewModel, &m_main, m_window.get());
        layout->addWidget(m_panel);
        // The page takes a closed panel away as the main view model's list does.
        m_main.OnRemove = [this] {
            m_panel->hide();
            m_panel->deleteLater();
            m_panel = nullptr;
        };
        m_window->move(0, 0);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
        m_rig->communicator.Deliver(StatusDatagram(UNIT_GAIN), ADDRESS, PORT);
        QTRY_COMPARE(Find<QLineEdit>("gainText")->text(), QString("-7.0"));
        QTRY_VERIFY(Find<QLineEdit>("gainText")->isEnabled());
        QVERIFY(Controls().isEmpty());
    }
    void cleanup() {
        m_main.OnRemove = nullptr;
        m_main.Removed.clear();
        m_window.reset();
        m_panel = nullptr;
        if (m_viewModel) m_viewModel->DetachDevice();
        m_viewModel.reset();
        m_device.reset();
        m_rig.reset();
    }

    // The harness sees a send: a typed gain and Tab reach the unit.
    void aTypedGainLeavesWithTab() {
        ClickIntoGainBox();
        QVERIFY(XvfbServer::Type(QStringLiteral("6")));
        QVERIFY(XvfbServer::Keys({QStringLiteral("Tab")}));
        QVERIFY(WaitForControls([](const QList<Control>& c) { return !c.isEmpty(); }));
        QCOMPARE(Controls().front().gain, std::uint8_t(170));
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("6.0"));
    }

    void escapeThenTabSendsNothing() {
        ClickIntoGainBox();
        QVERIFY(XvfbServer::Type(QStringLiteral("6")));
        QVERIFY(XvfbServer::Keys({QStringLiteral("Escape"), QStringLiteral("Tab")}));
        VerifyNothingSentBeforeThePress();
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("-7.0"));
    }

    // In and out of the box, by Tab and by clicks elsewhere, changing nothing.
    void leavingTheBoxUnchangedSendsNothing() {
        ClickIntoGainBox();
        QVERIFY(XvfbServer::Keys({QStringLiteral("Tab"), QStringLiteral("shift+Tab")}));
        QVERIFY(XvfbServer::ClickAt(Centre(m_elsewhere)));
        QVERIFY(XvfbServer::ClickAt(Centre(Find<QLineEdit>("gainText"))));
        QVERIFY(XvfbServer::ClickAt(Centre(m_elsewhere)));
        VerifyNothingSentBeforeThePress();
    }

    // The press on the close button is where the focus would leave the box.
    void closingAfterTypingSendsNothing() {
        ClickIntoGainBox();
        QVERIFY(XvfbServer::Type(QStringLiteral("6")));
        QVERIFY(XvfbServer::ClickAt(Centre(Find<QToolButton>("buttonClose"))));
        QTRY_COMPARE(m_main.Removed.size(), std::size_t(1));
        // The panel is gone: the marker is a change made on the connection itself.
        m_device->SetTalkbackState(true);
        QVERIFY(WaitForControls([](const QList<Control>& c) { return !c.isEmpty(); }));
        const QList<Control> controls = Controls();
        QVERIFY(controls.front().talkback);
        for (const Control& control : controls) QVERIFY(control.Unchanged());
    }

    // A click on another control of the panel is leaving the box: the typed
    // gain goes once the click is over, and the click itself does its work.
    void aClickOnAnotherControlTakesTheTypedGain() {
        ClickIntoGainBox();
        QVERIFY(XvfbServer::Type(QStringLiteral("6")));
        QVERIFY(XvfbServer::ClickAt(Mark(Find<QCheckBox>("programMutes"))));
        QVERIFY(WaitForControls([](const QList<Control>& c) {
            return !c.isEmpty() && c.back().gain == 170 && (c.back().buttonFlags & 0x80);
        }));
    }

    // A press on a list opens its popup: the typed gain goes once the popup
    // is closed, and the list's own choice was not made.
    void aListOpenedFromTheBoxTakesTheGainWhenItCloses() {
        ClickIntoGainBox();
        QVERIFY(XvfbServer::Type(QStringLiteral("6")));
        auto* list = Find<QComboBox>("comboInputSel");
        QVERIFY(XvfbServer::ClickAt(Centre(list)));
        QTRY_VERIFY(list->view()->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(list->view()->window()));
        QCOMPARE(Controls(), QList<Control>{});
        QVERIFY(XvfbServer::Keys({QStringLiteral("Escape")}));
        QVERIFY(WaitForControls([](const QList<Control>& c) { return !c.isEmpty(); }));
        QCOMPARE(Controls().front().gain, std::uint8_t(170));
        QCOMPARE(Controls().front().inputFlags, std::uint8_t(0));
    }

    void homeAndEndOnTheDialSendNothing() {
        auto* dial = Find<Dial>("gainDial");
        // The centre of the knob takes the focus and nothing else.
        QVERIFY(XvfbServer::ClickAt(Centre(dial)));
        QTRY_VERIFY(dial->hasFocus());
        QVERIFY(XvfbServer::Keys({QStringLiteral("Home"), QStringLiteral("End"),
                                  QStringLiteral("ctrl+Home"), QStringLiteral("ctrl+End")}));
        VerifyNothingSentBeforeThePress();
    }

    // The dial's ring jumps to where it is clicked: the default, unlocked.
    void aClickOnTheRingTurnsTheKnob() {
        auto* dial = Find<Dial>("gainDial");
        QVERIFY(XvfbServer::ClickAt(Global(dial, {dial->width() - 6, dial->height() / 2})));
        QVERIFY(WaitForControls([](const QList<Control>& c) { return !c.isEmpty(); }));
        QVERIFY(Controls().front().gain != UNIT_GAIN);
    }

    // Every control of a locked panel, worked as an operator would: nothing
    // reaches the unit, and the talkback press still does.
    void aLockedPanelSendsNothingButThePresses() {
        m_panel->SetLocked(true);
        auto* box = Find<QLineEdit>("gainText");
        QVERIFY(XvfbServer::ClickAt(Centre(box)));
        QVERIFY(XvfbServer::Keys({QStringLiteral("ctrl+a")}));
        QVERIFY(XvfbServer::Type(QStringLiteral("6")));
        QVERIFY(XvfbServer::Keys({QStringLiteral("Return"), QStringLiteral("Tab")}));
        auto* dial = Find<Dial>("gainDial");
        QVERIFY(XvfbServer::ClickAt(Global(dial, {dial->width() - 6, dial->height() / 2})));
        QVERIFY(XvfbServer::Keys({QStringLiteral("Up"), QStringLiteral("Page_Up")}));
        for (const char* list : {"comboInputSel", "comboProgramMode", "comboTalkbackMode"}) {
            QVERIFY(XvfbServer::ClickAt(Centre(Find<QComboBox>(list))));
            QVERIFY(XvfbServer::Keys({QStringLiteral("Down"), QStringLiteral("Return")}));
        }
        for (const char* check : {"manualInputControl", "programMutes", "talkbackMutes"})
            QVERIFY(XvfbServer::ClickAt(Mark(Find<QCheckBox>(check))));
        QVERIFY(XvfbServer::Keys({QStringLiteral("space")}));
        // The pot switches are on the settings sub-panel.
        QVERIFY(XvfbServer::ClickAt(Centre(Find<QToolButton>("butDeviceSettings"))));
        QTRY_VERIFY(Find<QWidget>("gridDeviceSettings")->isVisible());
        for (const char* check : {"switchFeedback", "switchCue"})
            QVERIFY(XvfbServer::ClickAt(Mark(Find<QCheckBox>(check))));
        QVERIFY(XvfbServer::ClickAt(Centre(Find<QToolButton>("butDeviceSettings"))));
        QTRY_VERIFY(Find<QWidget>("gridInput")->isVisible());
        VerifyNothingSentBeforeThePress();
        QCOMPARE(box->text(), QString("-7.0"));
    }
};

KELM_XVFB_TEST_MAIN(tst_KelmPanelOnXServer)
#include "tst_KelmPanelOnXServer.moc"
