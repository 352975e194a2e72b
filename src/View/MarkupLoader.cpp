/*
 * Turns a .ui resource into a widget tree, then checks and completes it. While load runs, the
 * builder calls back into createWidget, which sends application types to the installed or default
 * factory, leaves the rest to QUiLoader and records each named request in m_created.
 * CheckAndApplyMembers reads that record to compare classes and hand markup values to real
 * setters; text keys come last. The two hooks are shared by all loaders, but m_created belongs to
 * one, so a MultimodeButton can load its own markup while an outer load is still running.
 */
#include "View/MarkupLoader.h"

#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "View/Dial.h"
#include "View/KelmPanel.h"
#include "View/MultimodeButton.h"
#include "View/TextKeys.h"

namespace KelmControl::View {

namespace {

// A function-local static exists from its first use, so a hook can be installed during start-up
// regardless of the order in which other statics are built. An empty function means the default is
// used.
MarkupLoader::TypeFactory& InstalledFactory() {
    static MarkupLoader::TypeFactory factory;
    return factory;
}

MarkupLoader::MemberSetter& InstalledSetter() {
    static MarkupLoader::MemberSetter setter;
    return setter;
}

// The two-argument arg() replaces both markers in one pass, so a "%2" that happens to be in the
// origin is not filled in.
std::runtime_error MarkupError(const QString& origin, const QString& message) {
    return std::runtime_error(QStringLiteral("%1: %2").arg(origin, message).toStdString());
}

std::optional<double> ToDouble(const QVariant& value) {
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok) return std::nullopt;
    return d;
}

// Accepts a mode by its exact name or by its number. " Cough " matches after trimming; "cough"
// matches no name, fails as a number too and gives nothing.
std::optional<ViewModels::EButtonMode> ToButtonMode(const QVariant& value) {
    using ViewModels::EButtonMode;
    static const std::pair<const char*, EButtonMode> names[] = {
        {"Invalid", EButtonMode::Invalid},     {"Intelligent", EButtonMode::Intelligent},
        {"Momentary", EButtonMode::Momentary}, {"Latching", EButtonMode::Latching},
        {"Cough", EButtonMode::Cough},         {"AlwaysOn", EButtonMode::AlwaysOn},
        {"AlwaysOff", EButtonMode::AlwaysOff},
    };
    const QString text = value.toString().trimmed();
    for (const auto& [name, mode] : names) {
        if (text == QLatin1String(name)) return mode;
    }
    bool ok = false;
    const int number = text.toInt(&ok);
    // The range check comes before the cast, so -1 or a number above AlwaysOff never becomes an
    // enum value. It takes AlwaysOff to be the highest mode; one numbered after it needs this
    // bound moved as well as a row in the table.
    if (ok && number >= 0 && number <= static_cast<int>(EButtonMode::AlwaysOff)) {
        return static_cast<EButtonMode>(number);
    }
    return std::nullopt;
}

std::optional<QColor> ToColour(const QVariant& value) {
    // canConvert only says that the types can be converted, not that this value is a colour, so
    // the result is tested with isValid before the text is parsed instead.
    if (value.canConvert<QColor>()) {
        const QColor colour = value.value<QColor>();
        if (colour.isValid()) return colour;
    }
    const QColor parsed = QColor::fromString(value.toString());
    if (parsed.isValid()) return parsed;
    return std::nullopt;
}

// QUiLoader's constructor loads every Qt Designer widget plugin under the
// library paths (Debian's brings QtQuick and QML into the process); the
// markup names none of them. The paths are hidden while it runs.
QStringList& HiddenLibraryPaths() {
    static QStringList paths;
    return paths;
}

// Called in the constructor's initialiser list, because an argument is evaluated before the base
// constructor runs; hiding the paths in the constructor body would be too late. The parent passes
// through unchanged.
QObject* WithoutDesignerPlugins(QObject* parent) {
    HiddenLibraryPaths() = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    return parent;
}

}  // namespace

MarkupLoader::MarkupLoader(QObject* parent) : QUiLoader(WithoutDesignerPlugins(parent)) {
    // The base constructor is done here, so the saved paths go back at once for the rest of the
    // program. The exchange also leaves the holding list empty.
    QCoreApplication::setLibraryPaths(std::exchange(HiddenLibraryPaths(), {}));
    // Texts come from the string table by key (TextKeys.h), translated there.
    setTranslationEnabled(false);
}

void MarkupLoader::SetTypeFactory(TypeFactory factory) { InstalledFactory() = std::move(factory); }

void MarkupLoader::SetMemberSetter(MemberSetter setter) { InstalledSetter() = std::move(setter); }

bool MarkupLoader::IsApplicationType(const QString& className) {
    return className.startsWith(QLatin1String("KelmControl::"));
}

// Returns null for a class it does not know, which CheckAndApplyMembers later reports as an
// element that could not be created. A new application type needs a branch here, and one in
// DefaultSetMember if the markup sets members on it.
QWidget* MarkupLoader::DefaultCreateType(const QString& className, QWidget* parent,
                                         const QString& name) {
    QWidget* widget = nullptr;
    if (className == QLatin1String("KelmControl::View::Dial")) {
        widget = new Dial(parent);
    } else if (className == QLatin1String("KelmControl::View::MultimodeButton")) {
        widget = new MultimodeButton(parent);
    } else if (className == QLatin1String("KelmControl::View::KelmPanel")) {
        widget = new KelmPanel(parent);
    }
    if (widget) widget->setObjectName(name);
    return widget;
}

// False means an unknown member or a value that does not fit, and makes the load fail. Caption of
// MultimodeButton needs no branch: it is a declared Qt property, so the builder sets it directly
// and it never becomes a dynamic one.
bool MarkupLoader::DefaultSetMember(QWidget* instance, const QString& className,
                                    const QString& member, const QVariant& value) {
    if (className == QLatin1String("KelmControl::View::Dial")) {
        auto* dial = qobject_cast<Dial*>(instance);
        const auto number = ToDouble(value);
        // The number is checked before the member name because the three Dial members handled here
        // all take one.
        if (!dial || !number) return false;
        if (member == QLatin1String("Value")) {
            dial->Value(*number);
        } else if (member == QLatin1String("Minimum")) {
            dial->SetMinimum(*number);
        } else if (member == QLatin1String("Maximum")) {
            dial->SetMaximum(*number);
        } else {
            return false;
        }
        return true;
    }
    if (className == QLatin1String("KelmControl::View::MultimodeButton")) {
        auto* button = qobject_cast<MultimodeButton*>(instance);
        if (!button) return false;
        if (member == QLatin1String("Mode")) {
            const auto mode = ToButtonMode(value);
            if (!mode) return false;
            button->SetMode(*mode);
        } else if (member == QLatin1String("State")) {
            if (!value.canConvert<bool>()) return false;
            button->SetState(value.toBool());
        } else if (member == QLatin1String("ColorLight") || member == QLatin1String("ColorDark")) {
            const auto colour = ToColour(value);
            if (!colour) return false;
            if (member == QLatin1String("ColorLight")) {
                button->SetColorLight(*colour);
            } else {
                button->SetColorDark(*colour);
            }
        } else {
            return false;
        }
        return true;
    }
    return false;
}

QWidget* MarkupLoader::createWidget(const QString& className, QWidget* parent,
                                    const QString& name) {
    // The builder falls back to a base class by calling again under the same
    // name; the first request is the class the markup asked for.
    const bool known = std::any_of(m_created.begin(), m_created.end(),
                                   [&](const Created& c) { return c.name == name; });
    // Recorded before the widget is made, so that a nested fallback call finds the name and adds
    // no second entry. Unnamed widgets are not recorded and so not checked.
    if (!known && !name.isEmpty()) m_created.push_back({className, name, nullptr});

    QWidget* widget = nullptr;
    if (IsApplicationType(className)) {
        const auto& factory = InstalledFactory();
        widget =
            factory ? factory(className, parent, name) : DefaultCreateType(className, parent, name);
    } else {
        widget = QUiLoader::createWidget(className, parent, name);
    }
    if (widget && widget->objectName().isEmpty()) widget->setObjectName(name);
    // The last entry is still the one pushed above, since a nested call under the same name pushes
    // nothing. It now pairs the class first asked for with the widget that came out, possibly of a
    // base class.
    if (!known && !name.isEmpty()) m_created.back().widget = widget;
    return widget;
}

// Returns the finished tree or throws. With a null parent the caller owns the result.
QWidget* MarkupLoader::LoadFrom(QIODevice* device, QWidget* parent, const QString& origin) {
    // Drops entries left behind by an earlier load that threw.
    m_created.clear();
    QWidget* root = load(device, parent);
    if (!root) {
        throw MarkupError(origin, QStringLiteral("could not be loaded (%1)").arg(errorString()));
    }
    try {
        CheckAndApplyMembers(origin);
        ApplyTextKeys(root);
    } catch (...) {
        // The root may already hang under parent, so a half-finished tree would stay visible
        // there; deleting it also removes it from the parent and takes its children along.
        delete root;
        throw;
    }
    m_created.clear();
    return root;
}

// Works in two passes: the first compares all recorded classes, so no setter runs on a widget of
// the wrong type.
void MarkupLoader::CheckAndApplyMembers(const QString& origin) {
    for (const Created& created : m_created) {
        QWidget* widget = created.widget;
        const QByteArray wanted = created.className.toLatin1();
        if (!widget) {
            throw MarkupError(origin,
                              QStringLiteral("element \"%1\" of class %2 could not be created")
                                  .arg(created.name, created.className));
        }
        // Designer's "Line" is a QFrame; every other class must be what was asked for.
        const bool fits =
            widget->inherits(wanted.constData()) ||
            (created.className == QLatin1String("Line") && widget->inherits("QFrame"));
        if (!fits) {
            throw MarkupError(origin, QStringLiteral("element \"%1\" should be a %2 but is a %3")
                                          .arg(created.name, created.className,
                                               QLatin1String(widget->metaObject()->className())));
        }
    }
    const auto& setter = InstalledSetter();
    for (const Created& created : m_created) {
        // Other widgets keep their dynamic properties, which is how MultimodeButton can still read
        // g1 to g4 from its content after loading.
        if (!IsApplicationType(created.className)) continue;
        QWidget* widget = created.widget;
        // dynamicPropertyNames returns a copy of the list, so removing properties inside the loop
        // does not disturb it.
        for (const QByteArray& property : widget->dynamicPropertyNames()) {
            // Names starting with "_q_" are Qt's own, and text keys wait for ApplyTextKeys, which
            // LoadFrom calls next. Passed to the setter, either would be refused as an unknown
            // member.
            if (property.startsWith("_q_") || IsTextKeyProperty(property.constData())) continue;
            const QString member = QString::fromLatin1(property);
            const QVariant value = widget->property(property.constData());
            const bool set = setter ? setter(widget, created.className, member, value)
                                    : DefaultSetMember(widget, created.className, member, value);
            if (!set) {
                throw MarkupError(
                    origin, QStringLiteral("element \"%1\": %2 has no member %3 taking \"%4\"")
                                .arg(created.name, created.className, member, value.toString()));
            }
            // Setting an invalid QVariant removes a dynamic property. The value now lives in the
            // object, and a leftover copy would go stale at the next change.
            widget->setProperty(property.constData(), QVariant());
        }
    }
}

// The name "MultimodeButton" gives ":/View/MultimodeButton.ui", which also serves as the origin in
// error messages.
QWidget* MarkupLoader::LoadMarkup(const QString& name, QWidget* parent) {
    const QString path = QStringLiteral(":/View/%1.ui").arg(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw MarkupError(path, QStringLiteral("markup resource is missing"));
    }
    MarkupLoader loader;
    return loader.LoadFrom(&file, parent, path);
}

}  // namespace KelmControl::View
