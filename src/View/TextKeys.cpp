/*
 * Replaces string-table keys left on widgets as dynamic properties with the table's texts.
 * ApplyTextKeys walks the root and its descendants; ApplyTo handles one widget, looking up each
 * key, setting the text where the widget's type has a place for it, and then removing the keys.
 * Run it after the widgets exist and before code sets texts of its own, which a key still present
 * would overwrite.
 */
#include "View/TextKeys.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include "Platform/ResourceLoader.h"

namespace KelmControl::View {

namespace {

using Platform::ResourceLoader;

// Serves both to recognise the properties and to clear them, so a key property added to ApplyTo
// belongs here too; otherwise it would be applied again on the next pass.
constexpr const char* KEY_PROPERTIES[] = {
    "textKey",        "toolTipKey", "accessibleNameKey", "accessibleDescriptionKey",
    "placeholderKey", "titleKey",   "captionKey",        "itemKeys"};

// The table's text for the widget's key property, or a null text.
QString KeyedText(const QWidget* widget, const char* keyProperty) {
    const QString key = widget->property(keyProperty).toString();
    if (key.isEmpty()) return {};
    return ResourceLoader::GetString(key);
}

// Widgets of other types are left alone without an error.
void SetText(QWidget* widget, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    } else if (auto* box = qobject_cast<QLineEdit*>(widget)) {
        box->setText(text);
    }
}

// The tests are for a null text, not an empty one: null means no key or no entry and changes
// nothing, while an empty text from the table is set.
void ApplyTo(QWidget* widget) {
    if (const QString text = KeyedText(widget, "textKey"); !text.isNull()) SetText(widget, text);
    if (const QString text = KeyedText(widget, "toolTipKey"); !text.isNull()) {
        widget->setToolTip(text);
    }
    if (const QString text = KeyedText(widget, "accessibleNameKey"); !text.isNull()) {
        widget->setAccessibleName(text);
    }
    if (const QString text = KeyedText(widget, "accessibleDescriptionKey"); !text.isNull()) {
        widget->setAccessibleDescription(text);
    }
    if (const QString text = KeyedText(widget, "placeholderKey"); !text.isNull()) {
        if (auto* box = qobject_cast<QLineEdit*>(widget)) box->setPlaceholderText(text);
    }
    if (const QString text = KeyedText(widget, "titleKey"); !text.isNull()) {
        if (auto* group = qobject_cast<QGroupBox*>(widget)) group->setTitle(text);
    }
    if (const QString text = KeyedText(widget, "captionKey"); !text.isNull()) {
        widget->setProperty("Caption", text);
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget);
        combo && combo->property("itemKeys").toBool()) {
        for (int i = 0; i < combo->count(); ++i) {
            // The item's text is itself the key, so a second pass would look up the translation as
            // if it were one; clearing itemKeys below prevents that.
            const QString text = ResourceLoader::GetString(combo->itemText(i));
            if (!text.isNull()) combo->setItemText(i, text);
        }
    }
    for (const char* name : KEY_PROPERTIES) {
        // Setting an invalid QVariant removes a dynamic property. An outer panel's later pass then
        // finds no keys in nested markup and keeps its texts.
        if (widget->property(name).isValid()) widget->setProperty(name, QVariant());
    }
}

}  // namespace

// Compares characters, not pointers, and minds case: "textkey" is not a match.
bool IsTextKeyProperty(const char* name) {
    for (const char* keyName : KEY_PROPERTIES) {
        if (qstrcmp(name, keyName) == 0) return true;
    }
    return false;
}

void ApplyTextKeys(QWidget* root) {
    if (!root) return;
    ApplyTo(root);
    // findChildren covers all levels but leaves out the root, which is why the root is done first.
    for (QWidget* child : root->findChildren<QWidget*>()) ApplyTo(child);
}

}  // namespace KelmControl::View
