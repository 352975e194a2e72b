#include <QTest>

#include "Services/HttpRequest.h"

using namespace KelmControl::Services;

class tst_HttpRequest : public QObject {
    Q_OBJECT

private slots:
    void completeRequestParsed() {
        const QByteArray bytes =
            "PATCH /api/v1/units/10.0.0.5%3A41161?x=1 HTTP/1.1\r\nHost: a:8611\r\n"
            "Content-Length: 4\r\nAuthorization: Bearer abc\r\n\r\n{}  GET / HTTP/1.1\r\n";
        const auto parsed = HttpRequestParser::Parse(bytes);
        QVERIFY(parsed.Request);
        QVERIFY(!parsed.Problem);
        QCOMPARE(parsed.Request->Method, QByteArray("PATCH"));
        QCOMPARE(parsed.Request->Path, QByteArray("/api/v1/units/10.0.0.5%3A41161"));
        QCOMPARE(parsed.Request->Query, QByteArray("x=1"));
        QCOMPARE(parsed.Request->Header("authorization"), QByteArray("Bearer abc"));
        QCOMPARE(parsed.Request->Body, QByteArray("{}  "));
        // What follows is the next request's, left where it is.
        QCOMPARE(bytes.mid(parsed.Consumed), QByteArray("GET / HTTP/1.1\r\n"));
    }

    void incompleteWaitsForMore_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("no head end") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\n");
        QTest::newRow("body short") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n12345");
        QTest::newRow("nothing") << QByteArray();
    }

    void incompleteWaitsForMore() {
        QFETCH(QByteArray, bytes);
        const auto parsed = HttpRequestParser::Parse(bytes);
        QVERIFY(!parsed.Request);
        QVERIFY(!parsed.Problem);
    }

    void refused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        QTest::newRow("body over 64 KiB")
            << QByteArray("PATCH / HTTP/1.1\r\nContent-Length: 65537\r\n\r\n") << 413;
        QTest::newRow("exactly 64 KiB is no problem yet")
            << QByteArray("PATCH / HTTP/1.1\r\nContent-Length: 65536\r\n\r\n") << 0;
        QTest::newRow("negative length") << QByteArray("PATCH / HTTP/1.1\r\nContent-Length: -1\r\n\r\n")
                                         << 400;
        QTest::newRow("length not a number")
            << QByteArray("PATCH / HTTP/1.1\r\nContent-Length: 1e3\r\n\r\n") << 400;
        QTest::newRow("chunked") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n")
                                 << 411;
        QTest::newRow("head too large") << QByteArray("GET / HTTP/1.1\r\nX: ") + QByteArray(20000, 'a')
                                        << 431;
        QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << 400;
        QTest::newRow("other protocol") << QByteArray("GET / SIP/2.0\r\n\r\n") << 400;
        QTest::newRow("target not a path") << QByteArray("GET http://x/ HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nHost\r\n\r\n") << 400;
        QTest::newRow("space in header name") << QByteArray("GET / HTTP/1.1\r\nHo st: a\r\n\r\n") << 400;
    }

    void refused() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        const auto parsed = HttpRequestParser::Parse(bytes);
        QCOMPARE(parsed.Problem ? parsed.Problem->Status : 0, status);
        if (status) QVERIFY(!parsed.Request);
    }

    void responseSerialized() {
        HttpResponse response{404, "application/json", "{}\n", {{"WWW-Authenticate", "Bearer"}}};
        const QByteArray wire = Serialize(response, false);
        QVERIFY(wire.startsWith("HTTP/1.1 404 Not Found\r\n"));
        QVERIFY(wire.contains("\r\nContent-Length: 3\r\n"));
        QVERIFY(wire.contains("\r\nWWW-Authenticate: Bearer\r\n"));
        QVERIFY(wire.contains("\r\nConnection: close\r\n"));
        QVERIFY(wire.endsWith("\r\n\r\n{}\n"));
    }
};

QTEST_GUILESS_MAIN(tst_HttpRequest)
#include "tst_HttpRequest.moc"
