#include "App/XamlUserType.h"

#include "App/XamlTypeInfoProvider.h"

namespace KelmControl {

namespace {

[[noreturn]] void NotImplemented(const char* what) {
    throw NotImplementedError(std::string("system type: ") + what + " is not implemented");
}

}  // namespace

XamlSystemBaseType::XamlSystemBaseType(QString fullName, std::type_index underlyingType)
    : _fullName(std::move(fullName)), _underlyingType(underlyingType) {}

IXamlType* XamlSystemBaseType::BaseType() const { NotImplemented("BaseType"); }
IXamlMember* XamlSystemBaseType::ContentProperty() const { NotImplemented("ContentProperty"); }
bool XamlSystemBaseType::IsArray() const { NotImplemented("IsArray"); }
bool XamlSystemBaseType::IsCollection() const { NotImplemented("IsCollection"); }
bool XamlSystemBaseType::IsConstructible() const { NotImplemented("IsConstructible"); }
bool XamlSystemBaseType::IsDictionary() const { NotImplemented("IsDictionary"); }
bool XamlSystemBaseType::IsMarkupExtension() const { NotImplemented("IsMarkupExtension"); }
bool XamlSystemBaseType::IsBindable() const { NotImplemented("IsBindable"); }
bool XamlSystemBaseType::IsReturnTypeStub() const { NotImplemented("IsReturnTypeStub"); }
bool XamlSystemBaseType::IsLocalType() const { NotImplemented("IsLocalType"); }
IXamlType* XamlSystemBaseType::ItemType() const { NotImplemented("ItemType"); }
IXamlType* XamlSystemBaseType::KeyType() const { NotImplemented("KeyType"); }
QObject* XamlSystemBaseType::ActivateInstance() const { NotImplemented("ActivateInstance"); }
QVariant XamlSystemBaseType::CreateFromString(const QString&) const {
    NotImplemented("CreateFromString");
}
IXamlMember* XamlSystemBaseType::GetMember(const QString&) const { NotImplemented("GetMember"); }
void XamlSystemBaseType::AddToVector(QObject*, const QVariant&) const {
    NotImplemented("AddToVector");
}
void XamlSystemBaseType::AddToMap(QObject*, const QVariant&, const QVariant&) const {
    NotImplemented("AddToMap");
}
void XamlSystemBaseType::RunInitializer() const { NotImplemented("RunInitializer"); }

XamlUserType::XamlUserType(XamlTypeInfoProvider& provider, QString fullName,
                           std::type_index underlyingType, IXamlType* baseType)
    : XamlSystemBaseType(std::move(fullName), underlyingType),
      _provider(provider),
      _baseType(baseType) {}

IXamlMember* XamlUserType::ContentProperty() const {
    return _contentPropertyName.isEmpty() ? nullptr
                                          : _provider.GetMemberByLongName(_contentPropertyName);
}

IXamlType* XamlUserType::ItemType() const { return _provider.GetXamlTypeByName(_itemTypeName); }

IXamlType* XamlUserType::KeyType() const { return _provider.GetXamlTypeByName(_keyTypeName); }

QObject* XamlUserType::ActivateInstance() const {
    if (!Activator)
        throw InvalidOperationError("ActivateInstance: " + FullName().toStdString() +
                                    " has no activator");
    return Activator();
}

// Parts separated by commas are OR-ed: each is a name (exact), else a decimal
// number, else a name ignoring case, else 0.
QVariant XamlUserType::CreateFromString(const QString& input) const {
    if (_enumValues.empty()) {
        throw std::invalid_argument("\"" + input.toStdString() + "\" is no value of " +
                                    FullName().toStdString());
    }
    int value = 0;
    for (const QString& part : input.split(u',')) {
        const QString name = part.trimmed();
        std::optional<int> partValue;
        for (const auto& [enumName, enumValue] : _enumValues) {
            if (enumName == name) {
                partValue = enumValue;
                break;
            }
        }
        if (!partValue) {
            bool ok = false;
            const int number = name.toInt(&ok, 10);
            if (ok) partValue = number;
        }
        if (!partValue) {
            for (const auto& [enumName, enumValue] : _enumValues) {
                if (enumName.compare(name, Qt::CaseInsensitive) == 0) {
                    partValue = enumValue;
                    break;
                }
            }
        }
        value |= partValue.value_or(0);
    }
    return value;
}

IXamlMember* XamlUserType::GetMember(const QString& name) const {
    const auto it = _memberNames.constFind(name);
    return it == _memberNames.constEnd() ? nullptr : _provider.GetMemberByLongName(*it);
}

void XamlUserType::AddToVector(QObject* instance, const QVariant& value) const {
    if (!CollectionAdd)
        throw InvalidOperationError("AddToVector: " + FullName().toStdString() +
                                    " is no collection");
    CollectionAdd(instance, value);
}

void XamlUserType::AddToMap(QObject* instance, const QVariant& key, const QVariant& value) const {
    if (!DictionaryAdd)
        throw InvalidOperationError("AddToMap: " + FullName().toStdString() + " is no dictionary");
    DictionaryAdd(instance, key, value);
}

// C++ types have no static initialiser to run on demand.
void XamlUserType::RunInitializer() const {}

void XamlUserType::AddMemberName(const QString& shortName) {
    _memberNames.insert(shortName, FullName() + u'.' + shortName);
}

void XamlUserType::AddEnumValue(const QString& name, int value) {
    _enumValues.emplace_back(name, value);
}

XamlMember::XamlMember(XamlTypeInfoProvider& provider, QString name, QString typeName)
    : _provider(provider), _name(std::move(name)), _typeName(std::move(typeName)) {}

IXamlType* XamlMember::Type() const { return _provider.GetXamlTypeByName(_typeName); }

IXamlType* XamlMember::TargetType() const { return _provider.GetXamlTypeByName(_targetTypeName); }

QVariant XamlMember::GetValue(QObject* instance) const {
    if (!Getter) throw InvalidOperationError("GetValue");
    return Getter(instance);
}

void XamlMember::SetValue(QObject* instance, const QVariant& value) const {
    if (!Setter) throw InvalidOperationError("SetValue");
    Setter(instance, value);
}

}  // namespace KelmControl
