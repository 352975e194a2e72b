#include <QBuffer>
#include <QColor>
#include <QTest>
#include <thread>

#include "App/MarkupTypeHooks.h"
#include "View/Dial.h"
#include "View/KelmPanel.h"
#include "View/MarkupLoader.h"
#include "View/MultimodeButton.h"
#include "App/XamlMetaDataProvider.h"
#include "App/XamlTypeInfoProvider.h"

using namespace KelmControl;
using ViewModels::EButtonMode;

class tst_XamlTypeInfoProvider : public QObject {
    Q_OBJECT

private slots:
    void sameEntryByNameTwiceAndByType() {
        XamlTypeInfoProvider provider;
        // The entry is fetched by name first, so the later lookups by name and by type must find
        // this one and not make a second. The pointer is owned by the provider and is not deleted
        // here.
        IXamlType* byName = provider.GetXamlTypeByName(QStringLiteral("KelmControl.View.Dial"));
        QVERIFY(byName);
        QCOMPARE(provider.GetXamlTypeByName(QStringLiteral("KelmControl.View.Dial")), byName);
        QCOMPARE(provider.GetXamlTypeByType(typeid(View::Dial)), byName);
        QCOMPARE(byName->FullName(), QStringLiteral("KelmControl.View.Dial"));
        QVERIFY(byName->UnderlyingType() == std::type_index(typeid(View::Dial)));

        // The other way round: first by type, then by name.
        IXamlType* byType = provider.GetXamlTypeByType(typeid(View::MultimodeButton));
        QVERIFY(byType);
        QCOMPARE(provider.GetXamlTypeByName(QStringLiteral("KelmControl.View.MultimodeButton")),
                 byType);
    }

    void everyRowResolves_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("baseName");  // empty: a system type
        QTest::addColumn<bool>("constructible");
        QTest::newRow("MultimodeButton") << "KelmControl.View.MultimodeButton"
                                         << "Windows.UI.Xaml.Controls.UserControl" << true;
        QTest::newRow("UserControl") << "Windows.UI.Xaml.Controls.UserControl"
                                     << "" << false;
        QTest::newRow("EButtonMode") << "KelmControl.ViewModels.EButtonMode"
                                     << "System.Enum" << false;
        QTest::newRow("Enum") << "System.Enum"
                              << "System.ValueType" << false;
        QTest::newRow("ValueType") << "System.ValueType"
                                   << "Object" << false;
        QTest::newRow("Object") << "Object"
                                << "" << false;
        QTest::newRow("Boolean") << "Boolean"
                                 << "" << false;
        QTest::newRow("Color") << "Windows.UI.Color"
                               << "System.ValueType" << false;
        QTest::newRow("Dial") << "KelmControl.View.Dial"
                              << "Windows.UI.Xaml.Controls.Control" << true;
        QTest::newRow("Control") << "Windows.UI.Xaml.Controls.Control"
                                 << "" << false;
        QTest::newRow("Double") << "Double"
                                << "" << false;
        QTest::newRow("UIElement") << "Windows.UI.Xaml.UIElement"
                                   << "" << false;
        QTest::newRow("MainPage") << "KelmControl.MainPage"
                                  << "Windows.UI.Xaml.Controls.Page" << true;
        QTest::newRow("Page") << "Windows.UI.Xaml.Controls.Page"
                              << "" << false;
        QTest::newRow("KelmPanel") << "KelmControl.View.KelmPanel"
                                   << "Windows.UI.Xaml.Controls.UserControl" << true;
    }
    void everyRowResolves() {
        QFETCH(QString, name);
        QFETCH(QString, baseName);
        QFETCH(bool, constructible);
        XamlTypeInfoProvider provider([] { return new QObject; });
        IXamlType* type = provider.GetXamlTypeByName(name);
        QVERIFY(type);
        QCOMPARE(type->FullName(), name);
        QCOMPARE(provider.GetXamlTypeByType(type->UnderlyingType()), type);
        if (baseName.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(NotImplementedError, type->BaseType());
            QVERIFY_THROWS_EXCEPTION(NotImplementedError, type->IsConstructible());
            return;
        }
        QVERIFY(type->BaseType());
        QCOMPARE(type->BaseType()->FullName(), baseName);
        QCOMPARE(type->BaseType(), provider.GetXamlTypeByName(baseName));
        QCOMPARE(type->IsConstructible(), constructible);
        QVERIFY(!type->IsArray());
        QVERIFY(!type->IsCollection());
        QVERIFY(!type->IsDictionary());
        QVERIFY(!type->IsMarkupExtension());
        QVERIFY(!type->IsBindable());
        QCOMPARE(type->IsReturnTypeStub(), name == QLatin1String("Windows.UI.Color"));
        QCOMPARE(type->IsLocalType(), name.startsWith(QLatin1String("KelmControl.")));
        QVERIFY(!type->ContentProperty());
        QVERIFY(!type->ItemType());
        QVERIFY(!type->KeyType());
    }

    // Names are matched without regard to case, numbers are accepted as they are, and parts
    // separated by commas are combined after trimming. "Latching, Intelligent" gives 3, and "
    // Cough ,2" gives 6. An unknown name gives 0 and is no error.
    void modeFromMarkupText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("AlwaysOn") << "AlwaysOn" << 5;
        QTest::newRow("lower case") << "alwayson" << 5;
        QTest::newRow("number") << "2" << 2;
        QTest::newRow("two names") << "Latching, Intelligent" << 3;
        QTest::newRow("unknown") << "Sometimes" << 0;
        QTest::newRow("name and number") << " Cough ,2" << 6;
        // 4294967297 is 2^32 + 1. Cut down to 32 bits it would turn into 1, a plausible value; the
        // expected 0 shows that it is refused instead.
        QTest::newRow("beyond 32 bits") << "4294967297" << 0;
    }
    void modeFromMarkupText() {
        QFETCH(QString, text);
        QFETCH(int, value);
        XamlTypeInfoProvider provider;
        IXamlType* mode =
            provider.GetXamlTypeByName(QStringLiteral("KelmControl.ViewModels.EButtonMode"));
        QVERIFY(mode);
        // Compared as a number, since a combination need not be one of the named modes.
        QCOMPARE(mode->CreateFromString(text).toInt(), value);
    }

    // A type without text values throws instead of returning an empty value. The message must hold
    // both the text and the type name, so that a mistake in a markup can be found from the message
    // alone.
    void createFromStringOfATypeWithoutValues() {
        XamlTypeInfoProvider provider;
        IXamlType* dial = provider.GetXamlTypeByName(QStringLiteral("KelmControl.View.Dial"));
        try {
            dial->CreateFromString(QStringLiteral("AlwaysOn"));
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test as well.
            QFAIL("no error");
        } catch (const std::invalid_argument& error) {
            const QString message = QString::fromStdString(error.what());
            QVERIFY2(message.contains(QLatin1String("AlwaysOn")), error.what());
            QVERIFY2(message.contains(QLatin1String("KelmControl.View.Dial")), error.what());
        }
    }

    // The rows of Dial are dependency properties and those of MultimodeButton are not, although
    // both kinds are read and set in the same way.
    void members_data() {
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("memberType");
        QTest::addColumn<bool>("dependencyProperty");
        QTest::newRow("Mode") << "KelmControl.View.MultimodeButton"
                              << "Mode"
                              << "KelmControl.ViewModels.EButtonMode" << false;
        QTest::newRow("State") << "KelmControl.View.MultimodeButton"
                               << "State"
                               << "Boolean" << false;
        QTest::newRow("ColorLight") << "KelmControl.View.MultimodeButton"
                                    << "ColorLight"
                                    << "Windows.UI.Color" << false;
        QTest::newRow("ColorDark") << "KelmControl.View.MultimodeButton"
                                   << "ColorDark"
                                   << "Windows.UI.Color" << false;
        QTest::newRow("Value") << "KelmControl.View.Dial"
                               << "Value"
                               << "Double" << true;
        QTest::newRow("Minimum") << "KelmControl.View.Dial"
                                 << "Minimum"
                                 << "Double" << true;
        QTest::newRow("Maximum") << "KelmControl.View.Dial"
                                 << "Maximum"
                                 << "Double" << true;
        QTest::newRow("Knob") << "KelmControl.View.Dial"
                              << "Knob"
                              << "Windows.UI.Xaml.UIElement" << true;
        QTest::newRow("Face") << "KelmControl.View.Dial"
                              << "Face"
                              << "Windows.UI.Xaml.UIElement" << true;
    }
    void members() {
        QFETCH(QString, typeName);
        QFETCH(QString, member);
        QFETCH(QString, memberType);
        QFETCH(bool, dependencyProperty);
        XamlTypeInfoProvider provider;
        // The short name is looked up within its type, so the type has to exist first.
        IXamlMember* entry = provider.GetXamlTypeByName(typeName)->GetMember(member);
        QVERIFY(entry);
        // The long name is the type's full name, a dot and the member, as in
        // "KelmControl.View.Dial.Value". Both ways must lead to the same entry.
        QCOMPARE(provider.GetMemberByLongName(typeName + u'.' + member), entry);
        QCOMPARE(entry->Name(), member);
        // A member's type is again the provider's entry, so a caller can go on from it, for
        // example to CreateFromString().
        QCOMPARE(entry->Type(), provider.GetXamlTypeByName(memberType));
        QCOMPARE(entry->IsDependencyProperty(), dependencyProperty);
        QVERIFY(!entry->IsAttachable());
        QVERIFY(!entry->IsReadOnly());
    }

    // Unknown names give null, not an exception, so callers have to test the result. Type names
    // are matched exactly, case included, unlike the mode names in modeFromMarkupText().
    void unknownNamesGiveNone() {
        XamlTypeInfoProvider provider;
        // Knob is a member of Dial and not a type, so putting it behind the namespace finds
        // nothing.
        QVERIFY(!provider.GetXamlTypeByName(QStringLiteral("KelmControl.View.Knob")));
        QVERIFY(!provider.GetXamlTypeByName(QString()));
        QVERIFY(!provider.GetXamlTypeByName(QStringLiteral("kelmcontrol.view.dial")));
        // An unlisted C++ type gives null even when listed types derive from it, as the widgets do
        // from QObject.
        QVERIFY(!provider.GetXamlTypeByType(typeid(QObject)));
        QVERIFY(!provider.GetMemberByLongName(QStringLiteral("KelmControl.View.Dial.Colour")));
        QVERIFY(!provider.GetMemberByLongName(QString()));
        // Both names exist as members, but on other types: Mode belongs to MultimodeButton and
        // Value to Dial. The search stays within the type that is asked.
        QVERIFY(!provider.GetXamlTypeByName(QStringLiteral("KelmControl.View.Dial"))
                     ->GetMember(QStringLiteral("Mode")));
        QVERIFY(!provider.GetXamlTypeByName(QStringLiteral("KelmControl.View.KelmPanel"))
                     ->GetMember(QStringLiteral("Value")));
    }

    // The page is made by the activator the provider is given (the
    // composition root's, which hands the page what it needs); without one
    // it cannot be made.
    void theMainPageIsMadeByTheGivenActivator() {
        int made = 0;
        XamlTypeInfoProvider provider([&made] {
            ++made;
            return new QObject;
        });
        IXamlType* page = provider.GetXamlTypeByName(QStringLiteral("KelmControl.MainPage"));
        std::unique_ptr<QObject> instance(page->ActivateInstance());
        QVERIFY(instance);
        QCOMPARE(made, 1);
        XamlTypeInfoProvider without;
        QVERIFY(
            !without.GetXamlTypeByName(QStringLiteral("KelmControl.MainPage"))->IsConstructible());
    }

    void gettersAndSettersReachTheInstance() {
        XamlTypeInfoProvider provider;
        IXamlType* dialType = provider.GetXamlTypeByName(QStringLiteral("KelmControl.View.Dial"));
        // ActivateInstance() hands over a new object without a parent, so the caller has to own
        // it.
        std::unique_ptr<QObject> instance(dialType->ActivateInstance());
        auto* dial = qobject_cast<View::Dial*>(instance.get());
        QVERIFY(dial);
        // The range is set before the value, so that 120 already lies between 60 and 300 when it
        // arrives.
        dialType->GetMember(QStringLiteral("Maximum"))->SetValue(dial, 300.0);
        dialType->GetMember(QStringLiteral("Minimum"))->SetValue(dial, 60.0);
        dialType->GetMember(QStringLiteral("Value"))->SetValue(dial, 120.0);
        QCOMPARE(dial->Maximum(), 300.0);
        QCOMPARE(dial->Minimum(), 60.0);
        // Compared with what the dial itself reports and not with 120, so this checks only that
        // the getter reads the instance, whatever the dial makes of the value it was given.
        QCOMPARE(dialType->GetMember(QStringLiteral("Value"))->GetValue(dial).toDouble(),
                 dial->Value());
        // Text that is no number must throw, not silently become 0.
        QVERIFY_THROWS_EXCEPTION(
            std::invalid_argument,
            dialType->GetMember(QStringLiteral("Value"))->SetValue(dial, QStringLiteral("high")));

        IXamlType* buttonType =
            provider.GetXamlTypeByName(QStringLiteral("KelmControl.View.MultimodeButton"));
        std::unique_ptr<QObject> buttonInstance(buttonType->ActivateInstance());
        auto* button = qobject_cast<View::MultimodeButton*>(buttonInstance.get());
        QVERIFY(button);
        IXamlType* modeType =
            provider.GetXamlTypeByName(QStringLiteral("KelmControl.ViewModels.EButtonMode"));
        // The two halves used for markup, joined by hand: the mode's type turns the text into a
        // value, and the member's setter accepts that value.
        buttonType->GetMember(QStringLiteral("Mode"))
            ->SetValue(button, modeType->CreateFromString(QStringLiteral("Latching")));
        QCOMPARE(button->Mode(), EButtonMode::Latching);
        // Read back through the entry as well, so that getter and setter are known to agree on the
        // type inside the QVariant.
        QCOMPARE(
            buttonType->GetMember(QStringLiteral("Mode"))->GetValue(button).value<EButtonMode>(),
            EButtonMode::Latching);
        buttonType->GetMember(QStringLiteral("ColorLight"))->SetValue(button, QColor(Qt::red));
        QCOMPARE(button->ColorLight(), QColor(Qt::red));
        // A member of one type refuses an instance of another.
        QVERIFY_THROWS_EXCEPTION(
            std::invalid_argument,
            buttonType->GetMember(QStringLiteral("State"))->SetValue(dial, true));
    }

    void markupCreatesAndSetsThroughTheTypeInformation() {
        XamlMetaDataProvider metadata;
        // The hooks apply to the whole process and are given this provider, so it has to live
        // until RemoveMarkupTypeHooks() has run.
        InstallMarkupTypeHooks(metadata);
        std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
        // First a markup loaded by name, to show that a shipped one still loads with the hooks in
        // place.
        QWidget* button =
            View::MarkupLoader::LoadMarkup(QStringLiteral("MultimodeButton"), host.get());
        QVERIFY(button);
        RemoveMarkupTypeHooks();

        // A markup with an application type and its members, through the hooks.
        InstallMarkupTypeHooks(metadata);
        // The values are texts, so the member types have to convert them: "alwayson" becomes
        // EButtonMode::AlwaysOn despite its case, and "#ff8800" becomes the colour 255, 136, 0.
        // stdset="0" is the .ui notation for a property that is not set through a setter of its
        // own.
        QByteArray markup = R"(<ui version="4.0"><widget class="QWidget" name="form">
            <widget class="KelmControl::View::MultimodeButton" name="butProgram">
             <property name="Mode" stdset="0"><string>alwayson</string></property>
             <property name="ColorLight" stdset="0"><string>#ff8800</string></property>
            </widget>
            <widget class="KelmControl::View::Dial" name="gainDial">
             <property name="Maximum" stdset="0"><double>300</double></property>
            </widget></widget></ui>)";
        // QBuffer works on the array itself without copying it, so the markup has to outlive the
        // buffer.
        QBuffer buffer(&markup);
        buffer.open(QIODevice::ReadOnly);
        View::MarkupLoader loader;
        QWidget* form = loader.LoadFrom(&buffer, host.get(), QStringLiteral("inline"));
        // Taken out before the checks, because a failing QVERIFY returns at once and would leave
        // the hooks installed.
        RemoveMarkupTypeHooks();
        auto* program = form->findChild<View::MultimodeButton*>(QStringLiteral("butProgram"));
        QVERIFY(program);
        QCOMPARE(program->Mode(), EButtonMode::AlwaysOn);
        QCOMPARE(program->ColorLight(), QColor(0xff, 0x88, 0x00));
        auto* dial = form->findChild<View::Dial*>(QStringLiteral("gainDial"));
        QVERIFY(dial);
        QCOMPARE(dial->Maximum(), 300.0);
    }

    // The panel's own markup, created and set through the type information,
    // comes out as the loader's built-in knowledge makes it.
    void panelMarkupLoadsThroughTheTypeInformation() {
        // Built before the hooks are installed, so this one shows the loader's own result and
        // serves as the yardstick. Moving it below the installation would compare the hooks with
        // themselves.
        View::KelmPanel plain;
        XamlMetaDataProvider metadata;
        InstallMarkupTypeHooks(metadata);
        // Declared outside the try block so that the panel is still there for the comparison.
        std::unique_ptr<View::KelmPanel> hooked;
        try {
            hooked = std::make_unique<View::KelmPanel>();
        } catch (const std::exception& error) {
            // An exception skips the removal below, so the hooks are taken out here before QFAIL
            // leaves the function.
            RemoveMarkupTypeHooks();
            QFAIL(error.what());
        }
        RemoveMarkupTypeHooks();
        for (const char* name : {"butProgram", "butTalkback"}) {
            auto* expected = plain.findChild<View::MultimodeButton*>(QString::fromLatin1(name));
            auto* actual = hooked->findChild<View::MultimodeButton*>(QString::fromLatin1(name));
            // Tested for both panels before use; the names have to match those in the panel's
            // markup.
            QVERIFY(expected && actual);
            QCOMPARE(actual->Mode(), expected->Mode());
            QCOMPARE(actual->ColorLight(), expected->ColorLight());
            QCOMPARE(actual->ColorDark(), expected->ColorDark());
        }
        auto* expectedDial = plain.findChild<View::Dial*>(QStringLiteral("gainDial"));
        auto* actualDial = hooked->findChild<View::Dial*>(QStringLiteral("gainDial"));
        QVERIFY(expectedDial && actualDial);
        QCOMPARE(actualDial->Minimum(), expectedDial->Minimum());
        QCOMPARE(actualDial->Maximum(), expectedDial->Maximum());
        // Equal ranges alone would also pass if neither panel had received any. A maximum above
        // the minimum shows that there is a real range.
        QVERIFY(actualDial->Maximum() > actualDial->Minimum());
    }

    // The metadata provider is the outer face of the lookup: its overloads take a name or a C++
    // type, both reach the same entry, and unknown names give null here too.
    void metadataProviderForwards() {
        XamlMetaDataProvider metadata;
        IXamlType* byName = metadata.GetXamlType(QStringLiteral("KelmControl.View.Dial"));
        QVERIFY(byName);
        QCOMPARE(metadata.GetXamlType(typeid(View::Dial)), byName);
        QVERIFY(!metadata.GetXamlType(QStringLiteral("KelmControl.Nothing")));
        QVERIFY(metadata.GetXmlnsDefinitions().empty());
    }

    // Lookups may come from any thread; each name still gets one entry.
    void concurrentLookupsShareEntries() {
        XamlTypeInfoProvider provider;
        // Sized in advance, so each thread writes to a slot of its own and the vector never moves
        // while they run.
        std::vector<IXamlMember*> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            // The index is copied because the loop goes on counting; everything else is captured
            // by reference and stays valid, as the threads are joined before the function ends.
            // The lookups take no lock here, so the provider has to guard its own entries.
            threads.emplace_back([&, i] {
                seen[i] = provider.GetXamlTypeByName(QStringLiteral("KelmControl.View.Dial"))
                              ->GetMember(QStringLiteral("Value"));
            });
        }
        // All threads have to finish before the slots are read. The checks stay in the main
        // thread, since a failing one returns from the function it stands in.
        for (auto& thread : threads) thread.join();
        for (IXamlMember* member : seen) QCOMPARE(member, seen.front());
        // All slots are equal by now, so one that is not null proves it for the rest; eight nulls
        // would have passed the comparison.
        QVERIFY(seen.front());
    }
};

QTEST_MAIN(tst_XamlTypeInfoProvider)
#include "tst_XamlTypeInfoProvider.moc"
