#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace KelmControl::Platform {

// Per-application persistent map from text keys to values of any type.
class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;
    // Empty when the key has no value.
    virtual std::optional<QVariant> Get(const QString& key) const = 0;
    virtual void Set(const QString& key, const QVariant& value) = 0;
};

// The application's store on QSettings (standard per-user location), in
// SettingsFileFormat: values come back as texts, lists of texts or bytes.
class QSettingsStore final : public ISettingsStore {
public:
    QSettingsStore();
    // A store in the given file, for tools and tests.
    explicit QSettingsStore(const QString& iniFile);
    ~QSettingsStore() override;

    std::optional<QVariant> Get(const QString& key) const override;
    void Set(const QString& key, const QVariant& value) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace KelmControl::Platform
