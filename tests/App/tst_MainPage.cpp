#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <memory>

#include "Common/Settings.h"
#include "MainPage.h"
#include "Platform/DnssdBackendChoice.h"
#include "Platform/PackageVersion.h"
#include "Platform/ResourceLoader.h"
#include "SplitView.h"
#include "support/MemorySettingsStore.h"
#include "support/ShellFakes.h"

using namespace KelmControl;
using Testing::ShellFakeMainViewModel;

namespace {

// Expected texts are looked up by key as the page's are, so rewording a resource does not break
// the tests.
QString Resource(const char* key) {
    return Platform::ResourceLoader::GetString(QString::fromLatin1(key));
}

// Gives the status line for a number of units: 0 takes the text for none, while 3 puts "3" in
// place of {0}. One unit takes the same form as three.
QString CountText(int count) {
    return count == 0
               ? Resource("No devices")
               : Resource("X devices").replace(QStringLiteral("{0}"), QString::number(count));
}

// A panel view stands for its panel view model by the unit id as object name;
// its two boxes stand for the panel's controls.
QWidget* MakePanelView(ViewModels::PanelViewModelPtr viewModel) {
    auto* view = new QWidget;
    view->setObjectName(viewModel->Id());
    auto* layout = new QVBoxLayout(view);
    // Both boxes take the Tab key and have names that repeat in each panel, so a stop is told
    // apart by panel and box together.
    for (const char* control : {"first", "second"}) {
        auto* box = new QLineEdit(viewModel->Name());
        box->setObjectName(QString::fromLatin1(control));
        layout->addWidget(box);
    }
    return view;
}

}  // namespace

class tst_MainPage : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<Testing::MemorySettingsStore> m_store;
    std::unique_ptr<ShellFakeMainViewModel> m_viewModel;
    std::unique_ptr<MainPage> m_page;

    template <typename T>
    T* Find(const char* name) const {
        T* element = m_page->findChild<T*>(QString::fromLatin1(name));
        if (!element) qFatal("no element %s", name);
        return element;
    }
    QLabel* TextStatus() const { return Find<QLabel>("textStatus"); }
    QListWidget* DeviceList() const { return Find<QListWidget>("deviceList"); }
    QCheckBox* Row(int index) const {
        QListWidget* list = DeviceList();
        return qobject_cast<QCheckBox*>(list->itemWidget(list->item(index)));
    }
    void Click(const char* name) const {
        QTest::mouseClick(Find<QAbstractButton>(name), Qt::LeftButton);
    }
    // The check box's indicator, on the left edge of the row.
    void ClickRow(int index) const {
        QCheckBox* row = Row(index);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(8, row->height() / 2));
    }
    QString RowText(int index) const { return Row(index)->text(); }
    // Hovers the row and gives the tooltip as the operator reads it.
    QString ShownToolTip(int index) const {
        QListWidget* list = DeviceList();
        const QRect rect = list->visualRect(list->model()->index(index, 0));
        QWidget* target = list->viewport()->childAt(rect.center());
        if (!target) target = list->viewport();
        const QPoint local = target->mapFrom(list->viewport(), rect.center());
        QTest::mouseMove(target, local);
        QHelpEvent help(QEvent::ToolTip, local, target->mapToGlobal(local));
        QApplication::sendEvent(target, &help);
        if (!QToolTip::isVisible()) return QStringLiteral("(no tooltip)");
        QTextDocument document;
        if (Qt::mightBeRichText(QToolTip::text())) {
            document.setHtml(QToolTip::text());
        } else {
            document.setPlainText(QToolTip::text());
        }
        const QString text = document.toPlainText();
        QToolTip::hideText();
        return text;
    }
    bool PaneIsOpen() const { return !Find<QWidget>("hyperSmall")->isVisible(); }
    QStringList PanelIds() const {
        QStringList ids;
        QLayout* layout = Find<QWidget>("devicePanels")->layout();
        for (int i = 0; i < layout->count(); ++i) ids << layout->itemAt(i)->widget()->objectName();
        return ids;
    }
    void OpenSettings() const {
        Click("buttonSettings");
        QVERIFY(Find<QWidget>("panelSettings")->isVisible());
    }

private slots:
    void init() {
        m_store = std::make_shared<Testing::MemorySettingsStore>();
        m_store->Set(Common::Settings::keyMulticastIp, QStringLiteral("239.254.50.123"));
        m_store->Set(Common::Settings::keyMulticastPort, QStringLiteral("6111"));
        Common::Settings::UseStore(m_store);
        m_viewModel = std::make_unique<ShellFakeMainViewModel>();
        m_page = std::make_unique<MainPage>(*m_viewModel, &MakePanelView);
        m_page->resize(900, 600);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    }

    void cleanup() {
        m_page.reset();
        m_viewModel.reset();
    }

    void loadingActivatesAndShowsTheStoredSettings() {
        QCOMPARE(m_viewModel->ActivateCalls, 1);
        QCOMPARE(Find<QLineEdit>("textMulticastIp")->text(), QStringLiteral("239.254.50.123"));
        QCOMPARE(Find<QLineEdit>("textMulticastPort")->text(), QStringLiteral("6111"));
        const QString version = QStringLiteral("%1 v%2.%3.%4.%5")
                                    .arg(QString::fromLatin1(Platform::PackageVersion::DisplayName))
                                    .arg(Platform::PackageVersion::Major)
                                    .arg(Platform::PackageVersion::Minor)
                                    .arg(Platform::PackageVersion::Build)
                                    .arg(Platform::PackageVersion::Revision);
        QCOMPARE(Find<QLabel>("textVersion")->text(), version);
    }

    void unloadingDeactivatesAndUnbinds() {
        m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"), QStringLiteral("Alpha"));
        QCOMPARE(DeviceList()->count(), 1);
        m_page->hide();
        QCOMPARE(m_viewModel->DeactivateCalls, 1);
        QCOMPARE(DeviceList()->count(), 0);
        // The panel list is no longer followed.
        m_viewModel->PanelList().Add(std::make_shared<Testing::FakePanelViewModel>(
            QStringLiteral("10.0.0.1:41161"), QStringLiteral("Alpha")));
        QCOMPARE(PanelIds(), QStringList());
        // The device count still is.
        m_viewModel->AddDevice(QStringLiteral("10.0.0.2:41161"), QStringLiteral("Bravo"));
        QCOMPARE(TextStatus()->text(), CountText(2));
    }

    void deviceCount_data() {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("one") << QStringList{QStringLiteral("Alpha")};
        QTest::newRow("three") << QStringList{QStringLiteral("Alpha"), QStringLiteral("Bravo"),
                                              QStringLiteral("Charlie")};
    }
    void deviceCount() {
        QFETCH(QStringList, names);
        QCOMPARE(TextStatus()->text(), CountText(0));
        for (int i = 0; i < names.size(); ++i) {
            m_viewModel->AddDevice(QStringLiteral("10.0.0.%1:41161").arg(i + 1), names[i]);
        }
        QCOMPARE(TextStatus()->text(), CountText(static_cast<int>(names.size())));
        QCOMPARE(DeviceList()->count(), names.size());
        for (int i = 0; i < names.size(); ++i) QCOMPARE(Row(i)->text(), names[i]);
        if (!names.isEmpty()) {
            m_viewModel->ItemList().RemoveAt(0);
            QCOMPARE(TextStatus()->text(), CountText(static_cast<int>(names.size()) - 1));
        }
    }

    void countUpdatesSilentlyWhileSettingsAreOpen_data() {
        QTest::addColumn<QString>("closeWith");
        QTest::newRow("settings button") << QStringLiteral("buttonSettings");
        QTest::newRow("pane closes") << QStringLiteral("buttonPanel");
    }
    void countUpdatesSilentlyWhileSettingsAreOpen() {
        QFETCH(QString, closeWith);
        OpenSettings();
        QCOMPARE(TextStatus()->text(), Resource("SettingsText"));
        QVERIFY(!DeviceList()->isVisible());
        m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"), QStringLiteral("Alpha"));
        // The count has changed underneath, but the settings title stays until the settings close.
        QCOMPARE(TextStatus()->text(), Resource("SettingsText"));
        Click(closeWith.toLatin1().constData());
        // The text is compared, not whether it is visible, because in the row that closes the pane
        // the label is hidden.
        QCOMPARE(TextStatus()->text(), CountText(1));
        QVERIFY(DeviceList()->isVisible());
        QVERIFY(!Find<QWidget>("panelSettings")->isVisible());
    }

    void tickingAddsAndUntickingRemovesExactlyThatPanel() {
        m_viewModel->AddDevice(QStringLiteral("10.0.0.2:41161"), QStringLiteral("Bravo"));
        m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"), QStringLiteral("Alpha"));
        m_viewModel->AddDevice(QStringLiteral("10.0.0.3:41161"), QStringLiteral("Charlie"));
        // Rows follow the view model's order: Alpha, Bravo, Charlie.
        QCOMPARE(Row(1)->text(), QStringLiteral("Bravo"));

        ClickRow(1);
        QCOMPARE(m_viewModel->Selections.size(), std::size_t{1});
        QCOMPARE(m_viewModel->Selections.back()->Id(), QStringLiteral("10.0.0.2:41161"));
        QCOMPARE(PanelIds(), QStringList{QStringLiteral("10.0.0.2:41161")});

        ClickRow(2);
        ClickRow(0);
        // Alpha sorts in front of Bravo in the panel list; the views follow.
        QCOMPARE(PanelIds(),
                 (QStringList{QStringLiteral("10.0.0.1:41161"), QStringLiteral("10.0.0.2:41161"),
                              QStringLiteral("10.0.0.3:41161")}));

        ClickRow(1);
        QVERIFY(!Row(1)->isChecked());
        QCOMPARE(PanelIds(),
                 (QStringList{QStringLiteral("10.0.0.1:41161"), QStringLiteral("10.0.0.3:41161")}));
        QVERIFY(m_viewModel->PanelFor(QStringLiteral("10.0.0.2:41161")) == nullptr);
    }

    // Tab walks the panels in the order they are shown, whatever the order they opened in.
    void tabFollowsThePanelOrder() {
        m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"), QStringLiteral("Alpha"));
        m_viewModel->AddDevice(QStringLiteral("10.0.0.2:41161"), QStringLiteral("Bravo"));
        m_viewModel->AddDevice(QStringLiteral("10.0.0.3:41161"), QStringLiteral("Charlie"));
        // Opened from last to first, which is the reverse of the order shown. Qt's own focus chain
        // follows creation, so without further work Tab would walk the panels backwards.
        ClickRow(2);
        ClickRow(1);
        ClickRow(0);
        QCOMPARE(PanelIds(),
                 (QStringList{QStringLiteral("10.0.0.1:41161"), QStringLiteral("10.0.0.2:41161"),
                              QStringLiteral("10.0.0.3:41161")}));
        // Looks inside one panel, because each panel has boxes with the same two names and a
        // search of the whole page would find just the first.
        const auto box = [&](const char* panel, const char* control) {
            return Find<QWidget>("devicePanels")
                ->findChild<QWidget*>(QString::fromLatin1(panel))
                ->findChild<QLineEdit*>(QString::fromLatin1(control));
        };
        box("10.0.0.1:41161", "first")->setFocus();
        QStringList visited;
        // Three panels with two boxes make six stops. The first one already has the focus, so five
        // keys visit the rest.
        for (int i = 0; i < 5; ++i) {
            // The key is sent to whatever has the focus now, so each step starts where the last
            // one ended.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            visited << focus->parentWidget()->objectName() + u'/' + focus->objectName();
        }
        QCOMPARE(visited, (QStringList{QStringLiteral("10.0.0.1:41161/second"),
                                       QStringLiteral("10.0.0.2:41161/first"),
                                       QStringLiteral("10.0.0.2:41161/second"),
                                       QStringLiteral("10.0.0.3:41161/first"),
                                       QStringLiteral("10.0.0.3:41161/second")}));
    }

    // The check box has written Selected by the time the view model is asked.
    void clickWritesSelectedBeforeTheViewModelIsAsked() {
        auto item =
            m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"), QStringLiteral("Alpha"));
        // Filled in by a property change that arrives while the view model has not been asked yet.
        // Were the order the other way round, Selections would not be empty any more, this would
        // stay without a value and the comparison would fail.
        std::optional<bool> seen;
        auto subscription =
            item->PropertyChanged().Subscribe([&](void*, const Platform::PropertyChangedArgs&) {
                if (m_viewModel->Selections.empty()) seen = item->Selected();
            });
        ClickRow(0);
        QCOMPARE(seen, std::optional<bool>(true));
        QCOMPARE(m_viewModel->Selections.back()->Selected(), std::optional<bool>(true));
        // The callback captures local variables by reference, so it must not stay subscribed after
        // the test returns.
        item->PropertyChanged().Unsubscribe(subscription);
    }

    void aHintShowsWhileNoPanelIsOpen() {
        m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"), QStringLiteral("Alpha"));
        QLabel* hint = Find<QLabel>("textNoPanels");
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->text(), Platform::ResourceLoader::GetString(QStringLiteral("NoPanelsText")));
        ClickRow(0);
        QCOMPARE(PanelIds(), QStringList{QStringLiteral("10.0.0.1:41161")});
        QVERIFY(!hint->isVisible());
        // A second click unticks the row and closes the panel, and the hint must come back, not
        // just start out visible.
        ClickRow(0);
        QCOMPARE(PanelIds(), QStringList());
        QVERIFY(hint->isVisible());
    }

    void keyboardMovesAndTicks() {
        m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"), QStringLiteral("Alpha"));
        m_viewModel->AddDevice(QStringLiteral("10.0.0.2:41161"), QStringLiteral("Bravo"));
        DeviceList()->setFocus();
        DeviceList()->setCurrentRow(0);
        QTest::keyClick(DeviceList(), Qt::Key_Down);
        QTest::keyClick(DeviceList(), Qt::Key_Space);
        QVERIFY(!Row(0)->isChecked());
        QVERIFY(Row(1)->isChecked());
        QCOMPARE(PanelIds(), QStringList{QStringLiteral("10.0.0.2:41161")});
        QTest::keyClick(DeviceList(), Qt::Key_Space);
        QCOMPARE(PanelIds(), QStringList());
    }

    void itemNotificationsSetTheCheckBox_data() {
        QTest::addColumn<int>("selected");  // -1: no value
        QTest::addColumn<int>("state");
        QTest::newRow("ticked") << 1 << int(Qt::Checked);
        QTest::newRow("no value") << -1 << int(Qt::PartiallyChecked);
    }
    void itemNotificationsSetTheCheckBox() {
        QFETCH(int, selected);
        QFETCH(int, state);
        auto item =
            m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"), QStringLiteral("Alpha"));
        item->SetSelected(selected < 0 ? std::nullopt : std::optional<bool>(selected == 1));
        QCOMPARE(int(Row(0)->checkState()), state);
        item->SetSelected(false);
        QCOMPARE(Row(0)->checkState(), Qt::Unchecked);
        // Nothing was asked of the view model: only the operator's click does that.
        QVERIFY(m_viewModel->Selections.empty());
    }

    void compactPaneShowsTheNameAsTooltip() {
        m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"), QStringLiteral("Alpha"));
        Click("buttonPanel");
        QVERIFY(!PaneIsOpen());
        QVERIFY(!TextStatus()->isVisible());
        // The row gives no name in the compact pane, so the tooltip is the one place left to read
        // it.
        QCOMPARE(RowText(0), QString());
        QCOMPARE(ShownToolTip(0), QStringLiteral("Alpha"));
        // The state is stored with each toggle, not when the page closes: false here, and true
        // after the second click.
        QCOMPARE(m_store->Get(MainPage::keyPaneOpen), std::optional<QVariant>(false));
        Click("buttonPanel");
        QVERIFY(PaneIsOpen());
        QCOMPARE(RowText(0), QStringLiteral("Alpha"));
        QCOMPARE(m_store->Get(MainPage::keyPaneOpen), std::optional<QVariant>(true));
    }

    // Names come from the network: markup in them is text, never an image
    // to load or a heading to render.
    void namesShowAsWritten_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("image") << "<img src='/dev/zero'>"
                               << "<img src='/dev/zero'>";
        QTest::newRow("heading") << "<h1 style='font-size:60px'>BIG</h1>"
                                 << "<h1 style='font-size:60px'>BIG</h1>";
        QTest::newRow("ampersand") << "Tom & Jerry"
                                   << "Tom & Jerry";
        QTest::newRow("two spaces") << "Booth  B"
                                    << "Booth  B";
        QTest::newRow("override") << QString::fromUtf8("Studio \u202EA")
                                  << "Studio <U+202E>A";
    }
    void namesShowAsWritten() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"), name);
        QCOMPARE(RowText(0), shown);
        Click("buttonPanel");
        QVERIFY(!PaneIsOpen());
        QCOMPARE(ShownToolTip(0), shown);
    }

    void paneStateIsRestored() {
        Click("buttonPanel");
        // The old page is destroyed before the new one is built, so the closed pane can come only
        // from the store, which both share.
        m_page.reset();
        m_page = std::make_unique<MainPage>(*m_viewModel, &MakePanelView);
        m_page->show();
        QVERIFY(!PaneIsOpen());
    }

    void apply_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("failNotification");
        QTest::addColumn<QString>("storedIp");
        QTest::addColumn<QString>("storedPort");
        QTest::addColumn<int>("notified");
        QTest::addColumn<bool>("paneOpen");

        const QString ip = QStringLiteral("239.254.50.123");
        const QString port = QStringLiteral("6111");
        QTest::newRow("unchanged") << ip << port << false << ip << port << 0 << false;
        QTest::newRow("06111 is 6111")
            << ip << QStringLiteral("06111") << false << ip << port << 0 << false;
        QTest::newRow("domain name")
            << QStringLiteral("units.example") << port << false << ip << port << 0 << true;
        QTest::newRow("IPv6") << QStringLiteral("ff02::1") << port << false << ip << port << 0
                              << true;
        QTest::newRow("no host name")
            << QStringLiteral("239.254 .50") << port << false << ip << port << 0 << true;
        QTest::newRow("65536") << ip << QStringLiteral("65536") << false << ip << port << 0 << true;
        QTest::newRow("non-numeric")
            << ip << QStringLiteral("61x1") << false << ip << port << 0 << true;
        QTest::newRow("negative") << ip << QStringLiteral("-1") << false << ip << port << 0 << true;
        QTest::newRow("port 0") << ip << QStringLiteral("0") << false << ip << QStringLiteral("0")
                                << 1 << false;
        QTest::newRow("new address") << QStringLiteral("239.1.2.3") << port << false
                                     << QStringLiteral("239.1.2.3") << port << 1 << false;
        QTest::newRow("valid address, invalid port")
            << QStringLiteral("239.1.2.3") << QStringLiteral("70000") << false
            << QStringLiteral("239.1.2.3") << port << 0 << true;
        QTest::newRow("notification fails")
            << ip << QStringLiteral("7000") << true << ip << QStringLiteral("7000") << 1 << true;
    }
    void apply() {
        QFETCH(QString, ip);
        QFETCH(QString, port);
        QFETCH(bool, failNotification);
        QFETCH(QString, storedIp);
        QFETCH(QString, storedPort);
        QFETCH(int, notified);
        QFETCH(bool, paneOpen);

        m_viewModel->FailSettingsChanged = failNotification;
        OpenSettings();
        Find<QLineEdit>("textMulticastIp")->setText(ip);
        Find<QLineEdit>("textMulticastPort")->setText(port);
        Click("buttonOk");

        QCOMPARE(m_store->Get(Common::Settings::keyMulticastIp)->toString(), storedIp);
        QCOMPARE(m_store->Get(Common::Settings::keyMulticastPort)->toString(), storedPort);
        QCOMPARE(m_viewModel->SettingsChangedCalls, notified);
        QCOMPARE(PaneIsOpen(), paneOpen);
        // Success closes the pane, failure keeps it: either way the boxes show what is stored.
        QCOMPARE(Find<QLineEdit>("textMulticastIp")->text(), storedIp);
        QCOMPARE(Find<QLineEdit>("textMulticastPort")->text(), storedPort);
        QCOMPARE(Find<QWidget>("panelSettings")->isVisible(), paneOpen);
        QVERIFY(!Find<QWidget>("statusBar")->isVisible());
    }

    void closingDiscardsEdits_data() {
        QTest::addColumn<QString>("closeWith");
        QTest::newRow("pane toggle") << QStringLiteral("buttonPanel");
        QTest::newRow("cancel") << QStringLiteral("buttonCancel");
    }
    void closingDiscardsEdits() {
        QFETCH(QString, closeWith);
        OpenSettings();
        // The text is set without typing. What matters here is that the boxes differ from the
        // store when the pane closes, not how they came to.
        Find<QLineEdit>("textMulticastIp")->setText(QStringLiteral("239.9.9.9"));
        Find<QLineEdit>("textMulticastPort")->setText(QStringLiteral("7000"));
        Click(closeWith.toLatin1().constData());
        QVERIFY(!PaneIsOpen());
        // The boxes are reset on closing, so the edits cannot turn up again when the settings are
        // next opened.
        QCOMPARE(Find<QLineEdit>("textMulticastIp")->text(), QStringLiteral("239.254.50.123"));
        QCOMPARE(Find<QLineEdit>("textMulticastPort")->text(), QStringLiteral("6111"));
        QCOMPARE(m_store->Get(Common::Settings::keyMulticastIp)->toString(),
                 QStringLiteral("239.254.50.123"));
        QCOMPARE(m_viewModel->SettingsChangedCalls, 0);
    }

    // The page with units, an open panel and an error, for the artefacts.
    void screenshot() {
        m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"), QStringLiteral("Commentary 1"));
        m_viewModel->AddDevice(QStringLiteral("10.0.0.2:41161"), QStringLiteral("Commentary 2"));
        m_viewModel->AddDevice(QStringLiteral("10.0.0.3:41161"), QStringLiteral("Talkback booth"));
        ClickRow(0);
        // Raised directly on the fake, as no real unit is asked. It opens the status bar for the
        // picture.
        m_viewModel->OnError().Raise(m_viewModel.get(),
                                     QStringLiteral("The device Studio A was not found."));
        const QString directory = qEnvironmentVariable("KELM_ARTIFACTS", QDir::tempPath());
        QVERIFY(QDir().mkpath(directory));
        QVERIFY(m_page->grab().save(directory + QStringLiteral("/MainPage.png")));
    }

    void errorsShowInTheStatusBar() {
        QVERIFY(!Find<QWidget>("statusBar")->isVisible());
        m_viewModel->OnError().Raise(m_viewModel.get(),
                                     QStringLiteral("The device Studio A was not found."));
        QVERIFY(Find<QWidget>("statusBar")->isVisible());
        QCOMPARE(Find<QLabel>("statusText")->text(),
                 QStringLiteral("The device Studio A was not found."));
        m_viewModel->OnError().Raise(m_viewModel.get(),
                                     QStringLiteral("Can't create a network socket"));
        QCOMPARE(Find<QLabel>("statusText")->text(),
                 QStringLiteral("Can't create a network socket"));
        Click("buttonStatusBarClose");
        QVERIFY(!Find<QWidget>("statusBar")->isVisible());
    }

    // Which DNS-SD stack failed, and why, reaches the status bar once.
    void discoveryFailuresShowInTheStatusBar() {
        Platform::NoteDnssdFailure(Platform::DnssdBackend::Daemon,
                                   QStringLiteral("Daemon not running"));
        QTRY_VERIFY(Find<QWidget>("statusBar")->isVisible());
        QVERIFY2(Find<QLabel>("statusText")->text().contains(QLatin1String("Daemon not running")),
                 qPrintable(Find<QLabel>("statusText")->text()));
        Click("buttonStatusBarClose");
        QTest::qWait(1500);
        QVERIFY(!Find<QWidget>("statusBar")->isVisible());
    }
};

QTEST_MAIN(tst_MainPage)
#include "tst_MainPage.moc"
