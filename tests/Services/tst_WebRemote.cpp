// The web remote's files as a browser asks for them: through the request
// parser, as they come off the wire.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include "Services/HttpRequest.h"
#include "Services/WebRemote.h"

using namespace KelmControl::Services;

namespace {

std::optional<HttpResponse> Get(const QByteArray& target, const QByteArray& method = "GET",
                                const QByteArray& headers = {}) {
    const auto parsed =
        HttpRequestParser::Parse(method + ' ' + target + " HTTP/1.1\r\nHost: 10.0.0.1:8611\r\n" +
                                 headers + "\r\n");
    if (!parsed.Request) qFatal("not a request: %s", target.constData());
    return WebRemote::Serve(*parsed.Request);
}

QByteArray HeaderOf(const HttpResponse& response, const QByteArray& name) {
    for (const auto& [key, value] : response.Headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

QStringList WebFiles() {
    return QDir(QStringLiteral(":/web")).entryList(QDir::Files, QDir::Name);
}

QByteArray Read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

QJsonObject Texts(const QByteArray& target, const QByteArray& headers = {}) {
    const auto answer = Get(target, "GET", headers);
    if (!answer) return {};
    return QJsonDocument::fromJson(answer->Body).object();
}

}  // namespace

class tst_WebRemote : public QObject {
    Q_OBJECT

private slots:
    void filesServedWithTheirTypes_data() {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("holds");
        QTest::newRow("the page at /") << QByteArray("/") << QByteArray("text/html; charset=utf-8")
                                       << QByteArray("<script type=\"module\" src=\"main.js\">");
        QTest::newRow("the page by name") << QByteArray("/index.html")
                                          << QByteArray("text/html; charset=utf-8")
                                          << QByteArray("remote.css");
        QTest::newRow("a module") << QByteArray("/main.js")
                                  << QByteArray("text/javascript; charset=utf-8")
                                  << QByteArray("import");
        QTest::newRow("the style sheet") << QByteArray("/remote.css")
                                         << QByteArray("text/css; charset=utf-8")
                                         << QByteArray(".panel.stale");
        QTest::newRow("the texts") << QByteArray("/texts.json?lang=en")
                                   << QByteArray("application/json")
                                   << QByteArray("\"NotAnsweringText\"");
        QTest::newRow("a query on a file") << QByteArray("/?x=1")
                                           << QByteArray("text/html; charset=utf-8")
                                           << QByteArray("<main id=\"remote\"");
    }

    // Each with its type and the page's headers: a browser runs nothing from
    // elsewhere, nothing inline and nothing sniffed.
    void filesServedWithTheirTypes() {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, holds);
        const auto answer = Get(target);
        QVERIFY(answer);
        QCOMPARE(answer->Status, 200);
        QCOMPARE(answer->ContentType, type);
        QVERIFY2(answer->Body.contains(holds), answer->Body.left(200).constData());
        const QByteArray policy = HeaderOf(*answer, "Content-Security-Policy");
        QVERIFY(policy.contains("default-src 'none'"));
        QVERIFY(policy.contains("script-src 'self'"));
        QVERIFY(policy.contains("frame-ancestors 'none'"));
        QVERIFY(!policy.contains("unsafe"));
        QVERIFY(!policy.contains("*"));
        QCOMPARE(HeaderOf(*answer, "X-Content-Type-Options"), QByteArray("nosniff"));
    }

    void unknownAndOutsideNamesNotFound_data() {
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("unknown file") << QByteArray("/nothing.js");
        QTest::newRow("dot-dot") << QByteArray("/../Strings.json");
        QTest::newRow("dot-dot encoded") << QByteArray("/%2e%2e/Strings.json");
        QTest::newRow("slash encoded") << QByteArray("/..%2fStrings.json");
        QTest::newRow("the string table beside the page") << QByteArray("/Strings.json");
        QTest::newRow("the translations") << QByteArray("/i18n/kelmcontrol_de.qm");
        QTest::newRow("a sub-folder") << QByteArray("/web/main.js");
        QTest::newRow("double slash") << QByteArray("//main.js");
        QTest::newRow("trailing slash") << QByteArray("/main.js/");
        QTest::newRow("dot segment") << QByteArray("/./main.js");
        QTest::newRow("other letter case") << QByteArray("/Main.JS");
        QTest::newRow("nul encoded") << QByteArray("/main.js%00.html");
        QTest::newRow("another suffix") << QByteArray("/index.htm");
        QTest::newRow("the folder") << QByteArray("/web/");
        QTest::newRow("an absolute path") << QByteArray("/etc/passwd");
    }

    void unknownAndOutsideNamesNotFound() {
        QFETCH(QByteArray, target);
        const auto answer = Get(target);
        QVERIFY(answer);
        QCOMPARE(answer->Status, 404);
        QCOMPARE(answer->ContentType, QByteArray("text/plain; charset=utf-8"));
        QCOMPARE(answer->Body, QByteArray("not found\n"));
    }

    // The API keeps its own paths, also those that look like files.
    void apiPathsLeftToTheApi_data() {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("units") << QByteArray("/api/v1/units") << QByteArray("GET");
        QTest::newRow("a change") << QByteArray("/api/v1/units/x") << QByteArray("PATCH");
        QTest::newRow("below /api") << QByteArray("/api/index.html") << QByteArray("GET");
        QTest::newRow("metrics") << QByteArray("/metrics") << QByteArray("GET");
    }

    void apiPathsLeftToTheApi() {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, method);
        QVERIFY(!Get(target, method));
    }

    void onlyGet_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("POST") << QByteArray("POST");
        QTest::newRow("PUT") << QByteArray("PUT");
        QTest::newRow("DELETE") << QByteArray("DELETE");
    }

    void onlyGet() {
        QFETCH(QByteArray, method);
        const auto answer = Get("/", method);
        QVERIFY(answer);
        QCOMPARE(answer->Status, 405);
        QCOMPARE(HeaderOf(*answer, "Allow"), QByteArray("GET"));
    }

    void textsInTheBrowsersLanguage_data() {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("gain");
        const QString german = QStringLiteral("Verstärkung");
        QTest::newRow("navigator.language de") << QByteArray("/texts.json?lang=de") << QByteArray()
                                               << "de" << german;
        QTest::newRow("a region of German") << QByteArray("/texts.json?lang=de-AT") << QByteArray()
                                            << "de" << german;
        QTest::newRow("Accept-Language")
            << QByteArray("/texts.json") << QByteArray("Accept-Language: de-CH,de;q=0.9,en;q=0.5\r\n")
            << "de" << german;
        QTest::newRow("the page's choice over the header")
            << QByteArray("/texts.json?lang=en-GB") << QByteArray("Accept-Language: de\r\n") << "en"
            << "Gain";
        QTest::newRow("no translation") << QByteArray("/texts.json?lang=fr") << QByteArray() << "en"
                                        << "Gain";
        QTest::newRow("nothing asked") << QByteArray("/texts.json") << QByteArray() << "en" << "Gain";
        QTest::newRow("nonsense") << QByteArray("/texts.json?lang=%22%3E%3Cx") << QByteArray() << "en"
                                  << "Gain";
    }

    // The window's own wording, from the same translations.
    void textsInTheBrowsersLanguage() {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, headers);
        QFETCH(QString, language);
        QFETCH(QString, gain);
        const QJsonObject answer = Texts(target, headers);
        QCOMPARE(answer.value(QStringLiteral("language")).toString(), language);
        const QJsonObject texts = answer.value(QStringLiteral("texts")).toObject();
        QCOMPARE(texts.value(QStringLiteral("KelmPanel.labelGain.text")).toString(), gain);
        QVERIFY(texts.value(QStringLiteral("NotAnsweringText")).toString().contains(u"{0}"));
    }

    // Every text key the scripts name is in the table, so none shows as its key.
    void everyKeyOfTheScriptsIsInTheTable() {
        const QJsonObject texts = Texts("/texts.json").value(QStringLiteral("texts")).toObject();
        QVERIFY(!texts.isEmpty());
        const QRegularExpression call(QStringLiteral("\\btext\\(\"([^\"]+)\"\\s*[,)]"));
        int keys = 0;
        for (const QString& name : WebFiles()) {
            const QString source = QString::fromUtf8(Read(QStringLiteral(":/web/") + name));
            for (auto it = call.globalMatch(source); it.hasNext();) {
                const QString key = it.next().captured(1);
                ++keys;
                QVERIFY2(texts.contains(key), qPrintable(name + QStringLiteral(": ") + key));
            }
        }
        QVERIFY(keys > 20);
    }

    // Network texts go in as text: no script parses markup or code at run time,
    // and the page has nothing inline the policy would have to allow.
    void noMarkupFromTextsAndNothingInline() {
        const QStringList files = WebFiles();
        QVERIFY(files.contains(QStringLiteral("index.html")));
        for (const QString& name : files) {
            const QByteArray source = Read(QStringLiteral(":/web/") + name);
            for (const char* forbidden : {"innerHTML", "outerHTML", "insertAdjacentHTML",
                                          "document.write", "eval(", "new Function", "http://",
                                          "https://", "localStorage", "style="}) {
                QVERIFY2(!source.contains(forbidden), qPrintable(name + QStringLiteral(": ") + QLatin1String(forbidden)));
            }
        }
        const QByteArray page = Read(QStringLiteral(":/web/index.html"));
        QCOMPARE(page.count("<script"), page.count("<script type=\"module\" src="));
        QVERIFY(!page.contains("<style"));
    }
};

QTEST_GUILESS_MAIN(tst_WebRemote)
#include "tst_WebRemote.moc"
