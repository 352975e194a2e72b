#include "MainPage/InterfaceChoice.h"

#include <QListWidget>

#include "MainPage/InterfaceRowDelegate.h"
#include "Platform/CompositeFormat.h"
#include "Platform/DisplayText.h"
#include "Platform/ResourceLoader.h"
#include "View/AccessibleParts.h"

namespace KelmControl {

namespace {

constexpr int NAME_ROLE = Qt::UserRole;

QString Text(const char* key) {
    return Platform::ResourceLoader::GetString(QString::fromLatin1(key));
}

QString Describe(const Platform::NetworkInterface& interface) {
    const QString addresses =
        interface.ipv4.isEmpty() ? Text("InterfaceNoAddressText") : interface.ipv4.join(u", ");
    return Platform::FormatComposite(
        Text("InterfaceEntry"), {Platform::VisibleText(interface.name), addresses,
                                 Text(interface.up ? "InterfaceUpText" : "InterfaceDownText")});
}

}  // namespace

InterfaceChoice::InterfaceChoice(QListWidget* list) : m_list(list) {
    m_list->setItemDelegate(new InterfaceRowDelegate(m_list));
    // Rows are as tall as their wrapped text at the list's width.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(false);
    // Each interface reads as a check box, ticked or not.
    View::AccessibleParts::SetCheckList(m_list);
}

void InterfaceChoice::Show(const std::vector<Platform::NetworkInterface>& interfaces,
                           const QStringList& chosen, bool fixed) {
    m_list->clear();
    const auto add = [&](const QString& name, const QString& text, bool absent) {
        auto* item = new QListWidgetItem(text, m_list);
        item->setData(NAME_ROLE, name);
        item->setData(Qt::AccessibleDescriptionRole, absent ? Text("InterfaceAbsentText") : text);
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (!fixed) flags |= Qt::ItemIsUserCheckable;
        item->setFlags(flags);
        item->setCheckState(chosen.contains(name) ? Qt::Checked : Qt::Unchecked);
    };
    QStringList listed;
    for (const auto& interface : interfaces) {
        add(interface.name, Describe(interface), false);
        listed << interface.name;
    }
    for (const QString& name : chosen) {
        if (listed.contains(name)) continue;
        add(name,
            Platform::FormatComposite(Text("InterfaceAbsentEntry"), {Platform::VisibleText(name)}),
            true);
        listed << name;
    }
}

QStringList InterfaceChoice::Chosen() const {
    QStringList names;
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem* item = m_list->item(i);
        if (item->checkState() == Qt::Checked) names << item->data(NAME_ROLE).toString();
    }
    return names;
}

}  // namespace KelmControl
