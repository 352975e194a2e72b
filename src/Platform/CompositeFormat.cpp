/*
 * Fills numbered placeholders such as {0} or {1,-8} in a text from a list of arguments.
 * FormatComposite copies plain text, turns doubled braces into single ones and hands any other
 * opening brace to ParseItem. An item that does not parse is no error: its text stays in the
 * result. A format part after a colon is accepted but has no effect on the value.
 */
#include "Platform/CompositeFormat.h"

#include <optional>

namespace KelmControl::Platform {

namespace {

// Wide enough for any UI text, small enough that a typo cannot ask for gigabytes.
constexpr qsizetype MAX_ALIGNMENT = 1000;

struct FormatItem {
    qsizetype index = 0;
    qsizetype alignment = 0;
    qsizetype end = 0;  // one past the closing brace
};

// ASCII digits only: QChar::isDigit also accepts other scripts, for which subtracting '0' in
// ReadNumber would give wrong values.
bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

void SkipSpaces(const QString& text, qsizetype& pos) {
    while (pos < text.size() && text[pos] == QLatin1Char(' ')) ++pos;
}

std::optional<qsizetype> ReadNumber(const QString& text, qsizetype& pos) {
    if (pos >= text.size() || !IsDigit(text[pos])) return std::nullopt;
    qsizetype value = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        value = value * 10 + (text[pos].unicode() - '0');
        // Checked after each digit, so a long run of digits cannot overflow. The limit covers the
        // index too: {1001} does not parse.
        if (value > MAX_ALIGNMENT) return std::nullopt;
        ++pos;
    }
    return value;
}

// Parses the item whose opening brace is at `open`.
std::optional<FormatItem> ParseItem(const QString& text, qsizetype open) {
    FormatItem item;
    qsizetype pos = open + 1;
    SkipSpaces(text, pos);
    const auto index = ReadNumber(text, pos);
    if (!index) return std::nullopt;
    item.index = *index;
    SkipSpaces(text, pos);
    if (pos < text.size() && text[pos] == QLatin1Char(',')) {
        ++pos;
        SkipSpaces(text, pos);
        bool negative = false;
        if (pos < text.size() && text[pos] == QLatin1Char('-')) {
            negative = true;
            ++pos;
        }
        const auto width = ReadNumber(text, pos);
        if (!width) return std::nullopt;
        // Negative means left-aligned: {0,-5} turns "ab" into "ab" and three spaces, {0,5} puts
        // the spaces first.
        item.alignment = negative ? -*width : *width;
        SkipSpaces(text, pos);
    }
    if (pos < text.size() && text[pos] == QLatin1Char(':')) {
        // The format part runs to the first closing brace.
        while (pos < text.size() && text[pos] != QLatin1Char('}')) {
            if (text[pos] == QLatin1Char('{')) return std::nullopt;
            ++pos;
        }
    }
    if (pos >= text.size() || text[pos] != QLatin1Char('}')) return std::nullopt;
    item.end = pos + 1;
    return item;
}

}  // namespace

QString FormatComposite(const QString& format, const QStringList& args) {
    QString result;
    result.reserve(format.size());
    qsizetype pos = 0;
    while (pos < format.size()) {
        const QChar c = format[pos];
        // Pairs are taken from the left, so "{{0}}" yields the literal "{0}".
        const bool doubled = pos + 1 < format.size() && format[pos + 1] == c;
        if (c == QLatin1Char('}')) {
            result += c;
            pos += doubled ? 2 : 1;
            continue;
        }
        if (c != QLatin1Char('{')) {
            result += c;
            ++pos;
            continue;
        }
        if (doubled) {
            result += c;
            pos += 2;
            continue;
        }
        const auto item = ParseItem(format, pos);
        if (!item) {
            // Only the brace is copied and scanning resumes right after it, so in "{x {0}" the
            // later item is still filled.
            result += c;
            ++pos;
            continue;
        }
        // An index without an argument gives an empty value, which is still padded: {5,3} with one
        // argument yields three spaces.
        const QString value = item->index < args.size() ? args[item->index] : QString();
        const qsizetype width = item->alignment < 0 ? -item->alignment : item->alignment;
        if (item->alignment < 0) {
            // The width is a minimum; longer values are not cut.
            result += value.leftJustified(width);
        } else {
            result += value.rightJustified(width);
        }
        pos = item->end;
    }
    return result;
}

}  // namespace KelmControl::Platform
