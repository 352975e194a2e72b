#pragma once

#include <QString>
#include <optional>

#include "Platform/PropertyChanged.h"

namespace KelmControl::ViewModels {

// One entry of the device list: a unit the network monitor knows.
class DeviceItem : public Platform::INotifyPropertyChanged {
public:
    DeviceItem(QString id, QString name);

    const QString& Id() const { return m_id; }
    const QString& Name() const { return m_name; }
    // Raises "Name" when the text differs (ordinal).
    void SetName(const QString& name);
    // Check state: true, false or none. Raises "Selected" when it differs.
    const std::optional<bool>& Selected() const { return m_selected; }
    void SetSelected(std::optional<bool> selected);

    // The unit's panel is open and the unit does not answer, or a unit added
    // by address has not answered. Raises "NotAnswering" when it differs.
    bool NotAnswering() const { return m_notAnswering; }
    void SetNotAnswering(bool notAnswering);
    // Added by the operator by address, not found by DNS-SD. Raises "AddedByHand".
    bool AddedByHand() const { return m_addedByHand; }
    void SetAddedByHand(bool addedByHand);

    // By the current culture's collation of the names.
    int CompareTo(const DeviceItem& other) const;

    Platform::Event<Platform::PropertyChangedArgs>& PropertyChanged() override {
        return m_propertyChanged;
    }

private:
    Platform::Event<Platform::PropertyChangedArgs> m_propertyChanged;
    QString m_id;
    QString m_name;
    std::optional<bool> m_selected = false;
    bool m_notAnswering = false;
    bool m_addedByHand = false;
};

}  // namespace KelmControl::ViewModels
