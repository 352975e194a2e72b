#include <QAccessible>
#include <QListView>
#include <QTest>
#include <memory>

#include "MainPage/DeviceListBinding.h"
#include "View/AccessibleParts.h"

using namespace KelmControl;

namespace {

constexpr QAccessible::Event NO_EVENT = QAccessible::InvalidEvent;

}  // namespace

// How the unit list reads to assistive technology.
class tst_DeviceListBinding : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ViewModels::DeviceItemList> m_items;
    std::unique_ptr<QListView> m_list;
    DeviceListBinding* m_binding = nullptr;
    QList<std::pair<QWidget*, QAccessible::Event>> m_announced;

    ViewModels::DeviceItemPtr Add(const QString& id, const QString& name) {
        auto item = std::make_shared<ViewModels::DeviceItem>(id, name);
        m_items->Add(item);
        return item;
    }
    // The list's entry as a reader finds it: the child of the list with that row.
    QAccessibleInterface* Entry(int row) const {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(m_list.get());
        const QModelIndex index = m_list->model()->index(row, 0);
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* child = list->child(i);
            if (child && child->role() == QAccessible::CheckBox &&
                child->rect() ==
                    QRect(m_list->viewport()->mapToGlobal(m_list->visualRect(index).topLeft()),
                          m_list->visualRect(index).size()))
                return child;
        }
        return nullptr;
    }
    QAccessible::Event LastEventOfTheList() const {
        for (auto it = m_announced.rbegin(); it != m_announced.rend(); ++it)
            if (it->first == m_list.get()) return it->second;
        return NO_EVENT;
    }

private slots:
    void init() {
        m_announced.clear();
        // No platform bridge runs offscreen, so Qt drops the events: watch the announcements.
        View::AccessibleParts::SetObserver([this](QWidget* w, QAccessible::Event type) {
            m_announced.push_back({w, type});
        });
        m_items = std::make_unique<ViewModels::DeviceItemList>();
        m_list = std::make_unique<QListView>();
        m_binding = new DeviceListBinding(m_list.get(), nullptr, m_list.get());
        m_binding->SetItemsSource(m_items.get());
        m_list->resize(260, 200);
        m_list->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    }
    void cleanup() {
        View::AccessibleParts::SetObserver(nullptr);
        m_list.reset();
        m_items.reset();
    }

    void anEntryReadsAsItsUnitAndWhatItsSignsSay_data() {
        QTest::addColumn<bool>("notAnswering");
        QTest::addColumn<bool>("addedByHand");
        QTest::addColumn<bool>("showName");
        QTest::addColumn<QString>("description");
        QTest::newRow("answering") << false << false << true << QString();
        QTest::newRow("not answering") << true << false << true << QString("Not answering");
        QTest::newRow("added by hand") << false << true << true << QString("Added by address");
        QTest::newRow("both") << true << true << true << QString("Not answering, Added by address");
        // The compact pane shows no name, yet the entry still reads as its unit.
        QTest::newRow("compact") << true << false << false << QString("Not answering");
    }
    void anEntryReadsAsItsUnitAndWhatItsSignsSay() {
        QFETCH(bool, notAnswering);
        QFETCH(bool, addedByHand);
        QFETCH(bool, showName);
        QFETCH(QString, description);
        m_binding->SetItemTemplate(DeviceItemTemplate{showName});
        const auto item = Add("10.77.0.21:41161", "Studio <1>\u202e");
        item->SetNotAnswering(notAnswering);
        item->SetAddedByHand(addedByHand);
        item->SetSelected(true);
        QAccessibleInterface* entry = Entry(0);
        QVERIFY(entry);
        // A control character from the network shows as a visible sign, not as a reversal.
        QVERIFY(entry->text(QAccessible::Name).startsWith("Studio <1>"));
        QVERIFY(!entry->text(QAccessible::Name).contains(QChar(0x202e)));
        QCOMPARE(entry->text(QAccessible::Description), description);
        QVERIFY(entry->state().checkable);
        QVERIFY(entry->state().checked);
    }

    void aLivenessChangeOfAnEntryIsAnnounced() {
        Add("10.77.0.22:41161", "Booth");
        const auto item = Add("10.77.0.21:41161", "Studio 1");
        m_announced.clear();
        item->SetNotAnswering(true);
        QCOMPARE(m_announced.size(), 1);
        QCOMPARE(LastEventOfTheList(), QAccessible::DescriptionChanged);
        QCOMPARE(Entry(1)->text(QAccessible::Name), QString("Studio 1"));
        QCOMPARE(Entry(1)->text(QAccessible::Description), QString("Not answering"));
        QCOMPARE(Entry(0)->text(QAccessible::Description), QString());
        // What leaves the liveness as it is announces nothing.
        item->SetSelected(true);
        item->SetAddedByHand(true);
        item->SetNotAnswering(true);
        QCOMPARE(m_announced.size(), 1);
        item->SetNotAnswering(false);
        QCOMPARE(m_announced.size(), 2);
        QCOMPARE(LastEventOfTheList(), QAccessible::DescriptionChanged);
        QCOMPARE(Entry(1)->text(QAccessible::Description), QString("Added by address"));
    }

    // Ticked or not, every entry reads as a check box; a reader can toggle
    // it, and hears when its tick changes.
    void everyEntryIsACheckBoxTickedOrNot() {
        const auto ticked = Add("10.77.0.22:41161", "Booth");
        const auto unticked = Add("10.77.0.21:41161", "Studio 1");
        ticked->SetSelected(true);
        unticked->SetSelected(false);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(m_list.get());
        QCOMPARE(list->childCount(), 2);
        QAccessibleInterface* tickedEntry = nullptr;
        QAccessibleInterface* untickedEntry = nullptr;
        for (int row = 0; row < list->childCount(); ++row) {
            QAccessibleInterface* entry = list->child(row);
            QCOMPARE(entry->role(), QAccessible::CheckBox);
            QVERIFY(entry->state().checkable);
            QCOMPARE(list->indexOfChild(entry), row);
            QCOMPARE(entry->parent(), list);
            (entry->text(QAccessible::Name) == "Booth" ? tickedEntry : untickedEntry) = entry;
        }
        QVERIFY(tickedEntry && untickedEntry);
        QVERIFY(tickedEntry->state().checked);
        QVERIFY(!untickedEntry->state().checked);
        QAccessibleActionInterface* toggle = untickedEntry->actionInterface();
        QVERIFY(toggle);
        QCOMPARE(toggle->actionNames(), QStringList{QAccessibleActionInterface::toggleAction()});
        toggle->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(unticked->Selected(), std::optional<bool>(true));
        QVERIFY(untickedEntry->state().checked);
        // A row that goes takes its entry with it: the rows read anew.
        m_items->Remove(ticked);
        QCOMPARE(list->childCount(), 1);
        QCOMPARE(list->child(0)->text(QAccessible::Name), QString("Studio 1"));
        QVERIFY(list->child(0)->state().checked);
    }

    void anEntryListedNotAnsweringIsNotAnnouncedAgain() {
        // A unit added by address that has not answered yet is listed so from the start.
        auto item = std::make_shared<ViewModels::DeviceItem>("10.77.0.9:41161", "Unit 10.77.0.9");
        item->SetNotAnswering(true);
        item->SetAddedByHand(true);
        m_items->Add(item);
        item->SetSelected(true);
        QVERIFY(m_announced.isEmpty());
        item->SetNotAnswering(false);
        QCOMPARE(m_announced.size(), 1);
    }
};

QTEST_MAIN(tst_DeviceListBinding)
#include "tst_DeviceListBinding.moc"
