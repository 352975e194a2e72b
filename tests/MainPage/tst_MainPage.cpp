#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <memory>

#include "App/CompositionRoot.h"
#include "Common/Settings.h"
#include "MainPage/DeviceRowDelegate.h"
#include "MainPage/LogView.h"
#include "MainPage/MainPage.h"
#include "MainPage/OnAirLockSwitch.h"
#include "MainPage/SettingsPane.h"
#include "MainPage/SplitView.h"
#include "MainPage/StatusBarMessages.h"
#include "Platform/Culture.h"
#include "Platform/DnssdBackendChoice.h"
#include "Platform/PackageVersion.h"
#include "Platform/ResourceLoader.h"
#include "View/KelmPanel.h"
#include "support/FakeMainViewModel.h"
#include "support/MemorySettingsStore.h"

using namespace KelmControl;
using Testing::FakeMainViewModel;

namespace {

QString Resource(const char* key) {
    return Platform::ResourceLoader::GetString(QString::fromLatin1(key));
}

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
    for (const char* control : {"first", "second"}) {
        auto* box = new QLineEdit(viewModel->Name());
        box->setObjectName(QString::fromLatin1(control));
        layout->addWidget(box);
    }
    return view;
}

constexpr QSize PANEL_SIZE(300, 220);

// A panel of a fixed size with the header buttons of a control panel at its
// top right; its close button closes it through the view model.
QWidget* MakeSizedPanelView(ViewModels::IMainViewModel& viewModel,
                            ViewModels::PanelViewModelPtr panel) {
    auto* view = new QFrame;
    view->setObjectName(panel->Id());
    view->setFixedSize(PANEL_SIZE);
    auto* layout = new QHBoxLayout(view);
    layout->addStretch();
    for (const char* name : {"butInfo", "butSettings", "butClose"}) {
        auto* button = new QToolButton;
        button->setObjectName(QString::fromLatin1(name));
        layout->addWidget(button, 0, Qt::AlignTop);
    }
    QObject::connect(view->findChild<QToolButton*>(QStringLiteral("butClose")),
                     &QToolButton::clicked, view,
                     [&viewModel, panel] { viewModel.RemovePanel(panel); });
    return view;
}

}  // namespace

class tst_MainPage : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<Testing::MemorySettingsStore> m_store;
    std::unique_ptr<FakeMainViewModel> m_viewModel;
    std::unique_ptr<MainPage> m_page;
    QString m_dnssdProblem;
    OscConditionTexts m_osc;
    std::vector<Platform::NetworkInterface> m_interfaces;

    // The page the composition root builds, on the fakes, with this test's
    // conditions and panels.
    std::unique_ptr<MainPage> MakePage(MainPage::PanelViewFactory panels) {
        MainPageParts parts = CompositionRoot::PageParts(*m_viewModel);
        parts.PanelView = std::move(panels);
        parts.DnssdProblem = [this] { return m_dnssdProblem; };
        parts.OscConditions = [this] { return m_osc; };
        parts.HttpCondition = {};
        parts.Settings.Interfaces = [this] { return m_interfaces; };
        return std::make_unique<MainPage>(std::move(parts));
    }

    template <typename T>
    T* Find(const char* name) const {
        T* element = m_page->findChild<T*>(QString::fromLatin1(name));
        if (!element) qFatal("no element %s", name);
        return element;
    }
    QLabel* TextStatus() const { return Find<QLabel>("textStatus"); }
    QListView* DeviceList() const { return Find<QListView>("deviceList"); }
    QModelIndex RowIndex(int index) const { return DeviceList()->model()->index(index, 0); }
    QRect RowRect(int index) const { return DeviceList()->visualRect(RowIndex(index)); }
    Qt::CheckState RowState(int index) const {
        return static_cast<Qt::CheckState>(RowIndex(index).data(Qt::CheckStateRole).toInt());
    }
    bool RowChecked(int index) const { return RowState(index) == Qt::Checked; }
    QString RowText(int index) const { return RowIndex(index).data(Qt::DisplayRole).toString(); }
    int RowCount() const { return DeviceList()->model()->rowCount(); }
    void Click(const char* name) const {
        QTest::mouseClick(Find<QAbstractButton>(name), Qt::LeftButton);
    }
    // The check box's indicator, on the left edge of the row.
    void ClickRow(int index) const {
        const QRect rect = RowRect(index);
        QTest::mouseClick(DeviceList()->viewport(), Qt::LeftButton, {},
                          QPoint(rect.left() + 12, rect.center().y()));
    }
    // Hovers the row and gives the tooltip as the operator reads it.
    QString ShownToolTip(int index) const {
        QListView* list = DeviceList();
        const QRect rect = RowRect(index);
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
    // Replaces the box's text by typing, as the operator does.
    void Type(const char* box, const QString& text) const {
        QLineEdit* edit = Find<QLineEdit>(box);
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty()) {
            QTest::keyClick(edit, Qt::Key_Delete);
        } else {
            QTest::keyClicks(edit, text);
        }
    }
    // The reason shown beside a box, "" when none is shown.
    QString ShownReason(const char* name) const {
        QLabel* label = Find<QLabel>(name);
        return label->isVisible() ? label->text() : QString();
    }
    void RaiseCondition(const char* key, const char* text) const {
        m_viewModel->OnCondition().Raise(
            m_viewModel.get(),
            Model::NetworkCondition{QString::fromLatin1(key), QString::fromUtf8(text)});
    }
    QLabel* ConditionLabel(const char* key) const {
        return m_page->findChild<QLabel*>(QStringLiteral("statusCondition_") + QLatin1String(key));
    }
    bool HasConditionLine(const char* key) const {
        QLabel* label = ConditionLabel(key);
        return label && label->isVisible();
    }
    // The condition's line as shown, "" when there is none.
    QString ConditionLine(const char* key) const {
        return HasConditionLine(key) ? ConditionLabel(key)->text() : QString();
    }
    // Opens n units' panels in a page built with panels of a fixed size.
    void OpenSizedPanels(int n, QSize window) {
        m_page = MakePage([this](ViewModels::PanelViewModelPtr panel) {
            return MakeSizedPanelView(*m_viewModel, std::move(panel));
        });
        m_page->resize(window);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        for (int i = 0; i < n; ++i)
            m_viewModel->AddDevice(QStringLiteral("10.0.0.%1:41161").arg(i + 1),
                                   QStringLiteral("Unit %1").arg(i + 1));
        for (int i = 0; i < n; ++i) ClickRow(i);
        QCOMPARE(PanelIds().size(), n);
        QCoreApplication::processEvents();
    }
    QWidget* PanelView(int index) const {
        return Find<QWidget>("devicePanels")->layout()->itemAt(index)->widget();
    }
    // The panels' rows, top to bottom, each its panels' indexes left to right.
    QList<QList<int>> PanelRows() const {
        QMap<int, QMap<int, int>> byRow;
        for (int i = 0; i < PanelIds().size(); ++i) byRow[PanelView(i)->y()][PanelView(i)->x()] = i;
        QList<QList<int>> rows;
        for (const auto& row : std::as_const(byRow)) rows << row.values();
        return rows;
    }
    QListWidget* Interfaces() const { return Find<QListWidget>("listInterfaces"); }
    QStringList InterfaceRows() const {
        QStringList rows;
        for (int i = 0; i < Interfaces()->count(); ++i) {
            const QListWidgetItem* item = Interfaces()->item(i);
            const bool checkable = item->flags() & Qt::ItemIsUserCheckable;
            rows << QStringLiteral("%1 %2").arg(
                checkable ? (item->checkState() == Qt::Checked ? u"[x]" : u"[ ]")
                          : (item->checkState() == Qt::Checked ? u"(x)" : u"( )"),
                item->text());
        }
        return rows;
    }
    // Ticks or unticks a row with the keyboard, as the operator can.
    void ToggleInterface(int row) const {
        Interfaces()->setFocus();
        Interfaces()->setCurrentRow(row);
        QTest::keyClick(Interfaces(), Qt::Key_Space);
    }
    QStringList StoredInterfaces() const {
        const auto value = m_store->Get(Common::Settings::keyMulticastInterfaces);
        return value ? value->toStringList() : QStringList();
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
        m_viewModel = std::make_unique<FakeMainViewModel>();
        m_dnssdProblem.clear();
        m_osc = {};
        m_page = MakePage(&MakePanelView);
        m_page->resize(900, 600);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    }

    void cleanup() {
        m_page.reset();
        m_viewModel.reset();
        CompositionRoot::UseInterfaces({});
    }

    // The show log is a shortcut away, and a button of the pane.
    void theLogViewOpensByShortcutAndFromThePane() {
        QStandardPaths::setTestModeEnabled(true);
        const auto restore = qScopeGuard([] { QStandardPaths::setTestModeEnabled(false); });
        QVERIFY(!m_page->findChild<LogView*>());
        m_page->activateWindow();
        QTest::keyClick(m_page.get(), Qt::Key_L, Qt::ControlModifier);
        auto* view = m_page->findChild<LogView*>();
        QVERIFY(view);
        QVERIFY(view->isVisible());
        QVERIFY(view->isWindow());
        view->close();
        Click("buttonLog");
        QCOMPARE(m_page->findChildren<LogView*>().size(), 1);
        QVERIFY(view->isVisible());
        QCOMPARE(Find<QAbstractButton>("buttonLog")->accessibleName(), QStringLiteral("Show log"));
    }

    void loadingActivatesAndShowsTheStoredSettings() {
        QCOMPARE(m_viewModel->ActivateCalls, 1);
        // The settings are built when first opened, from what is stored then.
        QVERIFY(!m_page->findChild<QLineEdit*>(QStringLiteral("textMulticastIp")));
        Common::Settings::SetMulticastPort(QStringLiteral("6112"));
        OpenSettings();
        QCOMPARE(Find<QLineEdit>("textMulticastIp")->text(), QStringLiteral("239.254.50.123"));
        QCOMPARE(Find<QLineEdit>("textMulticastPort")->text(), QStringLiteral("6112"));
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
        QCOMPARE(RowCount(), 1);
        m_page->hide();
        QCOMPARE(m_viewModel->DeactivateCalls, 1);
        QCOMPARE(RowCount(), 0);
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
        QCOMPARE(RowCount(), names.size());
        for (int i = 0; i < names.size(); ++i) QCOMPARE(RowText(i), names[i]);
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
        QCOMPARE(TextStatus()->text(), Resource("SettingsText"));
        Click(closeWith.toLatin1().constData());
        QCOMPARE(TextStatus()->text(), CountText(1));
        QVERIFY(DeviceList()->isVisible());
        QVERIFY(!Find<QWidget>("panelSettings")->isVisible());
    }

    void tickingAddsAndUntickingRemovesExactlyThatPanel() {
        m_viewModel->AddDevice(QStringLiteral("10.0.0.2:41161"), QStringLiteral("Bravo"));
        m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"), QStringLiteral("Alpha"));
        m_viewModel->AddDevice(QStringLiteral("10.0.0.3:41161"), QStringLiteral("Charlie"));
        // Rows follow the view model's order: Alpha, Bravo, Charlie.
        QCOMPARE(RowText(1), QStringLiteral("Bravo"));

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
        QVERIFY(!RowChecked(1));
        QCOMPARE(PanelIds(),
                 (QStringList{QStringLiteral("10.0.0.1:41161"), QStringLiteral("10.0.0.3:41161")}));
        QVERIFY(m_viewModel->PanelFor(QStringLiteral("10.0.0.2:41161")) == nullptr);
    }

    // Tab walks the panels in the order they are shown, whatever the order they opened in.
    void tabFollowsThePanelOrder() {
        m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"), QStringLiteral("Alpha"));
        m_viewModel->AddDevice(QStringLiteral("10.0.0.2:41161"), QStringLiteral("Bravo"));
        m_viewModel->AddDevice(QStringLiteral("10.0.0.3:41161"), QStringLiteral("Charlie"));
        ClickRow(2);
        ClickRow(1);
        ClickRow(0);
        QCOMPARE(PanelIds(),
                 (QStringList{QStringLiteral("10.0.0.1:41161"), QStringLiteral("10.0.0.2:41161"),
                              QStringLiteral("10.0.0.3:41161")}));
        const auto box = [&](const char* panel, const char* control) {
            return Find<QWidget>("devicePanels")
                ->findChild<QWidget*>(QString::fromLatin1(panel))
                ->findChild<QLineEdit*>(QString::fromLatin1(control));
        };
        box("10.0.0.1:41161", "first")->setFocus();
        QStringList visited;
        for (int i = 0; i < 5; ++i) {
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
        std::optional<bool> seen;
        auto subscription =
            item->PropertyChanged().Subscribe([&](void*, const Platform::PropertyChangedArgs&) {
                if (m_viewModel->Selections.empty()) seen = item->Selected();
            });
        ClickRow(0);
        QCOMPARE(seen, std::optional<bool>(true));
        QCOMPARE(m_viewModel->Selections.back()->Selected(), std::optional<bool>(true));
        item->PropertyChanged().Unsubscribe(subscription);
    }

    void aHintShowsWhileNoPanelIsOpen() {
        QLabel* hint = Find<QLabel>("textNoPanels");
        // An empty list: the hint says how units get into it, not to tick one.
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->text(),
                 Platform::ResourceLoader::GetString(QStringLiteral("NoUnitsHelpText")));
        m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"), QStringLiteral("Alpha"));
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->text(), Platform::ResourceLoader::GetString(QStringLiteral("NoPanelsText")));
        ClickRow(0);
        QCOMPARE(PanelIds(), QStringList{QStringLiteral("10.0.0.1:41161")});
        QVERIFY(!hint->isVisible());
        ClickRow(0);
        QCOMPARE(PanelIds(), QStringList());
        QVERIFY(hint->isVisible());
    }

    void keyboardMovesAndTicks() {
        m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"), QStringLiteral("Alpha"));
        m_viewModel->AddDevice(QStringLiteral("10.0.0.2:41161"), QStringLiteral("Bravo"));
        DeviceList()->setFocus();
        DeviceList()->setCurrentIndex(RowIndex(0));
        QTest::keyClick(DeviceList(), Qt::Key_Down);
        QTest::keyClick(DeviceList(), Qt::Key_Space);
        QVERIFY(!RowChecked(0));
        QVERIFY(RowChecked(1));
        QCOMPARE(PanelIds(), QStringList{QStringLiteral("10.0.0.2:41161")});
        QTest::keyClick(DeviceList(), Qt::Key_Space);
        QCOMPARE(PanelIds(), QStringList());
    }

    // Only the operator's click on a row ticks it: the name takes the click
    // as the check box does, a press dragged to another row ticks nothing
    // and a double click is one tick, not a tick and an untick.
    void mouseOnRows_data() {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<QList<bool>>("ticked");
        QTest::addColumn<int>("selections");
        QTest::newRow("on the box") << "box" << QList<bool>{true, false} << 1;
        QTest::newRow("on the name") << "name" << QList<bool>{true, false} << 1;
        QTest::newRow("dragged off") << "drag" << QList<bool>{false, false} << 0;
        QTest::newRow("double click") << "double" << QList<bool>{true, false} << 1;
        QTest::newRow("right button") << "right" << QList<bool>{false, false} << 0;
    }
    void mouseOnRows() {
        QFETCH(QString, gesture);
        QFETCH(QList<bool>, ticked);
        QFETCH(int, selections);
        m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"), QStringLiteral("Alpha"));
        m_viewModel->AddDevice(QStringLiteral("10.0.0.2:41161"), QStringLiteral("Bravo"));
        QWidget* viewport = DeviceList()->viewport();
        const QPoint box(RowRect(0).left() + 12, RowRect(0).center().y());
        const QPoint name(RowRect(0).center());
        if (gesture == QLatin1String("box")) {
            QTest::mouseClick(viewport, Qt::LeftButton, {}, box);
        } else if (gesture == QLatin1String("name")) {
            QTest::mouseClick(viewport, Qt::LeftButton, {}, name);
        } else if (gesture == QLatin1String("drag")) {
            QTest::mousePress(viewport, Qt::LeftButton, {}, box);
            QTest::mouseMove(viewport, RowRect(1).center());
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, RowRect(1).center());
        } else if (gesture == QLatin1String("double")) {
            // What the window system delivers: press, release, press, double click, release.
            QTest::mouseClick(viewport, Qt::LeftButton, {}, box);
            QTest::mousePress(viewport, Qt::LeftButton, {}, box);
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, box);
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, box);
        } else {
            QTest::mouseClick(viewport, Qt::RightButton, {}, box);
        }
        QCOMPARE((QList<bool>{RowChecked(0), RowChecked(1)}), ticked);
        QCOMPARE(int(m_viewModel->Selections.size()), selections);
    }

    // The current row is an outline while the list has the focus; the row
    // under the pointer a fill. Neither fills like a tick or a selection, so
    // with both at once only one row looks marked.
    void currentRowDoesNotLookSelected() {
        for (int i = 0; i < 3; ++i)
            m_viewModel->AddDevice(QStringLiteral("10.0.0.%1:41161").arg(i + 1),
                                   QStringLiteral("Unit %1").arg(i + 1));
        QListView* list = DeviceList();
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        list->setCurrentIndex(RowIndex(0));
        QTest::mouseMove(list->viewport(), RowRect(1).center());
        QTRY_COMPARE(list->viewport()->underMouse(), true);
        const QImage image = list->viewport()->grab().toImage();
        const auto inside = [&](int row) {
            // Right of the name, clear of the outline.
            const QRect rect = RowRect(row);
            return image.pixelColor(image.devicePixelRatio() *
                                    QPoint(rect.right() - 12, rect.center().y()));
        };
        const auto edge = [&](int row) {
            const QRect rect = RowRect(row);
            return image.pixelColor(image.devicePixelRatio() *
                                    QPoint(rect.center().x(), rect.top() + 1));
        };
        QCOMPARE(inside(0), inside(2));
        QVERIFY(inside(1) != inside(2));
        QVERIFY(edge(0) != edge(2));

        // Without the focus the current row is not marked at all.
        Find<QWidget>("buttonSettings")->setFocus();
        QTest::mouseMove(m_page.get(), QPoint(m_page->width() - 5, m_page->height() - 5));
        const QImage unfocused = list->viewport()->grab().toImage();
        const QRect first = RowRect(0);
        const QRect third = RowRect(2);
        const qreal ratio = unfocused.devicePixelRatio();
        QCOMPARE(unfocused.pixelColor(ratio * QPoint(first.center().x(), first.top() + 1)),
                 unfocused.pixelColor(ratio * QPoint(third.center().x(), third.top() + 1)));
    }

    // A unit that does not answer, or that was added by address, says so in
    // its entry; the entry follows the item while it is shown.
    void entryShowsItsState_data() {
        QTest::addColumn<bool>("notAnswering");
        QTest::addColumn<bool>("byHand");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("not answering")
            << true << false << "Alpha\n" + Resource("NotAnsweringEntry");
        QTest::newRow("added by hand") << false << true << "Alpha\n" + Resource("AddedByHandEntry");
        QTest::newRow("both") << true << true
                              << "Alpha\n" + Resource("NotAnsweringEntry") + u'\n' +
                                     Resource("AddedByHandEntry");
    }
    void entryShowsItsState() {
        QFETCH(bool, notAnswering);
        QFETCH(bool, byHand);
        QFETCH(QString, toolTip);
        auto item =
            m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"), QStringLiteral("Alpha"));
        QTest::mouseMove(m_page.get(), QPoint(m_page->width() - 5, m_page->height() - 5));
        const QImage plain = DeviceList()->viewport()->grab().toImage();
        QCOMPARE(ShownToolTip(0), QStringLiteral("Alpha"));
        item->SetNotAnswering(notAnswering);
        item->SetAddedByHand(byHand);
        QCOMPARE(ShownToolTip(0), toolTip);
        QTest::mouseMove(m_page.get(), QPoint(m_page->width() - 5, m_page->height() - 5));
        QVERIFY(DeviceList()->viewport()->grab().toImage() != plain);
        for (bool open : {false, true}) {
            Click("buttonPanel");
            QCOMPARE(PaneIsOpen(), open);
            QCOMPARE(ShownToolTip(0), toolTip);
        }
        item->SetNotAnswering(false);
        item->SetAddedByHand(false);
        QTest::mouseMove(m_page.get(), QPoint(m_page->width() - 5, m_page->height() - 5));
        QCOMPARE(DeviceList()->viewport()->grab().toImage(), plain);
    }

    // "Add unit by address": the address and the name as typed go to the
    // view model; a refusal is said in the dialog, which stays for another try.
    void addUnitByAddress_data() {
        using ViewModels::EAddUnitResult;
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("error");  // empty: the dialog closes
        QTest::newRow("added") << int(EAddUnitResult::Added) << QString();
        QTest::newRow("not an address")
            << int(EAddUnitResult::NotAnAddress) << Resource("AddUnitNotAnAddress");
        QTest::newRow("not a unit's address")
            << int(EAddUnitResult::NotAUnitAddress) << Resource("AddUnitNotAUnitAddress");
        QTest::newRow("already added")
            << int(EAddUnitResult::AlreadyAdded) << Resource("AddUnitAlreadyAdded");
    }
    void addUnitByAddress() {
        QFETCH(int, result);
        QFETCH(QString, error);
        m_viewModel->AddUnitResult = static_cast<ViewModels::EAddUnitResult>(result);
        Click("buttonAddUnit");
        QDialog* dialog = m_page->findChild<QDialog*>(QStringLiteral("addUnitDialog"));
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("textUnitAddress"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("textUnitName"));
        auto* message = dialog->findChild<QLabel*>(QStringLiteral("textAddUnitError"));
        QTest::keyClicks(address, QStringLiteral("10.77.0.9"));
        QTest::keyClicks(name, QStringLiteral("<b>Booth C</b>"));
        QCOMPARE(name->text(), QStringLiteral("<b>Booth C</b>"));
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(m_viewModel->AddedUnits.size(), std::size_t{1});
        QCOMPARE(m_viewModel->AddedUnits.back().first, QStringLiteral("10.77.0.9"));
        QCOMPARE(m_viewModel->AddedUnits.back().second, QStringLiteral("<b>Booth C</b>"));
        if (error.isEmpty()) {
            QTRY_VERIFY(!m_page->findChild<QDialog*>(QStringLiteral("addUnitDialog")));
            return;
        }
        QVERIFY(dialog->isVisible());
        QVERIFY(message->isVisible());
        QCOMPARE(message->text(), error);
        QCOMPARE(message->textFormat(), Qt::PlainText);
        // Typing again clears the refusal; Escape leaves without adding.
        QTest::keyClicks(address, QStringLiteral("1"));
        QVERIFY(!message->isVisible());
        QTest::keyClick(address, Qt::Key_Escape);
        QTRY_VERIFY(!m_page->findChild<QDialog*>(QStringLiteral("addUnitDialog")));
        QCOMPARE(m_viewModel->AddedUnits.size(), std::size_t{1});
    }

    // The list's context menu removes an entry added by address, and offers
    // adding one everywhere.
    void contextMenuOfTheList_data() {
        QTest::addColumn<bool>("byHand");
        QTest::newRow("added by address") << true;
        QTest::newRow("discovered") << false;
    }
    void contextMenuOfTheList() {
        QFETCH(bool, byHand);
        auto item =
            m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"), QStringLiteral("Alpha"));
        item->SetAddedByHand(byHand);
        QWidget* viewport = DeviceList()->viewport();
        const QPoint at = RowRect(0).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        auto* menu = DeviceList()->findChild<QMenu*>(QStringLiteral("deviceListMenu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QStringList texts;
        for (QAction* action : menu->actions()) texts << action->text();
        const QStringList expected =
            byHand ? QStringList{Resource("RemoveUnitText"), Resource("AddUnitText")}
                   : QStringList{Resource("AddUnitText")};
        QCOMPARE(texts, expected);
        QAction* first = menu->actions().front();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(first).center());
        if (byHand) {
            // Asked first; the answer removes it.
            QVERIFY(m_viewModel->RemovedByHand.empty());
            auto* remove = m_page->findChild<QAbstractButton*>(QStringLiteral("removeUnitConfirm"));
            QVERIFY(remove);
            QTRY_VERIFY(remove->isVisible());
            QTest::mouseClick(remove, Qt::LeftButton);
            QCOMPARE(m_viewModel->RemovedByHand.size(), std::size_t{1});
            QCOMPARE(m_viewModel->RemovedByHand.front(), item);
        } else {
            QVERIFY(m_viewModel->RemovedByHand.empty());
            QVERIFY(m_page->findChild<QDialog*>(QStringLiteral("addUnitDialog")));
        }
    }

    // The question names the unit (as plain text: the name is outside input)
    // and says whether a panel closes; anything but Remove removes nothing.
    void removingAnEntryAsksFirst_data() {
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("answer");
        QTest::newRow("open, cancelled") << true << "cancel";
        QTest::newRow("open, Escape") << true << "escape";
        QTest::newRow("open, removed") << true << "remove";
        QTest::newRow("not open, removed") << false << "remove";
    }
    void removingAnEntryAsksFirst() {
        QFETCH(bool, open);
        QFETCH(QString, answer);
        auto item = m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"),
                                           QStringLiteral("<b>Booth</b> {1}"));
        item->SetAddedByHand(true);
        if (open) ClickRow(0);
        QCOMPARE(PanelIds().size(), open ? 1 : 0);
        QWidget* viewport = DeviceList()->viewport();
        const QPoint at = RowRect(0).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        auto* menu = DeviceList()->findChild<QMenu*>(QStringLiteral("deviceListMenu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        menu->actions().front()->trigger();
        auto* question = m_page->findChild<QMessageBox*>(QStringLiteral("removeUnitQuestion"));
        QVERIFY(question);
        QCOMPARE(question->textFormat(), Qt::PlainText);
        QCOMPARE(question->text(),
                 Resource(open ? "RemoveOpenUnitQuestionText" : "RemoveUnitQuestionText")
                     .replace("{0}", "<b>Booth</b> {1}"));
        if (answer == "cancel") {
            QTest::mouseClick(question->button(QMessageBox::Cancel), Qt::LeftButton);
        } else if (answer == "escape") {
            QTest::keyClick(question, Qt::Key_Escape);
        } else {
            QTest::mouseClick(
                m_page->findChild<QAbstractButton*>(QStringLiteral("removeUnitConfirm")),
                Qt::LeftButton);
        }
        QTRY_VERIFY(!m_page->findChild<QMessageBox*>(QStringLiteral("removeUnitQuestion")));
        QCOMPARE(m_viewModel->RemovedByHand.size(), std::size_t(answer == "remove" ? 1 : 0));
    }

    // The switch in the toolbar and its shortcut lock every panel, the
    // presets and Remove; the setting keeps it for the next start.
    void theOnAirLock() {
        m_page = MakePage([this](ViewModels::PanelViewModelPtr panel) -> QWidget* {
            return new View::KelmPanel(std::move(panel), m_viewModel.get());
        });
        m_page->resize(1280, 800);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        QApplication::setActiveWindow(m_page.get());
        auto item = m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"), QStringLiteral("A"));
        item->SetAddedByHand(true);
        m_viewModel->AddDevice(QStringLiteral("10.0.0.2:41161"), QStringLiteral("B"));
        ClickRow(0);
        auto* lock = Find<QAbstractButton>("switchOnAirLock");
        QVERIFY2(lock->isVisible(), "the switch is in the toolbar");
        QCOMPARE(lock->text(), Resource("OnAirLockText"));
        QVERIFY2(!lock->isChecked(), "off by default");
        const auto panels = [this] { return m_page->findChildren<View::KelmPanel*>(); };
        QCOMPARE(panels().size(), 1);
        QVERIFY(!panels().front()->IsLocked());

        QTest::mouseClick(lock, Qt::LeftButton);
        QVERIFY(lock->isChecked());
        QVERIFY(panels().front()->IsLocked());
        QCOMPARE(m_store->Get(OnAirLockSwitch::keyOnAirLock)->toString(), QString("true"));
        QVERIFY(!Find<QWidget>("buttonPresets")->isEnabled());
        // A panel opened while locked is locked.
        ClickRow(1);
        QCOMPARE(panels().size(), 2);
        for (auto* panel : panels()) QVERIFY(panel->IsLocked());
        // Remove is there but cannot be chosen.
        QWidget* viewport = DeviceList()->viewport();
        const QPoint at = RowRect(0).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        auto* menu = DeviceList()->findChild<QMenu*>(QStringLiteral("deviceListMenu"));
        QVERIFY(menu);
        QCOMPARE(menu->actions().front()->text(), Resource("RemoveUnitText"));
        QVERIFY(!menu->actions().front()->isEnabled());
        menu->close();

        // The shortcut, with the focus in a panel.
        panels().front()->findChild<QWidget*>("gainText")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_L,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!lock->isChecked());
        for (auto* panel : panels()) QVERIFY(!panel->IsLocked());
        QVERIFY(Find<QWidget>("buttonPresets")->isEnabled());
        QCOMPARE(m_store->Get(OnAirLockSwitch::keyOnAirLock)->toString(), QString("false"));

        // Remembered: a page built on a stored lock starts locked.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_L,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(lock->isChecked());
        m_page.reset();
        m_page = MakePage(&MakePanelView);
        QVERIFY(Find<QAbstractButton>("switchOnAirLock")->isChecked());
        QVERIFY(!Find<QWidget>("buttonPresets")->isEnabled());
    }

    // A thousand units fill the list in their order, without one widget or
    // one measurement per row each time a row is added.
    void aThousandUnits() {
        QListView* list = DeviceList();
        const int widgetsBefore = int(list->viewport()->findChildren<QWidget*>().size());
        const auto* delegate = qobject_cast<const DeviceRowDelegate*>(list->itemDelegate());
        QVERIFY(delegate);
        const int measuredBefore = delegate->Measurements();
        constexpr int COUNT = 1000;
        QStringList names;
        for (int i = 0; i < COUNT; ++i) {
            // Inserted out of order: every insertion lands somewhere in the middle.
            const int n = (i * 379) % COUNT;
            const QString name = QStringLiteral("Booth %1").arg(n);
            names << name;
            m_viewModel->AddDevice(QStringLiteral("10.1.%1.%2:41161").arg(n / 256).arg(n % 256),
                                   name);
            // The window keeps drawing while they arrive.
            if (i % 10 == 0) {
                m_page->repaint();
                QCoreApplication::processEvents();
            }
        }
        QCoreApplication::processEvents();
        QCOMPARE(RowCount(), COUNT);
        QCOMPARE(TextStatus()->text(), CountText(COUNT));
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return Platform::Culture::Compare(a, b) < 0;
        });
        QStringList shown;
        for (int i = 0; i < COUNT; ++i) shown << RowText(i);
        QCOMPARE(shown, names);
        QCOMPARE(shown.front(), QStringLiteral("Booth 0"));
        QCOMPARE(shown.back(), QStringLiteral("Booth 999"));
        QCOMPARE(int(list->viewport()->findChildren<QWidget*>().size()), widgetsBefore);
        // Measuring every row on every insertion would take half a million.
        QVERIFY2(delegate->Measurements() - measuredBefore < COUNT,
                 qPrintable(QString::number(delegate->Measurements() - measuredBefore)));

        // The last one is reachable and ticks like the first.
        list->setFocus();
        list->setCurrentIndex(RowIndex(0));
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(list->currentIndex().row(), COUNT - 1);
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(RowChecked(COUNT - 1));
        QCOMPARE(m_viewModel->Selections.back()->Name(), QStringLiteral("Booth 999"));
        QVERIFY(list->viewport()->rect().intersects(RowRect(COUNT - 1)));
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
        QCOMPARE(int(RowState(0)), state);
        item->SetSelected(false);
        QCOMPARE(RowState(0), Qt::Unchecked);
        // Nothing was asked of the view model: only the operator's click does that.
        QVERIFY(m_viewModel->Selections.empty());
    }

    void compactPaneShowsTheNameAsTooltip() {
        m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"), QStringLiteral("Alpha"));
        Click("buttonPanel");
        QVERIFY(!PaneIsOpen());
        QVERIFY(!TextStatus()->isVisible());
        QCOMPARE(RowText(0), QString());
        QCOMPARE(ShownToolTip(0), QStringLiteral("Alpha"));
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
        QTest::newRow("override") << QString::fromUtf8("Studio \u202EA") << "Studio <U+202E>A";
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
        m_page.reset();
        m_page = MakePage(&MakePanelView);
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
        QTest::addColumn<bool>("settingsOpen");
        QTest::addColumn<QString>("ipReason");    // shown beside the address box
        QTest::addColumn<QString>("portReason");  // shown beside the port box

        const QString ip = QStringLiteral("239.254.50.123");
        const QString port = QStringLiteral("6111");
        const QString notMulticast = Resource("MulticastIpRefusedText");
        const QString badPort = Resource("MulticastPortRefusedText");
        const QString none;
        // Apply with the values unchanged retries the transport all the same.
        QTest::newRow("unchanged")
            << ip << port << false << ip << port << 1 << false << none << none;
        QTest::newRow("06111 is 6111")
            << ip << QStringLiteral("06111") << false << ip << port << 1 << false << none << none;
        QTest::newRow("domain name") << QStringLiteral("units.example") << port << false << ip
                                     << port << 0 << true << notMulticast << none;
        QTest::newRow("IPv6") << QStringLiteral("ff02::1") << port << false << ip << port << 0
                              << true << notMulticast << none;
        QTest::newRow("unicast address") << QStringLiteral("10.1.2.3") << port << false << ip
                                         << port << 0 << true << notMulticast << none;
        QTest::newRow("above the groups") << QStringLiteral("240.0.0.1") << port << false << ip
                                          << port << 0 << true << notMulticast << none;
        QTest::newRow("no host name") << QStringLiteral("239.254 .50") << port << false << ip
                                      << port << 0 << true << notMulticast << none;
        QTest::newRow("65536") << ip << QStringLiteral("65536") << false << ip << port << 0 << true
                               << none << badPort;
        QTest::newRow("non-numeric")
            << ip << QStringLiteral("61x1") << false << ip << port << 0 << true << none << badPort;
        QTest::newRow("negative") << ip << QStringLiteral("-1") << false << ip << port << 0 << true
                                  << none << badPort;
        QTest::newRow("port 0") << ip << QStringLiteral("0") << false << ip << port << 0 << true
                                << none << badPort;
        QTest::newRow("empty port")
            << ip << QString() << false << ip << port << 0 << true << none << badPort;
        QTest::newRow("new address")
            << QStringLiteral("239.1.2.3") << port << false << QStringLiteral("239.1.2.3") << port
            << 1 << false << none << none;
        QTest::newRow("lowest group")
            << QStringLiteral("224.0.0.0") << QStringLiteral("65535") << false
            << QStringLiteral("224.0.0.0") << QStringLiteral("65535") << 1 << false << none << none;
        // Nothing is stored unless both values are good.
        QTest::newRow("valid address, invalid port")
            << QStringLiteral("239.1.2.3") << QStringLiteral("70000") << false << ip << port << 0
            << true << none << badPort;
        QTest::newRow("both refused")
            << QStringLiteral("10.0.0.1") << QStringLiteral("abc") << false << ip << port << 0
            << true << notMulticast << badPort;
        QTest::newRow("notification fails") << ip << QStringLiteral("7000") << true << ip
                                            << QStringLiteral("7000") << 1 << true << none << none;
    }
    void apply() {
        QFETCH(QString, ip);
        QFETCH(QString, port);
        QFETCH(bool, failNotification);
        QFETCH(QString, storedIp);
        QFETCH(QString, storedPort);
        QFETCH(int, notified);
        QFETCH(bool, settingsOpen);
        QFETCH(QString, ipReason);
        QFETCH(QString, portReason);

        m_viewModel->FailSettingsChanged = failNotification;
        OpenSettings();
        Type("textMulticastIp", ip);
        Type("textMulticastPort", port);
        Click("buttonOk");

        QCOMPARE(m_store->Get(Common::Settings::keyMulticastIp)->toString(), storedIp);
        QCOMPARE(m_store->Get(Common::Settings::keyMulticastPort)->toString(), storedPort);
        QCOMPARE(m_viewModel->SettingsChangedCalls, notified);
        // Success goes back to the list, failure keeps the settings; the
        // pane keeps its width either way, and the boxes show what is stored.
        QVERIFY(PaneIsOpen());
        QCOMPARE(Find<QListView>("deviceList")->isVisible(), !settingsOpen);
        QCOMPARE(Find<QLineEdit>("textMulticastIp")->text(), storedIp);
        QCOMPARE(Find<QLineEdit>("textMulticastPort")->text(), storedPort);
        QCOMPARE(Find<QWidget>("panelSettings")->isVisible(), settingsOpen);
        QVERIFY(!Find<QWidget>("statusBar")->isVisible());
        if (settingsOpen) {
            QCOMPARE(ShownReason("textMulticastIpError"), ipReason);
            QCOMPARE(ShownReason("textMulticastPortError"), portReason);
        }
    }

    // The machine's interfaces with their addresses and state; the chosen
    // ones ticked, a chosen one that is absent listed as such and kept.
    void interfacesAreChosenByName() {
        m_interfaces = {
            {QStringLiteral("lo"), 1, {QStringLiteral("127.0.0.1")}, true, true, false, true},
            {QStringLiteral("eth0"), 2, {QStringLiteral("10.77.0.1")}, true, true, true, false},
            {QStringLiteral("eth1"), 3, {}, false, false, true, false},
        };
        m_page.reset();
        m_store->Set(Common::Settings::keyMulticastInterfaces,
                     QStringList{QStringLiteral("eth1"), QStringLiteral("eth9")});
        Common::Settings::UseStore(m_store);
        m_page = MakePage(&MakePanelView);
        m_page->resize(900, 700);
        m_page->show();
        OpenSettings();
        QCOMPARE(InterfaceRows(),
                 (QStringList{QString::fromUtf8("[ ] lo — 127.0.0.1 — up"),
                              QString::fromUtf8("[ ] eth0 — 10.77.0.1 — up"),
                              QString::fromUtf8("[x] eth1 — no IPv4 address — down"),
                              QString::fromUtf8("[x] eth9 — absent")}));
        QCOMPARE(Find<QLabel>("textInterfacesHint")->text(), Resource("InterfacesHint"));

        ToggleInterface(1);
        Click("buttonOk");
        QCOMPARE(StoredInterfaces(), (QStringList{QStringLiteral("eth0"), QStringLiteral("eth1"),
                                                  QStringLiteral("eth9")}));
        QCOMPARE(m_viewModel->SettingsChangedCalls, 1);

        // None ticked: every interface.
        OpenSettings();
        for (const int row : {1, 2, 3}) ToggleInterface(row);
        Click("buttonOk");
        QCOMPARE(StoredInterfaces(), QStringList());
    }

    // A row is ticked by a click anywhere on it, its wrapped text included,
    // as a check box's label is; unticked by the next.
    void anInterfaceRowTicksByAClickOnItsText() {
        m_interfaces = {{QStringLiteral("eth0"), 2, {QStringLiteral("10.77.0.1")}, true, true,
                         true, false}};
        OpenSettings();
        QListWidget* list = Interfaces();
        const QRect row = list->visualItemRect(list->item(0));
        const QPoint onText(row.left() + row.width() * 2 / 3, row.center().y());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onText);
        QCOMPARE(InterfaceRows(), QStringList{QString::fromUtf8("[x] eth0 — 10.77.0.1 — up")});
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onText);
        QCOMPARE(InterfaceRows(), QStringList{QString::fromUtf8("[ ] eth0 — 10.77.0.1 — up")});
    }

    // A refused address puts the stored choice of interfaces back as well.
    void refusedInputRestoresTheInterfaces() {
        m_interfaces = {
            {QStringLiteral("eth0"), 2, {QStringLiteral("10.77.0.1")}, true, true, true, false}};
        OpenSettings();
        ToggleInterface(0);
        Type("textMulticastIp", QStringLiteral("10.1.2.3"));
        Click("buttonOk");
        QCOMPARE(InterfaceRows(), QStringList{QString::fromUtf8("[ ] eth0 — 10.77.0.1 — up")});
        QVERIFY(!m_store->Contains(Common::Settings::keyMulticastInterfaces) ||
                StoredInterfaces().isEmpty());
    }

    // Interfaces named on the command line hold for the run: shown, fixed,
    // and the stored choice is left as it is.
    void commandLineInterfacesAreFixed() {
        m_interfaces = {
            {QStringLiteral("eth0"), 2, {QStringLiteral("10.77.0.1")}, true, true, true, false},
            {QStringLiteral("eth1"), 3, {QStringLiteral("192.168.1.5")}, true, true, true, false}};
        m_store->Set(Common::Settings::keyMulticastInterfaces, QStringList{QStringLiteral("eth1")});
        Common::Settings::UseStore(m_store);
        CompositionRoot::UseInterfaces({QStringLiteral("eth0")});
        QCOMPARE(CompositionRoot::MulticastInterfaces(), QStringList{"eth0"});
        OpenSettings();
        QCOMPARE(InterfaceRows(), (QStringList{QString::fromUtf8("(x) eth0 — 10.77.0.1 — up"),
                                               QString::fromUtf8("( ) eth1 — 192.168.1.5 — up")}));
        QCOMPARE(Find<QLabel>("textInterfacesHint")->text(), Resource("InterfacesFixedHint"));
        ToggleInterface(1);
        QCOMPARE(InterfaceRows().at(1), QString::fromUtf8("( ) eth1 — 192.168.1.5 — up"));
        Click("buttonOk");
        QCOMPARE(StoredInterfaces(), QStringList{QStringLiteral("eth1")});
        QCOMPARE(m_viewModel->SettingsChangedCalls, 1);

        CompositionRoot::UseInterfaces({});
        QCOMPARE(CompositionRoot::MulticastInterfaces(), QStringList{"eth1"});
    }

    // The reason beside a box stays until the operator types in it again,
    // or the pane closes.
    void refusalReasonLastsUntilTheNextEdit() {
        OpenSettings();
        Type("textMulticastIp", QStringLiteral("10.1.2.3"));
        Type("textMulticastPort", QStringLiteral("0"));
        QTest::keyClick(Find<QLineEdit>("textMulticastPort"), Qt::Key_Return);
        QCOMPARE(ShownReason("textMulticastIpError"), Resource("MulticastIpRefusedText"));
        QCOMPARE(ShownReason("textMulticastPortError"), Resource("MulticastPortRefusedText"));
        QCOMPARE(Find<QLineEdit>("textMulticastIp")->text(), QStringLiteral("239.254.50.123"));

        QTest::keyClick(Find<QLineEdit>("textMulticastIp"), Qt::Key_Backspace);
        QCOMPARE(ShownReason("textMulticastIpError"), QString());
        QCOMPARE(ShownReason("textMulticastPortError"), Resource("MulticastPortRefusedText"));

        Click("buttonCancel");
        OpenSettings();
        QCOMPARE(ShownReason("textMulticastPortError"), QString());
    }

    void closingDiscardsEdits_data() {
        QTest::addColumn<QString>("closeWith");
        QTest::addColumn<bool>("paneOpen");
        // Narrowing the pane is the operator's choice; Cancel only leaves the settings.
        QTest::newRow("pane toggle") << QStringLiteral("buttonPanel") << false;
        QTest::newRow("cancel") << QStringLiteral("buttonCancel") << true;
    }
    void closingDiscardsEdits() {
        QFETCH(QString, closeWith);
        QFETCH(bool, paneOpen);
        OpenSettings();
        Find<QLineEdit>("textMulticastIp")->setText(QStringLiteral("239.9.9.9"));
        Find<QLineEdit>("textMulticastPort")->setText(QStringLiteral("7000"));
        Click(closeWith.toLatin1().constData());
        QCOMPARE(PaneIsOpen(), paneOpen);
        QVERIFY(!Find<QWidget>("panelSettings")->isVisible());
        QVERIFY(Find<QListView>("deviceList")->isVisible());
        QCOMPARE(Find<QLineEdit>("textMulticastIp")->text(), QStringLiteral("239.254.50.123"));
        QCOMPARE(Find<QLineEdit>("textMulticastPort")->text(), QStringLiteral("6111"));
        QCOMPARE(m_store->Get(Common::Settings::keyMulticastIp)->toString(),
                 QStringLiteral("239.254.50.123"));
        QCOMPARE(m_viewModel->SettingsChangedCalls, 0);
    }

    // Panels flow into rows that fill the width, in the panel list's order;
    // the area scrolls vertically and never squeezes a panel.
    void panelsFlowIntoRows_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<QList<int>>>("rows");
        // The pane takes 260 pixels, the margins 12 a side and the gap 12.
        QTest::newRow("two a row") << 1000 << QList<QList<int>>{{0, 1}, {2, 3}, {4}};
        QTest::newRow("three a row") << 1300 << QList<QList<int>>{{0, 1, 2}, {3, 4}};
        QTest::newRow("five a row") << 1900 << QList<QList<int>>{{0, 1, 2, 3, 4}};
        QTest::newRow("narrower than a panel") << 480 << QList<QList<int>>{{0}, {1}, {2}, {3}, {4}};
    }
    void panelsFlowIntoRows() {
        QFETCH(int, width);
        QFETCH(QList<QList<int>>, rows);
        OpenSizedPanels(5, QSize(width, 600));
        QCOMPARE(PanelRows(), rows);
        for (int i = 0; i < 5; ++i) QCOMPARE(PanelView(i)->size(), PANEL_SIZE);
        auto* scroll = Find<QScrollArea>("panelScroll");
        QCOMPARE(scroll->verticalScrollBar()->maximum() > 0, rows.size() > 2);
        const bool narrow = scroll->viewport()->width() < PANEL_SIZE.width() + 24;
        QCOMPARE(scroll->horizontalScrollBar()->maximum() > 0, narrow);

        // Closing the first panel moves the others up in order.
        QTest::mouseClick(PanelView(0)->findChild<QToolButton*>(QStringLiteral("butClose")),
                          Qt::LeftButton);
        QCoreApplication::processEvents();
        QList<int> order;
        for (const auto& row : PanelRows()) order << row;
        QCOMPARE(order, (QList<int>{0, 1, 2, 3}));
        QCOMPARE(PanelView(0)->objectName(), QStringLiteral("10.0.0.2:41161"));
        QCOMPARE(PanelView(0)->pos(), QPoint(12, 12));
    }

    // In a small window every panel's header buttons can be scrolled into
    // sight, whole, and work there.
    void smallWindowKeepsEveryHeaderButtonReachable() {
        OpenSizedPanels(4, QSize(420, 320));
        auto* scroll = Find<QScrollArea>("panelScroll");
        for (int i = 0; i < 4; ++i) {
            for (const char* name : {"butInfo", "butSettings", "butClose"}) {
                auto* button = PanelView(i)->findChild<QToolButton*>(QString::fromLatin1(name));
                scroll->ensureWidgetVisible(button, 0, 0);
                QCoreApplication::processEvents();
                const QRect shown(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
                QVERIFY2(scroll->viewport()->rect().contains(shown),
                         qPrintable(QStringLiteral("panel %1 %2 at %3,%4")
                                        .arg(i)
                                        .arg(QLatin1String(name))
                                        .arg(shown.x())
                                        .arg(shown.y())));
            }
        }
        const QString last = PanelView(3)->objectName();
        QTest::mouseClick(PanelView(3)->findChild<QToolButton*>(QStringLiteral("butClose")),
                          Qt::LeftButton);
        QVERIFY(!PanelIds().contains(last));
    }

    // Several real control panels in rows, for the artefacts and the README.
    void screenshotOfPanelsInRows() {
        m_page = MakePage([this](ViewModels::PanelViewModelPtr panel) -> QWidget* {
            return new View::KelmPanel(std::move(panel), m_viewModel.get());
        });
        m_page->resize(1280, 800);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        const QStringList names{"Commentary 1",   "Commentary 2", "Commentary 3",
                                "Talkback booth", "Studio A",     "Studio B"};
        for (int i = 0; i < names.size(); ++i)
            m_viewModel->AddDevice(QStringLiteral("10.77.0.%1:41161").arg(i + 21), names[i]);
        for (int i = 0; i < names.size(); ++i) ClickRow(i);
        QCOMPARE(PanelIds().size(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            const QString id = QStringLiteral("10.77.0.%1:41161").arg(i + 21);
            auto panel = m_viewModel->PanelFor(id);
            panel->Values.InputGainPercent = 20.0 + 12.0 * i;
            panel->Values.MeterLevel = static_cast<std::uint32_t>(i % 5);
            panel->Values.TalkbackState = i == 3;
            panel->Values.LastStatusTime = QDateTime::currentDateTime();
            // One unit has stopped answering.
            panel->Values.IsDeviceAlive = i != 4;
            panel->Notify();
            if (!panel->Values.IsDeviceAlive) {
                panel->Values.LastStatusTime = QDateTime::currentDateTime().addSecs(-42);
                m_viewModel->ItemList()
                    .Find([&id](const ViewModels::DeviceItemPtr& item) { return item->Id() == id; })
                    ->SetNotAnswering(true);
            }
        }
        // And one was added by its address.
        m_viewModel->ItemList()
            .Find([](const ViewModels::DeviceItemPtr& item) { return item->Name() == "Studio B"; })
            ->SetAddedByHand(true);
        QCoreApplication::processEvents();
        QVERIFY(PanelRows().size() > 1);
        const QString directory = qEnvironmentVariable("KELM_ARTIFACTS", QDir::tempPath());
        QVERIFY(QDir().mkpath(directory));
        QVERIFY(m_page->grab().save(directory + QStringLiteral("/panels-rows.png")));
        Click("buttonPanel");
        QCoreApplication::processEvents();
        QVERIFY(m_page->grab().save(directory + QStringLiteral("/panels-rows-compact.png")));
    }

    // The page with units, an open panel and an error, for the artefacts.
    void screenshot() {
        m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"), QStringLiteral("Commentary 1"));
        m_viewModel->AddDevice(QStringLiteral("10.0.0.2:41161"), QStringLiteral("Commentary 2"));
        m_viewModel->AddDevice(QStringLiteral("10.0.0.3:41161"), QStringLiteral("Talkback booth"));
        ClickRow(0);
        m_viewModel->OnError().Raise(m_viewModel.get(),
                                     QStringLiteral("The device Studio A was not found."));
        const QString directory = qEnvironmentVariable("KELM_ARTIFACTS", QDir::tempPath());
        QVERIFY(QDir().mkpath(directory));
        QVERIFY(m_page->grab().save(directory + QStringLiteral("/MainPage.png")));
    }

    // The settings pane with the interfaces, a refused address and a
    // condition in the bar, for the artefacts.
    void screenshotOfTheSettings() {
        m_interfaces = {
            {QStringLiteral("lo"), 1, {QStringLiteral("127.0.0.1")}, true, true, false, true},
            {QStringLiteral("enp3s0"), 2, {QStringLiteral("10.77.0.1")}, true, true, true, false},
            {QStringLiteral("enp4s0"), 3, {}, false, false, true, false}};
        m_store->Set(Common::Settings::keyMulticastInterfaces,
                     QStringList{QStringLiteral("enp3s0"), QStringLiteral("enp5s0")});
        Common::Settings::UseStore(m_store);
        OpenSettings();
        Type("textMulticastIp", QStringLiteral("10.1.2.3"));
        Click("buttonOk");
        RaiseCondition("socket",
                       "The units' reports cannot be received: UDP port 6111 cannot be opened "
                       "(another program may be using it). Trying again every 3 seconds.");
        const QString directory = qEnvironmentVariable("KELM_ARTIFACTS", QDir::tempPath());
        QVERIFY(QDir().mkpath(directory));
        QVERIFY(m_page->grab().save(directory + QStringLiteral("/MainPageSettings.png")));
    }

    void errorsShowInTheStatusBar() {
        QVERIFY(!Find<QWidget>("statusBar")->isVisible());
        m_viewModel->OnError().Raise(m_viewModel.get(),
                                     QStringLiteral("The device Studio A was not found."));
        QVERIFY(Find<QWidget>("statusBar")->isVisible());
        QCOMPARE(Find<QLabel>("statusText")->text(),
                 QStringLiteral("The device Studio A was not found."));
        m_viewModel->OnError().Raise(m_viewModel.get(),
                                     QStringLiteral("Could not open the device <b>Booth</b>"));
        QCOMPARE(Find<QLabel>("statusText")->text(),
                 QStringLiteral("Could not open the device <b>Booth</b>"));
        // Shown as written, never as markup.
        QCOMPARE(Find<QLabel>("statusText")->textFormat(), Qt::PlainText);
        Click("buttonStatusBarClose");
        QVERIFY(!Find<QWidget>("statusBar")->isVisible());
    }

    // A condition shows while it lasts, beside the message the operator
    // dismisses; when it ends a short "restored" line replaces it and goes.
    void conditionsComeAndGo() {
        RaiseCondition("socket", "The network socket could not be opened; retrying.");
        QVERIFY(Find<QWidget>("statusBar")->isVisible());
        QCOMPARE(ConditionLine("socket"),
                 QStringLiteral("The network socket could not be opened; retrying."));
        QVERIFY(!Find<QWidget>("statusMessage")->isVisible());

        RaiseCondition("silence", "No statuses arrive.");
        m_viewModel->OnError().Raise(m_viewModel.get(),
                                     QStringLiteral("The device Studio A was not found."));
        // The operator dismisses the message; the conditions stay.
        Click("buttonStatusBarClose");
        QVERIFY(!Find<QWidget>("statusMessage")->isVisible());
        QVERIFY(Find<QWidget>("statusBar")->isVisible());
        QCOMPARE(ConditionLine("socket"),
                 QStringLiteral("The network socket could not be opened; retrying."));
        QCOMPARE(ConditionLine("silence"), QStringLiteral("No statuses arrive."));

        RaiseCondition("socket", "");
        QCOMPARE(ConditionLine("socket"), Resource("SocketRestoredText"));
        RaiseCondition("silence", "");
        QCOMPARE(ConditionLine("silence"), Resource("SilenceRestoredText"));
        // Back while its "restored" line shows: the condition's text again.
        RaiseCondition("silence", "Still no statuses.");
        QCOMPARE(ConditionLine("silence"), QStringLiteral("Still no statuses."));
        RaiseCondition("silence", "");

        QTRY_VERIFY_WITH_TIMEOUT(!HasConditionLine("socket") && !HasConditionLine("silence"),
                                 StatusBarMessages::RESTORED_SHOWN_MS * 5);
        QVERIFY(!Find<QWidget>("statusBar")->isVisible());
    }

    // A condition that ends without having been shown, or one the page has
    // no "restored" text for, leaves nothing behind.
    // OSC's conditions reach the status bar while they last: a port taken,
    // retried, then had ("listening" for a while); a list admitting nobody.
    void oscConditionsAreShown() {
        m_osc.Listen = QStringLiteral("OSC cannot listen on 127.0.0.1, port 9000: taken.");
        m_osc.Clients = QStringLiteral("OSC accepts no other computer.");
        QTRY_COMPARE_WITH_TIMEOUT(ConditionLine("osc-listen"), m_osc.Listen, 5000);
        QCOMPARE(ConditionLine("osc-clients"), m_osc.Clients);
        QVERIFY(Find<QWidget>("statusBar")->isVisible());
        m_osc = {};
        QTRY_COMPARE_WITH_TIMEOUT(ConditionLine("osc-listen"), Resource("OscListeningText"), 5000);
        QVERIFY(!HasConditionLine("osc-clients"));
    }

    void endedConditionsWithoutRestoredText() {
        RaiseCondition("socket", "");
        QVERIFY(!HasConditionLine("socket"));
        RaiseCondition("other", "Something");
        QCOMPARE(ConditionLine("other"), QStringLiteral("Something"));
        RaiseCondition("other", "");
        QVERIFY(!HasConditionLine("other"));
        QVERIFY(!Find<QWidget>("statusBar")->isVisible());
    }

    // Texts in conditions are plain text.
    void conditionTextsArePlain() {
        RaiseCondition("silence", "<img src='/dev/zero'> no statuses");
        QLabel* line = Find<QWidget>("statusConditions")
                           ->findChild<QLabel*>(QStringLiteral("statusCondition_silence"));
        QVERIFY(line);
        QCOMPARE(line->textFormat(), Qt::PlainText);
        QCOMPARE(line->text(), QStringLiteral("<img src='/dev/zero'> no statuses"));
    }

    // What keeps discovery from working is asked for while the page is shown,
    // and shown the same way as the other conditions.
    void discoveryProblemComesAndGoes() {
        m_dnssdProblem = QStringLiteral(
            "Unit discovery is waiting for the DNS-SD service (avahi-daemon) to start");
        QTRY_COMPARE_WITH_TIMEOUT(ConditionLine("dnssd"), m_dnssdProblem, 10000);
        QVERIFY(Find<QWidget>("statusBar")->isVisible());
        m_dnssdProblem.clear();
        QTRY_COMPARE_WITH_TIMEOUT(ConditionLine("dnssd"), Resource("DnssdRestoredText"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!HasConditionLine("dnssd"),
                                 StatusBarMessages::RESTORED_SHOWN_MS * 5);
        QVERIFY(!Find<QWidget>("statusBar")->isVisible());

        // Not asked while the page is hidden.
        m_page->hide();
        m_dnssdProblem = QStringLiteral("No DNS-SD");
        QTest::qWait(1500);
        QVERIFY(!HasConditionLine("dnssd"));
        m_page->show();
        QCOMPARE(ConditionLine("dnssd"), QStringLiteral("No DNS-SD"));
    }

    // Values of the settings file that could not be used are named once, with
    // what took their place, for the first page of the run.
    void replacedSettingsAreToldOnce() {
        m_page.reset();
        m_store->Set(Common::Settings::keyMulticastIp, QStringLiteral("10.1.2.3"));
        m_store->Set(Common::Settings::keyMulticastPort, QStringLiteral("abc"));
        m_store->Set(Common::Settings::keyMulticastInterfaces, QStringLiteral("eth 0"));
        Common::Settings::UseStore(m_store);
        m_page = MakePage(&MakePanelView);
        m_page->show();
        QVERIFY(Find<QWidget>("statusMessage")->isVisible());
        const QString text = Find<QLabel>("statusText")->text();
        QVERIFY2(text.contains(Resource("MulticastIpLabel")) && text.contains(u"10.1.2.3") &&
                     text.contains(u"239.254.50.123"),
                 qPrintable(text));
        QVERIFY2(text.contains(Resource("MulticastPortLabel")) && text.contains(u"abc") &&
                     text.contains(u"6111"),
                 qPrintable(text));
        QVERIFY2(text.contains(Resource("InterfacesLabel")) && text.contains(u"eth 0") &&
                     text.contains(Resource("AllInterfacesText")),
                 qPrintable(text));
        OpenSettings();
        QCOMPARE(Find<QLineEdit>("textMulticastPort")->text(), QStringLiteral("6111"));

        m_page.reset();
        m_page = MakePage(&MakePanelView);
        m_page->show();
        QVERIFY(!Find<QWidget>("statusBar")->isVisible());
    }

    // The settings are built on first opening; Tab walks them as the markup orders them.
    void tabWalksTheSettingsInOrder() {
        m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"), QStringLiteral("Studio 1"));
        OpenSettings();
        Find<QWidget>("buttonPanel")->setFocus();
        QTRY_VERIFY(Find<QWidget>("buttonPanel")->hasFocus());
        const QStringList expected = {
            QStringLiteral("textMulticastIp"), QStringLiteral("textMulticastPort"),
            QStringLiteral("listInterfaces"),  QStringLiteral("buttonCancel"),
            QStringLiteral("buttonOk"),        QStringLiteral("buttonSettings"),
            QStringLiteral("buttonAddUnit"),   QStringLiteral("buttonLog"),
            QStringLiteral("hyperLarge"),      QStringLiteral("switchOnAirLock"),
            QStringLiteral("switchOverview"),  QStringLiteral("switchBigTally"),
            QStringLiteral("panelScroll"),     QStringLiteral("checkOscEnabled"),
            QStringLiteral("checkHttpEnabled"), QStringLiteral("buttonPresets"),
            QStringLiteral("buttonPanel")};
        QStringList walked;
        for (int i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked, expected);
    }

    void everyControlOfThePageHasAnAccessibleName() {
        m_viewModel->AddDevice(QStringLiteral("10.0.0.1:41161"), QStringLiteral("Studio 1"));
        OpenSettings();
        Find<QWidget>("statusMessage")->show();
        const auto name = [this](const char* element) {
            return QAccessible::queryAccessibleInterface(Find<QWidget>(element))
                ->text(QAccessible::Name);
        };
        int checked = 0;
        for (QWidget* w : m_page->findChildren<QWidget*>()) {
            if (!w->isVisible() || !(w->focusPolicy() & Qt::TabFocus)) continue;
            const QString shown = QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
            // A sign alone (a gear, a cross) says nothing when read out.
            QVERIFY2(!shown.isEmpty() && shown.contains(QRegularExpression("\\p{L}")),
                     qPrintable(w->objectName() + " reads as \"" + shown + "\""));
            ++checked;
        }
        QVERIFY(checked >= 10);
        QCOMPARE(name("buttonSettings"), Resource("SettingsTooltip"));
        QCOMPARE(name("buttonPanel"), Resource("PaneToggleTooltip"));
        QCOMPARE(name("buttonAddUnit"), Resource("AddUnitTooltip"));
        QCOMPARE(name("buttonStatusBarClose"), Resource("CloseStatusTooltip"));
        QCOMPARE(name("deviceList"), Resource("DeviceListName"));
        QCOMPARE(name("panelScroll"), Resource("PanelsAreaName"));
        // The boxes read as their labels.
        QCOMPARE(name("textMulticastIp"), Resource("MulticastIpLabel"));
        QCOMPARE(name("textMulticastPort"), Resource("MulticastPortLabel"));
        QCOMPARE(name("listInterfaces"), Resource("InterfacesLabel"));
        QCOMPARE(name("buttonOk"), Resource("ApplyText"));
        QCOMPARE(name("buttonCancel"), Resource("CancelText"));
        Click("buttonCancel");
        QCOMPARE(name("textStatus"), CountText(1));
        Click("buttonPanel");
        QCOMPARE(name("hyperSmall"), Resource("AboutText"));
    }

    // Eight real panels take as many columns as the width holds, also with the
    // vertical scroll bar shown: at 1600 px the set margins alone kept the
    // third column out.
    void realPanelsTakeAsManyColumnsAsTheWidthHolds_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1600x1000") << QSize(1600, 1000);
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
        QTest::newRow("2560x1440, no scroll bar") << QSize(2560, 1440);
    }
    void realPanelsTakeAsManyColumnsAsTheWidthHolds() {
        QFETCH(QSize, window);
        m_page = MakePage([this](ViewModels::PanelViewModelPtr panel) -> QWidget* {
            return new View::KelmPanel(std::move(panel), m_viewModel.get());
        });
        m_page->resize(window);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        for (int i = 0; i < 8; ++i)
            m_viewModel->AddDevice(QStringLiteral("10.0.0.%1:41161").arg(i + 1),
                                   QStringLiteral("Unit %1").arg(i + 1));
        for (int i = 0; i < 8; ++i) ClickRow(i);
        QCoreApplication::processEvents();
        const int viewport = Find<QScrollArea>("panelScroll")->viewport()->width();
        const int panel = PanelView(0)->width();
        // Half the set spacing (12 px) is the least the layout keeps.
        int fits = 1;
        while ((fits + 1) * panel + fits * 6 + 12 <= viewport) ++fits;
        QCOMPARE(PanelRows().front().size(), std::min(fits, 8));
        if (window == QSize(1600, 1000)) QCOMPARE(PanelRows().front().size(), 3);
        // No panel is cut: each lies inside the viewport's width.
        for (int i = 0; i < 8; ++i) QVERIFY(PanelView(i)->geometry().right() < viewport);
    }

    // Twelve units in the overview, for the artefacts and the README.
    void screenshotOfTheOverview() {
        m_page->resize(1280, 640);
        for (int i = 0; i < 12; ++i)
            m_viewModel->AddDevice(QStringLiteral("10.77.0.%1:41161").arg(i + 21),
                                   QStringLiteral("Booth %1").arg(i + 1));
        for (int i = 0; i < 12; ++i) ClickRow(i);
        QCOMPARE(PanelIds().size(), 12);
        for (int i = 0; i < 12; ++i) {
            auto panel = m_viewModel->PanelFor(QStringLiteral("10.77.0.%1:41161").arg(i + 21));
            panel->Values.MeterLevel = i % 3 == 0 ? 600000u : (i % 3 == 1 ? 1200000u : 0u);
            panel->Values.TalkbackState = i == 3 || i == 8;
            panel->Values.ProgramState = i != 5;
            panel->Values.IsDeviceAlive = i != 10;
            panel->Notify();
        }
        Click("switchOverview");
        QCoreApplication::processEvents();
        auto* overview = Find<QWidget>("overviewPanel");
        QVERIFY(overview->isVisible());
        QVERIFY(!Find<QWidget>("panelScroll")->isVisible());
        const QString directory = qEnvironmentVariable("KELM_ARTIFACTS", QDir::tempPath());
        QVERIFY(QDir().mkpath(directory));
        QVERIFY(m_page->grab().save(directory + QStringLiteral("/overview.png")));
    }
};

QTEST_MAIN(tst_MainPage)
#include "tst_MainPage.moc"
