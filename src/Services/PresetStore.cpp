#include "Services/PresetStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>

#include "Services/GainDecibels.h"
#include "Services/OffThreadWork.h"
#include "Services/UnitFields.h"

namespace KelmControl::Services {

namespace {

using EKind = PresetProblem::EKind;

const QString SUFFIX = QStringLiteral(".json");
const QString KEY_FORMAT = QStringLiteral("format");
const QString KEY_VERSION = QStringLiteral("version");
const QString KEY_SETTINGS = QStringLiteral("settings");
const QString FORMAT = QStringLiteral("kelm-preset");
constexpr int OLDEST_VERSION = 1;
constexpr qsizetype MAX_NAME_LENGTH = 100;

// Tests that each field is present, not its value: a switch set to false counts as known. The list
// must match the fields Encode writes, or a missing one would be saved as Encode's fallback.
bool IsComplete(const Model::SettingsChange& s) {
    return s.InputGain && s.InputType && s.ManualInputControlEnabled && s.TalkbackButtonMode &&
           s.ProgramButtonMode && s.TalkbackMutesPgm && s.ProgramMutesTb && s.FeedbackPotLimited &&
           s.CuePotLimited;
}

PresetProblem Problem(EKind kind, QString detail = {}) {
    return PresetProblem::Of(kind, std::move(detail));
}

PresetProblem FieldProblem(EKind kind, const QString& field) {
    PresetProblem problem = Problem(kind);
    problem.Refusal.Field = field;
    return problem;
}

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The file's bytes when it is a regular file of at most `limit` bytes. The
// descriptor is opened without blocking, so a FIFO answers at once, and only
// its kind is looked at before anything is read.
std::variant<QByteArray, PresetProblem> ReadRegularFile(const QString& path, qint64 limit) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return Problem(EKind::NotFound);
        return Problem(EKind::ReadFailed, SystemError(error));
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return Problem(EKind::ReadFailed, SystemError(errno));
    if (!S_ISREG(info.st_mode)) return Problem(EKind::NotRegularFile);
    if (info.st_size > limit) return Problem(EKind::FileTooLarge);
    // The file may grow while it is read: never more than the limit and one byte.
    QByteArray bytes(limit + 1, Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < bytes.size()) {
        const auto got = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR) continue;
            return Problem(EKind::ReadFailed, SystemError(errno));
        }
        if (got == 0) break;
        filled += got;
    }
    if (filled > limit) return Problem(EKind::FileTooLarge);
    bytes.truncate(filled);
    return bytes;
}

std::optional<PresetProblem> Write(const QString& path, const QByteArray& bytes,
                                   PresetStore::EOverwrite overwrite) {
    if (overwrite == PresetStore::EOverwrite::Replace) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return Problem(EKind::WriteFailed, file.errorString());
        file.write(bytes);
        if (!file.commit()) return Problem(EKind::WriteFailed, file.errorString());
        return std::nullopt;
    }
    // Written whole beside it, then linked to its name, which fails when the
    // name exists: no other preset is ever replaced, not even by a race.
    const QFileInfo target(path);
    QTemporaryFile temporary(target.absolutePath() + QStringLiteral("/.preset-XXXXXX"));
    if (!temporary.open()) return Problem(EKind::WriteFailed, temporary.errorString());
    if (temporary.write(bytes) != bytes.size() || !temporary.flush() ||
        ::fsync(temporary.handle()) != 0) {
        return Problem(EKind::WriteFailed, temporary.errorString());
    }
    if (::link(QFile::encodeName(temporary.fileName()).constData(),
               QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        const int error = errno;
        if (error == EEXIST) return Problem(EKind::Exists, path);
        return Problem(EKind::WriteFailed, SystemError(error));
    }
    return std::nullopt;
}

// A field's JSON value as the text ParseField reads.
std::optional<QString> FieldText(const QString& field, const QJsonValue& value) {
    if (field == UnitFields::GAIN_DB || field == UnitFields::GAIN_RAW) {
        if (!value.isDouble()) return std::nullopt;
        return QString::number(value.toDouble(), 'g', 17);
    }
    if (value.isBool()) return UnitFields::BoolName(value.toBool());
    if (value.isString()) return value.toString();
    if (value.isDouble()) return QString::number(value.toDouble(), 'g', 17);
    return QString();
}

}  // namespace

QString PresetStore::DefaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/presets");
}

PresetStore::PresetStore(QString folder) : m_folder(std::move(folder)) {}

std::optional<PresetProblem> PresetStore::CheckName(const QString& name) {
    if (name.isEmpty()) return Problem(EKind::NameEmpty);
    if (name.size() > MAX_NAME_LENGTH) {
        PresetProblem problem = Problem(EKind::NameTooLong);
        problem.Number = MAX_NAME_LENGTH;
        return problem;
    }
    if (name.startsWith(QLatin1Char('.'))) return Problem(EKind::NameLeadingDot);
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\')) return Problem(EKind::NameSeparator);
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            return Problem(EKind::NameControl);
        }
    }
    return std::nullopt;
}

QString PresetStore::PathOf(const QString& name) const { return m_folder + u'/' + name + SUFFIX; }

QByteArray PresetStore::Encode(const Model::SettingsChange& s) {
    using namespace UnitFields;
    QJsonObject settings;
    if (s.InputGain) {
        settings.insert(GAIN_DB, ReportedGainDb(*s.InputGain));
        settings.insert(GAIN_RAW, *s.InputGain);
    }
    if (s.InputType) settings.insert(INPUT, InputName(*s.InputType));
    if (s.ManualInputControlEnabled) settings.insert(MANUAL_INPUT, *s.ManualInputControlEnabled);
    if (s.TalkbackButtonMode) settings.insert(TALKBACK_MODE, ModeName(*s.TalkbackButtonMode));
    if (s.ProgramButtonMode) settings.insert(PROGRAM_MODE, ModeName(*s.ProgramButtonMode));
    if (s.TalkbackMutesPgm) settings.insert(TALKBACK_MUTES_PROGRAM, *s.TalkbackMutesPgm);
    if (s.ProgramMutesTb) settings.insert(PROGRAM_MUTES_TALKBACK, *s.ProgramMutesTb);
    if (s.FeedbackPotLimited) settings.insert(FEEDBACK_POT_LIMITED, *s.FeedbackPotLimited);
    if (s.CuePotLimited) settings.insert(CUE_POT_LIMITED, *s.CuePotLimited);
    const QJsonObject root{{KEY_FORMAT, FORMAT}, {KEY_VERSION, VERSION}, {KEY_SETTINGS, settings}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

PresetStore::Loaded PresetStore::Decode(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return Problem(EKind::NotJson);
    }
    const QJsonObject root = document.object();
    if (root.value(KEY_FORMAT).toString() != FORMAT) return Problem(EKind::NotPreset);
    const QJsonValue version = root.value(KEY_VERSION);
    const double number = version.toDouble(-1);
    if (!version.isDouble() || number != std::floor(number) || number < OLDEST_VERSION ||
        number > VERSION) {
        PresetProblem problem =
            Problem(EKind::OtherVersion,
                    version.isDouble() ? QString::number(version.toDouble()) : QString());
        problem.Number = VERSION;
        return problem;
    }
    const QJsonValue settingsValue = root.value(KEY_SETTINGS);
    if (!settingsValue.isObject()) return Problem(EKind::NoSettings);
    const QJsonObject settings = settingsValue.toObject();
    if (settings.isEmpty()) return Problem(EKind::SettingsEmpty);
    Model::SettingsChange change;
    std::optional<std::uint8_t> gainFromDb;
    std::optional<std::uint8_t> gainStep;
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        const auto field = UnitFields::CanonicalField(it.key());
        if (!field) {
            PresetProblem problem = Problem(EKind::BadField);
            problem.Refusal = {UnitFields::FieldRefusal::EKind::UnknownField, it.key(), {}};
            return problem;
        }
        const auto text = FieldText(*field, it.value());
        if (!text) return FieldProblem(EKind::NotANumber, *field);
        if (auto refusal = UnitFields::ParseField(*field, *text, change)) {
            PresetProblem problem = Problem(EKind::BadField);
            problem.Refusal = *refusal;
            return problem;
        }
        if (*field == UnitFields::GAIN_DB) gainFromDb = change.InputGain;
        if (*field == UnitFields::GAIN_RAW) gainStep = change.InputGain;
    }
    // A figure edited by hand and the step left as it was: neither is guessed.
    if (gainFromDb && gainStep && *gainFromDb != *gainStep) return Problem(EKind::GainMismatch);
    return change;
}

std::optional<PresetProblem> PresetStore::Save(const QString& name,
                                               const Model::SettingsChange& settings,
                                               EOverwrite overwrite) const {
    if (auto problem = CheckName(name)) return problem;
    if (!IsComplete(settings)) return Problem(EKind::SettingsUnknown);
    if (!QDir().mkpath(m_folder)) return Problem(EKind::FolderNotCreated, m_folder);
    auto problem = Write(PathOf(name), Encode(settings), overwrite);
    if (problem && problem->Kind == EKind::Exists) problem->Detail = name;
    return problem;
}

std::optional<PresetProblem> PresetStore::SaveFile(const QString& path,
                                                   const Model::SettingsChange& settings,
                                                   EOverwrite overwrite) {
    if (!IsComplete(settings)) return Problem(EKind::SettingsUnknown);
    return Write(path, Encode(settings), overwrite);
}

PresetStore::Loaded PresetStore::Load(const QString& name) const {
    const auto refused = [&name](PresetProblem problem) {
        problem.Preset = name;
        return problem;
    };
    if (auto problem = CheckName(name)) return refused(*problem);
    auto read = ReadRegularFile(PathOf(name), MAX_FILE_SIZE);
    if (auto* problem = std::get_if<PresetProblem>(&read)) {
        if (problem->Kind == EKind::NotFound) problem->Detail = m_folder;
        return refused(*problem);
    }
    auto decoded = Decode(std::get<QByteArray>(read));
    if (auto* problem = std::get_if<PresetProblem>(&decoded)) return refused(*problem);
    return decoded;
}

PresetStore::Loaded PresetStore::LoadFile(const QString& path) {
    auto read = ReadRegularFile(path, MAX_FILE_SIZE);
    auto decoded = std::holds_alternative<PresetProblem>(read)
                       ? Loaded{std::get<PresetProblem>(read)}
                       : Decode(std::get<QByteArray>(read));
    if (auto* problem = std::get_if<PresetProblem>(&decoded)) {
        problem->Preset = path;
        if (problem->Kind == EKind::NotFound) problem->Detail = QFileInfo(path).absolutePath();
    }
    return decoded;
}

// The work is a named local: GCC 12 destroys some temporaries of a co_await
// expression twice. A thread of its own, not Qt's pool, so that the thread
// sanitizer sees the hand-over.
QCoro::Task<PresetStore::Loaded> PresetStore::LoadInBackground(QString name) const {
    std::function<Loaded()> work = [store = *this, name] { return store.Load(name); };
    Loaded loaded = co_await OnWorkerThread<Loaded>(std::move(work));
    co_return loaded;
}

QCoro::Task<PresetStore::Loaded> PresetStore::LoadFileInBackground(QString path) {
    std::function<Loaded()> work = [path] { return LoadFile(path); };
    Loaded loaded = co_await OnWorkerThread<Loaded>(std::move(work));
    co_return loaded;
}

QStringList PresetStore::List() const {
    QStringList names;
    const QStringList files =
        QDir(m_folder).entryList({QStringLiteral("*") + SUFFIX}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        const QString name = file.chopped(SUFFIX.size());
        // CheckName returns a problem or nothing, so this keeps the names Load would accept.
        // Contents are not read, so a listed preset can still be refused on loading.
        if (!CheckName(name)) names << name;
    }
    return names;
}

}  // namespace KelmControl::Services
