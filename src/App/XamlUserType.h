#pragma once

#include <QHash>
#include <utility>
#include <vector>

#include "App/XamlTypeInfo.h"

namespace KelmControl {

class XamlTypeInfoProvider;

// The toolkit's own and the primitive types: a name and a type, nothing else.
class XamlSystemBaseType : public IXamlType {
public:
    XamlSystemBaseType(QString fullName, std::type_index underlyingType);

    QString FullName() const override { return _fullName; }
    std::type_index UnderlyingType() const override { return _underlyingType; }

    IXamlType* BaseType() const override;
    IXamlMember* ContentProperty() const override;
    bool IsArray() const override;
    bool IsCollection() const override;
    bool IsConstructible() const override;
    bool IsDictionary() const override;
    bool IsMarkupExtension() const override;
    bool IsBindable() const override;
    bool IsReturnTypeStub() const override;
    bool IsLocalType() const override;
    IXamlType* ItemType() const override;
    IXamlType* KeyType() const override;
    QObject* ActivateInstance() const override;
    QVariant CreateFromString(const QString& input) const override;
    IXamlMember* GetMember(const QString& name) const override;
    void AddToVector(QObject* instance, const QVariant& value) const override;
    void AddToMap(QObject* instance, const QVariant& key, const QVariant& value) const override;
    void RunInitializer() const override;

private:
    QString _fullName;
    std::type_index _underlyingType;
};

// One of the application's types, or a toolkit type the markup needs to
// know more of. Filled once by the provider, read-only afterwards.
class XamlUserType : public XamlSystemBaseType {
public:
    XamlUserType(XamlTypeInfoProvider& provider, QString fullName, std::type_index underlyingType,
                 IXamlType* baseType);

    IXamlType* BaseType() const override { return _baseType; }
    IXamlMember* ContentProperty() const override;
    bool IsArray() const override { return _isArray; }
    bool IsCollection() const override { return static_cast<bool>(CollectionAdd); }
    bool IsConstructible() const override { return static_cast<bool>(Activator); }
    bool IsDictionary() const override { return static_cast<bool>(DictionaryAdd); }
    bool IsMarkupExtension() const override { return _isMarkupExtension; }
    bool IsBindable() const override { return _isBindable; }
    bool IsReturnTypeStub() const override { return _isReturnTypeStub; }
    bool IsLocalType() const override { return _isLocalType; }
    IXamlType* ItemType() const override;
    IXamlType* KeyType() const override;
    QObject* ActivateInstance() const override;
    QVariant CreateFromString(const QString& input) const override;
    IXamlMember* GetMember(const QString& name) const override;
    void AddToVector(QObject* instance, const QVariant& value) const override;
    void AddToMap(QObject* instance, const QVariant& key, const QVariant& value) const override;
    void RunInitializer() const override;

    void SetIsReturnTypeStub() { _isReturnTypeStub = true; }
    void SetIsLocalType() { _isLocalType = true; }
    // Maps the short name to the long one: the type's full name, a point, the name.
    void AddMemberName(const QString& shortName);
    void AddEnumValue(const QString& name, int value);

    KelmControl::Activator Activator;
    AddToCollection CollectionAdd;
    AddToDictionary DictionaryAdd;
    KelmControl::CreateFromStringMethod CreateFromStringMethod;

private:
    XamlTypeInfoProvider& _provider;
    IXamlType* _baseType;
    bool _isArray = false;
    bool _isMarkupExtension = false;
    bool _isBindable = false;
    bool _isReturnTypeStub = false;
    bool _isLocalType = false;
    QString _contentPropertyName;
    QString _itemTypeName;
    QString _keyTypeName;
    QHash<QString, QString> _memberNames;
    // In declaration order: the case-insensitive match takes the first.
    std::vector<std::pair<QString, int>> _enumValues;
};

// One member of a user type, with its getter and setter.
class XamlMember : public IXamlMember {
public:
    XamlMember(XamlTypeInfoProvider& provider, QString name, QString typeName);

    QString Name() const override { return _name; }
    IXamlType* Type() const override;
    IXamlType* TargetType() const override;
    bool IsAttachable() const override { return _isAttachable; }
    bool IsDependencyProperty() const override { return _isDependencyProperty; }
    bool IsReadOnly() const override { return _isReadOnly; }
    QVariant GetValue(QObject* instance) const override;
    void SetValue(QObject* instance, const QVariant& value) const override;

    void SetIsDependencyProperty() { _isDependencyProperty = true; }

    KelmControl::Getter Getter;
    KelmControl::Setter Setter;

private:
    XamlTypeInfoProvider& _provider;
    QString _name;
    QString _typeName;
    QString _targetTypeName;
    bool _isAttachable = false;
    bool _isDependencyProperty = false;
    bool _isReadOnly = false;
};

}  // namespace KelmControl
