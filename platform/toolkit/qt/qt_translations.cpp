#include "platform/toolkit/qt/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>

namespace platform::toolkit::detail {

namespace {
QTranslator* g_translator = nullptr;
}  // namespace

bool InstallQtTranslations() {
    if (g_translator) return true;
    // By file name, not by the locale: the windows speak Chinese in every
    // locale, one Qt has a catalogue for or not.
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qt_zh_CN"), dir)) {
        std::fprintf(stderr,
                     "Qt's Simplified Chinese translations (qt_zh_CN.qm) are not in %s: "
                     "Qt's own dialogs stay in English\n",
                     qPrintable(dir));
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    g_translator = translator;
    return true;
}

void RemoveQtTranslations() {
    if (!g_translator) return;
    QCoreApplication::removeTranslator(g_translator);
    delete g_translator;
    g_translator = nullptr;
}

}  // namespace platform::toolkit::detail
