#pragma once

#include <QStringList>
#include <vector>

#include "Platform/NetworkInterfaces.h"

class QListWidget;

namespace KelmControl {

// The settings pane's list of the machine's interfaces, each with its
// addresses and whether it is up, ticked when chosen. A chosen interface the
// machine does not have is listed as absent and stays chosen. Texts are plain.
class InterfaceChoice {
public:
    explicit InterfaceChoice(QListWidget* list);

    // Lists the interfaces, then the chosen ones that are absent, ticking the
    // chosen. A fixed choice (from the command line) cannot be changed.
    void Show(const std::vector<Platform::NetworkInterface>& interfaces, const QStringList& chosen,
              bool fixed);
    // The ticked names in list order; empty means every interface.
    QStringList Chosen() const;

private:
    QListWidget* m_list;
};

}  // namespace KelmControl
