#include "ui/qt/platform_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kt17 {
namespace {

// What Qt's Russian translations leave in Latin letters although a Russian
// system writes it in Cyrillic: a button's OK ("ОК", Cyrillic О and К).
// Asked before Qt's translations; everything else falls through to them.
class CyrillicButtonTexts final : public QTranslator {
public:
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "QPlatformTheme") == 0 && qstrcmp(sourceText, "OK") == 0) {
            return QStringLiteral("ОК");
        }
        return {};
    }
    bool isEmpty() const override { return false; }
};

}  // namespace

RussianPlatformTexts::RussianPlatformTexts() {
    auto catalogue = std::make_unique<QTranslator>();
    if (catalogue->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(catalogue.get())) {
        catalogue_ = std::move(catalogue);
    }
    // Installed last, so asked first.
    buttons_ = std::make_unique<CyrillicButtonTexts>();
    QCoreApplication::installTranslator(buttons_.get());
}

RussianPlatformTexts::~RussianPlatformTexts() {
    QCoreApplication::removeTranslator(buttons_.get());
    if (catalogue_) QCoreApplication::removeTranslator(catalogue_.get());
}

}  // namespace kt17
