// The program's message boxes as the user meets them: what they show, that
// they block nothing, how they go, and the program ending with one open.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "tests/support/qt_test_app.h"
#include "ui/qt/end_with_window.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/platform_texts.h"
#include "ui/qt/tmform.h"

namespace kt17 {
namespace {

using namespace std::chrono_literals;

// The top-level windows on screen other than the given ones.
std::vector<QWidget*> ShownWindowsBesides(const std::vector<const QWidget*>& known = {}) {
    std::vector<QWidget*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && std::find(known.begin(), known.end(), widget) == known.end()) {
            shown.push_back(widget);
        }
    }
    return shown;
}

// Shows a box the way a handler does and runs inspect once it is on screen,
// from inside the box's own wait; inspect must dismiss it. Returns whether
// show() came back (a box left open is closed after a while). The windows
// in others were on screen before.
bool ShowAndInspect(NativeMessageBoxes& boxes, const std::string& text, const std::string& caption, BoxIcon icon,
                    const std::function<void(QWidget& box)>& inspect,
                    const std::vector<const QWidget*>& others = {}) {
    QTimer::singleShot(0, [&] {
        const auto shown = ShownWindowsBesides(others);
        EXPECT_EQ(shown.size(), 1U);
        if (!shown.empty()) inspect(*shown.front());
    });
    bool timedOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        timedOut = true;
        for (QWidget* left : ShownWindowsBesides(others)) left->close();
    });
    watchdog.start(5000);
    boxes.show(text, caption, icon);
    return !timedOut;
}

std::vector<QAbstractButton*> ButtonsOf(QWidget& box) {
    const auto buttons = box.findChildren<QAbstractButton*>();
    return {buttons.begin(), buttons.end()};
}

bool ShowsLabel(QWidget& box, const QString& text) {
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        if (label->text() == text) return true;
    }
    return false;
}

bool ShowsIcon(QWidget& box) {
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        if (!label->pixmap().isNull()) return true;
    }
    return false;
}

struct BoxCase {
    const char* name;
    const char* text;
    const char* caption;
    BoxIcon icon;
};

void PrintTo(const BoxCase& row, std::ostream* out) { *out << row.name; }

class BoxLook : public ::testing::TestWithParam<BoxCase> {};

// The text and caption exactly as given, an icon only for an error, OK and
// nothing else; a window of its own that no window owns and that keeps no
// other window from being used.
TEST_P(BoxLook, ShowsItsTextAndOnlyOKOwnedByNoWindowAndBlockingNone) {
    const BoxCase& row = GetParam();
    const RussianPlatformTexts russian;
    NativeMessageBoxes boxes;
    TMForm form;
    form.show();
    bool inspected = false;
    const bool returned = ShowAndInspect(boxes, row.text, row.caption, row.icon, [&](QWidget& box) {
        inspected = true;
        EXPECT_TRUE(box.isWindow());
        EXPECT_EQ(box.parentWidget(), nullptr);
        EXPECT_FALSE(box.isModal());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_FALSE(form.windowHandle()->isModal());
        ASSERT_NE(box.windowHandle(), nullptr);
        EXPECT_EQ(box.windowHandle()->transientParent(), nullptr);
        EXPECT_EQ(box.windowHandle()->modality(), Qt::NonModal);
        EXPECT_EQ(box.windowHandle()->type(), Qt::Window);
        EXPECT_EQ(box.windowHandle()->title().toStdString(), row.caption);
        EXPECT_TRUE(ShowsLabel(box, QString::fromUtf8(row.text)));
        EXPECT_EQ(ShowsIcon(box), row.icon == BoxIcon::Error);
        const auto buttons = ButtonsOf(box);
        ASSERT_EQ(buttons.size(), 1U);
        EXPECT_EQ(buttons[0]->text().toStdString(), "ОК");  // Cyrillic, as a Russian system writes it
        buttons[0]->click();
    }, {&form});
    EXPECT_TRUE(inspected);
    EXPECT_TRUE(returned);
    EXPECT_EQ(ShownWindowsBesides({&form}).size(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, BoxLook,
    ::testing::Values(BoxCase{"WriteError", "Ошибка записи", "", BoxIcon::None},
                      BoxCase{"BlockSumWithTrailingSpace", "Сбой записи 1 ", "", BoxIcon::None},
                      BoxCase{"SecondCopy", "Вы пытаетесь запустить программу повторно",
                              "/opt/kt17 [*]/kt17-updater", BoxIcon::Error},
                      BoxCase{"TestImageRefusal",
                              "Тестовая сборка: образ прошивки не настоящий, обновление отключено", "",
                              BoxIcon::Error}),
    [](const auto& row) { return std::string(row.param.name); });

struct DismissCase {
    const char* name;
    std::function<void(QWidget& box)> dismiss;
};

void PrintTo(const DismissCase& row, std::ostream* out) { *out << row.name; }

void PressKey(QWidget& box, int key) {
    QWidget* target = box.focusWidget() != nullptr ? box.focusWidget() : &box;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

class BoxDismissal : public ::testing::TestWithParam<DismissCase> {};

TEST_P(BoxDismissal, EndsTheWaitOfTheHandlerThatShowedIt) {
    NativeMessageBoxes boxes;
    const bool returned = ShowAndInspect(boxes, "Ошибка записи", "", BoxIcon::None, GetParam().dismiss);
    EXPECT_TRUE(returned);
    EXPECT_TRUE(ShownWindowsBesides().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, BoxDismissal,
    ::testing::Values(DismissCase{"OkButton", [](QWidget& box) { ButtonsOf(box).at(0)->click(); }},
                      DismissCase{"EnterKey", [](QWidget& box) { PressKey(box, Qt::Key_Return); }},
                      DismissCase{"EscapeKey", [](QWidget& box) { PressKey(box, Qt::Key_Escape); }},
                      DismissCase{"CloseButton", [](QWidget& box) { box.close(); }}),
    [](const auto& row) { return std::string(row.param.name); });

// The window is closed from inside a handler's box: the program ends as it
// would without the box (the event loop ends with 0), the box goes with it,
// the handler's wait returns, and a handler still running shows nothing more.
TEST(BoxAtTheEnd, ClosingTheWindowWhileABoxIsOpenEndsTheProgram) {
    NativeMessageBoxes boxes;
    auto form = std::make_unique<TMForm>();
    const EndWithMainWindow ending(boxes);
    bool firstReturned = false;
    bool laterReturned = false;
    bool boxWasOpen = false;
    form->hooks().B1Click = [&] {
        boxes.show("Сбой записи 1 ", "", BoxIcon::None);
        firstReturned = true;
        boxes.show("Ошибка записи", "", BoxIcon::None);  // the handler goes on: no box any more
        laterReturned = true;
    };
    form->show();
    QTimer::singleShot(0, form.get(), [&] {
        form->B1().setEnabled(true);
        form->B1().click();
    });
    QTimer::singleShot(100, form.get(), [&] {
        boxWasOpen = boxes.open().size() == 1U;
        form->close();
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    watchdog.start(10000);

    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(boxWasOpen);
    EXPECT_TRUE(firstReturned);
    EXPECT_TRUE(laterReturned);
    EXPECT_TRUE(boxes.open().empty());
    EXPECT_TRUE(ShownWindowsBesides().empty());
}

// Minimising takes the window off the screen (Qt tells the window it is
// hidden) but does not close it, and an edit box's context menu is a window
// of its own that comes and goes: the program goes on.
TEST(BoxAtTheEnd, MinimisingTheWindowOrClosingAMenuEndsNothing) {
    NativeMessageBoxes boxes;
    TMForm form;
    const EndWithMainWindow ending(boxes);
    form.show();
    const std::unique_ptr<QMenu> menu(form.E1().createStandardContextMenu());
    QTimer::singleShot(0, &form, [&] {
        menu->popup(form.E1().mapToGlobal(QPoint(5, 5)));
        menu->close();
        form.showMinimized();
        QHideEvent hidden;  // what a window manager's iconifying brings
        QApplication::sendEvent(&form, &hidden);
    });
    QTimer::singleShot(300, &form, [] { QCoreApplication::exit(5); });
    EXPECT_EQ(QApplication::exec(), 5);
    EXPECT_TRUE(form.isVisible());
}

// Texts Qt draws itself are Russian, whatever language the session runs in.
TEST(PlatformTexts, TheEditBoxContextMenuIsRussian) {
    const RussianPlatformTexts russian;
    EXPECT_TRUE(russian.catalogueFound()) << "Qt's Russian translations are missing (qt6-translations-l10n)";
    QLineEdit edit;
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    int texts = 0;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        ++texts;
        const QString text = action->text().section(QLatin1Char('\t'), 0, 0);
        for (const QChar ch : text) EXPECT_FALSE(ch.isLetter() && ch.unicode() < 0x80) << text.toStdString();
    }
    EXPECT_GE(texts, 5);
}

}  // namespace
}  // namespace kt17
