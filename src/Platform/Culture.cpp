#include "Platform/Culture.h"

#include <QCollator>
#include <QLocale>
#include <cmath>

namespace KelmControl::Platform {

namespace {

// The C locale collates by code point ("Studio A" before "commentary 2"); a
// real collation serves operators there, and English's is the common one.
QLocale CollationLocale() {
    const QLocale current;
    if (current.language() == QLocale::C) return QLocale(QLocale::English);
    return current;
}

QCollator& Collator(Qt::CaseSensitivity caseSensitivity) {
    thread_local QCollator insensitive;
    thread_local QCollator sensitive;
    QCollator& collator = caseSensitivity == Qt::CaseInsensitive ? insensitive : sensitive;
    const QLocale locale = CollationLocale();
    if (collator.locale() != locale || collator.caseSensitivity() != caseSensitivity ||
        !collator.numericMode()) {
        collator.setLocale(locale);
        collator.setCaseSensitivity(caseSensitivity);
        // "Booth 2" before "Booth 10".
        collator.setNumericMode(true);
    }
    return collator;
}

}  // namespace

int Culture::Compare(const QString& a, const QString& b) {
    const int order = Collator(Qt::CaseInsensitive).compare(a, b);
    if (order != 0) return order;
    // Names that differ only in case still get one order, whatever came first.
    return Collator(Qt::CaseSensitive).compare(a, b);
}

QString Culture::FormatOneDecimal(double value) {
    // A value that rounds to zero shows as 0.0, not -0.0.
    if (std::fabs(value) < 0.05) value = 0.0;
    return QLocale().toString(value, 'f', 1);
}

std::optional<double> Culture::ParseDecimal(const QString& text) {
    bool ok = false;
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace KelmControl::Platform
