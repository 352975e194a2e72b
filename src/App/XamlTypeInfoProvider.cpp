#include "App/XamlTypeInfoProvider.h"

#include <QColor>
#include <QWidget>

#include "MainPage/MainPage.h"
#include "View/Dial.h"
#include "View/KelmPanel.h"
#include "View/MultimodeButton.h"
#include "ViewModels/EButtonMode.h"
#include "App/XamlUserType.h"

namespace KelmControl {

using View::Dial;
using View::MultimodeButton;
using ViewModels::EButtonMode;

namespace {

constexpr int TYPE_COUNT = 15;

template <typename T>
T* As(QObject* instance, const char* member) {
    T* typed = qobject_cast<T*>(instance);
    if (!typed)
        throw std::invalid_argument(std::string(member) + ": the instance is of another type");
    return typed;
}

double ToDouble(const QVariant& value, const char* member) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok) throw std::invalid_argument(std::string(member) + ": not a number");
    return number;
}

bool ToBool(const QVariant& value, const char* member) {
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    }
    throw std::invalid_argument(std::string(member) + ": not a Boolean");
}

QColor ToColor(const QVariant& value, const char* member) {
    QColor colour;
    if (value.metaType() == QMetaType::fromType<QColor>()) {
        colour = value.value<QColor>();
    } else if (value.typeId() == QMetaType::QString) {
        colour = QColor::fromString(value.toString().trimmed());
    }
    if (!colour.isValid()) throw std::invalid_argument(std::string(member) + ": not a colour");
    return colour;
}

EButtonMode ToMode(const QVariant& value, const char* member) {
    if (value.metaType() == QMetaType::fromType<EButtonMode>()) return value.value<EButtonMode>();
    if (value.typeId() == QMetaType::Int) return static_cast<EButtonMode>(value.toInt());
    throw std::invalid_argument(std::string(member) + ": not a button mode");
}

QWidget* ToElement(const QVariant& value, const char* member) {
    if (value.isNull()) return nullptr;
    if (value.metaType() == QMetaType::fromType<QWidget*>()) return value.value<QWidget*>();
    if (auto* widget = qobject_cast<QWidget*>(value.value<QObject*>())) return widget;
    throw std::invalid_argument(std::string(member) + ": not a UI element");
}

}  // namespace

XamlTypeInfoProvider::XamlTypeInfoProvider(Activator mainPage) : _mainPage(std::move(mainPage)) {}
XamlTypeInfoProvider::~XamlTypeInfoProvider() = default;

void XamlTypeInfoProvider::InitTypeTables() {
    if (!_typeNameTable.empty()) return;
    _typeNameTable = {
        QStringLiteral("KelmControl.View.MultimodeButton"),
        QStringLiteral("Windows.UI.Xaml.Controls.UserControl"),
        QStringLiteral("KelmControl.ViewModels.EButtonMode"),
        QStringLiteral("System.Enum"),
        QStringLiteral("System.ValueType"),
        QStringLiteral("Object"),
        QStringLiteral("Boolean"),
        QStringLiteral("Windows.UI.Color"),
        QStringLiteral("KelmControl.View.Dial"),
        QStringLiteral("Windows.UI.Xaml.Controls.Control"),
        QStringLiteral("Double"),
        QStringLiteral("Windows.UI.Xaml.UIElement"),
        QStringLiteral("KelmControl.MainPage"),
        QStringLiteral("Windows.UI.Xaml.Controls.Page"),
        QStringLiteral("KelmControl.View.KelmPanel"),
    };
    _typeTable = {
        typeid(MultimodeButton),
        typeid(ToolkitTypes::UserControl),
        typeid(EButtonMode),
        typeid(ToolkitTypes::Enum),
        typeid(ToolkitTypes::ValueType),
        typeid(QVariant),
        typeid(bool),
        typeid(QColor),
        typeid(Dial),
        typeid(ToolkitTypes::Control),
        typeid(double),
        typeid(QWidget),
        typeid(MainPage),
        typeid(ToolkitTypes::Page),
        typeid(View::KelmPanel),
    };
    static_assert(TYPE_COUNT == 15);
}

int XamlTypeInfoProvider::LookupTypeIndexByName(const QString& typeName) const {
    for (int i = 0; i < static_cast<int>(_typeNameTable.size()); ++i) {
        if (_typeNameTable[static_cast<std::size_t>(i)] == typeName) return i;
    }
    return -1;
}

int XamlTypeInfoProvider::LookupTypeIndexByType(std::type_index type) const {
    for (int i = 0; i < static_cast<int>(_typeTable.size()); ++i) {
        if (_typeTable[static_cast<std::size_t>(i)] == type) return i;
    }
    return -1;
}

IXamlType* XamlTypeInfoProvider::GetXamlTypeByName(const QString& typeName) {
    if (typeName.isEmpty()) return nullptr;
    std::lock_guard lock(_xamlTypeCacheLock);
    if (IXamlType* cached = _xamlTypeCacheByName.value(typeName)) return cached;
    InitTypeTables();
    const int typeIndex = LookupTypeIndexByName(typeName);
    return typeIndex < 0 ? nullptr : CreateXamlType(typeIndex);
}

IXamlType* XamlTypeInfoProvider::GetXamlTypeByType(std::type_index type) {
    std::lock_guard lock(_xamlTypeCacheLock);
    if (const auto it = _xamlTypeCacheByType.find(type); it != _xamlTypeCacheByType.end())
        return it->second;
    InitTypeTables();
    const int typeIndex = LookupTypeIndexByType(type);
    return typeIndex < 0 ? nullptr : CreateXamlType(typeIndex);
}

IXamlMember* XamlTypeInfoProvider::GetMemberByLongName(const QString& longMemberName) {
    if (longMemberName.isEmpty()) return nullptr;
    std::lock_guard lock(_xamlMembersLock);
    if (XamlMember* cached = _xamlMembers.value(longMemberName)) return cached;
    std::unique_ptr<XamlMember> member = CreateXamlMember(longMemberName);
    if (!member) return nullptr;
    XamlMember* entry = member.get();
    _xamlMemberEntries.push_back(std::move(member));
    _xamlMembers.insert(longMemberName, entry);
    return entry;
}

// Runs under the type cache lock.
IXamlType* XamlTypeInfoProvider::CacheType(std::unique_ptr<IXamlType> entry) {
    IXamlType* type = entry.get();
    _xamlTypes.push_back(std::move(entry));
    _xamlTypeCacheByName.insert(type->FullName(), type);
    _xamlTypeCacheByType.emplace(type->UnderlyingType(), type);
    return type;
}

// Runs under the type cache lock.
IXamlType* XamlTypeInfoProvider::CreateXamlType(int typeIndex) {
    const QString& typeName = _typeNameTable[static_cast<std::size_t>(typeIndex)];
    const std::type_index type = _typeTable[static_cast<std::size_t>(typeIndex)];
    const auto user = [&](const char* baseName) {
        return std::make_unique<XamlUserType>(*this, typeName, type,
                                              GetXamlTypeByName(QString::fromLatin1(baseName)));
    };

    switch (typeIndex) {
        case 0: {  // KelmControl.View.MultimodeButton
            auto userType = user("Windows.UI.Xaml.Controls.UserControl");
            userType->Activator = [] { return new MultimodeButton(); };
            userType->AddMemberName(QStringLiteral("Mode"));
            userType->AddMemberName(QStringLiteral("State"));
            userType->AddMemberName(QStringLiteral("ColorLight"));
            userType->AddMemberName(QStringLiteral("ColorDark"));
            userType->SetIsLocalType();
            return CacheType(std::move(userType));
        }
        case 2: {  // KelmControl.ViewModels.EButtonMode
            auto userType = user("System.Enum");
            userType->AddEnumValue(QStringLiteral("Invalid"), 0);
            userType->AddEnumValue(QStringLiteral("Intelligent"), 1);
            userType->AddEnumValue(QStringLiteral("Momentary"), 2);
            userType->AddEnumValue(QStringLiteral("Latching"), 3);
            userType->AddEnumValue(QStringLiteral("Cough"), 4);
            userType->AddEnumValue(QStringLiteral("AlwaysOn"), 5);
            userType->AddEnumValue(QStringLiteral("AlwaysOff"), 6);
            userType->SetIsLocalType();
            return CacheType(std::move(userType));
        }
        case 3:  // System.Enum
            return CacheType(user("System.ValueType"));
        case 4:  // System.ValueType
            return CacheType(user("Object"));
        case 7: {  // Windows.UI.Color
            auto userType = user("System.ValueType");
            userType->SetIsReturnTypeStub();
            return CacheType(std::move(userType));
        }
        case 8: {  // KelmControl.View.Dial
            auto userType = user("Windows.UI.Xaml.Controls.Control");
            userType->Activator = [] { return new Dial(); };
            userType->AddMemberName(QStringLiteral("Value"));
            userType->AddMemberName(QStringLiteral("Minimum"));
            userType->AddMemberName(QStringLiteral("Maximum"));
            userType->AddMemberName(QStringLiteral("Knob"));
            userType->AddMemberName(QStringLiteral("Face"));
            userType->SetIsLocalType();
            return CacheType(std::move(userType));
        }
        case 12: {  // KelmControl.MainPage
            auto userType = user("Windows.UI.Xaml.Controls.Page");
            userType->Activator = _mainPage;
            userType->SetIsLocalType();
            return CacheType(std::move(userType));
        }
        case 14: {  // KelmControl.View.KelmPanel
            auto userType = user("Windows.UI.Xaml.Controls.UserControl");
            userType->Activator = [] { return new View::KelmPanel(); };
            userType->SetIsLocalType();
            return CacheType(std::move(userType));
        }
        default:  // the toolkit's own and the primitive types
            return CacheType(std::make_unique<XamlSystemBaseType>(typeName, type));
    }
}

// Runs under the member cache lock.
std::unique_ptr<XamlMember> XamlTypeInfoProvider::CreateXamlMember(const QString& longMemberName) {
    const auto member = [&](const char* typeName, const char* name, const char* memberTypeName) {
        // The declaring type's entry exists before any of its members.
        GetXamlTypeByName(QString::fromLatin1(typeName));
        return std::make_unique<XamlMember>(*this, QString::fromLatin1(name),
                                            QString::fromLatin1(memberTypeName));
    };
    std::unique_ptr<XamlMember> entry;

    if (longMemberName == QLatin1String("KelmControl.View.MultimodeButton.Mode")) {
        entry = member("KelmControl.View.MultimodeButton", "Mode",
                       "KelmControl.ViewModels.EButtonMode");
        entry->Getter = [](QObject* i) {
            return QVariant::fromValue(As<MultimodeButton>(i, "Mode")->Mode());
        };
        entry->Setter = [](QObject* i, const QVariant& v) {
            As<MultimodeButton>(i, "Mode")->SetMode(ToMode(v, "Mode"));
        };
    } else if (longMemberName == QLatin1String("KelmControl.View.MultimodeButton.State")) {
        entry = member("KelmControl.View.MultimodeButton", "State", "Boolean");
        entry->Getter = [](QObject* i) {
            return QVariant(As<MultimodeButton>(i, "State")->State());
        };
        entry->Setter = [](QObject* i, const QVariant& v) {
            As<MultimodeButton>(i, "State")->SetState(ToBool(v, "State"));
        };
    } else if (longMemberName == QLatin1String("KelmControl.View.MultimodeButton.ColorLight")) {
        entry = member("KelmControl.View.MultimodeButton", "ColorLight", "Windows.UI.Color");
        entry->Getter = [](QObject* i) {
            return QVariant(As<MultimodeButton>(i, "ColorLight")->ColorLight());
        };
        entry->Setter = [](QObject* i, const QVariant& v) {
            As<MultimodeButton>(i, "ColorLight")->SetColorLight(ToColor(v, "ColorLight"));
        };
    } else if (longMemberName == QLatin1String("KelmControl.View.MultimodeButton.ColorDark")) {
        entry = member("KelmControl.View.MultimodeButton", "ColorDark", "Windows.UI.Color");
        entry->Getter = [](QObject* i) {
            return QVariant(As<MultimodeButton>(i, "ColorDark")->ColorDark());
        };
        entry->Setter = [](QObject* i, const QVariant& v) {
            As<MultimodeButton>(i, "ColorDark")->SetColorDark(ToColor(v, "ColorDark"));
        };
    } else if (longMemberName == QLatin1String("KelmControl.View.Dial.Value")) {
        entry = member("KelmControl.View.Dial", "Value", "Double");
        entry->SetIsDependencyProperty();
        entry->Getter = [](QObject* i) { return QVariant(As<Dial>(i, "Value")->Value()); };
        entry->Setter = [](QObject* i, const QVariant& v) {
            As<Dial>(i, "Value")->Value(ToDouble(v, "Value"));
        };
    } else if (longMemberName == QLatin1String("KelmControl.View.Dial.Minimum")) {
        entry = member("KelmControl.View.Dial", "Minimum", "Double");
        entry->SetIsDependencyProperty();
        entry->Getter = [](QObject* i) { return QVariant(As<Dial>(i, "Minimum")->Minimum()); };
        entry->Setter = [](QObject* i, const QVariant& v) {
            As<Dial>(i, "Minimum")->SetMinimum(ToDouble(v, "Minimum"));
        };
    } else if (longMemberName == QLatin1String("KelmControl.View.Dial.Maximum")) {
        entry = member("KelmControl.View.Dial", "Maximum", "Double");
        entry->SetIsDependencyProperty();
        entry->Getter = [](QObject* i) { return QVariant(As<Dial>(i, "Maximum")->Maximum()); };
        entry->Setter = [](QObject* i, const QVariant& v) {
            As<Dial>(i, "Maximum")->SetMaximum(ToDouble(v, "Maximum"));
        };
    } else if (longMemberName == QLatin1String("KelmControl.View.Dial.Knob")) {
        entry = member("KelmControl.View.Dial", "Knob", "Windows.UI.Xaml.UIElement");
        entry->SetIsDependencyProperty();
        entry->Getter = [](QObject* i) { return QVariant::fromValue(As<Dial>(i, "Knob")->Knob()); };
        entry->Setter = [](QObject* i, const QVariant& v) {
            As<Dial>(i, "Knob")->SetKnob(ToElement(v, "Knob"));
        };
    } else if (longMemberName == QLatin1String("KelmControl.View.Dial.Face")) {
        entry = member("KelmControl.View.Dial", "Face", "Windows.UI.Xaml.UIElement");
        entry->SetIsDependencyProperty();
        entry->Getter = [](QObject* i) { return QVariant::fromValue(As<Dial>(i, "Face")->Face()); };
        entry->Setter = [](QObject* i, const QVariant& v) {
            As<Dial>(i, "Face")->SetFace(ToElement(v, "Face"));
        };
    }
    return entry;
}

}  // namespace KelmControl
