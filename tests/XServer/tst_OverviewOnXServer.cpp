// The overview, the shortcuts between panels and the panels kept across a
// restart, on a real X server with the real main view model over connections
// whose control packets the test reads; worked with pointer and key events
// through the server. None of it may send a control packet.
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
#include "MainPage/OpenPanelMemory.h"
#include "MainPage/OverviewPanel.h"
#include "MainPage/OverviewTile.h"
#include "MainViewModelImpl/MainViewModel.h"
#include "ModelImpl/KelmDevice.h"
#include "View/FocusRing.h"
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

class tst_OverviewOnXServer : public QObject {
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
    void MakePage() {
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
        m_page->resize(1400, 900);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        m_page->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), m_page.get());
    }
    static QString Address(int i) { return QStringLiteral("10.77.5.%1").arg(i + 1); }
    // Every unit's control packets: none may have been sent.
    void NothingSent(int units) const {
        for (int i = 0; i < units; ++i) QCOMPARE(Controls(Address(i)), QList<bool>{});
    }
    // The panel holding the focus, by its index in the page's panel order.
    int FocusedPanel() const {
        QWidget* focus = QApplication::focusWidget();
        const auto& panels = m_viewModel->PanelList();
        for (int i = 0; i < panels.Count(); ++i) {
            KelmPanel* panel = PanelOf(panels[i]->Id().section(u':', 0, 0));
            if (panel && focus && panel->isAncestorOf(focus)) return i;
        }
        return -1;
    }

private slots:
    void init() {
        m_store = std::make_shared<Testing::MemorySettingsStore>();
        m_store->Set(Common::Settings::keyMulticastIp, QStringLiteral("239.254.50.123"));
        m_store->Set(Common::Settings::keyMulticastPort, QStringLiteral("6111"));
        Common::Settings::UseStore(m_store);
        m_rig = std::make_unique<Testing::EngineRig>(&ModelImpl::KelmDevice::IsKelmDevice);
        MakePage();
    }
    void cleanup() {
        m_page.reset();
        m_viewModel.reset();
        m_devices.clear();
        m_rig.reset();
    }

    // Twelve units in the overview: a tile each with the unit's state; a
    // real click on a tile shows the full panels with the focus in that
    // unit's, and nothing reaches a unit.
    void theOverviewOfTwelveUnits() {
        for (int i = 0; i < 12; ++i) OpenUnit(Address(i), QStringLiteral("Booth %1").arg(i + 1));
        auto* overviewSwitch = Find<QAbstractButton>("switchOverview");
        QVERIFY(XvfbServer::ClickAt(Centre(overviewSwitch)));
        auto* overview = Find<OverviewPanel>("overviewPanel");
        QTRY_VERIFY(overview->isVisible());
        QVERIFY(!Find<QWidget>("panelScroll")->isVisible());
        QCOMPARE(overview->TileCount(), 12);
        for (int i = 0; i < 12; ++i) {
            OverviewTile* tile = overview->TileAt(i);
            QCOMPARE(tile->ShownName(), m_viewModel->PanelList()[i]->Name());
            QVERIFY(tile->ShowsAlive());
            QVERIFY(tile->isVisible());
        }
        // Ctrl+Shift+O leaves it and comes back.
        QVERIFY(XvfbServer::Keys({QStringLiteral("ctrl+shift+o")}));
        QTRY_VERIFY(!overview->isVisible());
        QVERIFY(XvfbServer::Keys({QStringLiteral("ctrl+shift+o")}));
        QTRY_VERIFY(overview->isVisible());

        OverviewTile* seventh = overview->TileAt(6);
        const QString id = seventh->Id();
        QTRY_VERIFY(!seventh->visibleRegion().isEmpty());
        QVERIFY(XvfbServer::ClickAt(Centre(seventh)));
        QTRY_VERIFY(!overview->isVisible());
        QVERIFY(Find<QWidget>("panelScroll")->isVisible());
        QTRY_COMPARE(FocusedPanel(), 6);
        QCOMPARE(m_viewModel->PanelList()[6]->Id(), id);
        // The ring is around the control that has the focus, in the accent colour.
        auto* ring = m_page->findChild<View::FocusRing*>();
        QVERIFY(ring);
        QTRY_COMPARE(ring->Target(), QApplication::focusWidget());
        QVERIFY(ring->isVisible());
        QVERIFY(ring->width() >= QApplication::focusWidget()->width() + 2 * 2);
        const QImage shot = m_page->grab().toImage();
        const QPoint edge = ring->geometry().topLeft() + QPoint(ring->width() / 2, 0);
        QCOMPARE(shot.pixelColor(edge), m_page->palette().color(QPalette::Highlight));
        QCOMPARE(shot.pixelColor(edge + QPoint(0, 1)), m_page->palette().color(QPalette::Highlight));
        NothingSent(12);
    }

    // Big tallies: the same tiles, large.
    void bigTalliesAreTheOverviewLarge() {
        for (int i = 0; i < 3; ++i) OpenUnit(Address(i), QStringLiteral("Studio %1").arg(i + 1));
        auto* overview = Find<OverviewPanel>("overviewPanel");
        QVERIFY(XvfbServer::ClickAt(Centre(Find<QAbstractButton>("switchOverview"))));
        QTRY_VERIFY(overview->isVisible());
        const int before = overview->TileAt(0)->height();
        QVERIFY(XvfbServer::ClickAt(Centre(Find<QAbstractButton>("switchBigTally"))));
        QTRY_VERIFY(overview->TileAt(0)->IsBig());
        QTRY_VERIFY(overview->TileAt(0)->height() > 2 * before);
        NothingSent(3);
    }

    // Ctrl+1…9 and Ctrl+Tab / Ctrl+Shift+Tab go between panels in reading
    // order, from wherever the focus is; Ctrl+F finds a unit in the list.
    void theShortcutsGoBetweenPanels() {
        for (int i = 0; i < 5; ++i) OpenUnit(Address(i), QStringLiteral("Booth %1").arg(i + 1));
        QVERIFY(XvfbServer::Keys({QStringLiteral("ctrl+3")}));
        QTRY_COMPARE(FocusedPanel(), 2);
        QVERIFY(XvfbServer::Keys({QStringLiteral("ctrl+1")}));
        QTRY_COMPARE(FocusedPanel(), 0);
        QVERIFY(XvfbServer::Keys({QStringLiteral("ctrl+Tab")}));
        QTRY_COMPARE(FocusedPanel(), 1);
        QVERIFY(XvfbServer::Keys({QStringLiteral("ctrl+shift+Tab")}));
        QTRY_COMPARE(FocusedPanel(), 0);
        QVERIFY(XvfbServer::Keys({QStringLiteral("ctrl+shift+Tab")}));
        QTRY_COMPARE(FocusedPanel(), 4);
        QVERIFY(XvfbServer::Keys({QStringLiteral("ctrl+Tab")}));
        QTRY_COMPARE(FocusedPanel(), 0);
        // No sixth panel: the focus stays.
        QVERIFY(XvfbServer::Keys({QStringLiteral("ctrl+2"), QStringLiteral("ctrl+9")}));
        QTRY_COMPARE(FocusedPanel(), 1);
        // From the gain box too, where a typed value is left alone.
        auto* box = PanelOf(Address(3))->findChild<QLineEdit*>("gainText");
        QVERIFY(XvfbServer::ClickAt(Centre(box)));
        QTRY_VERIFY(box->hasFocus());
        QVERIFY(XvfbServer::Keys({QStringLiteral("ctrl+Tab")}));
        QTRY_COMPARE(FocusedPanel(), 4);

        QVERIFY(XvfbServer::Keys({QStringLiteral("ctrl+f")}));
        auto* find = Find<QLineEdit>("findUnit");
        QTRY_VERIFY(find->hasFocus());
        QVERIFY(XvfbServer::Type(QStringLiteral("oth 4")));
        QTRY_COMPARE(List()->currentIndex().row(), 3);
        QVERIFY(XvfbServer::Keys({QStringLiteral("Return")}));
        QTRY_VERIFY(List()->hasFocus());
        NothingSent(5);
    }

    // Ctrl+Q closes the window as its close button does.
    void ctrlQClosesTheWindow() {
        OpenUnit(Address(0), QStringLiteral("Booth 1"));
        QVERIFY(XvfbServer::Keys({QStringLiteral("ctrl+q")}));
        QTRY_VERIFY(!m_page->isVisible());
        NothingSent(1);
    }

    // The open panels come back in the next run, once their units are
    // listed; closing one forgets it; nothing but the info requests is sent.
    void openPanelsAreKeptAcrossARestart() {
        for (int i = 0; i < 4; ++i) OpenUnit(Address(i), QStringLiteral("Booth %1").arg(i + 1));
        // The fourth is closed by unticking it: forgotten.
        const QRect rect = Row(3);
        // Not a double click with the tick that opened it.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        QVERIFY(XvfbServer::ClickAt(
            List()->viewport()->mapToGlobal(QPoint(rect.left() + 12, rect.center().y()))));
        QTRY_COMPARE(m_viewModel->PanelList().Count(), 3);
        QVERIFY(XvfbServer::Keys({QStringLiteral("ctrl+q")}));
        QTRY_VERIFY(!m_page->isVisible());
        // The run ends as the application's does: the panels close after the window.
        m_page.reset();
        m_viewModel.reset();
        m_devices.clear();
        m_rig = std::make_unique<Testing::EngineRig>(&ModelImpl::KelmDevice::IsKelmDevice);
        QVERIFY(m_store->Get(OpenPanelMemory::keyOpenPanels));
        MakePage();
        // The units added by address are listed at once; their panels follow.
        QTRY_COMPARE(m_viewModel->PanelList().Count(), 3);
        QStringList open;
        for (int i = 0; i < 3; ++i) open << m_viewModel->PanelList()[i]->Id();
        open.sort();
        QCOMPARE(open, (QStringList{Address(0) + ":" + PORT, Address(1) + ":" + PORT,
                                    Address(2) + ":" + PORT}));
        for (int i = 0; i < 4; ++i) QCOMPARE(Controls(Address(i)), QList<bool>{});
    }
};

KELM_XVFB_TEST_MAIN(tst_OverviewOnXServer)
#include "tst_OverviewOnXServer.moc"
