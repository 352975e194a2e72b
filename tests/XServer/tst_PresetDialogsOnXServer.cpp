// A preset picked from the presets button on a real X server: the question
// comes first, and only Apply sends. The unit is a connection whose control
// packets the test reads.
#include <QApplication>
#include <QCoroTask>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <memory>

#include "ModelImpl/KelmDevice.h"
#include "Services/UnitSnapshot.h"
#include "View/PresetDialogs.h"
#include "View/PresetMenuButton.h"
#include "support/EngineFakes.h"
#include "support/XvfbServer.h"

using namespace KelmControl;
using Testing::XvfbServer;

namespace {

const QString ADDRESS = QStringLiteral("10.77.5.1");
const QString PORT = QStringLiteral("41161");

QByteArray StatusDatagram() {
    // Line, raw gain 0 (-18 dB), both pots limited.
    return QByteArray::fromHex("514D204B656C6D0018000100000000000000000000000000");
}

}  // namespace

class tst_PresetDialogsOnXServer : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Testing::EngineRig> m_rig;
    std::shared_ptr<ModelImpl::KelmDevice> m_device;
    std::unique_ptr<QWidget> m_window;
    View::PresetMenuButton* m_button = nullptr;
    Model::SettingsChange m_preset;

    static QPoint Centre(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }
    // The gain bytes of the control packets written so far.
    QList<int> SentGains() const {
        QList<int> gains;
        const auto stream = m_rig->communicator.LastStreamFor(ADDRESS);
        if (!stream) return gains;
        for (const QByteArray& d : stream->Sent()) {
            if (d.size() == 24 && d[10] == 3) gains << static_cast<std::uint8_t>(d[17]);
        }
        return gains;
    }
    QMessageBox* Question() const {
        auto* box = m_window->findChild<QMessageBox*>(QStringLiteral("presetQuestion"));
        return box && box->isVisible() ? box : nullptr;
    }
    // The preset picked from the button's menu with real clicks. The menu
    // runs a loop of its own until it closes: the click on its entry is made
    // from inside that loop.
    void PickPreset() {
        QMenu* menu = m_button->findChild<QMenu*>(QStringLiteral("presetMenu"));
        QTimer pick;
        pick.setInterval(20);
        connect(&pick, &QTimer::timeout, this, [&] {
            if (!menu->isVisible() || menu->actions().isEmpty() || !menu->windowHandle() ||
                !menu->windowHandle()->isExposed())
                return;
            pick.stop();
            XvfbServer::ClickAt(
                menu->mapToGlobal(menu->actionGeometry(menu->actions().front()).center()));
        });
        pick.start();
        QVERIFY(XvfbServer::ClickAt(Centre(m_button)));
        QTRY_VERIFY(Question());
        QVERIFY(QTest::qWaitForWindowExposed(Question()));
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Question()));
    }
    // A change made on the connection itself, after the events under test.
    void VerifyNothingSent() {
        m_device->SetTalkbackState(true);
        QVERIFY(QTest::qWaitFor(
            [&] {
                m_rig->clock.Advance(5);
                return !SentGains().isEmpty();
            },
            10000));
        for (int gain : SentGains()) QCOMPARE(gain, 0);
    }

private slots:
    void init() {
        m_rig = std::make_unique<Testing::EngineRig>(&ModelImpl::KelmDevice::IsKelmDevice);
        m_rig->discovery.Report(Testing::EngineMakeRecord(ADDRESS));
        m_device = QCoro::waitFor(ModelImpl::KelmDevice::CreateNew(
            QStringLiteral("Booth 2"), ADDRESS + QLatin1Char(':') + PORT, &m_rig->manager));
        QVERIFY(m_device);
        m_rig->communicator.Deliver(StatusDatagram(), ADDRESS, PORT);
        QTRY_VERIFY(m_device->Status().IsValid());
        m_preset = {};
        m_preset.InputGain = 200;
        m_preset.InputType = Model::EInputSel::Mic;

        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        View::PresetMenuButton::Actions actions;
        actions.List = [] { return QStringList{QStringLiteral("Night show")}; };
        // As the window's presets button does: the question, then the change.
        actions.Apply = [this](const QString& name) {
            const auto now = Services::UnitSnapshot::Of(*m_device).PresetSettings();
            View::AskToApplyPreset(
                m_window.get(), name,
                View::PresetChangesText(m_preset, {View::PresetTarget{m_device->Name(), now}}),
                [this] { m_device->ApplyChange(m_preset); });
        };
        m_button = new View::PresetMenuButton(std::move(actions), QStringLiteral("Presets"),
                                              m_window.get());
        layout->addWidget(m_button);
        m_window->move(0, 0);
        m_window->resize(400, 300);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
    }
    void cleanup() {
        m_window.reset();
        if (m_device) m_device->Detach();
        m_device.reset();
        m_rig.reset();
    }

    void theQuestionNamesWhatChanges() {
        PickPreset();
        QVERIFY2(Question()->text().endsWith(
                     QString::fromUtf8("Booth 2: gain -18.0 → +10.2 dB, input Line → Mic")),
                 qPrintable(Question()->text()));
        QVERIFY(XvfbServer::Keys({QStringLiteral("Escape")}));
        QTRY_VERIFY(!Question());
        VerifyNothingSent();
    }

    // Every answer but Apply sends nothing; Enter takes the default, Cancel.
    void onlyApplySends_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("Cancel clicked") << "cancel";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("Enter") << "Return";
    }
    void onlyApplySends() {
        QFETCH(QString, answer);
        PickPreset();
        if (answer == "cancel") {
            QVERIFY(XvfbServer::ClickAt(Centre(Question()->button(QMessageBox::Cancel))));
        } else {
            QVERIFY(XvfbServer::Keys({answer}));
        }
        QTRY_VERIFY(!Question());
        VerifyNothingSent();
    }

    void applySends() {
        PickPreset();
        QVERIFY(XvfbServer::ClickAt(
            Centre(Question()->findChild<QPushButton*>(QStringLiteral("presetApply")))));
        QVERIFY(QTest::qWaitFor(
            [&] {
                m_rig->clock.Advance(5);
                return !SentGains().isEmpty();
            },
            10000));
        QCOMPARE(SentGains().front(), 200);
    }
};

KELM_XVFB_TEST_MAIN(tst_PresetDialogsOnXServer)
#include "tst_PresetDialogsOnXServer.moc"
