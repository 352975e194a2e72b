#include "Platform/SettingsStore.h"

#include <QMutex>
#include <QSettings>

#include "Platform/PackageVersion.h"
#include "Platform/SettingsFileFormat.h"

namespace KelmControl::Platform {

struct QSettingsStore::Impl {
    explicit Impl(QSettings* s) : settings(s) {}
    // Mutable so that the const Get can lock it.
    mutable QMutex mutex;
    std::unique_ptr<QSettings> settings;
};

QSettingsStore::QSettingsStore()
    : m_impl(std::make_unique<Impl>(new QSettings(SettingsFileFormat::Id(), QSettings::UserScope,
                                                  QString::fromLatin1(PackageVersion::DisplayName),
                                                  QString::fromLatin1(PackageVersion::DisplayName)))) {}

QSettingsStore::QSettingsStore(const QString& iniFile)
    : m_impl(std::make_unique<Impl>(new QSettings(iniFile, SettingsFileFormat::Id()))) {}

// Defined here because unique_ptr needs the complete Impl to destroy it.
QSettingsStore::~QSettingsStore() = default;

std::optional<QVariant> QSettingsStore::Get(const QString& key) const {
    QMutexLocker lock(&m_impl->mutex);
    // Both calls run under one lock, so no Set on this store can fall between them.
    if (!m_impl->settings->contains(key)) return std::nullopt;
    return m_impl->settings->value(key);
}

void QSettingsStore::Set(const QString& key, const QVariant& value) {
    QMutexLocker lock(&m_impl->mutex);
    m_impl->settings->setValue(key, value);
    // Written at once, so nothing is lost if the program ends abruptly.
    m_impl->settings->sync();
}

}  // namespace KelmControl::Platform
