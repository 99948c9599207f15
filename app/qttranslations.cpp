/*
 * Installs Qt's qtbase texts in Russian, whatever the system's language.
 */
#include "qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void loadQtTranslations(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    // A failed load leaves Qt's built-in texts and frees the translator at once.
    if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}
