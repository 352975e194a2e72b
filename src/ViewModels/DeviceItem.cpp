/*
 * Holds the state of one list entry and tells listeners by property name what changed. Each setter
 * compares, stores and only then raises, so a handler reads the new value and setting the same
 * value again raises nothing.
 */
#include "ViewModels/DeviceItem.h"

#include "Platform/Culture.h"

namespace KelmControl::ViewModels {

DeviceItem::DeviceItem(QString id, QString name) : m_id(std::move(id)), m_name(std::move(name)) {}

void DeviceItem::SetName(const QString& name) {
    if (name == m_name) return;
    m_name = name;
    m_propertyChanged.Raise(this, Platform::MakePropertyChangedArgs(QStringLiteral("Name")));
}

void DeviceItem::SetSelected(std::optional<bool> selected) {
    // None is a value of its own: going from false to none counts as a change and raises.
    if (selected == m_selected) return;
    m_selected = selected;
    m_propertyChanged.Raise(this, Platform::MakePropertyChangedArgs(QStringLiteral("Selected")));
}

void DeviceItem::SetNotAnswering(bool notAnswering) {
    if (notAnswering == m_notAnswering) return;
    m_notAnswering = notAnswering;
    m_propertyChanged.Raise(this, Platform::MakePropertyChangedArgs(QStringLiteral("NotAnswering")));
}

void DeviceItem::SetAddedByHand(bool addedByHand) {
    if (addedByHand == m_addedByHand) return;
    m_addedByHand = addedByHand;
    m_propertyChanged.Raise(this, Platform::MakePropertyChangedArgs(QStringLiteral("AddedByHand")));
}

// Zero means only that the names sort alike, not that both entries are the same unit; the ids are
// not compared.
int DeviceItem::CompareTo(const DeviceItem& other) const {
    return Platform::Culture::Compare(m_name, other.m_name);
}

}  // namespace KelmControl::ViewModels
