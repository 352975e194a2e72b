#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "App/XamlTypeInfo.h"

namespace KelmControl {

class XamlMember;

// The fixed table of the types and members the markup may name, with their
// entries built on first use and cached. Safe to ask from any thread. The
// main page is made by the activator it is given (the composition root's),
// which hands the page what it needs; without one the page cannot be made.
class XamlTypeInfoProvider {
public:
    explicit XamlTypeInfoProvider(Activator mainPage = {});
    ~XamlTypeInfoProvider();
    XamlTypeInfoProvider(const XamlTypeInfoProvider&) = delete;
    XamlTypeInfoProvider& operator=(const XamlTypeInfoProvider&) = delete;

    // None for an empty or unknown name. Entries live as long as the provider.
    IXamlType* GetXamlTypeByName(const QString& typeName);
    IXamlType* GetXamlTypeByType(std::type_index type);
    // The member by type full name, a point and member name; none if unknown.
    IXamlMember* GetMemberByLongName(const QString& longMemberName);

private:
    void InitTypeTables();
    int LookupTypeIndexByName(const QString& typeName) const;
    int LookupTypeIndexByType(std::type_index type) const;
    IXamlType* CreateXamlType(int typeIndex);
    IXamlType* CacheType(std::unique_ptr<IXamlType> entry);
    std::unique_ptr<XamlMember> CreateXamlMember(const QString& longMemberName);

    const Activator _mainPage;
    std::vector<QString> _typeNameTable;
    std::vector<std::type_index> _typeTable;

    // Guards both type caches and the tables; lookups of base types nest.
    std::recursive_mutex _xamlTypeCacheLock;
    QHash<QString, IXamlType*> _xamlTypeCacheByName;
    std::unordered_map<std::type_index, IXamlType*> _xamlTypeCacheByType;
    std::vector<std::unique_ptr<IXamlType>> _xamlTypes;

    std::mutex _xamlMembersLock;
    QHash<QString, XamlMember*> _xamlMembers;
    std::vector<std::unique_ptr<XamlMember>> _xamlMemberEntries;
};

}  // namespace KelmControl
