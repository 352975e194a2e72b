#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "App/Window.h"
#include "support/MappedObjects.h"

using KelmControl::Window;
using KelmControl::Testing::MappedObjects;

namespace {

// A 4x4 red PNG, written out so that no image writer (and its plugins) is involved.
const QByteArray RED_PNG = QByteArray::fromHex(
    "89504e470d0a1a0a0000000d4948445200000004000000040806000000a9f19e7e000000124944415478"
    "9c63f8cfc0f01f1933902e00003c401fe1e08177b40000000049454e44ae426082");

}  // namespace

class tst_Window : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Read as PNG without asking the image plugins, so none is loaded.
    void iconFromPngLoadsNoImagePlugin() {
        const QString path = m_dir.filePath(QStringLiteral("icon.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(RED_PNG);
        file.close();
        const QIcon icon = Window::IconFromPng(path);
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(4, 4)});
        QCOMPARE(icon.pixmap(4, 4).toImage().pixelColor(1, 1), QColor(Qt::red));
        // Checked after the icon was both read and drawn, so a plugin loaded by either step would
        // show up.
        QCOMPARE(MappedObjects(QStringLiteral("/imageformats/")), QStringList());
    }

    void iconFromPngIsNullForWhatIsNoPng_data() {
        QTest::addColumn<QByteArray>("content");
        // Empty content means that no file is written at all.
        QTest::newRow("missing file") << QByteArray();
        QTest::newRow("text") << QByteArray("no image at all");
        // The length is given because the data holds zero bytes: 8 of signature, 4 of chunk
        // length, 4 of chunk name.
        QTest::newRow("truncated PNG") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    }
    void iconFromPngIsNullForWhatIsNoPng() {
        QFETCH(QByteArray, content);
        // Named after the row, so no row finds another's file.
        const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        if (!content.isEmpty()) {
            // Leaving the block closes the file, which flushes it before it is read.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QVERIFY(Window::IconFromPng(path).isNull());
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(tst_Window)
#include "tst_Window.moc"
