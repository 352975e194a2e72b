// The three sub-panels that share one area: input, info and settings.
#include <QAbstractButton>
#include <QLabel>

#include "View/InfoTable.h"
#include "View/KelmPanel.h"

namespace KelmControl::View {

// Switches the shared area between its three sub-panels. Each click handler opens one and closes
// the other two, so the area is never left empty: a second click on the info or settings button
// leads back to the input. Which one is open is not stored but read from the widgets. The title is
// set only on opening, while the button tooltips change on both opening and closing.
void KelmPanel::OpenPanel(EPanelType panel, const Platform::ResourceLoader& loader) {
    switch (panel) {
        case EPanelType::Input:
            labelInput->setText(loader.GetString(QStringLiteral("InputText")));
            gridInput->show();
            break;
        case EPanelType::Info:
            labelInput->setText(loader.GetString(QStringLiteral("DeviceInfoText")));
            butInfo->setToolTip(loader.GetString(QStringLiteral("CloseInfoTooltip")));
            m_infoTable->SetOpen(true);
            gridDeviceInfo->show();
            break;
        case EPanelType::Settings:
            labelInput->setText(loader.GetString(QStringLiteral("DeviceSettingsText")));
            butDeviceSettings->setToolTip(
                loader.GetString(QStringLiteral("CloseDeviceSettingsTooltip")));
            gridDeviceSettings->show();
            break;
    }
}

// Closing a sub-panel that is already hidden does no harm, so the click handlers close both others
// without asking which was open.
void KelmPanel::ClosePanel(EPanelType panel, const Platform::ResourceLoader& loader) {
    switch (panel) {
        case EPanelType::Input:
            gridInput->hide();
            break;
        case EPanelType::Info:
            butInfo->setToolTip(loader.GetString(QStringLiteral("OpenInfoTooltip")));
            gridDeviceInfo->hide();
            // Reverse of the order in OpenPanel, so the table counts as open for as long as its
            // grid is shown.
            m_infoTable->SetOpen(false);
            break;
        case EPanelType::Settings:
            butDeviceSettings->setToolTip(
                loader.GetString(QStringLiteral("OpenDeviceSettingsTooltip")));
            gridDeviceSettings->hide();
            break;
    }
}

void KelmPanel::buttonInfo_Click() {
    if (m_ignoreGuiEvents) return;
    const Platform::ResourceLoader loader;
    // isHidden reflects the explicit show or hide of the grid itself; isVisible would also be
    // false whenever the whole panel is off screen.
    if (gridDeviceInfo->isHidden()) {
        OpenPanel(EPanelType::Info, loader);
        ClosePanel(EPanelType::Input, loader);
        ClosePanel(EPanelType::Settings, loader);
    } else {
        OpenPanel(EPanelType::Input, loader);
        ClosePanel(EPanelType::Info, loader);
        ClosePanel(EPanelType::Settings, loader);
    }
}

void KelmPanel::butDeviceSettings_Click() {
    if (m_ignoreGuiEvents) return;
    const Platform::ResourceLoader loader;
    if (gridDeviceSettings->isHidden()) {
        // Coming from the info sub-panel, this also puts the info button's tooltip back to its
        // opening text, through ClosePanel.
        OpenPanel(EPanelType::Settings, loader);
        ClosePanel(EPanelType::Input, loader);
        ClosePanel(EPanelType::Info, loader);
    } else {
        OpenPanel(EPanelType::Input, loader);
        ClosePanel(EPanelType::Info, loader);
        ClosePanel(EPanelType::Settings, loader);
    }
}

}  // namespace KelmControl::View
