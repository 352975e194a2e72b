#include "CtlRemote.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QPointer>
#include <QSet>
#include <QWebSocket>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "ApiAnswers.h"
#include "CtlRemoteWatch.h"
#include "CtlChangeReport.h"
#include "CtlOutput.h"
#include "CtlPresets.h"
#include "CtlRun.h"
#include "CtlUnits.h"
#include "InterruptSignal.h"
#include "Platform/DisplayText.h"
#include "Services/ChangeRequest.h"
#include "Services/EnglishReasons.h"
#include "Services/PresetStore.h"
#include "Services/UnitWatcher.h"

namespace KelmControl::Tools {

namespace {

using namespace std::chrono_literals;
using ECommand = CtlOptions::ECommand;
using Model::EChangeResult;
using Services::UnitChange;
using Services::UnitSnapshot;

// How often a unit that is not (yet) in the instance's table, or has told
// no state yet, is asked for again.
constexpr std::chrono::milliseconds POLL{100};

// A unit the instance found for a text of the command line.
struct RemoteUnit {
    QString Given;
    QJsonObject Unit;
    QString Name() const { return Unit.value(QStringLiteral("name")).toString(); }
    QString Id() const { return Unit.value(QStringLiteral("id")).toString(); }
};

struct RemoteSearch {
    std::vector<RemoteUnit> Found;
    QStringList Missing;
    // Every unit the instance knows, when asked for (--all, list, a report of the missing).
    QJsonArray Units;
    int Exit = EXIT_DONE;
};

int InstanceFailure(const ApiAnswer& answer) {
    return CtlOutput::Fail(EXIT_NETWORK, ApiAnswers::Problem(answer));
}

// Every unit of the instance, sorted by name as the directory sorts them.
QCoro::Task<ApiAnswer> AllUnits(ApiClient& api) { co_return co_await api.Get("/api/v1/units"); }

// As FindUnits, on the instance's table: it has looked for units since it
// started, so whatever is there is taken at once; a named or expected unit
// that is not is asked for again until `wait` ends.
QCoro::Task<RemoteSearch> FindRemote(const CtlOptions& options, ApiClient& api, QStringList names,
                                     bool all, std::optional<std::chrono::milliseconds> wait) {
    QElapsedTimer elapsed;
    elapsed.start();
    QStringList wanted = names;
    for (const QString& unit : options.Expect) {
        if (!wanted.contains(unit)) wanted << unit;
    }
    RemoteSearch search;
    std::map<QString, QJsonObject> known;
    for (;;) {
        search.Missing.clear();
        for (const QString& text : wanted) {
            if (known.count(text)) continue;
            const ApiAnswer answer = co_await api.Get(ApiClient::UnitPath(text));
            if (answer.Status == 200) {
                known[text] = answer.Object();
            } else if (answer.Status == 404) {
                search.Missing << text;
            } else if (answer.Status == 400) {
                search.Exit = CtlOutput::Fail(
                    EXIT_BAD_ARGUMENTS, ApiAnswers::Problem(answer),
                    {{QStringLiteral("candidates"), answer.Object().value(QStringLiteral("candidates"))}});
                co_return search;
            } else {
                search.Exit = InstanceFailure(answer);
                co_return search;
            }
        }
        if (search.Missing.isEmpty() || (wait && elapsed.elapsed() >= wait->count())) break;
        if (const int signal = co_await InterruptSignal::Sleep(POLL)) {
            search.Exit = EXIT_SIGNAL_BASE + signal;
            co_return search;
        }
    }
    for (const QString& text : names) {
        const auto it = known.find(text);
        if (it == known.end()) continue;
        const QString id = it->second.value(QStringLiteral("id")).toString();
        // A unit named twice (by name and by id) is changed once.
        if (std::none_of(search.Found.begin(), search.Found.end(),
                         [&](const RemoteUnit& unit) { return unit.Id() == id; })) {
            search.Found.push_back({text, it->second});
        }
    }
    if (all || !search.Missing.isEmpty()) {
        const ApiAnswer answer = co_await AllUnits(api);
        if (answer.Status != 200) {
            search.Exit = InstanceFailure(answer);
            co_return search;
        }
        search.Units = answer.Array();
    }
    if (all) {
        for (const QJsonValue& unit : std::as_const(search.Units)) {
            search.Found.push_back({unit.toObject().value(QStringLiteral("id")).toString(),
                                    unit.toObject()});
        }
    }
    co_return search;
}

// As ReportMissing: exit 4 naming the missing units and the ones there.
int ReportMissingRemote(const RemoteSearch& search) {
    QJsonArray missing;
    QStringList quoted;
    for (const QString& text : search.Missing) {
        missing.append(text);
        quoted << u'"' + Platform::VisibleText(text) + u'"';
    }
    QStringList names;
    QJsonArray units;
    for (const QJsonValue& value : search.Units) {
        const QJsonObject unit = value.toObject();
        const QString name = unit.value(QStringLiteral("name")).toString();
        const QString id = unit.value(QStringLiteral("id")).toString();
        names << Platform::VisibleText(name) + QStringLiteral(" (") + id + u')';
        units.append(CtlOutput::UnitJson(name, id));
    }
    const QString there = names.isEmpty() ? QStringLiteral("none found") : names.join(QStringLiteral(", "));
    return CtlOutput::Fail(EXIT_NOT_FOUND,
                           (search.Missing.size() == 1 ? QStringLiteral("unit ")
                                                       : QStringLiteral("units ")) +
                               quoted.join(QStringLiteral(", ")) +
                               QStringLiteral(" not found (units: ") + there + u')',
                           {{QStringLiteral("missing"), missing}, {QStringLiteral("units"), units}});
}

// The unit once it has told its state, or as it is when `timeout` ends.
QCoro::Task<ApiAnswer> StateOf(ApiClient& api, QString id, std::chrono::milliseconds timeout) {
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        ApiAnswer answer = co_await api.Get(ApiClient::UnitPath(id));
        if (answer.Status != 200 || answer.Object().value(QStringLiteral("status_valid")).toBool() ||
            elapsed.elapsed() >= timeout.count()) {
            co_return answer;
        }
        if (const int signal = co_await InterruptSignal::Sleep(POLL)) {
            answer.Signal = signal;
            co_return answer;
        }
    }
}

QCoro::Task<int> List(const CtlOptions& options, ApiClient& api) {
    const RemoteSearch search = co_await FindRemote(options, api, {}, true, Ms(options.WaitSeconds));
    if (search.Exit != EXIT_DONE) co_return search.Exit;
    QList<UnitSnapshot> snapshots;
    for (const auto& unit : search.Found) snapshots << ApiAnswers::Snapshot(unit.Unit);
    if (options.Json) {
        QJsonArray array;
        for (const auto& s : snapshots) array.append(CtlOutput::ListEntry(s));
        CtlOutput::OutJson(array);
    } else {
        CtlOutput::Out(CtlOutput::ListTable(snapshots));
    }
    if (!search.Missing.isEmpty()) co_return ReportMissingRemote(search);
    co_return EXIT_DONE;
}

QCoro::Task<int> Show(const CtlOptions& options, ApiClient& api) {
    const RemoteSearch search =
        co_await FindRemote(options, api, options.Units, false, Ms(options.WaitSeconds));
    if (search.Exit != EXIT_DONE) co_return search.Exit;
    if (!search.Missing.isEmpty()) co_return ReportMissingRemote(search);
    const RemoteUnit& unit = search.Found.front();
    const ApiAnswer answer = co_await StateOf(api, unit.Id(), Ms(options.TimeoutSeconds));
    if (answer.Signal) co_return EXIT_SIGNAL_BASE + answer.Signal;
    if (answer.Status != 200) co_return InstanceFailure(answer);
    const UnitSnapshot s = ApiAnswers::Snapshot(answer.Object());
    if (options.Json) {
        CtlOutput::OutJson(s.ToJson());
    } else {
        CtlOutput::Out(CtlOutput::StateText(s));
    }
    if (!s.StatusValid) {
        co_return CtlOutput::Fail(EXIT_NOT_CONFIRMED, QStringLiteral("unit \"") +
                                                          Platform::VisibleText(unit.Name()) +
                                                          QStringLiteral("\" did not answer in time"));
    }
    co_return EXIT_DONE;
}

// Says once why the instance did not take a change, beside each unit's result.
void TellInstanceProblems(const std::vector<ApiAnswer>& answers) {
    QSet<QString> told;
    for (const auto& answer : answers) {
        const bool instance = answer.Status == 0 || answer.Status == 401 || answer.Status == 403 ||
                              answer.Status == 429 || answer.Status == 500;
        if (!instance) continue;
        const QString problem = ApiAnswers::Problem(answer);
        if (told.contains(problem)) continue;
        told.insert(problem);
        CtlOutput::Warn(problem);
    }
}

// What a change sends: fields by PATCH, or a stored preset by name.
struct Sending {
    QJsonObject Fields;
    QString Preset;
};

// Each unit's PATCH at once, then each answer.
QCoro::Task<std::vector<UnitResult>> SendFields(ApiClient& api, QJsonObject body,
                                                std::vector<RemoteUnit> units) {
    std::vector<QCoro::Task<ApiAnswer>> running;
    for (const auto& unit : units) {
        running.push_back(api.Send("PATCH", ApiClient::UnitPath(unit.Id()), body));
    }
    std::vector<ApiAnswer> answers;
    std::vector<UnitResult> results;
    for (std::size_t i = 0; i < units.size(); ++i) {
        answers.push_back(co_await std::move(running[i]));
        results.push_back(ApiAnswers::ChangeResult(units[i].Name(), units[i].Id(), answers.back()));
    }
    TellInstanceProblems(answers);
    co_return results;
}

// The instance applies a stored preset to all of them at once.
QCoro::Task<std::vector<UnitResult>> SendPreset(ApiClient& api, QString name,
                                                std::vector<RemoteUnit> units) {
    QJsonArray ids;
    for (const auto& unit : units) ids.append(unit.Id());
    const QJsonObject body{{QStringLiteral("units"), ids}};
    const ApiAnswer answer = co_await api.Send(
        "POST", "/api/v1/presets/" + QUrl::toPercentEncoding(name) + "/apply", body);
    std::map<QString, QString> byId;
    if (answer.Status == 200) {
        const QJsonArray entries = answer.Array();
        for (const QJsonValue& value : entries) {
            const QJsonObject entry = value.toObject();
            byId[entry.value(QStringLiteral("id")).toString()] =
                entry.value(QStringLiteral("result")).toString();
        }
    } else {
        TellInstanceProblems({answer});
        if (answer.Status != 0) CtlOutput::Note(ApiAnswers::Problem(answer));
    }
    std::vector<UnitResult> results;
    for (const auto& unit : units) {
        results.push_back(ApiAnswers::PresetResult(unit.Name(), unit.Id(), byId[unit.Id()]));
    }
    co_return results;
}

// As ChangeUnits.
// `sending` is the caller's: GCC 12 destroys a temporary aggregate handed to a
// coroutine by value twice.
QCoro::Task<int> ChangeRemote(const CtlOptions& options, ApiClient& api, QString what,
                              const Sending& sending) {
    const RemoteSearch search =
        co_await FindRemote(options, api, options.Units, options.All, Ms(options.WaitSeconds));
    if (search.Exit != EXIT_DONE) co_return search.Exit;
    if (options.All && search.Found.empty()) {
        if (options.Json) CtlOutput::OutJson(QJsonArray());
        co_return CtlOutput::Fail(EXIT_NOT_FOUND, QStringLiteral("no unit found"));
    }
    std::vector<UnitResult> results;
    if (search.Missing.isEmpty() || options.KeepGoing) {
        // Not in a ?: : GCC 12 miscompiles a co_await there.
        if (sending.Preset.isEmpty()) {
            results = co_await SendFields(api, sending.Fields, search.Found);
        } else {
            results = co_await SendPreset(api, sending.Preset, search.Found);
        }
    } else {
        // One name mistyped changes no unit at all.
        for (const auto& unit : search.Found) {
            results.push_back({unit.Name(), unit.Id(), QStringLiteral("not sent"), EXIT_DONE});
        }
    }
    QStringList given;
    for (const auto& unit : search.Found) given << unit.Given;
    co_return ReportChange(options, given, std::move(results), search.Missing, what,
                           [&search] { return ReportMissingRemote(search); });
}

// What messages call the preset (stored ones only come this way).
QString PresetTitle(const CtlOptions& options) {
    return QStringLiteral("preset \"") + Platform::VisibleText(options.PresetName) + u'"';
}

QCoro::Task<int> ApplyPreset(const CtlOptions& options, ApiClient& api) {
    // Read here too: a refused preset is told as kelmctl tells it, and nothing is sent.
    const auto loaded = co_await Services::PresetStore().LoadInBackground(options.PresetName);
    if (const auto* problem = std::get_if<Services::PresetProblem>(&loaded)) {
        co_return CtlOutput::Fail(EXIT_BAD_ARGUMENTS, Services::EnglishText(*problem));
    }
    const Sending preset{{}, options.PresetName};
    co_return co_await ChangeRemote(options, api, PresetTitle(options), preset);
}

QCoro::Task<int> SavePreset(const CtlOptions& options, ApiClient& api) {
    const RemoteSearch search =
        co_await FindRemote(options, api, options.Units, false, Ms(options.WaitSeconds));
    if (search.Exit != EXIT_DONE) co_return search.Exit;
    if (!search.Missing.isEmpty()) co_return ReportMissingRemote(search);
    const RemoteUnit& unit = search.Found.front();
    const ApiAnswer answer = co_await StateOf(api, unit.Id(), Ms(options.TimeoutSeconds));
    if (answer.Signal) co_return EXIT_SIGNAL_BASE + answer.Signal;
    if (answer.Status != 200) co_return InstanceFailure(answer);
    const UnitSnapshot state = ApiAnswers::Snapshot(answer.Object());
    if (!state.StatusValid) {
        co_return CtlOutput::Fail(EXIT_NOT_CONFIRMED,
                                  QStringLiteral("unit \"") + Platform::VisibleText(unit.Name()) +
                                      QStringLiteral("\" did not answer in time; no preset saved"));
    }
    co_return SavePresetSettings(options, state.PresetSettings());
}

QCoro::Task<UnitResult> SendButton(ApiClient& api, RemoteUnit unit, QString button, bool on) {
    const QByteArray path = ApiClient::UnitPath(unit.Id()) + (on ? "/press" : "/release");
    const QJsonObject body{{QStringLiteral("button"), button}};
    const ApiAnswer answer = co_await api.Send("POST", path, body);
    TellInstanceProblems({answer});
    co_return ApiAnswers::ChangeResult(unit.Name(), unit.Id(), answer);
}

QCoro::Task<int> PressOrRelease(const CtlOptions& options, ApiClient& api) {
    const bool press = options.Command == ECommand::Press;
    const bool hold = press && options.HoldSeconds;
    // A held button is let go of on every way out, a signal included.
    if (hold) InterruptSignal::Catch();
    const RemoteSearch search =
        co_await FindRemote(options, api, options.Units, false, Ms(options.WaitSeconds));
    if (search.Exit != EXIT_DONE) co_return search.Exit;
    if (!search.Missing.isEmpty()) co_return ReportMissingRemote(search);
    const RemoteUnit unit = search.Found.front();
    const UnitResult sent = co_await SendButton(api, unit, options.Button, press);
    const QString what = press ? QStringLiteral("the press") : QStringLiteral("the release");
    const bool pressed = sent.Result != Services::ChangeResultText(EChangeResult::NotAnswering);
    if (!hold || !pressed) {
        if (sent.Exit == EXIT_DONE) co_return EXIT_DONE;
        co_return CtlOutput::Fail(sent.Exit, FailureText(sent, what));
    }
    // Held until the time is up or a signal comes; released either way.
    int signal = InterruptSignal::Caught();
    if (signal == 0 && sent.Exit == EXIT_DONE) {
        signal = co_await InterruptSignal::Sleep(Ms(*options.HoldSeconds));
    }
    if (signal != 0) CtlOutput::Note(QStringLiteral("signal %1: releasing").arg(signal));
    const UnitResult released = co_await SendButton(api, unit, options.Button, false);
    if (released.Exit != EXIT_DONE) {
        CtlOutput::Fail(released.Exit, FailureText(released, QStringLiteral("the release")));
    }
    if (signal != 0) co_return EXIT_SIGNAL_BASE + signal;
    if (sent.Exit != EXIT_DONE) co_return CtlOutput::Fail(sent.Exit, FailureText(sent, what));
    co_return released.Exit;
}

// A unit's whole state after an event that names it.
QCoro::Task<> Refresh(ApiClient& api, std::shared_ptr<RemoteWatch> watch, QString id) {
    const ApiAnswer answer = co_await api.Get(ApiClient::UnitPath(id));
    if (answer.Status == 200) watch->State(id, ApiAnswers::Snapshot(answer.Object()));
}

QCoro::Task<int> Watch(const CtlOptions& options, ApiClient& api) {
    InterruptSignal::Catch();
    QStringList ids;
    if (!options.Units.isEmpty()) {
        const RemoteSearch search = co_await FindRemote(
            options, api, options.Units, false,
            options.TimeoutGiven ? std::optional(Ms(options.TimeoutSeconds)) : std::nullopt);
        // Interrupted while waiting is the usual end too.
        if (search.Exit > EXIT_SIGNAL_BASE) co_return EXIT_DONE;
        if (search.Exit != EXIT_DONE) co_return search.Exit;
        if (!search.Missing.isEmpty()) co_return ReportMissingRemote(search);
        for (const auto& unit : search.Found) ids << unit.Id();
    }
    const bool json = options.Json;
    auto watch = std::make_shared<RemoteWatch>(ids, [json](const UnitChange& change) {
        if (json) {
            CtlOutput::OutJson(CtlOutput::WatchJson(change));
        } else {
            CtlOutput::Out(CtlOutput::WatchText(change));
        }
    });
    QWebSocket socket;
    bool gone = false;
    QString why;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                     [&](const QString& text) {
                         const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
                         const QString type = message.value(QStringLiteral("type")).toString();
                         if (type == QLatin1String("snapshot")) {
                             for (const QJsonValue& unit : message.value(QStringLiteral("units")).toArray()) {
                                 watch->Found(ApiAnswers::Snapshot(unit.toObject()));
                             }
                         } else if (type == QLatin1String("found")) {
                             watch->Found(ApiAnswers::Snapshot(message.value(QStringLiteral("unit")).toObject()));
                         } else if (type == QLatin1String("lost")) {
                             watch->Lost(message.value(QStringLiteral("id")).toString());
                         } else if (type == QLatin1String("change")) {
                             Refresh(api, watch, message.value(QStringLiteral("unitId")).toString());
                         } else if (type == QLatin1String("alive")) {
                             Refresh(api, watch, message.value(QStringLiteral("id")).toString());
                         }
                     });
    QObject::connect(&socket, &QWebSocket::disconnected, &socket, [&] {
        gone = true;
        why = socket.closeReason().isEmpty() ? socket.errorString() : socket.closeReason();
    });
    socket.open(api.EventsRequest());
    while (!gone) {
        if (co_await InterruptSignal::Sleep(POLL)) {
            QObject::disconnect(&socket, nullptr, nullptr, nullptr);
            socket.close();
            co_return EXIT_DONE;
        }
    }
    co_return CtlOutput::Fail(EXIT_NETWORK, QStringLiteral("the running KelmControl went away: ") + why);
}

}  // namespace

QCoro::Task<int> RunRemoteCommand(const CtlOptions& options, ApiClient& api) {
    switch (options.Command) {
        case ECommand::List:
            co_return co_await List(options, api);
        case ECommand::Show:
            co_return co_await Show(options, api);
        case ECommand::Set: {
            const Sending fields{ApiAnswers::ChangeBody(options.Change), {}};
            co_return co_await ChangeRemote(options, api, QStringLiteral("the change"), fields);
        }
        case ECommand::Press:
        case ECommand::Release:
            co_return co_await PressOrRelease(options, api);
        case ECommand::Watch:
            co_return co_await Watch(options, api);
        case ECommand::PresetSave:
            co_return co_await SavePreset(options, api);
        case ECommand::PresetApply:
            co_return co_await ApplyPreset(options, api);
        default:
            break;
    }
    co_return EXIT_DONE;
}

}  // namespace KelmControl::Tools
