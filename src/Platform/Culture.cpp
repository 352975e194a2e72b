#include "Platform/Culture.h"

#include <QCollator>
#include <QLocale>
#include <cmath>

namespace KelmControl::Platform {

int Culture::Compare(const QString& a, const QString& b) {
    thread_local QCollator collator;
    collator.setLocale(QLocale());
    return collator.compare(a, b);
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
