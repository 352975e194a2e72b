#include "Services/WebRemote.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>
#include <QUrlQuery>

namespace KelmControl::Services::WebRemote {

namespace {

// A file name of the page: lower-case letters and one known suffix. Nothing
// with a slash, a dot-dot or a percent sign can match, so a request names a
// file in ":/web" or nothing at all.
const QRegularExpression FILE_NAME(QStringLiteral("^/([a-z]+)\\.(html|css|js)$"));

QByteArray ContentType(const QString& suffix) {
    if (suffix == QLatin1String("html")) return "text/html; charset=utf-8";
    if (suffix == QLatin1String("css")) return "text/css; charset=utf-8";
    return "text/javascript; charset=utf-8";
}

HttpResponse WithPageHeaders(HttpResponse response) {
    response.Headers.emplaceBack("Content-Security-Policy", ContentSecurityPolicy());
    response.Headers.emplaceBack("X-Content-Type-Options", "nosniff");
    response.Headers.emplaceBack("Referrer-Policy", "no-referrer");
    return response;
}

HttpResponse NotFound() {
    return WithPageHeaders(HttpResponse{404, "text/plain; charset=utf-8", "not found\n", {}});
}

// The first language of an Accept-Language list, or the locale name itself.
QLocale LocaleOf(const QByteArray& language) {
    QByteArray first = language.split(',').first().split(';').first().trimmed();
    if (first.isEmpty() || first == "*") return QLocale(QLocale::English);
    return QLocale(QString::fromLatin1(first).replace(u'-', u'_'));
}

QJsonObject SourceTable() {
    QFile file(QStringLiteral(":/Strings.json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

}  // namespace

QByteArray ContentSecurityPolicy() {
    return "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
           "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

QByteArray TextsJson(const QByteArray& language) {
    const QLocale locale = LocaleOf(language);
    QTranslator translator;
    const bool translated = locale.language() != QLocale::English &&
                            translator.load(locale, QStringLiteral("kelmcontrol"),
                                            QStringLiteral("_"), QStringLiteral(":/i18n"));
    QJsonObject texts;
    const QJsonObject table = SourceTable();
    for (auto it = table.begin(); it != table.end(); ++it) {
        const QString source = it.value().toString();
        QString text;
        if (translated) {
            text = translator.translate("Strings", source.toUtf8().constData(),
                                        it.key().toUtf8().constData());
        }
        texts.insert(it.key(), text.isEmpty() ? source : text);
    }
    const QString name = translated ? QLocale::languageToCode(locale.language())
                                    : QStringLiteral("en");
    return QJsonDocument(QJsonObject{{QStringLiteral("language"), name},
                                     {QStringLiteral("texts"), texts}})
        .toJson(QJsonDocument::Compact);
}

std::optional<HttpResponse> Serve(const HttpRequest& request) {
    const QByteArray& path = request.Path;
    if (path.startsWith("/api/") || path == "/api" || path == "/metrics") return std::nullopt;
    if (request.Method != "GET") {
        HttpResponse refusal{405, "text/plain; charset=utf-8", "GET only\n", {}};
        refusal.Headers.emplaceBack("Allow", "GET");
        return WithPageHeaders(refusal);
    }
    if (path == "/texts.json") {
        const QUrlQuery query(QString::fromLatin1(request.Query));
        const QByteArray asked = query.hasQueryItem(QStringLiteral("lang"))
                                     ? query.queryItemValue(QStringLiteral("lang")).toLatin1()
                                     : request.Header("accept-language");
        return WithPageHeaders(HttpResponse{200, "application/json", TextsJson(asked), {}});
    }
    const QString name = path == "/" ? QStringLiteral("/index.html") : QString::fromLatin1(path);
    const QRegularExpressionMatch match = FILE_NAME.match(name);
    if (!match.hasMatch()) return NotFound();
    QFile file(QStringLiteral(":/web/%1.%2").arg(match.captured(1), match.captured(2)));
    if (!file.open(QIODevice::ReadOnly)) return NotFound();
    return WithPageHeaders(HttpResponse{200, ContentType(match.captured(2)), file.readAll(), {}});
}

}  // namespace KelmControl::Services::WebRemote
