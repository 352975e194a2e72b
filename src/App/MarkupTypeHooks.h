#pragma once

class QString;

namespace KelmControl {

class IXamlMetadataProvider;

// Routes the markup loader's creation of application types, and the setting
// of their members, through the type information. The provider must outlive
// the installation; RemoveMarkupTypeHooks restores the loader's defaults.
void InstallMarkupTypeHooks(IXamlMetadataProvider& provider);
void RemoveMarkupTypeHooks();

// "KelmControl::View::Dial" as the markup names it, "KelmControl.View.Dial" as the types are known.
QString TypeFullNameFromClassName(const QString& className);

}  // namespace KelmControl
