#pragma once

#include <memory>
#include <mutex>

#include "App/XamlTypeInfo.h"

namespace KelmControl {

class XamlTypeInfoProvider;

// What the application hands to the markup: every question goes to one
// type-information provider, made on first use, whose main page `mainPage` makes.
class XamlMetaDataProvider final : public IXamlMetadataProvider {
public:
    explicit XamlMetaDataProvider(Activator mainPage = {});
    ~XamlMetaDataProvider() override;

    IXamlType* GetXamlType(std::type_index type) override;
    IXamlType* GetXamlType(const QString& fullName) override;
    // None: the markup names the application's types by their class names.
    std::vector<XmlnsDefinition> GetXmlnsDefinitions() override { return {}; }

private:
    XamlTypeInfoProvider& Provider();

    const Activator m_mainPage;
    std::once_flag m_providerCreated;
    std::unique_ptr<XamlTypeInfoProvider> m_provider;
};

}  // namespace KelmControl
