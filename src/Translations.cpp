#include "Translations.h"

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

QString Translations::Install() {
    QString name = QLocale::system().name();
    if (const auto stored = Common::Settings::Store()->Get(KEY_LANGUAGE)) {
        const QString text = stored->toString().trimmed();
        if (!text.isEmpty()) name = text;
    }
    return InstallFor(name) ? name : QString();
}

}  // namespace KelmControl
