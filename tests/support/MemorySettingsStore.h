#pragma once

#include <QHash>
#include <mutex>

#include "Platform/SettingsStore.h"

namespace KelmControl::Testing {

// A settings store in memory, keeping values with their types and counting
// the writes that reach it (each one syncs the real file to disk).
class MemorySettingsStore final : public Platform::ISettingsStore {
public:
    std::optional<QVariant> Get(const QString& key) const override {
        std::lock_guard lock(m_mutex);
        const auto it = m_values.constFind(key);
        if (it == m_values.constEnd()) return std::nullopt;
        return *it;
    }
    void Set(const QString& key, const QVariant& value) override {
        std::lock_guard lock(m_mutex);
        ++m_writes;
        m_values.insert(key, value);
    }
    int Writes() const {
        std::lock_guard lock(m_mutex);
        return m_writes;
    }
    void ResetWrites() {
        std::lock_guard lock(m_mutex);
        m_writes = 0;
    }
    bool Contains(const QString& key) const {
        std::lock_guard lock(m_mutex);
        return m_values.contains(key);
    }

private:
    mutable std::mutex m_mutex;
    QHash<QString, QVariant> m_values;
    int m_writes = 0;
};

}  // namespace KelmControl::Testing
