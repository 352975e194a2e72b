#pragma once

#include <QString>
#include <optional>

namespace KelmControl::Platform {

// The current user's collation and number format. UI thread only.
class Culture {
public:
    // Negative, zero or positive, as the current locale orders the texts:
    // case-insensitive first, numbers by value; English's order under the C
    // locale. Only identical texts compare as zero.
    static int Compare(const QString& a, const QString& b);
    // The pattern "0.0": at least one integer digit, one decimal, rounded.
    static QString FormatOneDecimal(double value);
    // A decimal number in the current locale; empty when the text is none.
    static std::optional<double> ParseDecimal(const QString& text);
};

}  // namespace KelmControl::Platform
