#pragma once

#include <QMainWindow>
#include <QVariant>
#include <typeindex>

#include "Platform/Event.h"

namespace KelmControl {

class IXamlMetadataProvider;

struct NavigationFailedEventArgs {
    // The full name of the type the frame was asked to show.
    QString SourcePageType;
    QString Reason;
};

// The application window's navigation frame: shows one page, created from
// its type through the type information.
class Frame : public QMainWindow {
    Q_OBJECT
public:
    explicit Frame(IXamlMetadataProvider& metadata, QWidget* parent = nullptr);

    // The page shown, or null.
    QWidget* Content() const { return centralWidget(); }
    // Creates the page and shows it. A type that is unknown, cannot be
    // constructed or is no page raises NavigationFailed and gives false.
    bool Navigate(std::type_index pageType, const QVariant& parameter = {});

    Platform::Event<NavigationFailedEventArgs> NavigationFailed;
    // Raised when the window is about to close.
    Platform::Event<Platform::EventArgs> Closing;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    IXamlMetadataProvider& m_metadata;
};

}  // namespace KelmControl
