#include "Platform/SettingsFileFormat.h"

#include <QIODevice>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <utility>

namespace KelmControl::Platform {

namespace {

// The lexical rules are those of Qt's INI reader and writer, so that a file
// means the same to both; only what a value turns into differs.

constexpr bool IsLineSpace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

constexpr bool IsSpecial(char c) {
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

constexpr int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr int OctValue(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

constexpr bool IsHexDigit(char16_t c) { return c < 0x80 && HexValue(static_cast<char>(c)) >= 0; }

constexpr char HexUpper(unsigned value) { return "0123456789ABCDEF"[value & 0xF]; }

// What a backslash and this character stand for; 0 for none.
constexpr char EscapedChar(char c) {
    switch (c) {
        case 'a': return '\a';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        case 'v': return '\v';
        case '"': return '"';
        case '?': return '?';
        case '\'': return '\'';
        case '\\': return '\\';
        default: return 0;
    }
}

struct Line {
    qsizetype Start = 0;
    qsizetype Length = 0;
    // Of the first "=" outside quotes, from the line's start; -1 for none.
    qsizetype Equals = -1;
};

// The next line from pos on: blank and comment lines are skipped, a line
// break inside quotes or after a backslash belongs to the line, and a ";"
// outside quotes ends it (the comment is the next line). False at the end.
bool NextLine(QByteArrayView data, qsizetype& pos, Line& line) {
    const qsizetype size = data.size();
    bool inQuotes = false;
    qsizetype equals = -1;
    qsizetype start = pos;
    while (start < size && IsLineSpace(data[start])) ++start;

    qsizetype i = start;
    bool ended = false;
    while (i < size && !ended) {
        const char ch = data[i++];
        if (!IsSpecial(ch)) continue;
        if (ch == '=') {
            if (!inQuotes && equals == -1) equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                ended = true;
            }
        } else if (ch == '\\') {
            if (i < size) {
                const char escaped = data[i++];
                if (i < size) {
                    const char next = data[i];
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n')) ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (i == start + 1) {  // a ";" opening a comment line
            while (i < size && data[i] != '\n' && data[i] != '\r') ++i;
            while (i < size && IsLineSpace(data[i])) ++i;
            start = i;
        } else if (!inQuotes) {
            --i;
            ended = true;
        }
    }
    pos = i;
    line = {start, i - start, equals < 0 ? -1 : equals - start};
    return line.Length > 0;
}

// Appends the key or section name the escaped bytes stand for ("\" for "/",
// "%XX" and "%UXXXX" for any other character).
void UnescapeKey(QByteArrayView key, QString& result) {
    const QString decoded = QString::fromUtf8(key);
    const qsizetype size = decoded.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar ch = decoded.at(i);
        if (ch == u'\\') {
            result += u'/';
            ++i;
            continue;
        }
        if (ch != u'%' || i == size - 1) {
            result += ch;
            ++i;
            continue;
        }
        int digits = 2;
        qsizetype first = i + 1;
        if (decoded.at(first) == u'U') {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const char16_t code =
            first + digits > size ? 0 : QStringView(decoded).sliced(first, digits).toUShort(&ok, 16);
        if (!ok) {
            result += u'%';
            ++i;
            continue;
        }
        result += QChar(code);
        i = first + digits;
    }
}

void AppendEscapedKey(const QString& key, QByteArray& out) {
    for (qsizetype i = 0; i < key.size(); ++i) {
        char16_t ch = key.at(i).unicode();
        // A "\" at the end would take the "=" after it.
        if (ch == u'/' && i + 1 < key.size()) {
            out += '\\';
        } else if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') ||
                   (ch >= u'0' && ch <= u'9') || ch == u'_' || ch == u'-' || ch == u'.') {
            out += static_cast<char>(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += HexUpper(ch >> 4);
            out += HexUpper(ch);
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4) out += HexUpper(ch >> shift);
        }
    }
}

void ChopTrailingBlanks(QString& text, qsizetype limit) {
    qsizetype n = text.size() - 1;
    while (n >= limit && (text.at(n) == u' ' || text.at(n) == u'\t')) text.truncate(n--);
}

// A value's bytes unescaped: one text, or a list where commas outside
// quotes separate the items.
struct Unescaped {
    bool IsList = false;
    QString Text;
    QStringList List;
};

Unescaped UnescapeValue(QByteArrayView bytes) {
    Unescaped out;
    QString& text = out.Text;
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    bool inQuotes = false;
    bool quoted = false;
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    const auto skipBlanks = [&] {
        while (i < size && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
    };
    // An escape that runs to the end leaves the text unchopped.
    bool cutShort = false;
    // A numeric escape: as many digits as follow, the value kept to 16 bits.
    const auto numericEscape = [&](char16_t value, int (*digit)(char), int shift) {
        while (i < size && digit(bytes[i]) >= 0) {
            value = static_cast<char16_t>((value << shift) + digit(bytes[i]));
            ++i;
        }
        text += QChar(value);
        if (i >= size) cutShort = true;
    };

    skipBlanks();
    qsizetype chopLimit = 0;
    while (i < size && !cutShort) {
        const char ch = bytes[i];
        if (ch == '\\') {
            if (++i >= size) {
                cutShort = true;
                break;
            }
            const char escaped = bytes[i++];
            if (const char code = EscapedChar(escaped)) {
                text += QLatin1Char(code);
            } else if (escaped == 'x') {
                if (i >= size) {
                    cutShort = true;
                    break;
                }
                if (HexValue(bytes[i]) >= 0) numericEscape(0, HexValue, 4);
            } else if (const int octal = OctValue(escaped); octal >= 0) {
                numericEscape(static_cast<char16_t>(octal), OctValue, 3);
            } else if ((escaped == '\n' || escaped == '\r') && i < size) {
                const char next = bytes[i];
                if ((next == '\n' || next == '\r') && next != escaped) ++i;
            }
            // Any other escaped character stands for nothing.
            chopLimit = text.size();
        } else if (ch == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
                chopLimit = text.size();
            }
        } else if (ch == ',' && !inQuotes) {
            if (!quoted) ChopTrailingBlanks(text, chopLimit);
            out.IsList = true;
            out.List.append(std::exchange(text, QString()));
            quoted = false;
            ++i;
            skipBlanks();
            chopLimit = 0;
        } else {
            qsizetype j = i + 1;
            while (j < size && bytes[j] != '\\' && bytes[j] != '"' && bytes[j] != ',') ++j;
            text += fromUtf8(bytes.sliced(i, j - i));
            i = j;
        }
    }
    if (!cutShort && !quoted) ChopTrailingBlanks(text, chopLimit);
    if (out.IsList) out.List.append(text);
    return out;
}

// True when "key=" and the bytes make one whole line: the bytes can be
// written back as they are with other lines after them.
bool IsWholeValue(QByteArrayView bytes) {
    const QByteArray probe = "k=" + bytes.toByteArray() + "\nk=\n";
    qsizetype pos = 0;
    Line line;
    return NextLine(probe, pos, line) && line.Length == bytes.size() + 2;
}

// A text of a list, as its writer gave it: a leading "@" doubled, and one
// holding a NUL character as "@String(...)". Nothing for any other "@" form.
std::optional<QString> ListItemText(const QString& item) {
    if (!item.startsWith(u'@')) return item;
    if (item.startsWith(QLatin1String("@@"))) return item.sliced(1);
    if (item.startsWith(QLatin1String("@String(")) && item.endsWith(u')')) {
        return item.sliced(8).chopped(1);
    }
    return std::nullopt;
}

QVariant ReadValue(QByteArrayView bytes) {
    Unescaped value = UnescapeValue(bytes);
    // Only a value cut off by the end of the file cannot be kept as it was:
    // that one is taken as the text it shows.
    const bool keepable = IsWholeValue(bytes);
    const auto unread = [&] { return QVariant::fromValue(UnreadSettingsValue{bytes.toByteArray()}); };
    if (value.IsList) {
        QStringList items;
        for (const QString& item : std::as_const(value.List)) {
            const auto text = ListItemText(item);
            if (!text && keepable) return unread();
            items << text.value_or(item);
        }
        return items;
    }
    const QString& text = value.Text;
    if (!text.startsWith(u'@')) return text;
    if (text.startsWith(QLatin1String("@@"))) return text.sliced(1);
    if (text.endsWith(u')')) {
        if (text.startsWith(QLatin1String("@ByteArray("))) {
            return QStringView(text).sliced(11).chopped(1).toLatin1();
        }
        if (text.startsWith(QLatin1String("@String("))) return text.sliced(8).chopped(1);
        if (text == QLatin1String("@Invalid()")) return QVariant();
    }
    return keepable ? unread() : QVariant(text);
}

// A text with a leading "@" doubled.
QString PlainText(QString text) {
    if (text.startsWith(u'@')) text.prepend(u'@');
    return text;
}

// A value as text: "@Invalid()" for none, "@ByteArray(...)" for bytes,
// "@String(...)" for a text holding a NUL character.
QString TextOf(const QVariant& value) {
    if (!value.isValid()) return QStringLiteral("@Invalid()");
    if (value.typeId() == QMetaType::QByteArray) {
        return QLatin1String("@ByteArray(") + QLatin1String(value.toByteArray()) + u')';
    }
    const QString text = value.toString();
    if (text.contains(QChar::Null)) return QLatin1String("@String(") + text + u')';
    return PlainText(text);
}

void AppendEscapedText(const QString& text, QByteArray& out) {
    // Bytes keep their values: only text is UTF-8.
    const bool utf8 = !(text.startsWith(QLatin1String("@ByteArray(")) ||
                        text.startsWith(QLatin1String("@Variant(")) ||
                        text.startsWith(QLatin1String("@DateTime(")));
    const qsizetype start = out.size();
    bool needsQuotes = false;
    bool escapeHexDigit = false;
    const auto hexEscape = [&](char16_t ch) {
        out += "\\x" + QByteArray::number(ch, 16);
        escapeHexDigit = true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar qch = text.at(i);
        const char16_t ch = qch.unicode();
        if (ch == u';' || ch == u',' || ch == u'=') needsQuotes = true;
        if (escapeHexDigit && IsHexDigit(ch)) {
            out += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeHexDigit = false;
        switch (ch) {
            case u'\0':
                out += "\\0";
                escapeHexDigit = true;
                break;
            case u'\a': out += "\\a"; break;
            case u'\b': out += "\\b"; break;
            case u'\f': out += "\\f"; break;
            case u'\n': out += "\\n"; break;
            case u'\r': out += "\\r"; break;
            case u'\t': out += "\\t"; break;
            case u'\v': out += "\\v"; break;
            case u'"':
            case u'\\':
                out += '\\';
                out += static_cast<char>(ch);
                break;
            default:
                if (ch <= 0x1F || (ch >= 0x7F && !utf8)) {
                    hexEscape(ch);
                } else if (!utf8 || ch < 0x80) {
                    out += static_cast<char>(ch);
                } else if (qch.isHighSurrogate() && i + 1 < text.size() &&
                           text.at(i + 1).isLowSurrogate()) {
                    out += QStringView(text).sliced(i, 2).toUtf8();
                    ++i;
                } else if (qch.isSurrogate() || ch == 0xFEFF) {
                    // UTF-8 cannot carry half a pair, and a byte-order mark
                    // first in a value would be dropped by the reader; the
                    // escape keeps both.
                    hexEscape(ch);
                } else {
                    out += QStringView(&qch, 1).toUtf8();
                }
        }
    }
    if (needsQuotes ||
        (start < out.size() && (out.at(start) == ' ' || out.at(out.size() - 1) == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

void AppendValue(const QVariant& value, QByteArray& out) {
    if (value.metaType() == QMetaType::fromType<UnreadSettingsValue>()) {
        out += value.value<UnreadSettingsValue>().Bytes;
        return;
    }
    if (value.typeId() != QMetaType::QStringList) {
        AppendEscapedText(TextOf(value), out);
        return;
    }
    // An empty list is written as no value, told apart from a list of one
    // empty text.
    const QStringList items = value.toStringList();
    if (items.isEmpty()) out += "@Invalid()";
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i != 0) out += ", ";
        // Not "@String(...)" for a NUL: Qt's reader would take the list
        // for one of typed values.
        AppendEscapedText(PlainText(items.at(i)), out);
    }
}

bool ReadDevice(QIODevice& device, QSettings::SettingsMap& map) {
    map = SettingsFileFormat::Parse(device.readAll());
    // Never a failure: QSettings would drop every key read, and the next
    // write would lose them.
    return true;
}

bool WriteDevice(QIODevice& device, const QSettings::SettingsMap& map) {
    const QByteArray bytes = SettingsFileFormat::Compose(map);
    return device.write(bytes) == bytes.size();
}

}  // namespace

QSettings::Format SettingsFileFormat::Id() {
    static const QSettings::Format format = QSettings::registerFormat(
        QStringLiteral("conf"), ReadDevice, WriteDevice, Qt::CaseSensitive);
    return format;
}

QSettings::SettingsMap SettingsFileFormat::Parse(QByteArrayView data) {
    if (data.startsWith("\xef\xbb\xbf")) data = data.sliced(3);
    // A section may come more than once; the sections are taken in the order
    // of their names and a later key wins, as in Qt's reader.
    QMap<QString, QList<std::pair<QString, QVariant>>> sections;
    QString section;
    qsizetype pos = 0;
    Line line;
    while (NextLine(data, pos, line)) {
        const QByteArrayView text = data.sliced(line.Start, line.Length);
        if (text.startsWith('[')) {
            qsizetype close = text.indexOf(']');
            if (close < 0) close = text.size();
            const QByteArrayView name = text.first(close).sliced(1).trimmed();
            section.clear();
            if (name.compare("general", Qt::CaseInsensitive) == 0) continue;
            if (name.compare("%general", Qt::CaseInsensitive) == 0) {
                section = QString::fromLatin1(name.sliced(1));
            } else {
                UnescapeKey(name, section);
            }
            section += u'/';
            continue;
        }
        if (line.Equals < 0) continue;
        QString key = section;
        UnescapeKey(text.first(line.Equals).trimmed(), key);
        sections[section].append({std::move(key), ReadValue(text.sliced(line.Equals + 1))});
    }
    QSettings::SettingsMap values;
    for (const auto& entries : std::as_const(sections)) {
        for (const auto& [key, value] : entries) values.insert(key, value);
    }
    return values;
}

QByteArray SettingsFileFormat::Compose(const QSettings::SettingsMap& values) {
    QMap<QString, QList<std::pair<QString, const QVariant*>>> sections;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString& key = it.key();
        // A key with a leading "/" stays whole in "[General]".
        const qsizetype slash = key.indexOf(u'/');
        if (slash > 0) {
            sections[key.first(slash)].append({key.sliced(slash + 1), &it.value()});
        } else {
            sections[QString()].append({key, &it.value()});
        }
    }
    QByteArray out;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        if (it != sections.cbegin()) out += '\n';
        QByteArray name;
        AppendEscapedKey(it.key(), name);
        if (name.isEmpty()) {
            out += "[General]";
        } else {
            // "%" keeps a group of that name apart from the top level.
            if (name.compare("general", Qt::CaseInsensitive) == 0) name.prepend('%');
            out += '[' + name + ']';
        }
        out += '\n';
        for (const auto& [key, value] : it.value()) {
            AppendEscapedKey(key, out);
            out += '=';
            AppendValue(*value, out);
            out += '\n';
        }
    }
    return out;
}

}  // namespace KelmControl::Platform
