#include "View/CheckListAccessible.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace KelmControl::View {

namespace {

constexpr const char* CHECK_LIST_PROPERTY = "kelmCheckList";
// Counts the changes of the rows' number or order: the rows' interfaces,
// made per row, are made anew after one.
constexpr const char* GENERATION_PROPERTY = "kelmCheckListGeneration";

int Generation(const QAbstractItemView* list) {
    return list->property(GENERATION_PROPERTY).toInt();
}

class RowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowAccessible(QAbstractItemView* list, int row) : m_list(list), m_row(row) {}

    bool isValid() const override {
        return m_list && m_list->model() && m_row < m_list->model()->rowCount(m_list->rootIndex());
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        const QModelIndex index = Index();
        if (t == QAccessible::Name) {
            const QString name = index.data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? index.data(Qt::DisplayRole).toString() : name;
        }
        if (t == QAccessible::Description)
            return index.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect shown = m_list->visualRect(Index());
        return QRect(m_list->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    }
    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    QAccessible::State state() const override {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        const QModelIndex index = Index();
        const Qt::ItemFlags flags = index.flags();
        st.checkable = true;
        st.checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        st.checkStateMixed = index.data(Qt::CheckStateRole).toInt() == Qt::PartiallyChecked;
        st.readOnly = !(flags & Qt::ItemIsUserCheckable);
        st.disabled = !(flags & Qt::ItemIsEnabled) || !m_list->isEnabled();
        st.focusable = true;
        st.focused = m_list->hasFocus() && m_list->currentIndex() == index;
        if (!m_list->viewport()->rect().intersects(m_list->visualRect(index))) st.offscreen = true;
        if (!m_list->isVisible()) st.invisible = true;
        return st;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }
    QStringList actionNames() const override {
        if (!isValid() || !(Index().flags() & Qt::ItemIsUserCheckable)) return {};
        return {toggleAction()};
    }
    void doAction(const QString& action) override {
        if (action != toggleAction() || actionNames().isEmpty()) return;
        const QModelIndex index = Index();
        const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        m_list->model()->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int Row() const { return m_row; }
    const QAbstractItemView* List() const { return m_list; }

private:
    QModelIndex Index() const { return m_list->model()->index(m_row, 0, m_list->rootIndex()); }

    QPointer<QAbstractItemView> m_list;
    int m_row;
};

class ListAccessible final : public QAccessibleWidget {
public:
    explicit ListAccessible(QAbstractItemView* list)
        : QAccessibleWidget(list, QAccessible::List), m_generation(Generation(list)) {}
    ~ListAccessible() override { Forget(); }

    int childCount() const override {
        const QAbstractItemModel* model = list()->model();
        return model ? model->rowCount(list()->rootIndex()) : 0;
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        if (m_generation != Generation(list())) {
            Forget();
            m_generation = Generation(list());
        }
        if (const auto made = m_rows.constFind(index); made != m_rows.cend()) {
            if (QAccessibleInterface* row = QAccessible::accessibleInterface(*made)) return row;
        }
        auto* row = new RowAccessible(list(), index);
        m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* row = dynamic_cast<const RowAccessible*>(child);
        return row && row->List() == list() && row->isValid() ? row->Row() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = list()->currentIndex();
        return list()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

private:
    QAbstractItemView* list() const { return static_cast<QAbstractItemView*>(widget()); }
    void Forget() const {
        for (const QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
        m_rows.clear();
    }

    mutable QHash<int, QAccessible::Id> m_rows;
    mutable int m_generation;
};

}  // namespace

QAccessibleInterface* CheckListAccessible::For(QAbstractItemView* list) {
    return list->property(CHECK_LIST_PROPERTY).toBool() ? new ListAccessible(list) : nullptr;
}

void CheckListAccessible::Watch(QAbstractItemView* list) {
    if (list->property(CHECK_LIST_PROPERTY).toBool() || !list->model()) return;
    list->setProperty(CHECK_LIST_PROPERTY, true);
    QAbstractItemModel* model = list->model();
    const auto renumbered = [list] {
        list->setProperty(GENERATION_PROPERTY, Generation(list) + 1);
    };
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        QObject::connect(model, signal, list, renumbered);
    QObject::connect(model, &QAbstractItemModel::rowsMoved, list, renumbered);
    QObject::connect(model, &QAbstractItemModel::modelReset, list, renumbered);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, list, renumbered);
    QObject::connect(
        model, &QAbstractItemModel::dataChanged, list,
        [list](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
            if (!QAccessible::isActive()) return;
            if (!roles.isEmpty() && !roles.contains(Qt::CheckStateRole)) return;
            QAccessible::State changed;
            changed.checked = true;
            for (int row = from.row(); row <= to.row(); ++row) {
                QAccessibleStateChangeEvent event(list, changed);
                event.setChild(row);
                QAccessible::updateAccessibility(&event);
            }
        });
}

}  // namespace KelmControl::View
