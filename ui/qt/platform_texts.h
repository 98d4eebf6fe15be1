#pragma once

#include <memory>

class QTranslator;

namespace kt17 {

// Makes the texts Qt draws itself Russian (the OK of a message box, the
// context menu of an edit box), as the system shows them to the tool's users,
// whatever language the session runs in, for as long as the object lives.
// Uses Qt's own translations where the system has them (Debian:
// qt6-translations-l10n); without them only the OK button is Russian. Create
// it once the application object exists.
class RussianPlatformTexts {
public:
    RussianPlatformTexts();
    ~RussianPlatformTexts();
    RussianPlatformTexts(const RussianPlatformTexts&) = delete;
    RussianPlatformTexts& operator=(const RussianPlatformTexts&) = delete;

    // Whether Qt's Russian translations were found and are in use.
    bool catalogueFound() const { return catalogue_ != nullptr; }

private:
    std::unique_ptr<QTranslator> catalogue_;
    std::unique_ptr<QTranslator> buttons_;
};

}  // namespace kt17
