#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

#include "Model/SettingsChange.h"
#include "Services/PresetProblem.h"

namespace KelmControl::Services {

// Named sets of a unit's settings (input type and gain, manual input control,
// both modes, both interlocks, both pot limits), one small versioned JSON file
// per preset in one folder. A preset's name is its file name.
class PresetStore {
public:
    static constexpr int VERSION = 1;

    // The application's data folder's "presets".
    static QString DefaultFolder();

    explicit PresetStore(QString folder = DefaultFolder());

    // Why a name cannot be a preset's: empty, a path separator, a leading dot,
    // a control character or too long. None when it can.
    static std::optional<PresetProblem> CheckName(const QString& name);

    // Writes the preset atomically; the reason when it could not. The change
    // must carry every preset field.
    std::optional<PresetProblem> Save(const QString& name,
                                      const Model::SettingsChange& settings) const;
    // Every preset field, or the reason the file is refused (missing, damaged,
    // of another version), naming the preset.
    std::variant<Model::SettingsChange, PresetProblem> Load(const QString& name) const;
    // Names of the presets in the folder, sorted.
    QStringList List() const;

    // The JSON text of a preset, and back.
    static QByteArray Encode(const Model::SettingsChange& settings);
    static std::variant<Model::SettingsChange, PresetProblem> Decode(const QByteArray& bytes);

    const QString& Folder() const { return m_folder; }

private:
    QString PathOf(const QString& name) const;

    QString m_folder;
};

}  // namespace KelmControl::Services
