#include "App/MarkupTypeHooks.h"

#include <QWidget>

#include "View/MarkupLoader.h"
#include "App/XamlTypeInfo.h"

namespace KelmControl {

QString TypeFullNameFromClassName(const QString& className) {
    QString fullName = className;
    return fullName.replace(QLatin1String("::"), QLatin1String("."));
}

void InstallMarkupTypeHooks(IXamlMetadataProvider& provider) {
    View::MarkupLoader::SetTypeFactory(
        [&provider](const QString& className, QWidget* parent, const QString& name) -> QWidget* {
            IXamlType* type = provider.GetXamlType(TypeFullNameFromClassName(className));
            // The toolkit's own types answer no more than their names.
            auto* userType =
                type && type->FullName().startsWith(QLatin1String("KelmControl.")) ? type : nullptr;
            if (!userType || !userType->IsConstructible()) return nullptr;
            QObject* instance = userType->ActivateInstance();
            auto* widget = qobject_cast<QWidget*>(instance);
            if (!widget) {
                delete instance;
                return nullptr;
            }
            widget->setParent(parent);
            widget->setObjectName(name);
            return widget;
        });
    View::MarkupLoader::SetMemberSetter([&provider](QWidget* instance, const QString& className,
                                                    const QString& memberName,
                                                    const QVariant& value) {
        IXamlType* type = provider.GetXamlType(TypeFullNameFromClassName(className));
        if (!type || !type->FullName().startsWith(QLatin1String("KelmControl."))) return false;
        try {
            IXamlMember* member = type->GetMember(memberName);
            if (!member) return false;
            QVariant converted = value;
            // Markup text for an enumeration member names its values.
            IXamlType* memberType = member->Type();
            if (value.typeId() == QMetaType::QString && memberType) {
                try {
                    converted = memberType->CreateFromString(value.toString());
                } catch (const std::logic_error&) {
                    // Not an enumeration: the setter converts the text itself.
                }
            }
            member->SetValue(instance, converted);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    });
}

void RemoveMarkupTypeHooks() {
    View::MarkupLoader::SetTypeFactory({});
    View::MarkupLoader::SetMemberSetter({});
}

}  // namespace KelmControl
