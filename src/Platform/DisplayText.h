#pragma once

#include <QString>

namespace KelmControl::Platform {

// A text from the network made safe to show: control characters and the
// bidirectional overrides and isolates, which can make one name look like
// another, become visible escapes (U+202E reads "<U+202E>"). The result is
// still plain text: show it with Qt::PlainText, or escape it for rich text.
QString VisibleText(const QString& text);

// VisibleText, escaped for a place that Qt may read as rich text (tooltips,
// message boxes).
QString VisibleTextEscaped(const QString& text);

// VisibleText as a tooltip that Qt always reads as rich text, so the escaped
// text shows as written ("Tom & Jerry", not its entity) and keeps its spaces.
QString VisibleToolTip(const QString& text);

}  // namespace KelmControl::Platform
