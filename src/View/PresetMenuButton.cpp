/*
 * Offers presets through a popup menu that Fill rebuilds from the callbacks each time it is about
 * to show. List supplies the names, and a chosen name goes back to Apply. The callbacks are copied
 * into the button, so what they refer to has to live as long as it does.
 */
#include "View/PresetMenuButton.h"

#include <QMenu>

#include "Platform/DisplayText.h"
#include "Platform/ResourceLoader.h"

namespace KelmControl::View {

namespace {

QString Text(const char* key) {
    return Platform::ResourceLoader::GetString(QString::fromLatin1(key));
}

}  // namespace

PresetMenuButton::PresetMenuButton(Actions actions, const QString& tooltip, QWidget* parent)
    : QToolButton(parent), m_actions(std::move(actions)), m_menu(new QMenu(this)) {
    setObjectName(QStringLiteral("buttonPresets"));
    setText(QStringLiteral("☆"));
    // Qt shows a tooltip that looks like HTML as rich text, so it is escaped; the accessible name
    // is plain text and is not.
    setToolTip(tooltip.toHtmlEscaped());
    setAccessibleName(tooltip);
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setMinimumSize(28, 28);
    setMaximumSize(28, 28);
    m_menu->setObjectName(QStringLiteral("presetMenu"));
    setMenu(m_menu);
    // The signal comes before the menu is shown, so the new entries are there when it opens.
    connect(m_menu, &QMenu::aboutToShow, this, &PresetMenuButton::Fill);
}

void PresetMenuButton::Fill() {
    m_menu->clear();
    if (m_actions.Save) m_menu->addAction(Text("PresetSaveText"), this, m_actions.Save);
    const QStringList names = m_actions.List ? m_actions.List() : QStringList{};
    if (m_actions.Save && !names.isEmpty()) m_menu->addSeparator();
    // A disabled entry says that there are no presets, so the menu is not left blank.
    if (names.isEmpty()) m_menu->addAction(Text("PresetNoneText"))->setEnabled(false);
    for (const QString& name : names) {
        // A file name: shown with its control characters visible, and '&' not a mnemonic.
        QString shown = Platform::VisibleText(name);
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The raw name is captured by value because the list is local and the shown text may
        // differ: "A&B" is added as "A&&B", appears as "A&B", and Apply gets "A&B".
        m_menu->addAction(shown, this, [this, name] {
            if (m_actions.Apply) m_actions.Apply(name);
        });
    }
}

}  // namespace KelmControl::View
