#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <stdexcept>
#include <typeindex>
#include <vector>

namespace KelmControl {

// What the markup loader asks about the application's own types and their
// members, by name. Instances are passed as QObject, values as QVariant.

class IXamlMember;

class IXamlType {
public:
    virtual ~IXamlType() = default;
    virtual IXamlType* BaseType() const = 0;
    virtual IXamlMember* ContentProperty() const = 0;
    virtual QString FullName() const = 0;
    virtual bool IsArray() const = 0;
    virtual bool IsCollection() const = 0;
    virtual bool IsConstructible() const = 0;
    virtual bool IsDictionary() const = 0;
    virtual bool IsMarkupExtension() const = 0;
    virtual bool IsBindable() const = 0;
    virtual bool IsReturnTypeStub() const = 0;
    virtual bool IsLocalType() const = 0;
    virtual IXamlType* ItemType() const = 0;
    virtual IXamlType* KeyType() const = 0;
    virtual std::type_index UnderlyingType() const = 0;
    // A new instance, owned by the caller.
    virtual QObject* ActivateInstance() const = 0;
    virtual QVariant CreateFromString(const QString& input) const = 0;
    virtual IXamlMember* GetMember(const QString& name) const = 0;
    virtual void AddToVector(QObject* instance, const QVariant& value) const = 0;
    virtual void AddToMap(QObject* instance, const QVariant& key, const QVariant& value) const = 0;
    virtual void RunInitializer() const = 0;
};

class IXamlMember {
public:
    virtual ~IXamlMember() = default;
    virtual QString Name() const = 0;
    virtual IXamlType* Type() const = 0;
    virtual IXamlType* TargetType() const = 0;
    virtual bool IsAttachable() const = 0;
    virtual bool IsDependencyProperty() const = 0;
    virtual bool IsReadOnly() const = 0;
    virtual QVariant GetValue(QObject* instance) const = 0;
    virtual void SetValue(QObject* instance, const QVariant& value) const = 0;
};

struct XmlnsDefinition {
    QString XmlNamespace;
    QString Namespace;
};

class IXamlMetadataProvider {
public:
    virtual ~IXamlMetadataProvider() = default;
    virtual IXamlType* GetXamlType(std::type_index type) = 0;
    virtual IXamlType* GetXamlType(const QString& fullName) = 0;
    virtual std::vector<XmlnsDefinition> GetXmlnsDefinitions() = 0;
};

using Activator = std::function<QObject*()>;
using AddToCollection = std::function<void(QObject* instance, const QVariant& item)>;
using AddToDictionary =
    std::function<void(QObject* instance, const QVariant& key, const QVariant& item)>;
using CreateFromStringMethod = std::function<QVariant(const QString& input)>;
using Getter = std::function<QVariant(QObject* instance)>;
using Setter = std::function<void(QObject* instance, const QVariant& value)>;

// A question a type entry has no answer for.
class NotImplementedError : public std::logic_error {
    using std::logic_error::logic_error;
};
// An operation the entry cannot perform in its state (no getter, no activator).
class InvalidOperationError : public std::logic_error {
    using std::logic_error::logic_error;
};

// The toolkit's types that have no class of their own in Qt; each stands for
// itself in the type table, so that looking them up by type is unambiguous.
namespace ToolkitTypes {
struct UserControl {};
struct Control {};
struct Page {};
struct Enum {};
struct ValueType {};
}  // namespace ToolkitTypes

}  // namespace KelmControl
