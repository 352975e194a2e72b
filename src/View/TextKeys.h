#pragma once

class QWidget;

namespace KelmControl::View {

// Markup names its texts by string-table key, so that every text the operator
// sees goes through the table and its translation: dynamic properties
// "textKey", "toolTipKey", "accessibleNameKey", "accessibleDescriptionKey",
// "placeholderKey", "titleKey" and "captionKey" (the "Caption" property), and
// "itemKeys" on a combo box whose item texts are keys. A key missing from the
// table leaves what the markup has.
// Each key is applied once: nested markup already loaded keeps its texts.
void ApplyTextKeys(QWidget* root);

// Whether a markup property names a text by key (and is no member to set).
bool IsTextKeyProperty(const char* name);

}  // namespace KelmControl::View
