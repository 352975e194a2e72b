#include "Services/OscPattern.h"

#include <vector>

namespace KelmControl::Services::OscPattern {

namespace {

// The end of the "[...]" set opening at `at` (the index of its "]"), or -1.
qsizetype SetEnd(const QString& pattern, qsizetype at) {
    qsizetype i = at + 1;
    if (i < pattern.size() && pattern[i] == u'!') ++i;
    // A "]" right after the opening (or "!") belongs to the set.
    if (i < pattern.size() && pattern[i] == u']') ++i;
    for (; i < pattern.size(); ++i) {
        if (pattern[i] == u']') return i;
    }
    return -1;
}

bool InSet(const QString& pattern, qsizetype open, qsizetype close, QChar c) {
    qsizetype i = open + 1;
    const bool negated = i < close && pattern[i] == u'!';
    if (negated) ++i;
    bool found = false;
    for (; i < close; ++i) {
        // "a-z" is a range; a "-" first or last stands for itself.
        if (i + 2 < close && pattern[i + 1] == u'-') {
            const QChar low = pattern[i];
            const QChar high = pattern[i + 2];
            if (c >= std::min(low, high) && c <= std::max(low, high)) found = true;
            i += 2;
        } else if (pattern[i] == c) {
            found = true;
        }
    }
    return found != negated;
}

// Backtracking over "*" and "{...}" alternatives, each (pattern, text)
// position tried once, so no pattern costs more than their product.
class Matcher {
public:
    Matcher(const QString& pattern, const QString& text)
        : m_pattern(pattern), m_text(text),
          m_tried(static_cast<size_t>((pattern.size() + 1) * (text.size() + 1)), false) {}

    bool Match(qsizetype p, qsizetype t) {
        const auto key = static_cast<size_t>(p * (m_text.size() + 1) + t);
        if (m_tried[key]) return false;  // that position failed before
        m_tried[key] = true;
        while (p < m_pattern.size()) {
            const QChar c = m_pattern[p];
            if (c == u'*') {
                while (p < m_pattern.size() && m_pattern[p] == u'*') ++p;
                if (p == m_pattern.size()) return true;
                for (qsizetype at = t; at <= m_text.size(); ++at) {
                    if (Match(p, at)) return true;
                }
                return false;
            }
            if (c == u'{') {
                const qsizetype close = m_pattern.indexOf(u'}', p);
                qsizetype start = p + 1;
                while (start <= close) {
                    qsizetype end = m_pattern.indexOf(u',', start);
                    if (end < 0 || end > close) end = close;
                    const QStringView word = QStringView(m_pattern).mid(start, end - start);
                    if (QStringView(m_text).mid(t).startsWith(word) &&
                        Match(close + 1, t + word.size())) {
                        return true;
                    }
                    start = end + 1;
                }
                return false;
            }
            if (t >= m_text.size()) return false;
            if (c == u'[') {
                const qsizetype close = SetEnd(m_pattern, p);
                if (!InSet(m_pattern, p, close, m_text[t])) return false;
                p = close + 1;
            } else if (c == u'?' || c == m_text[t]) {
                ++p;
            } else {
                return false;
            }
            ++t;
        }
        return t == m_text.size();
    }

private:
    const QString& m_pattern;
    const QString& m_text;
    std::vector<bool> m_tried;
};

}  // namespace

bool IsPattern(const QString& part) {
    for (const QChar c : part) {
        if (c == u'*' || c == u'?' || c == u'[' || c == u']' || c == u'{' || c == u'}') return true;
    }
    return false;
}

bool IsWellFormed(const QString& pattern) {
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'[') {
            const qsizetype close = SetEnd(pattern, i);
            if (close < 0) return false;
            i = close;
        } else if (c == u'{') {
            const qsizetype close = pattern.indexOf(u'}', i);
            if (close < 0) return false;
            for (qsizetype j = i + 1; j < close; ++j) {
                if (pattern[j] == u'{' || pattern[j] == u'[') return false;
            }
            i = close;
        } else if (c == u']' || c == u'}') {
            return false;
        }
    }
    return true;
}

bool Matches(const QString& pattern, const QString& text) {
    if (!IsWellFormed(pattern)) return false;
    return Matcher(pattern, text).Match(0, 0);
}

}  // namespace KelmControl::Services::OscPattern
