#pragma once

#include <QString>

namespace KelmControl::Services::OscPattern {

// OSC 1.0 address patterns within one part of an address (between two "/"):
// "?" one character, "*" any run of characters, "[abc]", "[a-z]" and "[!a-z]"
// one character of a set, "{foo,bar}" one of the words; anything else
// stands for itself.

// Whether the part holds any of the pattern characters.
bool IsPattern(const QString& part);
// Whether every "[" and "{" is closed, without nesting.
bool IsWellFormed(const QString& pattern);
// Whether the whole of `text` matches; a pattern that is not well formed matches nothing.
bool Matches(const QString& pattern, const QString& text);

}  // namespace KelmControl::Services::OscPattern
