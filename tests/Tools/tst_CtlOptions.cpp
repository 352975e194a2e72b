// The command line of kelmctl: what each call asks for, and the refusals
// that name what is wrong before anything is looked for or sent.

#include <QTest>

#include "CtlOptions.h"

using namespace KelmControl;
using namespace KelmControl::Tools;

namespace {

QString CommandName(CtlOptions::ECommand command) {
    using E = CtlOptions::ECommand;
    switch (command) {
        case E::Help: return QStringLiteral("help");
        case E::Version: return QStringLiteral("version");
        case E::List: return QStringLiteral("list");
        case E::Show: return QStringLiteral("show");
        case E::Set: return QStringLiteral("set");
        case E::Press: return QStringLiteral("press");
        case E::Release: return QStringLiteral("release");
        case E::Watch: return QStringLiteral("watch");
        case E::Serve: return QStringLiteral("serve");
        case E::PresetSave: return QStringLiteral("preset-save");
        case E::PresetApply: return QStringLiteral("preset-apply");
        case E::PresetList: return QStringLiteral("preset-list");
        case E::Log: return QStringLiteral("log");
        case E::Token: return QStringLiteral("token");
    }
    return {};
}

// What the options ask for, in one line that a row can spell out.
QString Summary(const CtlOptions& o) {
    QStringList parts{CommandName(o.Command)};
    if (!o.Units.isEmpty()) parts << QStringLiteral("units=") + o.Units.join(u'|');
    if (o.All) parts << QStringLiteral("all");
    if (o.KeepGoing) parts << QStringLiteral("keep-going");
    if (!o.Expect.isEmpty()) parts << QStringLiteral("expect=") + o.Expect.join(u'|');
    if (o.Change.InputGain) parts << QStringLiteral("gain=%1").arg(*o.Change.InputGain);
    if (o.Change.InputType) parts << QStringLiteral("input=%1").arg(int(*o.Change.InputType));
    if (o.Change.CuePotLimited) parts << QStringLiteral("cue=%1").arg(*o.Change.CuePotLimited);
    if (o.Change.TalkbackMutesPgm) parts << QStringLiteral("tb-mutes=%1").arg(*o.Change.TalkbackMutesPgm);
    if (!o.Button.isEmpty()) parts << QStringLiteral("button=") + o.Button;
    if (o.HoldSeconds) parts << QStringLiteral("hold=%1").arg(*o.HoldSeconds);
    if (o.TimeoutGiven) parts << QStringLiteral("timeout=%1").arg(o.TimeoutSeconds);
    if (!o.Addresses.isEmpty()) parts << QStringLiteral("addresses=") + o.Addresses.join(u'|');
    if (!o.PresetName.isEmpty()) parts << QStringLiteral("preset=") + o.PresetName;
    if (!o.PresetFile.isEmpty()) parts << QStringLiteral("file=") + o.PresetFile;
    if (o.Force) parts << QStringLiteral("force");
    if (o.Json) parts << QStringLiteral("json");
    if (o.Verbose) parts << QStringLiteral("verbose");
    if (o.Standalone) parts << QStringLiteral("standalone");
    return parts.join(u' ');
}

}  // namespace

class tst_CtlOptions : public QObject {
    Q_OBJECT

private slots:
    void accepted_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("summary");
        QTest::newRow("one unit") << QStringList{"set", "Booth 1", "gain_db=-3"}
                                  << "set units=Booth 1 gain=106";
        QTest::newRow("three units, two fields")
            << QStringList{"set", "A", "B", "10.0.0.3", "input=mic", "cue_pot_limited=true"}
            << "set units=A|B|10.0.0.3 input=1 cue=1";
        QTest::newRow("every unit") << QStringList{"set", "--all", "talkback_mutes_program=on"}
                                    << "set all tb-mutes=1";
        QTest::newRow("the old spelling")
            << QStringList{"set", "A", "talkback-mutes-program=1"} << "set units=A tb-mutes=1";
        QTest::newRow("keep going, expected units")
            << QStringList{"set", "A", "B", "gain_raw=7", "--keep-going", "--expect", "A,C",
                           "--expect", "D"}
            << "set units=A|B keep-going expect=A|C|D gain=7";
        QTest::newRow("the unit at the address")
            << QStringList{"set", "--address", "10.0.0.9", "input=line"}
            << "set units=10.0.0.9 input=0 addresses=10.0.0.9";
        QTest::newRow("press and hold")
            << QStringList{"press", "A", "TalkBack", "--hold", "2.5"}
            << "press units=A button=talkback hold=2.5";
        QTest::newRow("release") << QStringList{"release", "A", "program"}
                                 << "release units=A button=program";
        QTest::newRow("watch with a timeout")
            << QStringList{"watch", "A", "B", "--timeout", "30", "--json"}
            << "watch units=A|B timeout=30 json";
        QTest::newRow("list until two units are there")
            << QStringList{"list", "--expect", "A,B", "--verbose"} << "list expect=A|B verbose";
        QTest::newRow("with an engine of its own")
            << QStringList{"set", "A", "input=mic", "--standalone"} << "set units=A input=1 standalone";
        QTest::newRow("preset saved again") << QStringList{"preset", "save", "studio", "A", "--force"}
                                            << "preset-save units=A preset=studio force";
        QTest::newRow("preset saved to a file")
            << QStringList{"preset", "save", "--file", "/tmp/p.json", "A"}
            << "preset-save units=A file=/tmp/p.json";
        QTest::newRow("preset from a file, keep going")
            << QStringList{"preset", "apply", "--file", "p.json", "A", "B", "--keep-going"}
            << "preset-apply units=A|B keep-going file=p.json";
        QTest::newRow("preset to the unit at the address")
            << QStringList{"preset", "apply", "studio", "--address", "10.0.0.9"}
            << "preset-apply units=10.0.0.9 addresses=10.0.0.9 preset=studio";
        QTest::newRow("version") << QStringList{"--version"} << "version";
    }

    void accepted() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, summary);
        const auto parsed = ParseCtlOptions(arguments);
        if (const auto* problem = std::get_if<QString>(&parsed)) QFAIL(qPrintable(*problem));
        QCOMPARE(Summary(std::get<CtlOptions>(parsed)), summary);
    }

    // Each refusal names what is wrong and what would be accepted.
    void refused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("mentions");
        QTest::newRow("no command") << QStringList{} << QStringList{"no command", "set"};
        QTest::newRow("set without a unit") << QStringList{"set", "gain_db=1"}
                                            << QStringList{"UNIT", "--all"};
        QTest::newRow("set without a field") << QStringList{"set", "A", "B"}
                                             << QStringList{"FIELD=VALUE", "gain_db"};
        QTest::newRow("units and --all") << QStringList{"set", "A", "--all", "input=mic"}
                                         << QStringList{"--all", "not both"};
        QTest::newRow("a unit after the fields")
            << QStringList{"set", "A", "input=mic", "B"} << QStringList{"\"B\"", "FIELD=VALUE"};
        QTest::newRow("bad boolean") << QStringList{"set", "A", "manual_input=yes"}
                                     << QStringList{"manual_input", "true|false"};
        QTest::newRow("multicast address") << QStringList{"show", "--address", "239.1.1.1"}
                                           << QStringList{"239.1.1.1", "multicast"};
        QTest::newRow("broadcast address") << QStringList{"show", "--address", "255.255.255.255"}
                                           << QStringList{"255.255.255.255", "broadcast"};
        QTest::newRow("any address") << QStringList{"show", "--address", "0.0.0.0"}
                                     << QStringList{"0.0.0.0"};
        QTest::newRow("IPv6 address") << QStringList{"show", "--address", "::1"}
                                      << QStringList{"::1", "IPv4"};
        QTest::newRow("--all elsewhere") << QStringList{"list", "--all"}
                                         << QStringList{"--all", "set"};
        QTest::newRow("--force elsewhere") << QStringList{"preset", "apply", "s", "A", "--force"}
                                           << QStringList{"--force", "preset save"};
        QTest::newRow("--hold with release") << QStringList{"release", "A", "talkback", "--hold", "1"}
                                             << QStringList{"--hold", "press"};
        QTest::newRow("--keep-going with show") << QStringList{"show", "A", "--keep-going"}
                                                << QStringList{"--keep-going"};
        QTest::newRow("empty --expect") << QStringList{"list", "--expect", ","}
                                        << QStringList{"--expect", "UNIT"};
        QTest::newRow("bad wait") << QStringList{"list", "--wait", "-1"}
                                  << QStringList{"--wait", "-1", "0 to 86400"};
        QTest::newRow("bad timeout") << QStringList{"watch", "--timeout", "soon"}
                                     << QStringList{"--timeout", "soon"};
        QTest::newRow("preset name that leaves the folder")
            << QStringList{"preset", "save", "../x", "A"} << QStringList{"../x", "/"};
        QTest::newRow("preset apply without a unit")
            << QStringList{"preset", "apply", "studio"} << QStringList{"UNIT"};
        QTest::newRow("--follow elsewhere") << QStringList{"watch", "--follow"}
                                            << QStringList{"--follow", "log"};
        QTest::newRow("bad button") << QStringList{"press", "A", "cue"}
                                    << QStringList{"\"cue\"", "talkback|program"};
    }

    void refused() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, mentions);
        const auto parsed = ParseCtlOptions(arguments);
        QVERIFY(std::holds_alternative<QString>(parsed));
        const QString& problem = std::get<QString>(parsed);
        for (const QString& word : mentions) QVERIFY2(problem.contains(word), qPrintable(problem));
    }

    // A refusal of bad arguments is JSON when they ask for it, read before they are checked.
    void jsonIsSeenBeforeTheArgumentsAreChecked_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("json");
        QTest::newRow("asked") << QStringList{"set", "A", "bad", "--json"} << true;
        QTest::newRow("not asked") << QStringList{"set", "A", "bad"} << false;
        QTest::newRow("after --") << QStringList{"set", "--", "--json"} << false;
    }

    void jsonIsSeenBeforeTheArgumentsAreChecked() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, json);
        QCOMPARE(AsksForJson(arguments), json);
    }
};

QTEST_GUILESS_MAIN(tst_CtlOptions)
#include "tst_CtlOptions.moc"
