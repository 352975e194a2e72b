#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <algorithm>
#include <memory>

#include "Common/Settings.h"
#include "Common/Translations.h"
#include "MainPage/MainPage.h"
#include "MainPage/SettingsPane.h"
#include "Services/PresetStore.h"
#include "View/KelmPanel.h"
#include "support/FakeMainViewModel.h"
#include "support/MemorySettingsStore.h"
#include "support/PageParts.h"

using namespace KelmControl;
using Testing::FakeMainViewModel;

namespace {

// Every translatable text wrapped as [!text!], line by line and cell by cell,
// so that texts split into table rows stay recognisable in each part.
class PseudoTranslator : public QTranslator {
public:
    // A QTranslator without a loaded catalogue counts as empty, and installTranslator() then
    // returns false without announcing a language change. This one has no catalogue, so it must
    // deny being empty.
    bool isEmpty() const override { return false; }
    // Context, disambiguation and plural number are ignored; only the source text counts.
    // "Gain\t12\n" becomes "[!Gain!]\t12\n": tabs and newlines stay outside the marks, and a piece
    // without any letter stays bare because it has nothing to translate. Placeholders such as %1
    // pass through unchanged, so arg() still works on the result.
    QString translate(const char*, const char* source, const char*, int) const override {
        QString text = QString::fromUtf8(source);
        static const QRegularExpression piece(QStringLiteral("[^\\t\\n]+"));
        static const QRegularExpression letter(QStringLiteral("\\p{L}"));
        QString wrapped;
        qsizetype at = 0;
        for (const auto& match : piece.globalMatch(text)) {
            // The separators between the previous piece and this one are copied as they are.
            wrapped += text.mid(at, match.capturedStart() - at);
            wrapped += match.captured().contains(letter)
                           ? QStringLiteral("[!") + match.captured() + QStringLiteral("!]")
                           : match.captured();
            at = match.capturedEnd();
        }
        // Separators after the last piece; for a text without any piece, this is the whole text.
        return wrapped + text.mid(at);
    }
};

// What the fakes and the machine hand in, not the program's own texts: unit
// names, a unit's values, an interface, the product's name and version.
const QStringList FROM_OUTSIDE{
    QStringLiteral("Studio 1"), QStringLiteral("Booth 2"), QStringLiteral("kelm-21.local"),
    QStringLiteral("CMC-2"),    QStringLiteral("eth0"),
};
// Signs that read the same in every language.
const QString SIGNS = QStringLiteral("\u2715\u2699\u2139\u2630\u26a0\u270e");
const QRegularExpression VERSION(QStringLiteral("\\b\\w+ v\\d+\\.\\d+\\.\\d+\\.\\d+"));

// Markup is stripped first because tag names and attributes are letters too: "<b>[!Gain!]</b>" has
// to be judged as "[!Gain!]". Text that does not look rich is returned untouched, which keeps its
// tabs and line breaks.
QString Plain(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// The part of a shown text that no translation reached, "" when none did.
QString Escaped(const QString& shown) {
    QString rest = Plain(shown);
    // Innermost first: a wrapped text can hold wrapped texts filled in.
    static const QRegularExpression wrapped(QStringLiteral("\\[!((?!\\[!).)*?!\\]"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // The pattern matches only wraps with no other "[!" inside, so each pass takes off one level.
    // "[!Cannot load: [!not JSON!]!]" becomes "[!Cannot load: !]", then "", and the next pass
    // changes nothing and ends the loop. Starting at -1 makes sure that one pass runs even for an
    // empty text.
    for (qsizetype before = -1; before != rest.size();) {
        before = rest.size();
        rest.remove(wrapped);
    }
    for (const QString& outside : FROM_OUTSIDE) rest.remove(outside);
    rest.remove(VERSION);
    for (const QChar sign : SIGNS) rest.remove(sign);
    // Digits, spaces and punctuation that remain are not a finding; one letter of any script is.
    // "[!Gain!] dB" gives " dB", while "[!Gain!] -12" gives "".
    return rest.contains(QRegularExpression(QStringLiteral("\\p{L}"))) ? rest : QString();
}

// How deep translated texts are nested in a shown text: a reason filled into
// a translated message counts only when it was translated itself.
int WrapDepth(const QString& shown) {
    // "[!Cannot load: [!not JSON!]!]" gives 2, and "[!Cannot load: not JSON!]" gives 1. Marks side
    // by side, as in "[!a!] [!b!]", also give 1, because the first closes before the second opens.
    // The text is scanned as it stands, without Plain().
    int depth = 0;
    int deepest = 0;
    // Marks are two characters long, so the scan stops one short of the end; an empty or
    // one-character text never enters the loop.
    for (qsizetype i = 0; i + 1 < shown.size(); ++i) {
        if (shown[i] == u'[' && shown[i + 1] == u'!') deepest = std::max(deepest, ++depth);
        if (shown[i] == u'!' && shown[i + 1] == u']') --depth;
    }
    return deepest;
}

// Every text a visible widget shows or gives to assistive technology.
QStringList ShownTexts(QWidget* w) {
    // Empty strings may go into the list, since Escaped() returns "" for them.
    QStringList texts{w->toolTip(), w->accessibleName(), w->accessibleDescription()};
    // Only a window displays its title; on an embedded widget the property would be text nobody
    // sees.
    if (w->isWindow()) texts << w->windowTitle();
    if (auto* label = qobject_cast<QLabel*>(w)) texts << label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) texts << button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) texts << edit->placeholderText();
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // Every entry is read, not just the current one, so choices that show only in the opened
        // popup are covered as well.
        for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    }
    // Covers the first column of the top-level rows, which is enough for flat lists. Deeper levels
    // or further columns would need their own loop here.
    if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
        for (int i = 0; i < view->model()->rowCount(); ++i) {
            const QModelIndex index = view->model()->index(i, 0);
            for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole),
                             int(Qt::AccessibleTextRole), int(Qt::AccessibleDescriptionRole)})
                texts << index.data(role).toString();
        }
    }
    // The accessible interface can work out texts that no property above holds, for example a name
    // derived from the widget's content. Qt may have no interface for a widget, hence the null
    // check.
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w)) {
        for (auto kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
            texts << a->text(kind);
    }
    return texts;
}

}  // namespace

class tst_Translations : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<Testing::MemorySettingsStore> m_store;
    std::unique_ptr<FakeMainViewModel> m_viewModel;
    // Declared after the view model it is built on, so that it is also destroyed before it.
    std::unique_ptr<MainPage> m_page;
    // Lives as long as the test object and takes its folder with it, so files left by one test
    // stay visible to the next unless they are removed.
    QTemporaryDir m_dataHome;

    template <typename T>
    T* Find(const char* name) const {
        T* element = m_page->findChild<T*>(QString::fromLatin1(name));
        if (!element) qFatal("no element %s", name);
        return element;
    }
    // The main page with two units listed, one of them open in a real panel.
    void ShowPage(QSize size) {
        MainPageParts parts =
            Testing::PagePartsWith(*m_viewModel, [this](ViewModels::PanelViewModelPtr vm) {
                return new View::KelmPanel(std::move(vm), m_viewModel.get());
            });
        // Nothing of this machine's DNS-SD state shows in the bar, nor its interfaces.
        parts.DnssdProblem = [] { return QString(); };
        parts.Settings.Interfaces = [] {
            Platform::NetworkInterface eth0;
            eth0.name = QStringLiteral("eth0");
            eth0.index = 2;
            eth0.ipv4 = QStringList{QStringLiteral("10.77.0.2")};
            eth0.up = eth0.running = eth0.multicast = true;
            return std::vector<Platform::NetworkInterface>{eth0};
        };
        m_page = std::make_unique<MainPage>(std::move(parts));
        m_page->resize(size);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        m_viewModel->AddDevice(QStringLiteral("10.77.0.21:41161"), QStringLiteral("Studio 1"));
        const auto byHand =
            m_viewModel->AddDevice(QStringLiteral("10.77.0.22:41161"), QStringLiteral("Booth 2"));
        byHand->SetAddedByHand(true);
        byHand->SetNotAnswering(true);
        QListView* list = Find<QListView>("deviceList");
        const QRect row = list->visualRect(list->model()->index(0, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(row.left() + 12, row.center().y()));
        QVERIFY(m_page->findChild<View::KelmPanel*>());
        QCoreApplication::processEvents();
    }
    // Each text that escaped the pseudo-translation, with where it is shown.
    QStringList EscapedTexts() const {
        QStringList escaped;
        for (QWidget* w : m_page->findChildren<QWidget*>()) {
            if (!w->isVisible()) continue;
            for (const QString& text : ShownTexts(w)) {
                if (const QString rest = Escaped(text); !rest.isEmpty())
                    escaped << w->metaObject()->className() + QStringLiteral(" ") +
                                   w->objectName() + QStringLiteral(": \"") + text +
                                   QStringLiteral("\"");
            }
        }
        escaped.removeDuplicates();
        return escaped;
    }
    // Each visible label, button or list whose text is wider than it shows.
    QStringList ClippedTexts() const {
        QStringList clipped;
        const auto note = [&clipped](QWidget* w, const QString& text, int needed, int has) {
            clipped << QStringLiteral("%1 \"%2\": needs %3, has %4")
                           .arg(w->objectName(), text, QString::number(needed),
                                QString::number(has));
        };
        for (QWidget* w : m_page->findChildren<QWidget*>()) {
            if (!w->isVisible()) continue;
            if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
                // The unit's name is elided by design; the whole name is in its tooltip.
                if (label->objectName() == QLatin1String("textDeviceName")) continue;
                const QRect room = label->contentsRect();
                if (label->wordWrap()) {
                    const int needed = label->heightForWidth(label->width());
                    if (needed > label->height())
                        note(label, label->text(), needed, label->height());
                    continue;
                }
                int widest = 0;
                for (const QString& line : Plain(label->text()).split(u'\n'))
                    widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
                if (widest > room.width()) note(label, label->text(), widest, room.width());
            } else if (auto* button = qobject_cast<QAbstractButton*>(w);
                       button && !button->text().isEmpty()) {
                // A sign button's size is fixed by design; its sign must fit inside.
                const bool fixed = button->minimumSize() == button->maximumSize();
                const int needed = fixed ? button->fontMetrics().horizontalAdvance(button->text())
                                         : button->sizeHint().width();
                const int has = fixed ? button->contentsRect().width() : button->width();
                if (needed > has) note(button, button->text(), needed, has);
            } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
                QStyleOptionComboBox option;
                option.initFrom(combo);
                const int room = combo->style()
                                     ->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxEditField, combo)
                                     .width();
                for (int i = 0; i < combo->count(); ++i) {
                    const int needed = combo->fontMetrics().horizontalAdvance(combo->itemText(i));
                    if (needed > room) note(combo, combo->itemText(i), needed, room);
                }
            }
        }
        return clipped;
    }
    // The status bar's own lines for two conditions that ended.
    void ShowStatusLines() {
        for (const char* key : {"socket", "silence"}) {
            const QString name = QString::fromLatin1(key);
            m_viewModel->OnCondition().Raise(
                m_viewModel.get(), Model::NetworkCondition{name, QStringLiteral("[!gone!]")});
            m_viewModel->OnCondition().Raise(m_viewModel.get(),
                                             Model::NetworkCondition{name, QString()});
            QVERIFY(
                m_page->findChild<QLabel*>(QStringLiteral("statusCondition_") + name)->isVisible());
        }
    }
    void Click(const char* name) const {
        QTest::mouseClick(Find<QAbstractButton>(name), Qt::LeftButton);
        QCoreApplication::processEvents();
    }

private slots:
    // Presets are read from a data folder of the test's own.
    void initTestCase() {
        // A failure here skips all tests, so no preset is written when there is no temporary
        // folder.
        QVERIFY(m_dataHome.isValid());
        qputenv("XDG_DATA_HOME", m_dataHome.path().toLocal8Bit());
    }

    void init() {
        m_store = std::make_shared<Testing::MemorySettingsStore>();
        m_store->Set(Common::Settings::keyMulticastIp, QStringLiteral("239.254.50.123"));
        m_store->Set(Common::Settings::keyMulticastPort, QStringLiteral("6111"));
        Common::Settings::UseStore(m_store);
        m_viewModel = std::make_unique<FakeMainViewModel>();
    }
    void cleanup() {
        m_page.reset();
        m_viewModel.reset();
    }

    void noTextEscapesTheTranslation() {
        PseudoTranslator pseudo;
        // Installed before the page exists, so texts fetched during construction are marked too.
        // If a check returns early, the destructor of the translator takes it out of the
        // application.
        QCoreApplication::installTranslator(&pseudo);
        // Ports end at 65535, so 99999 cannot be used and the page has to show its message about
        // it, which is checked below.
        m_store->Set(Common::Settings::keyMulticastPort, QStringLiteral("99999"));
        ShowPage(QSize(1000, 700));
        QVERIFY(Find<QWidget>("statusMessage")->isVisible());
        ShowStatusLines();
        // The fixture shows what it should: the pseudo-translation reaches the page.
        QVERIFY(Find<QLabel>("textStatus")->text().startsWith("[!"));
        // Only visible widgets are read, so the texts are gathered anew after each step. A click
        // may hide what the previous reading saw.
        QStringList escaped = EscapedTexts();
        Click("butInfo");
        escaped << EscapedTexts();
        Click("butDeviceSettings");
        escaped << EscapedTexts();
        Click("buttonSettings");
        escaped << EscapedTexts();
        // Leaves the settings and returns to the panel before the next view is read.
        Click("buttonCancel");
        Click("buttonPanel");
        escaped << EscapedTexts();
        Click("buttonAddUnit");
        QVERIFY(m_page->findChild<QDialog*>());
        escaped << EscapedTexts();
        QCoreApplication::removeTranslator(&pseudo);
        escaped.removeDuplicates();
        QVERIFY2(escaped.isEmpty(), qPrintable(escaped.join(u'\n')));
    }

    // A preset the window refuses says why in the operator's language: the
    // pane's preset menu applies a damaged file and the message is read.
    void presetRefusalsAreTranslated_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = Services::PresetStore::Encode([] {
            Model::SettingsChange s;
            s.InputGain = 128;
            s.InputType = Model::EInputSel::Mic;
            s.ManualInputControlEnabled = false;
            s.TalkbackButtonMode = s.ProgramButtonMode = Model::EButtonMode::Momentary;
            s.TalkbackMutesPgm = s.ProgramMutesTb = false;
            s.FeedbackPotLimited = s.CuePotLimited = true;
            return s;
        }());
        QTest::newRow("not JSON") << QByteArray("{");
        QTest::newRow("not a preset") << QByteArray(R"({"format":"x"})");
        QTest::newRow("other version")
            << QByteArray(good).replace("\"version\": 2", "\"version\": 7");
        QTest::newRow("no version") << QByteArray(good).replace("\"version\"", "\"edition\"");
        QTest::newRow("no settings") << QByteArray(R"({"format":"kelm-preset","version":1})");
        QTest::newRow("unknown field")
            << QByteArray(good).replace("\"cue_pot_limited\"", "\"cue\"");
        QTest::newRow("gain as text")
            << QByteArray(good).replace("\"gain_db\": ", "\"gain_db\": \"loud\", \"x\": ");
        QTest::newRow("figure and step disagree")
            << QByteArray(good).replace("\"gain_raw\": 128", "\"gain_raw\": 12");
        QTest::newRow("settings without a field")
            << QByteArray(R"({"format":"kelm-preset","version":2,"settings":{}})");
        // Read from, it would hold the window for good (a FIFO is not even listed).
        QTest::newRow("link to /dev/zero") << QByteArray("<link to /dev/zero>");
        QTest::newRow("bad value") << QByteArray(good).replace("\"mic\"", "\"usb\"");
        QTest::newRow("stray field")
            << QByteArray(good).replace("\"input\": ", "\"colour\": \"red\", \"input\": ");
        QTest::newRow("too large") << QByteArray(100 * 1024, ' ');
    }
    void presetRefusalsAreTranslated() {
        QFETCH(QByteArray, bytes);
        const QString name = QStringLiteral("Studio 1");
        const QString folder = Services::PresetStore::DefaultFolder();
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + u'/' + name + QStringLiteral(".json"));
        file.remove();
        if (bytes == "<link to /dev/zero>") {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file.fileName()));
        } else {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
            file.close();
        }
        PseudoTranslator pseudo;
        QCoreApplication::installTranslator(&pseudo);
        ShowPage(QSize(1000, 700));
        auto* presets = Find<QToolButton>("buttonPresets");
        QTimer::singleShot(0, [presets] {
            QTest::keyClick(presets->menu(), Qt::Key_Down);
            QTest::keyClick(presets->menu(), Qt::Key_Return);
        });
        QTest::mouseClick(presets, Qt::LeftButton);
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = m_page->findChild<QMessageBox*>()) != nullptr);
        const QString text = box->text();
        const QStringList escaped = EscapedTexts();
        QCoreApplication::removeTranslator(&pseudo);
        file.remove();
        QVERIFY2(escaped.isEmpty(), qPrintable(escaped.join(u'\n')));
        QVERIFY2(WrapDepth(text) >= 2, qPrintable(text));
        QVERIFY2(text.contains(name), qPrintable(text));
    }

    // Last: the German translation stays installed for the rest of the run.
    void theGermanTextsAreShownWhole() {
        QVERIFY(Translations::InstallFor(QStringLiteral("de")));
        ShowPage(QSize(1200, 760));
        QCOMPARE(Find<QLabel>("labelGain")->text(), QString("Verstärkung"));
        const QString folder = qEnvironmentVariable("KELM_ARTIFACTS", QDir::tempPath());
        QDir().mkpath(folder);
        QVERIFY(m_page->grab().save(folder + QStringLiteral("/panel-de.png")));
        QStringList clipped = ClippedTexts();
        // Under the on-air lock, with the lock in the panel's header.
        Click("switchOnAirLock");
        QVERIFY(Find<QWidget>("lockMarker")->isVisible());
        clipped << ClippedTexts();
        QVERIFY(m_page->grab().save(folder + QStringLiteral("/locked-de.png")));
        Click("switchOnAirLock");
        Click("butInfo");
        clipped << ClippedTexts();
        Click("butDeviceSettings");
        clipped << ClippedTexts();
        Click("buttonSettings");
        clipped << ClippedTexts();
        QVERIFY(m_page->grab().save(folder + QStringLiteral("/settings-de.png")));
        ShowStatusLines();
        clipped << ClippedTexts();
        Click("buttonAddUnit");
        QVERIFY(m_page->findChild<QDialog*>());
        clipped << ClippedTexts();
        clipped.removeDuplicates();
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u'\n')));
    }
};

// Builds a QApplication, which widgets need. Q_OBJECT stands in a .cpp here, so the moc output has
// to be included after the class.
QTEST_MAIN(tst_Translations)
#include "tst_Translations.moc"
