#include "App/Frame.h"

#include <cxxabi.h>

#include <QCloseEvent>
#include <cstdlib>
#include <memory>

#include "App/XamlTypeInfo.h"

namespace KelmControl {

namespace {

constexpr const char* PAGE_TYPE = "Windows.UI.Xaml.Controls.Page";

// Types outside the table are named as the compiler knows them.
QString NameOf(std::type_index type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    QString text = QString::fromLatin1(status == 0 && name ? name.get() : type.name());
    return text.replace(QLatin1String("::"), QLatin1String("."));
}

bool IsPage(IXamlType* type) {
    // System types answer nothing but their names; Page is one of them.
    for (IXamlType* t = type; t; t = t->BaseType()) {
        if (t->FullName() == QLatin1String(PAGE_TYPE)) return true;
        if (!t->FullName().startsWith(QLatin1String("KelmControl."))) return false;
    }
    return false;
}

}  // namespace

Frame::Frame(IXamlMetadataProvider& metadata, QWidget* parent)
    : QMainWindow(parent), m_metadata(metadata) {}

bool Frame::Navigate(std::type_index pageType, const QVariant&) {
    IXamlType* type = m_metadata.GetXamlType(pageType);
    const QString fullName = type ? type->FullName() : NameOf(pageType);
    QString reason;
    if (!type) {
        reason = QStringLiteral("the type is unknown");
    } else if (!IsPage(type)) {
        reason = QStringLiteral("the type is no page");
    } else if (!type->IsConstructible()) {
        reason = QStringLiteral("the type cannot be constructed");
    }
    if (!reason.isEmpty()) {
        NavigationFailed.Raise(this, {fullName, reason});
        return false;
    }
    // A failure inside the page's constructor is the page's own and goes to the caller.
    QObject* instance = type->ActivateInstance();
    auto* page = qobject_cast<QWidget*>(instance);
    if (!page) {
        delete instance;
        NavigationFailed.Raise(this, {fullName, QStringLiteral("the instance is no page")});
        return false;
    }
    // The previous page goes with the frame's old central widget.
    setCentralWidget(page);
    return true;
}

void Frame::closeEvent(QCloseEvent* event) {
    Closing.Raise(this, {});
    QMainWindow::closeEvent(event);
}

}  // namespace KelmControl
