#include "App/XamlMetaDataProvider.h"

#include "App/XamlTypeInfoProvider.h"

namespace KelmControl {

XamlMetaDataProvider::XamlMetaDataProvider(Activator mainPage) : m_mainPage(std::move(mainPage)) {}
XamlMetaDataProvider::~XamlMetaDataProvider() = default;

XamlTypeInfoProvider& XamlMetaDataProvider::Provider() {
    std::call_once(m_providerCreated,
                   [this] { m_provider = std::make_unique<XamlTypeInfoProvider>(m_mainPage); });
    return *m_provider;
}

IXamlType* XamlMetaDataProvider::GetXamlType(std::type_index type) {
    return Provider().GetXamlTypeByType(type);
}

IXamlType* XamlMetaDataProvider::GetXamlType(const QString& fullName) {
    return Provider().GetXamlTypeByName(fullName);
}

}  // namespace KelmControl
