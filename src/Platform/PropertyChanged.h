/*
 * Defines how an object tells its subscribers that a property changed, with one immutable argument
 * object shared by pointer.
 */
#pragma once

#include <QString>
#include <memory>

#include "Platform/Event.h"

namespace KelmControl::Platform {

struct PropertyChangedEventArgs {
    // Empty: all properties may have changed.
    QString PropertyName;
};

using PropertyChangedArgs = std::shared_ptr<const PropertyChangedEventArgs>;

class INotifyPropertyChanged {
public:
    virtual ~INotifyPropertyChanged() = default;
    virtual Event<PropertyChangedArgs>& PropertyChanged() = 0;
};

inline PropertyChangedArgs MakePropertyChangedArgs(const QString& name) {
    // The aggregate is built first and then moved into the shared object.
    return std::make_shared<const PropertyChangedEventArgs>(PropertyChangedEventArgs{name});
}

}  // namespace KelmControl::Platform
