/*
 * Rewrites text one code point at a time, replacing disguising characters with visible escapes,
 * then builds the HTML-escaped and tooltip forms on top of that result.
 */
#include "Platform/DisplayText.h"

#include <QList>

namespace KelmControl::Platform {

namespace {

bool IsDisguising(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return true;
    // Marks and overrides that reorder or hide what follows.
    if (c == 0x061C || c == 0x200E || c == 0x200F) return true;
    if (c >= 0x202A && c <= 0x202E) return true;
    if (c >= 0x2066 && c <= 0x2069) return true;
    // Zero-width characters that make two names differ invisibly.
    if (c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF) return true;
    return false;
}

}  // namespace

QString VisibleText(const QString& text) {
    QString out;
    out.reserve(text.size());
    // UCS-4 joins surrogate pairs, so an emoji is tested and copied as one character.
    for (char32_t c : text.toUcs4()) {
        if (IsDisguising(c)) {
            // Pads to at least four hex digits: a tab becomes "<U+0009>".
            out += QStringLiteral("<U+%1>").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
        } else {
            out += QString::fromUcs4(&c, 1);
        }
    }
    return out;
}

// Escaping comes second so that the brackets of the inserted "<U+202E>" are escaped too and not
// read as a tag.
QString VisibleTextEscaped(const QString& text) { return VisibleText(text).toHtmlEscaped(); }

QString VisibleToolTip(const QString& text) {
    return QStringLiteral("<qt><span style=\"white-space:pre\">") + VisibleTextEscaped(text) +
           QStringLiteral("</span></qt>");
}

}  // namespace KelmControl::Platform
