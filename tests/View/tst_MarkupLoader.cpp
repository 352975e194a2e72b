/*
 * Checks that the markup loader turns Qt Designer form text into live widgets, and that it throws
 * an error naming the culprit when it can't. Form and Prop compose the markup, Load passes it
 * through a buffer to a new loader, and LoadError turns a thrown runtime_error into text that
 * tests can search. The hooks for creating types and setting members are set on the class rather
 * than on one loader, so cleanup clears them after each test.
 */
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QPushButton>
#include <QTest>

#include "View/Dial.h"
#include "View/KelmPanel.h"
#include "View/MarkupLoader.h"
#include "View/MultimodeButton.h"
#include "support/MappedObjects.h"

using KelmControl::Testing::MappedObjects;
using KelmControl::View::Dial;
using KelmControl::View::MarkupLoader;
using KelmControl::View::MultimodeButton;
using Mode = KelmControl::ViewModels::EButtonMode;

namespace {

// A form with one child element of the given class and extra property markup.
QByteArray Form(const QString& childClass, const QString& childName,
                const QString& properties = {}) {
    // One arg call fills all three places in a single pass, so a percent sign and digit inside a
    // value isn't taken for another place. Nothing is escaped: callers pass valid XML.
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Form</class>
 <widget class="QWidget" name="Form">
  <layout class="QVBoxLayout" name="layout">
   <item>
    <widget class="%1" name="%2">%3</widget>
   </item>
  </layout>
 </widget>
</ui>)")
        .arg(childClass, childName, properties)
        .toUtf8();
}

QString Prop(const QString& name, const QString& value) {
    return QStringLiteral(R"(<property name="%1" stdset="0">%2</property>)").arg(name, value);
}

std::unique_ptr<QWidget> Load(const QByteArray& markup) {
    QBuffer buffer;
    // The data goes in before open, because QBuffer ignores setData while it is open.
    buffer.setData(markup);
    buffer.open(QIODevice::ReadOnly);
    MarkupLoader loader;
    // The root has no parent widget, so the caller's unique_ptr is what deletes the whole tree.
    return std::unique_ptr<QWidget>(loader.LoadFrom(&buffer, nullptr, "test form"));
}

// An empty result means that the load succeeded. Only runtime_error becomes text; an exception of
// another type passes through to the test.
QString LoadError(const QByteArray& markup) {
    try {
        Load(markup);
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Looks in the designer folder under each library path. A folder that doesn't exist lists no
// files, and isLibrary judges by file name, so the search itself loads nothing.
QStringList DesignerPlugins() {
    QStringList plugins;
    for (const QString& path : QCoreApplication::libraryPaths()) {
        const QDir dir(path + QStringLiteral("/designer"));
        for (const QString& file : dir.entryList(QDir::Files)) {
            if (QLibrary::isLibrary(file)) plugins << dir.filePath(file);
        }
    }
    return plugins;
}

}  // namespace

class tst_MarkupLoader : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test and each data row. Hooks outlive the test that sets them, and those in
    // installedHooksAreUsed refer to its local lists, so they mustn't still be in place when the
    // next test loads a form.
    void cleanup() {
        MarkupLoader::SetTypeFactory({});
        MarkupLoader::SetMemberSetter({});
    }

    void createsApplicationTypesAndSetsTheirMembers() {
        const auto root = Load(Form("KelmControl::View::Dial", "gain",
                                    Prop("Minimum", "<double>45</double>") +
                                        Prop("Maximum", "<double>315</double>") +
                                        Prop("Value", "<double>100</double>")));
        // findChild matches on both type and name, so a plain QWidget called gain would give null
        // here.
        auto* dial = root->findChild<Dial*>("gain");
        QVERIFY(dial);
        QCOMPARE(dial->Minimum(), 45.0);
        QCOMPARE(dial->Maximum(), 315.0);
        QCOMPARE(dial->Value(), 100.0);
        // The members are consumed, not left behind as loose properties.
        QVERIFY(dial->dynamicPropertyNames().isEmpty());
    }

    // Covers the conversions from markup: an enum by the name of its value, a colour as a hex
    // string or as red, green and blue parts, and a caption that ends up on the inner push button.
    void buttonMembersFromMarkupText() {
        const auto root = Load(Form(
            "KelmControl::View::MultimodeButton", "pgm",
            Prop("Mode", "<string>Latching</string>") + Prop("State", "<bool>true</bool>") +
                Prop("ColorLight", "<string>#ff4040</string>") +
                Prop("ColorDark", "<color><red>64</red><green>0</green><blue>0</blue></color>") +
                R"(<property name="Caption"><string>PGM</string></property>)"));
        auto* button = root->findChild<MultimodeButton*>("pgm");
        QVERIFY(button);
        QCOMPARE(button->Mode(), Mode::Latching);
        QCOMPARE(button->State(), true);
        QCOMPARE(button->ColorLight(), QColor("#ff4040"));
        QCOMPARE(button->ColorDark(), QColor(64, 0, 0));
        QCOMPARE(button->findChild<QPushButton*>("button")->text(), QString("PGM"));
    }

    void failsLoudly_data() {
        QTest::addColumn<QByteArray>("markup");
        QTest::addColumn<QStringList>("mentions");
        QTest::newRow("unknown application class")
            << Form("KelmControl::View::Nonexistent", "thing")
            << QStringList{"thing", "KelmControl::View::Nonexistent"};
        QTest::newRow("unknown Qt class")
            << Form("QFancyKnob", "knob") << QStringList{"knob", "QFancyKnob"};
        QTest::newRow("unknown member")
            << Form("KelmControl::View::Dial", "gain", Prop("Colour", "<string>red</string>"))
            << QStringList{"gain", "Colour"};
        QTest::newRow("member value of the wrong kind")
            << Form("KelmControl::View::MultimodeButton", "tb",
                    Prop("Mode", "<string>Sideways</string>"))
            << QStringList{"tb", "Mode", "Sideways"};
    }
    void failsLoudly() {
        QFETCH(QByteArray, markup);
        QFETCH(QStringList, mentions);
        const QString error = LoadError(markup);
        // Checked first, because an empty string is how LoadError reports success.
        QVERIFY2(!error.isEmpty(), "loading should have failed");
        for (const QString& text : mentions) QVERIFY2(error.contains(text), qPrintable(error));
    }

    void installedHooksAreUsed() {
        QStringList created;
        QStringList members;
        // Both hooks record the call and then hand over to the default, so the form still loads
        // and the Dial ends up with its Maximum of 90.
        MarkupLoader::SetTypeFactory(
            [&](const QString& className, QWidget* parent, const QString& name) {
                created << className + "/" + name;
                return MarkupLoader::DefaultCreateType(className, parent, name);
            });
        MarkupLoader::SetMemberSetter([&](QWidget* instance, const QString& className,
                                          const QString& member, const QVariant& value) {
            members << className + "." + member;
            return MarkupLoader::DefaultSetMember(instance, className, member, value);
        });
        const auto root =
            Load(Form("KelmControl::View::Dial", "gain", Prop("Maximum", "<double>90</double>")));
        // The factory may also be asked for other widgets of the form, hence contains. The form
        // sets a single member, so that list must match exactly.
        QVERIFY(created.contains("KelmControl::View::Dial/gain"));
        QCOMPARE(members, QStringList{"KelmControl::View::Dial.Maximum"});
        QCOMPARE(root->findChild<Dial*>("gain")->Maximum(), 90.0);
    }

    void aHookThatMakesTheWrongClassIsCaught() {
        // Every request gets a plain QWidget with the right name, so the class is the only thing
        // wrong with gain and the loader has to notice that by itself.
        MarkupLoader::SetTypeFactory([](const QString&, QWidget* parent, const QString& name) {
            auto* widget = new QWidget(parent);
            widget->setObjectName(name);
            return widget;
        });
        const QString error = LoadError(Form("KelmControl::View::Dial", "gain"));
        QVERIFY2(error.contains("gain") && error.contains("KelmControl::View::Dial"),
                 qPrintable(error));
    }

    void packageMarkupLoads_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("MultimodeButton") << "MultimodeButton";
        QTest::newRow("KelmPanel") << "KelmPanel";
    }
    // LoadMarkup takes a bare name; the message expected in missingPackageMarkupFailsLoudly shows
    // NoSuchView becoming the resource path :/View/NoSuchView.ui.
    void packageMarkupLoads() {
        QFETCH(QString, name);
        std::unique_ptr<QWidget> root(MarkupLoader::LoadMarkup(name, nullptr));
        QVERIFY(root);
    }

    void thePanelIsCreatableFromMarkup() {
        const auto root = Load(Form("KelmControl::View::KelmPanel", "panel"));
        auto* panel = root->findChild<KelmControl::View::KelmPanel*>("panel");
        QVERIFY(panel);
        QVERIFY(panel->findChild<Dial*>("gainDial"));
        QCOMPARE(panel->findChild<Dial*>("gainDial")->Minimum(), 45.0);
    }

    // Qt Designer's widget plugins (QtQuick's, where installed) are never
    // mapped: the markup names none of them, and each costs start-up time.
    void loadsNoDesignerWidgetPlugins() {
        // Without a plugin on disk the check below would pass and prove nothing.
        if (DesignerPlugins().isEmpty()) QSKIP("no Qt Designer widget plugin installed here");
        // Kept for comparison, since loading must leave the application's library paths as it
        // found them.
        const QStringList paths = QCoreApplication::libraryPaths();
        std::unique_ptr<QWidget> root(MarkupLoader::LoadMarkup("MultimodeButton", nullptr));
        QVERIFY(root);
        QCOMPARE(MappedObjects(QStringLiteral("/designer/")), QStringList());
        QCOMPARE(QCoreApplication::libraryPaths(), paths);
    }

    void missingPackageMarkupFailsLoudly() {
        try {
            MarkupLoader::LoadMarkup("NoSuchView", nullptr);
            QFAIL("loading should have failed");
        } catch (const std::runtime_error& e) {
            QVERIFY(QString(e.what()).contains(":/View/NoSuchView.ui"));
        }
    }
};

QTEST_MAIN(tst_MarkupLoader)
#include "tst_MarkupLoader.moc"
