#include <QCoreApplication>
#include <QTest>
#include <QTranslator>

#include "View/ReasonTexts.h"

using namespace KelmControl;
using Services::PresetProblem;
using FieldKind = Services::UnitFields::FieldRefusal::EKind;
using EKind = PresetProblem::EKind;

namespace {

// Every text wrapped as [!text!], so a text that bypasses the table shows.
class PseudoTranslator : public QTranslator {
public:
    // The base class calls itself empty as long as no file is loaded, and this one never loads
    // any.
    bool isEmpty() const override { return false; }
    QString translate(const char*, const char* source, const char*, int) const override {
        return QStringLiteral("[!") + QString::fromUtf8(source) + QStringLiteral("!]");
    }
};

// Whether the whole text is one translated message, with any reason filled in
// translated too; values from outside are allowed inside.
bool WhollyTranslated(const QString& text) {
    // Only the two ends are looked at: "[!a!] b" fails, while a plain value between the brackets
    // passes.
    return text.startsWith(QLatin1String("[!")) && text.endsWith(QLatin1String("!]"));
}

}  // namespace

class tst_ReasonTexts : public QObject {
    Q_OBJECT

private:
    // A member, so that it lives from initTestCase to cleanupTestCase, which takes it out again.
    PseudoTranslator m_pseudo;

private slots:
    void initTestCase() { QCoreApplication::installTranslator(&m_pseudo); }
    void cleanupTestCase() { QCoreApplication::removeTranslator(&m_pseudo); }

    // Every kind has its text in the table, with the values it names; a
    // refusal met when loading names the preset around a translated reason.
    void everyPresetProblemHasItsText_data() {
        QTest::addColumn<PresetProblem>("problem");
        QTest::addColumn<QStringList>("values");
        for (int kind = 0; kind <= int(EKind::BadField); ++kind) {  // BadField is the last
            PresetProblem problem = PresetProblem::Of(EKind(kind), QStringLiteral("/data/x{1}"));
            problem.Number = 100;
            problem.Refusal = {FieldKind::BadValue, QStringLiteral("input"),
                               QStringLiteral("%1{0}")};
            QStringList values;
            switch (problem.Kind) {
                case EKind::NameTooLong:
                    values << QStringLiteral("100");
                    break;
                case EKind::FolderNotCreated:
                case EKind::WriteFailed:
                case EKind::ReadFailed:
                case EKind::OtherVersion:
                case EKind::Exists:
                    values << problem.Detail;
                    break;
                case EKind::NotANumber:
                    values << QStringLiteral("input");
                    break;
                case EKind::BadField:
                    values << QStringLiteral("%1{0}") << QStringLiteral("line|mic|phantom");
                    break;
                default:
                    break;
            }
            const QString row = QString::number(kind);
            QTest::newRow(qPrintable(row + QStringLiteral(" saving"))) << problem << values;
            problem.Preset = QStringLiteral("Show {0} %1");
            QTest::newRow(qPrintable(row + QStringLiteral(" loading")))
                << problem << (values << problem.Preset);
        }
    }
    void everyPresetProblemHasItsText() {
        QFETCH(PresetProblem, problem);
        QFETCH(QStringList, values);
        const QString text = View::ReasonText(problem);
        QVERIFY2(WhollyTranslated(text), qPrintable(text));
        for (const QString& value : values) QVERIFY2(text.contains(value), qPrintable(text));
        if (!problem.Preset.isEmpty() && problem.Kind != EKind::NotFound) {
            // "Preset ... refused: " around a reason that is translated itself.
            QVERIFY2(text.indexOf(QLatin1String("[!"), 2) > 0, qPrintable(text));
        }
    }

    void fieldRefusalsAndOscFailures() {
        const QStringList texts{
            View::ReasonText({FieldKind::NotAssignment, {}, QStringLiteral("gain")}),
            View::ReasonText({FieldKind::UnknownField, QStringLiteral("volume"), {}}),
            View::ReasonText(
                {FieldKind::BadValue, QStringLiteral("gain_db"), QStringLiteral("19")}),
            View::ReasonText(Services::OscListenFailure{QStringLiteral("127.0.0.1"), 9000,
                                                        QStringLiteral("The address is in use")})};
        for (const QString& text : texts) QVERIFY2(WhollyTranslated(text), qPrintable(text));
        QVERIFY(texts[0].contains(QLatin1String("gain")));
        QVERIFY(texts[1].contains(QLatin1String("volume")));
        QVERIFY(texts[1].contains(QLatin1String("cue_pot_limited")));
        // The gain's range is a translated text of its own.
        QVERIFY2(texts[2].contains(QLatin1String("19")), qPrintable(texts[2]));
        QVERIFY2(texts[2].indexOf(QLatin1String("[!"), 2) > 0, qPrintable(texts[2]));
        for (const char* part : {"127.0.0.1", "9000", "The address is in use"})
            QVERIFY2(texts[3].contains(QLatin1String(part)), qPrintable(texts[3]));
    }

    // OSC's conditions: a port tried again, a client list that admits nobody
    // (naming the entries that are not addresses), and none when it admits someone.
    void oscConditions() {
        const QString retrying = View::RetryingText(Services::OscListenFailure{
            QStringLiteral("0.0.0.0"), 9000, QStringLiteral("Address already in use")});
        QVERIFY2(WhollyTranslated(retrying), qPrintable(retrying));
        QVERIFY2(retrying.contains(QLatin1String("Address already in use")), qPrintable(retrying));
        Services::OscSettings settings;
        settings.AllowLan = true;
        const QString empty = View::NobodyAdmittedText(settings);
        QVERIFY2(!empty.isEmpty() && WhollyTranslated(empty), qPrintable(empty));
        settings.RefusedClients = {QStringLiteral("studio-pc"), QStringLiteral("desk")};
        const QString named = View::NobodyAdmittedText(settings);
        QVERIFY2(named.contains(QLatin1String("studio-pc, desk")), qPrintable(named));
        settings.AllowedClients = {QStringLiteral("10.0.0.5")};
        QCOMPARE(View::NobodyAdmittedText(settings), QString());
        settings.AllowedClients.clear();
        settings.AllowLan = false;
        QCOMPARE(View::NobodyAdmittedText(settings), QString());
    }
};

QTEST_GUILESS_MAIN(tst_ReasonTexts)
#include "tst_ReasonTexts.moc"
