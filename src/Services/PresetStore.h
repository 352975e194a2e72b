#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

#include "Model/SettingsChange.h"
#include "Services/PresetProblem.h"

namespace KelmControl::Services {

// Named sets of a unit's settings (input type and gain, manual input control,
// both modes, both interlocks, both pot limits), one small versioned JSON file
// per preset in one folder. A preset's name is its file name. A preset may
// hold only some of the fields; applying it leaves the others as they are.
//
// The folder is the user's to write, so a file is read only when it is a
// regular file of at most MAX_FILE_SIZE bytes: a device or a FIFO in its place
// is refused without reading from it.
class PresetStore {
public:
    // Version 2 writes snake_case fields, booleans as JSON booleans and the
    // gain step beside its dB value; version 1 files are read as before.
    static constexpr int VERSION = 2;
    static constexpr qint64 MAX_FILE_SIZE = 64 * 1024;

    using Loaded = std::variant<Model::SettingsChange, PresetProblem>;

    // The application's data folder's "presets".
    static QString DefaultFolder();

    explicit PresetStore(QString folder = DefaultFolder());

    // Why a name cannot be a preset's: empty, a path separator, a leading dot,
    // a control character or too long. None when it can.
    static std::optional<PresetProblem> CheckName(const QString& name);

    enum class EOverwrite { Refuse, Replace };
    // Writes the preset atomically; the reason when it could not. The change
    // must carry every preset field. A preset of that name is kept (Exists)
    // unless it is to be replaced.
    std::optional<PresetProblem> Save(const QString& name, const Model::SettingsChange& settings,
                                      EOverwrite overwrite = EOverwrite::Refuse) const;
    // The same for a file anywhere (the tool's --file).
    static std::optional<PresetProblem> SaveFile(const QString& path,
                                                 const Model::SettingsChange& settings,
                                                 EOverwrite overwrite);

    // The preset's fields, or the reason the file is refused (missing,
    // damaged, of another version, not a regular file), naming the preset.
    // These read the file where they are called: never on the UI thread.
    Loaded Load(const QString& name) const;
    static Loaded LoadFile(const QString& path);
    // Load and LoadFile on a thread of their own; the task resumes on the
    // caller's thread.
    QCoro::Task<Loaded> LoadInBackground(QString name) const;
    static QCoro::Task<Loaded> LoadFileInBackground(QString path);

    // Names of the presets in the folder, sorted.
    QStringList List() const;

    // The JSON text of a preset (the fields the change carries), and back.
    static QByteArray Encode(const Model::SettingsChange& settings);
    static Loaded Decode(const QByteArray& bytes);

    const QString& Folder() const { return m_folder; }

private:
    QString PathOf(const QString& name) const;

    QString m_folder;
};

}  // namespace KelmControl::Services
