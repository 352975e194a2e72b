#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "Common/Translations.h"
#include "MainPage/AddUnitDialog.h"

using namespace KelmControl;
using ViewModels::EAddUnitResult;

// Every text of the dialog is shown whole, the refusals included, in each
// language: a refusal appears after the dialog has taken its size.
class tst_AddUnitDialog : public QObject {
    Q_OBJECT

    static QStringList Clipped(QDialog& dialog) {
        QStringList clipped;
        for (auto* label : dialog.findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty()) continue;
            const QRect inDialog(label->mapTo(&dialog, QPoint(0, 0)), label->size());
            if (!dialog.rect().contains(inDialog)) {
                clipped << QStringLiteral("outside: ") + label->text();
            } else if (label->wordWrap() && label->heightForWidth(label->width()) > label->height()) {
                clipped << QStringLiteral("cut: ") + label->text();
            } else if (!label->wordWrap() &&
                       label->fontMetrics().horizontalAdvance(label->text()) >
                           label->contentsRect().width()) {
                clipped << QStringLiteral("cut: ") + label->text();
            }
        }
        return clipped;
    }

private slots:
    void refusalsAreShownWhole_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("result");
        for (const char* language : {"en", "de"}) {
            QTest::addRow("%s, not an address", language)
                << QString::fromLatin1(language) << int(EAddUnitResult::NotAnAddress);
            QTest::addRow("%s, not a unit's address", language)
                << QString::fromLatin1(language) << int(EAddUnitResult::NotAUnitAddress);
            QTest::addRow("%s, already added", language)
                << QString::fromLatin1(language) << int(EAddUnitResult::AlreadyAdded);
        }
    }
    void refusalsAreShownWhole() {
        QFETCH(QString, language);
        QFETCH(int, result);
        if (language != QLatin1String("en")) QVERIFY(Translations::InstallFor(language));

        QWidget window;
        window.resize(900, 700);
        window.show();
        AddUnitDialog dialog(
            [result](const QString&, const QString&) { return EAddUnitResult(result); }, &window);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY2(Clipped(dialog).isEmpty(), qPrintable(Clipped(dialog).join(u'\n')));

        QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("textUnitAddress")),
                         QStringLiteral("10.77.0"));
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QCoreApplication::processEvents();
        auto* error = dialog.findChild<QLabel*>(QStringLiteral("textAddUnitError"));
        QVERIFY(error->isVisible());
        QVERIFY(!error->text().isEmpty());
        QVERIFY2(Clipped(dialog).isEmpty(), qPrintable(Clipped(dialog).join(u'\n')));
    }
};

QTEST_MAIN(tst_AddUnitDialog)
#include "tst_AddUnitDialog.moc"
