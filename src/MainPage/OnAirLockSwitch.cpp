#include "MainPage/OnAirLockSwitch.h"

#include <QAbstractButton>
#include <QShortcut>

#include "Common/Settings.h"
#include "View/ToggleSwitchStyle.h"

namespace KelmControl {

OnAirLockSwitch::OnAirLockSwitch(QAbstractButton* toggle, std::function<void(bool)> changed,
                                 QObject* parent)
    : QObject(parent), m_toggle(toggle), m_changed(std::move(changed)) {
    m_toggle->setCheckable(true);
    m_toggle->setStyle(View::ToggleSwitchStyle::Shared());
    // The settings file keeps no types: a Boolean read back is text.
    const auto stored = Common::Settings::Store()->Get(keyOnAirLock);
    m_toggle->setChecked(stored && stored->toString() == QLatin1String("true"));
    // Anywhere in the window, also while the focus is in a panel.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), m_toggle,
                                   nullptr, nullptr, Qt::WindowShortcut);
    shortcut->setObjectName(QStringLiteral("onAirLockShortcut"));
    connect(shortcut, &QShortcut::activated, m_toggle, &QAbstractButton::click);
    connect(m_toggle, &QAbstractButton::toggled, this, &OnAirLockSwitch::Toggled);
}

bool OnAirLockSwitch::IsOn() const { return m_toggle->isChecked(); }

void OnAirLockSwitch::Toggled(bool on) {
    Common::Settings::Store()->Set(keyOnAirLock, on);
    if (m_changed) m_changed(on);
}

}  // namespace KelmControl
