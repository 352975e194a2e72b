#include "Common/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "Common/Settings.h"

namespace KelmControl {

namespace {

// The translations are built into the program (":/i18n"); an installed copy
// under share/kelmcontrol/translations is what packagers may replace.
bool LoadInto(QTranslator& translator, const QLocale& locale) {
    return translator.load(locale, QStringLiteral("kelmcontrol"), QStringLiteral("_"),
                           QStringLiteral(":/i18n"));
}

// Qt's command-line parser words the help's frame and its errors in its own
// context. Debian ships Qt's translations in a package of their own, so the
// program carries these few, for a help that is one language throughout.
[[maybe_unused]] constexpr const char* QT_PARSER_TEXTS[] = {
    QT_TRANSLATE_NOOP("QCommandLineParser", "Usage: %1"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "[options]"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Options:"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Arguments:"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help on commandline options."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help including Qt specific options."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays version information."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unknown option '%1'."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unknown options: %1."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Missing value after '%1'."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unexpected value after '%1'."),
};

}  // namespace

bool Translations::InstallFor(const QString& localeName) {
    const QLocale locale(localeName);
    if (locale.language() == QLocale::English || locale.language() == QLocale::C) return false;
    static QTranslator translator;
    static QTranslator qtTranslator;
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::removeTranslator(&qtTranslator);
    if (!LoadInto(translator, locale)) return false;
    QCoreApplication::installTranslator(&translator);
    // Qt's own texts (standard buttons, context menus), where Debian ships them.
    if (qtTranslator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&qtTranslator);
    }
    return true;
}

QString Translations::Install(const Platform::ISettingsStore& store) {
    QString name = QLocale::system().name();
    if (const auto stored = store.Get(KEY_LANGUAGE)) {
        const QString text = stored->toString().trimmed();
        if (!text.isEmpty()) name = text;
    }
    return InstallFor(name) ? name : QString();
}

QString Translations::Install() { return Install(*Common::Settings::Store()); }

}  // namespace KelmControl
