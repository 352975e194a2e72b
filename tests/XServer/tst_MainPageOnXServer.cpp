// The main page on a real X server, with the real main view model over
// connections whose control packets the test reads: removing an entry and
// the on-air lock, worked with pointer and key events through the server.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoroTask>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <map>
#include <memory>

#include "Common/Settings.h"
#include "KelmPanelViewModelImpl/KelmPanelViewModel.h"
#include "MainPage/MainPage.h"
#include "MainPage/OnAirLockSwitch.h"
#include "MainViewModelImpl/MainViewModel.h"
#include "ModelImpl/KelmDevice.h"
#include "View/KelmPanel.h"
#include "View/MultimodeButton.h"
#include "support/EngineFakes.h"
#include "support/MemorySettingsStore.h"
#include "support/PageParts.h"
#include "support/XvfbServer.h"

using namespace KelmControl;
using Testing::XvfbServer;
using View::KelmPanel;

namespace {

const QString PORT = QStringLiteral("41161");
constexpr std::uint8_t UNIT_GAIN = 78;

QByteArray StatusDatagram() {
    QByteArray datagram = QByteArray::fromHex("514D204B656C6D0018000100000000000000000000000000");
    datagram[17] = static_cast<char>(UNIT_GAIN);
    return datagram;
}

}  // namespace

class tst_MainPageOnXServer : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<Testing::MemorySettingsStore> m_store;
    std::unique_ptr<Testing::EngineRig> m_rig;
    std::map<QString, std::shared_ptr<ModelImpl::KelmDevice>> m_devices;
    std::unique_ptr<MainViewModelImpl::MainViewModel> m_viewModel;
    std::unique_ptr<MainPage> m_page;

    template <typename T>
    T* Find(const char* name) const {
        T* element = m_page->findChild<T*>(QString::fromLatin1(name));
        if (!element) qFatal("no element %s", name);
        return element;
    }
    static QPoint Centre(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }
    QListView* List() const { return Find<QListView>("deviceList"); }
    QRect Row(int index) const { return List()->visualRect(List()->model()->index(index, 0)); }
    QList<KelmPanel*> Panels() const { return m_page->findChildren<KelmPanel*>(); }

    // Control packets written to the unit at this address, oldest first:
    // whether each changes a setting the unit reported.
    QList<bool> Controls(const QString& address) const {
        QList<bool> changes;
        const auto stream = m_rig->communicator.LastStreamFor(address);
        if (!stream) return changes;
        for (const QByteArray& d : stream->Sent()) {
            if (d.size() != 24 || d[10] != 3) continue;
            changes << (d[16] != 0 || static_cast<std::uint8_t>(d[17]) != UNIT_GAIN || d[18] != 0 ||
                        d[19] != 0);
        }
        return changes;
    }

    // A unit added by its address, ticked by a real click, live.
    void OpenUnit(const QString& address, const QString& name) {
        QCOMPARE(m_viewModel->AddUnitByAddress(address, name), ViewModels::EAddUnitResult::Added);
        const int row = List()->model()->rowCount();
        QTRY_COMPARE(List()->model()->rowCount(), row + 1);
        const int before = int(Panels().size());
        const QRect rect = Row(row);
        QVERIFY(XvfbServer::ClickAt(
            List()->viewport()->mapToGlobal(QPoint(rect.left() + 12, rect.center().y()))));
        QTRY_COMPARE(int(Panels().size()), before + 1);
        m_rig->communicator.Deliver(StatusDatagram(), address, PORT);
        for (KelmPanel* panel : Panels()) {
            if (panel->objectName() != address + QLatin1Char(':') + PORT) continue;
            QTRY_VERIFY(panel->findChild<QWidget*>("gainText")->isEnabled());
        }
    }
    KelmPanel* PanelOf(const QString& address) const {
        for (KelmPanel* panel : Panels()) {
            if (panel->objectName() == address + QLatin1Char(':') + PORT) return panel;
        }
        return nullptr;
    }
    // The context menu of the list's first row by a real right click, and
    // its first entry picked by a real click.
    void PickRemove() {
        const QRect rect = Row(0);
        QVERIFY(XvfbServer::MoveTo(List()->viewport()->mapToGlobal(rect.center())));
        QVERIFY(XvfbServer::Xdo({QStringLiteral("click"), QStringLiteral("3")}));
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = List()->findChild<QMenu*>(QStringLiteral("deviceListMenu"))) &&
                    menu->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QAction* remove = menu->actions().front();
        QVERIFY(remove->isEnabled());
        QVERIFY(XvfbServer::ClickAt(menu->mapToGlobal(menu->actionGeometry(remove).center())));
    }
    // The question, once the X server shows it and it has the keyboard.
    void WaitForQuestion() {
        QTRY_VERIFY(Question());
        QVERIFY(QTest::qWaitForWindowExposed(Question()));
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Question()));
    }
    QMessageBox* Question() const {
        auto* box = m_page->findChild<QMessageBox*>(QStringLiteral("removeUnitQuestion"));
        return box && box->isVisible() ? box : nullptr;
    }

private slots:
    void init() {
        m_store = std::make_shared<Testing::MemorySettingsStore>();
        m_store->Set(Common::Settings::keyMulticastIp, QStringLiteral("239.254.50.123"));
        m_store->Set(Common::Settings::keyMulticastPort, QStringLiteral("6111"));
        Common::Settings::UseStore(m_store);
        m_rig = std::make_unique<Testing::EngineRig>(&ModelImpl::KelmDevice::IsKelmDevice);
        m_viewModel = std::make_unique<MainViewModelImpl::MainViewModel>(
            m_rig->monitor, m_rig->manager,
            [this](QString name, QString id) -> QCoro::Task<ViewModels::PanelViewModelPtr> {
                auto device = co_await ModelImpl::KelmDevice::CreateNew(name, id, &m_rig->manager);
                if (!device) co_return ViewModels::PanelViewModelPtr{};
                m_devices[id] = device;
                co_return std::make_shared<KelmPanelViewModelImpl::KelmPanelViewModel>(device);
            });
        m_page = std::make_unique<MainPage>(Testing::PagePartsWith(
            *m_viewModel, [this](ViewModels::PanelViewModelPtr panel) -> QWidget* {
                return new KelmPanel(std::move(panel), m_viewModel.get());
            }));
        m_page->move(0, 0);
        m_page->resize(1200, 800);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        m_page->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), m_page.get());
    }
    void cleanup() {
        m_page.reset();
        m_viewModel.reset();
        m_devices.clear();
        m_rig.reset();
    }

    // Removing an open unit's entry asks first; the answer Remove closes its
    // panel with it, which then can send nothing more.
    void removingAnOpenUnitAsksAndClosesItsPanel() {
        const QString address = QStringLiteral("10.77.4.1");
        OpenUnit(address, QStringLiteral("Booth 2"));
        PickRemove();
        WaitForQuestion();
        QVERIFY(Question()->text().contains(QStringLiteral("Booth 2")));
        QVERIFY(XvfbServer::ClickAt(Centre(Question()->button(QMessageBox::Cancel))));
        QTRY_VERIFY(!Question());
        QCOMPARE(List()->model()->rowCount(), 1);
        QVERIFY(PanelOf(address));

        PickRemove();
        WaitForQuestion();
        QVERIFY(XvfbServer::Keys({QStringLiteral("Escape")}));
        QTRY_VERIFY(!Question());
        QVERIFY(PanelOf(address));

        PickRemove();
        WaitForQuestion();
        QVERIFY(XvfbServer::ClickAt(
            Centre(Question()->findChild<QAbstractButton*>(QStringLiteral("removeUnitConfirm")))));
        QTRY_VERIFY(!PanelOf(address));
        QTRY_COMPARE(List()->model()->rowCount(), 0);
        QVERIFY(Common::Settings::ManualUnits().empty());
        QCOMPARE(m_viewModel->PanelList().Count(), 0);
        QCOMPARE(Controls(address), QList<bool>{});
    }

    // The press on the list moves the focus out of the gain box; the click
    // that unticks the entry closes the panel, and what was typed goes with it.
    void untickingAfterTypingSendsNothing() {
        const QString address = QStringLiteral("10.77.4.4");
        OpenUnit(address, QStringLiteral("Booth 5"));
        auto* box = PanelOf(address)->findChild<QLineEdit*>("gainText");
        QVERIFY(XvfbServer::ClickAt(Centre(box)));
        QTRY_VERIFY(box->hasFocus());
        QVERIFY(XvfbServer::Keys({QStringLiteral("ctrl+a")}));
        QVERIFY(XvfbServer::Type(QStringLiteral("6")));
        QTRY_COMPARE(box->text(), QString("6"));
        const QRect rect = Row(0);
        QVERIFY(XvfbServer::ClickAt(
            List()->viewport()->mapToGlobal(QPoint(rect.left() + 12, rect.center().y()))));
        QTRY_VERIFY(!PanelOf(address));
        // Whatever was on its way has had the time to go.
        for (int i = 0; i < 20; ++i) {
            m_rig->clock.Advance(5);
            QCoreApplication::processEvents();
        }
        QCOMPARE(Controls(address), QList<bool>{});
    }

    // The right press on the list leaves the gain box; its menu and the
    // question are part of that click. Remove closes the panel and drops the
    // typed figure; Cancel keeps the panel, and the figure goes as the box
    // was left.
    void removingAfterTypingDropsTheTypedGain_data() {
        QTest::addColumn<bool>("remove");
        QTest::newRow("Remove") << true;
        QTest::newRow("Cancel") << false;
    }
    void removingAfterTypingDropsTheTypedGain() {
        QFETCH(bool, remove);
        const QString address = QStringLiteral("10.77.4.5");
        OpenUnit(address, QStringLiteral("Booth 6"));
        auto* box = PanelOf(address)->findChild<QLineEdit*>("gainText");
        QVERIFY(XvfbServer::ClickAt(Centre(box)));
        QTRY_VERIFY(box->hasFocus());
        QVERIFY(XvfbServer::Keys({QStringLiteral("ctrl+a")}));
        QVERIFY(XvfbServer::Type(QStringLiteral("6")));
        QTRY_COMPARE(box->text(), QString("6"));
        PickRemove();
        WaitForQuestion();
        QAbstractButton* answer =
            remove ? Question()->findChild<QAbstractButton*>(QStringLiteral("removeUnitConfirm"))
                   : Question()->button(QMessageBox::Cancel);
        // Nothing went while the menu and the question were open.
        QCOMPARE(Controls(address), QList<bool>{});
        QVERIFY(XvfbServer::ClickAt(Centre(answer)));
        QTRY_VERIFY(!Question());
        if (remove) {
            QTRY_VERIFY(!PanelOf(address));
            for (int i = 0; i < 20; ++i) {
                m_rig->clock.Advance(5);
                QCoreApplication::processEvents();
            }
            QCOMPARE(Controls(address), QList<bool>{});
        } else {
            QVERIFY(QTest::qWaitFor(
                [&] {
                    m_rig->clock.Advance(5);
                    return !Controls(address).isEmpty();
                },
                10000));
            QCOMPARE(Controls(address), QList<bool>{true});
        }
    }

    // The toolbar's switch locks every panel: clicks on their controls send
    // nothing, the presses still do; the shortcut opens it again.
    void theLockSwitchAndItsShortcut() {
        const QString first = QStringLiteral("10.77.4.2");
        const QString second = QStringLiteral("10.77.4.3");
        OpenUnit(first, QStringLiteral("Booth 3"));
        OpenUnit(second, QStringLiteral("Booth 4"));
        auto* lock = Find<QCheckBox>("switchOnAirLock");
        QVERIFY(!lock->isChecked());
        QVERIFY(XvfbServer::ClickAt(lock->mapToGlobal(QPoint(10, lock->height() / 2))));
        QTRY_VERIFY(lock->isChecked());
        QCOMPARE(m_store->Get(OnAirLockSwitch::keyOnAirLock)->toString(), QString("true"));
        for (KelmPanel* panel : Panels()) {
            QVERIFY(panel->IsLocked());
            QVERIFY(panel->findChild<QWidget*>("lockMarker")->isVisible());
        }
        // Clicks on the controls of both panels.
        for (const QString& address : {first, second}) {
            KelmPanel* panel = PanelOf(address);
            for (const char* name : {"programMutes", "talkbackMutes", "manualInputControl"}) {
                auto* box = panel->findChild<QCheckBox*>(QString::fromLatin1(name));
                QVERIFY(XvfbServer::ClickAt(box->mapToGlobal(QPoint(8, box->height() / 2))));
            }
            auto* dial = panel->findChild<QWidget*>("gainDial");
            QVERIFY(XvfbServer::ClickAt(
                dial->mapToGlobal(QPoint(dial->width() - 6, dial->height() / 2))));
            QVERIFY(XvfbServer::Keys({QStringLiteral("Up"), QStringLiteral("Page_Up")}));
        }
        // The press on the second panel, after everything else in X's order.
        auto* press = PanelOf(second)
                          ->findChild<View::MultimodeButton*>("butTalkback")
                          ->findChild<QPushButton*>();
        QVERIFY(XvfbServer::ClickAt(Centre(press)));
        QVERIFY(QTest::qWaitFor(
            [&] {
                m_rig->clock.Advance(5);
                return !Controls(second).isEmpty();
            },
            10000));
        QCOMPARE(Controls(second).front(), false);
        for (bool changed : Controls(second)) QVERIFY(!changed);
        QCOMPARE(Controls(first), QList<bool>{});

        // Ctrl+Shift+L with the focus in a panel's gain box.
        auto* box = PanelOf(first)->findChild<QLineEdit*>("gainText");
        QVERIFY(XvfbServer::ClickAt(Centre(box)));
        QTRY_VERIFY(box->hasFocus());
        QVERIFY(XvfbServer::Keys({QStringLiteral("ctrl+shift+l")}));
        QTRY_VERIFY(!lock->isChecked());
        for (KelmPanel* panel : Panels()) QVERIFY(!panel->IsLocked());
        QCOMPARE(m_store->Get(OnAirLockSwitch::keyOnAirLock)->toString(), QString("false"));
        // Unlocked, a click sends again.
        auto* mutes = PanelOf(first)->findChild<QCheckBox*>("programMutes");
        QVERIFY(XvfbServer::ClickAt(mutes->mapToGlobal(QPoint(8, mutes->height() / 2))));
        QVERIFY(QTest::qWaitFor(
            [&] {
                m_rig->clock.Advance(5);
                return !Controls(first).isEmpty();
            },
            10000));
        QCOMPARE(Controls(first).front(), true);
    }
};

KELM_XVFB_TEST_MAIN(tst_MainPageOnXServer)
#include "tst_MainPageOnXServer.moc"
