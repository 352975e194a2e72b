#include "CtlLog.h"

#include <QRegularExpression>
#include <QTimer>
#include <deque>

#include "CtlOutput.h"
#include "CtlRun.h"
#include "InterruptSignal.h"
#include "Platform/DisplayText.h"
#include "Services/ShowLogLine.h"
#include "Services/ShowLogReader.h"

namespace KelmControl::Tools {

namespace {

using Services::ChangeEntry;
using Services::ChangeSource;

constexpr int FOLLOW_CONTEXT = 10;
constexpr int FOLLOW_POLL_MS = 200;

bool Chosen(const CtlOptions& options, const ChangeEntry& entry) {
    if (options.Since && entry.Time < *options.Since) return false;
    if (options.Units.isEmpty()) return true;
    // A name as the other commands take it: any case, spaces written as "_".
    const QString& unit = options.Units.first();
    return entry.UnitId == unit || entry.UnitName.compare(unit, Qt::CaseInsensitive) == 0 ||
           QString(entry.UnitName).replace(u' ', u'_').compare(unit, Qt::CaseInsensitive) == 0;
}

void Print(const CtlOptions& options, const ChangeEntry& entry) {
    if (options.Json) {
        CtlOutput::Out(QString::fromUtf8(Services::ShowLogLine::Format(entry)) + u'\n');
    } else {
        CtlOutput::Out(LogText(entry));
    }
}

QString SourceText(const ChangeSource& source) {
    QString text = Services::SourceKindName(source.Kind);
    if (!source.Detail.isEmpty()) text += u' ' + Platform::VisibleText(source.Detail);
    if (source.Kind == ChangeSource::EKind::Preset) {
        text += QStringLiteral(" via ") + Services::SourceKindName(source.Via);
    }
    return text;
}

}  // namespace

std::optional<QDateTime> ParseLogSince(const QString& text, const QDateTime& now) {
    static const QRegularExpression ago(QStringLiteral("^(\\d{1,6})([smhd])$"));
    if (const auto match = ago.match(text); match.hasMatch()) {
        const qint64 count = match.captured(1).toLongLong();
        const QChar unit = match.captured(2).front();
        const qint64 seconds = unit == u's'   ? count
                               : unit == u'm' ? count * 60
                               : unit == u'h' ? count * 3600
                                              : count * 86400;
        return now.addSecs(-seconds);
    }
    for (const auto* format : {"HH:mm", "HH:mm:ss"}) {
        const QTime time = QTime::fromString(text, QLatin1String(format));
        if (time.isValid()) return QDateTime(now.date(), time);
    }
    if (text.contains(u'T')) {
        const QDateTime dateTime = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (dateTime.isValid()) return dateTime;
        return std::nullopt;
    }
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (date.isValid()) return date.startOfDay();
    return std::nullopt;
}

QString LogText(const ChangeEntry& entry) {
    // Two spaces between the columns; names are the network's, made visible.
    return entry.Time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
           QStringLiteral("  ") + Platform::VisibleText(entry.UnitName) + QStringLiteral(" (") +
           Platform::VisibleText(entry.UnitId) + QStringLiteral(")  ") + entry.Field +
           QStringLiteral(": ") + Platform::VisibleText(entry.Before) + QStringLiteral(" -> ") +
           Platform::VisibleText(entry.After) + QStringLiteral("  ") + SourceText(entry.Source) +
           QStringLiteral("  ") + Services::ChangeResultName(entry.Result) + u'\n';
}

QCoro::Task<int> RunCtlLog(CtlOptions options, QString folder) {
    Services::ShowLogFollower follower(folder, Services::ShowLogFollower::EStart::Beginning);
    // Following from now on with no --since: the last few for context.
    const bool context = options.Follow && !options.Since;
    std::deque<ChangeEntry> last;
    do {
        for (const ChangeEntry& entry : follower.ReadNew()) {
            if (!Chosen(options, entry)) continue;
            if (!context) {
                Print(options, entry);
                continue;
            }
            last.push_back(entry);
            if (last.size() > FOLLOW_CONTEXT) last.pop_front();
        }
    } while (follower.HasMore());
    for (const ChangeEntry& entry : last) Print(options, entry);
    if (!options.Follow) co_return EXIT_DONE;

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        do {
            for (const ChangeEntry& entry : follower.ReadNew()) {
                if (Chosen(options, entry)) Print(options, entry);
            }
        } while (follower.HasMore());
    });
    poll.start(FOLLOW_POLL_MS);
    co_await InterruptSignal::Wait();
    co_return EXIT_DONE;
}

}  // namespace KelmControl::Tools
