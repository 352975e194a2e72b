#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "Platform/DataReader.h"

namespace KelmControl::ModelImpl {

// An 8-byte payload that the delivery thread replaces while the UI thread
// reads it without a lock: the word is stored as one value and its validity
// is a separate flag.
class AtomicPayloadWord {
public:
    static constexpr std::size_t SIZE = sizeof(std::uint64_t);

    std::uint64_t Load() const { return m_word.load(); }
    bool IsValid() const { return m_isValid.load(); }

    // Reads the rest of the datagram as the word. Another size, or a word
    // isValidWord refuses, marks it invalid and keeps the last valid word.
    // True only when the stored word changed or became valid again.
    template <typename Check>
    bool Store(Platform::DataReader& reader, Check isValidWord) {
        const auto word =
            reader.UnconsumedBufferLength() == SIZE ? reader.ReadUInt64() : std::nullopt;
        const bool valid = word && isValidWord(*word);
        bool changed = false;
        if (valid && (*word != m_word.load() || !m_isValid.load())) {
            m_word.store(*word);
            changed = true;
        }
        m_isValid.store(valid);
        return changed;
    }

private:
    std::atomic<std::uint64_t> m_word{0};
    std::atomic<bool> m_isValid{false};
};

}  // namespace KelmControl::ModelImpl
