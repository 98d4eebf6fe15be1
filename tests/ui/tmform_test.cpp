/*
 * Holds the Qt window to tables of what it must look like when created, then checks how it behaves
 * when shown, clicked, tabbed through, closed and driven by its timers. The fixture builds a new
 * form for each test and finds widgets by object name, so those names are part of what is tested.
 * Tests that need the window on screen call show() and run the event loop until it is there or two
 * seconds pass. The last part wraps the same form in a reader with plain C++ types, through which
 * the shared window suite runs against it.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QToolTip>
#include <QWindow>

#include "tests/contract/window_table_contract.h"
#include "tests/support/qt_test_app.h"
#include "ui/qt/log_list.h"
#include "ui/qt/plain_label.h"
#include "ui/qt/tmform.h"

namespace kt17 {
namespace {

using namespace std::chrono_literals;

// Geometry is relative to the parent widget, so the rows for C1 and C3 count from the corner of
// G6: (12, 38) in G6 at (5, 92) is (17, 130) in the form.
struct ComponentAtCreation {
    const char* name;
    const char* className;
    QRect geometry;
    const char* text;
    int fontPixelSize;  // 0: not checked (a positive Windows height, measured)
    bool bold;
};

// Non-label components sit at exactly their place; labels at their place
// with the size their text gives them (see the label test).
const ComponentAtCreation kComponents[] = {
    {"B1", "QPushButton", {5, 5, 371, 42}, "Обновить прошивку", 13, true},
    {"Pr1", "QProgressBar", {5, 53, 370, 16}, "", 0, false},
    {"LB", "kt17::LogList", {382, 6, 202, 259}, "", 12, false},
    {"G6", "QGroupBox", {5, 92, 370, 58}, "Дополнительно", 13, false},
    {"C1", "QCheckBox", {12, 38, 258, 17}, " Калибровка", 13, false},
    {"C3", "QCheckBox", {12, 19, 194, 17}, "Рокировка действий в меню", 13, false},
    {"E1", "QLineEdit", {9, 179, 245, 21}, "", 11, false},
    {"Button1", "QPushButton", {382, 271, 204, 25}, "Очистка экрана", 11, false},
};

// Only the place is compared exactly. The size has a tolerance: a width of 99 passes from 96 to
// 102, a height of 16 from 15 to 17.
struct LabelAtCreation {
    const char* name;
    QRect layoutGeometry;  // place and the size Windows gave it for its text
    const char* text;
    int fontPixelSize;
    bool bold;
};

const LabelAtCreation kLabels[] = {
    {"Label1", {11, 70, 94, 20}, "Квирон КТ", 16, true},
    {"Label2", {8, 155, 99, 16}, "Серийный номер", 13, false},
    {"L3", {280, 177, 5, 20}, "", 16, false},
    {"Батарейка", {280, 155, 62, 16}, "Батарейка", 13, false},
    {"L4", {10, 274, 5, 19}, "", 16, false},
};

// A cast to the wrong class gives null and the next one is tried. Widgets of other classes, such
// as the progress bar and the log list, give a null QString, which compares equal to the "" in the
// table.
QString Text(QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* box = qobject_cast<QGroupBox*>(widget)) return box->title();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    return {};
}

// QFontInfo reports the font the system really uses, while QFont would only repeat the name asked
// for. Without Tahoma the measured label sizes mean nothing.
bool HasTahoma() {
    return QFontInfo(QFont(QStringLiteral("Tahoma"))).family() == QStringLiteral("Tahoma");
}

class TMFormTest : public ::testing::Test {
protected:
    TMForm form;

    template <typename T = QWidget>
    T* component(const char* name) {
        // The search is recursive, so it also finds C1 and C3 inside G6. It gives null if no child
        // has both this name and type T.
        return form.findChild<T*>(QString::fromUtf8(name));
    }
};

TEST_F(TMFormTest, ComponentsStandAtTheirPlacesWithTheirTextsAndFonts) {
    for (const auto& expected : kComponents) {
        SCOPED_TRACE(expected.name);
        QWidget* widget = component(expected.name);
        ASSERT_NE(widget, nullptr);
        // Compares the exact class name, so a subclass put in its place fails here, where a cast
        // would let it through.
        EXPECT_STREQ(widget->metaObject()->className(), expected.className);
        EXPECT_EQ(widget->geometry(), expected.geometry);
        EXPECT_EQ(Text(widget), QString::fromUtf8(expected.text));
        // Zero skips the bold check too, so the false in the row of Pr1 is not compared.
        if (expected.fontPixelSize != 0) {
            EXPECT_EQ(widget->font().pixelSize(), expected.fontPixelSize);
            EXPECT_EQ(widget->font().bold(), expected.bold);
        }
    }
    EXPECT_EQ(component("C1")->parentWidget(), component("G6"));
    EXPECT_EQ(component("C3")->parentWidget(), component("G6"));
}

TEST_F(TMFormTest, LabelsAreAtTheirPlacesSizedToTheirText) {
    for (const auto& expected : kLabels) {
        SCOPED_TRACE(expected.name);
        auto* label = component<PlainLabel>(expected.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->pos(), expected.layoutGeometry.topLeft());
        EXPECT_EQ(label->text(), QString::fromUtf8(expected.text));
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->font().pixelSize(), expected.fontPixelSize);
        EXPECT_EQ(label->font().bold(), expected.bold);
        // The name is made a std::string because comparing two char pointers would compare
        // addresses, not letters.
        if (HasTahoma() && std::string(expected.name) != "Label1") {
            // Glyph widths differ by a pixel or two between rasterisers.
            EXPECT_NEAR(label->width(), expected.layoutGeometry.width(), 3);
            EXPECT_NEAR(label->height(), expected.layoutGeometry.height(), 1);
        }
    }
    // Positive heights are cell heights: Tahoma 16 is a 13-pixel font.
    if (HasTahoma()) {
        EXPECT_EQ(component("Label2")->font().pixelSize(), 13);
        EXPECT_EQ(component("L3")->font().pixelSize(), 16);
    }
}

// Qt stacks sibling widgets in the order of the parent's child list, the last on top. C1 and C3
// are missing here because they are children of G6, not of the form.
TEST_F(TMFormTest, LaterComponentsLieOnTopOfEarlierOnes) {
    const char* const creationOrder[] = {"Label1", "Label2", "L3", "Батарейка", "L4", "B1",
                                         "Pr1",    "LB",     "G6", "E1",        "Button1"};
    const QObjectList& children = form.children();
    // Starting at -1 lets index 0 pass, while a missing component, whose index is -1, fails. Gaps
    // are fine, since the list holds the timers too.
    qsizetype previous = -1;
    for (const char* name : creationOrder) {
        SCOPED_TRACE(name);
        const qsizetype index = children.indexOf(component(name));
        EXPECT_GT(index, previous);
        previous = index;
    }
}

// The rest of the first state is the shared suite's (below).
TEST_F(TMFormTest, StartsWithNoDefaultButtonNoBarTextAndTheWindowsFont) {
    EXPECT_FALSE(form.Pr1().isTextVisible());
    // In a dialog an auto-default button becomes the default one when it gets the focus, and Enter
    // would then press it, so both flags must be off.
    EXPECT_FALSE(form.B1().isDefault() || form.B1().autoDefault());
    EXPECT_FALSE(form.Button1().isDefault() || form.Button1().autoDefault());
    EXPECT_EQ(form.font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(form.font().pixelSize(), 11);
}

TEST_F(TMFormTest, TimersAreCreatedInTheirOrder) {
    QStringList timers;
    for (QObject* child : form.children()) {
        if (qobject_cast<FormTimer*>(child) != nullptr) timers << child->objectName();
    }
    // Comparing whole lists also catches a missing or an extra timer. The extra parentheses keep
    // the macro from splitting its arguments at the commas in the braces.
    EXPECT_EQ(timers, (QStringList{"Timer2", "Timer3", "Timer1"}));
}

TEST_F(TMFormTest, WindowIsFixedInSizeWithoutMaximiseButtonAndCentred) {
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(form.minimumSize(), QSize(592, 299));
    EXPECT_EQ(form.maximumSize(), QSize(592, 299));

    form.show();
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return form.isVisible(); }, 2s));
    EXPECT_EQ(form.size(), QSize(592, 299));
    // With equal minimum and maximum sizes Qt clamps the request, so 800 by 600 leaves 592 by 299.
    form.resize(800, 600);
    EXPECT_EQ(form.size(), QSize(592, 299));
    const QPoint screenCentre = form.screen()->geometry().center();
    // The frame includes the title bar, so the whole window is centred, not just its contents. Two
    // pixels allow for rounding.
    EXPECT_NEAR(form.frameGeometry().center().x(), screenCentre.x(), 2);
    EXPECT_NEAR(form.frameGeometry().center().y(), screenCentre.y(), 2);
}

TEST_F(TMFormTest, NoComponentShowsATooltip) {
    form.show();
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return form.isVisible(); }, 2s));
    form.appendLog(std::string(200, 'x'));  // an elided item would offer its full text
    QList<QWidget*> everything = form.findChildren<QWidget*>();
    // findChildren leaves out the form itself but includes inner widgets that Qt creates, so those
    // are asked as well.
    everything << &form;
    for (QWidget* widget : everything) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_TRUE(widget->toolTip().isEmpty());
        QHelpEvent request(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
        // sendEvent runs the handler before it returns, so there is no hover delay to wait for.
        // This catches a tooltip made on request, which an empty toolTip() would not rule out.
        QApplication::sendEvent(widget, &request);
        EXPECT_FALSE(QToolTip::isVisible());
    }
}

TEST_F(TMFormTest, TabReachesOnlyTheFocusableComponentsInTheirOrder) {
    QStringList chain;
    QWidget* widget = &form.B1();
    // The focus chain is a ring that also holds widgets which refuse the focus, so the walk ends
    // when it is back at B1, and the policies are checked separately below.
    do {
        if (!widget->objectName().isEmpty() && widget->parentWidget() != nullptr &&
            !widget->objectName().startsWith(QStringLiteral("qt_")))
            chain << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != &form.B1());
    const QStringList order{"B1", "Pr1", "LB", "G6", "C1", "C3", "E1", "Button1"};
    QStringList ours;
    for (const QString& name : chain)
        if (order.contains(name)) ours << name;
    EXPECT_EQ(ours, order);

    EXPECT_EQ(form.Pr1().focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(form.G6().focusPolicy(), Qt::NoFocus);
    // TabFocus is one bit of the policy, so StrongFocus and WheelFocus pass as well.
    EXPECT_TRUE(form.B1().focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(form.LB().focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(form.E1().focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(form.Button1().focusPolicy() & Qt::TabFocus);
}

TEST_F(TMFormTest, TextsAreShownLiterally) {
    form.setLabel1("<b>Квирон</b> &amp;");
    EXPECT_EQ(form.Label1().text(), QString::fromUtf8("<b>Квирон</b> &amp;"));
    EXPECT_EQ(form.Label1().textFormat(), Qt::PlainText);
    const int narrow = form.Label1().width();
    form.setLabel1("Квирон КТ Квирон КТ Квирон КТ");
    EXPECT_GT(form.Label1().width(), narrow);  // sized to its new text

    // Qt takes [*] in a window title as the place of its "modified" mark and removes it. The check
    // reads the native window's title, which exists only once the window has been created, hence
    // the wait.
    form.setCaption("Квирон [*] КТ");
    form.show();
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return form.windowHandle() != nullptr; }, 2s));
    EXPECT_EQ(form.windowHandle()->title(), QString::fromUtf8("Квирон [*] КТ"));
}

TEST_F(TMFormTest, HooksRunGuardedAndCloseIsNotVetoed) {
    int clicks = 0;
    form.hooks().B1Click = [&] {
        ++clicks;
        throw std::runtime_error("no active device");
    };
    int closes = 0;
    form.hooks().FormClose = [&] {
        ++closes;
        // An int is not a std::exception, so a guard that caught only those would let it through.
        throw 42;
    };
    // click() does nothing on a disabled button, so B1 must be enabled first.
    form.setB1Enabled(true);
    form.show();
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return form.isVisible(); }, 2s));
    form.B1().click();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(form.close());
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(TMFormTest, TimerHooksRunFromTheirTimers) {
    int polls = 0;
    form.hooks().Timer1Timer = [&] {
        ++polls;
        throw std::logic_error("handler step ended");
    };
    int blocks = 0;
    form.hooks().Timer2Timer = [&] { ++blocks; };
    form.Timer2().setEnabled(true);
    // A second poll proves that the exception from the first did not stop Timer1. That timer is
    // not switched on here, so it must start enabled; Timer2 is enabled by hand.
    EXPECT_TRUE(test::ProcessEventsUntil([&] { return polls >= 2 && blocks >= 5; }, 3s));
}

}  // namespace
}  // namespace kt17

namespace kt17::test::contract {
namespace {

// The Qt window read back through its widgets.
class QtWindowReader final : public WindowReader {
public:
    FormWindow& form() override { return form_; }
    bool has(const std::string& name) override { return widget(name) != nullptr; }
    // The name must exist, as the widget is used unchecked; has() is the call that answers for
    // unknown names.
    Place placeOf(const std::string& name) override {
        const QRect place = widget(name)->geometry();
        return {place.x(), place.y(), place.width(), place.height()};
    }
    std::string textOf(const std::string& name) override { return Text(widget(name)).toStdString(); }
    // An empty string stands for the form itself: B1 gives "", C1 gives "G6".
    std::string parentOf(const std::string& name) override {
        QWidget* parent = widget(name)->parentWidget();
        return parent == &form_ ? std::string() : parent->objectName().toStdString();
    }
    // isVisible() would be false for all widgets until the form is shown; isHidden() tells whether
    // this one is hidden itself.
    bool shown(const std::string& name) override { return !widget(name)->isHidden(); }
    bool enabled(const std::string& name) override { return widget(name)->isEnabled(); }
    bool checked(const std::string& name) override {
        auto* box = qobject_cast<QAbstractButton*>(widget(name));
        return box != nullptr && box->isChecked();
    }
    std::string caption() override { return form_.windowTitle().toStdString(); }
    int pr1Minimum() override { return form_.Pr1().minimum(); }
    int pr1Maximum() override { return form_.Pr1().maximum(); }
    int pr1Position() override { return form_.Pr1().value(); }
    int logLines() override { return form_.LB().count(); }
    bool e1ReadOnly() override { return form_.E1().isReadOnly(); }
    long long e1MaxLength() override { return form_.E1().maxLength(); }
    // Any number other than 1 or 2 means Timer3.
    int timerInterval(int which) override {
        return (which == 1 ? form_.Timer1() : which == 2 ? form_.Timer2() : form_.Timer3()).interval();
    }

private:
    QWidget* widget(const std::string& name) { return form_.findChild<QWidget*>(QString::fromStdString(name)); }

    TMForm form_;
};

// This constant is initialised before main(), when no QApplication exists and no widget may be
// built. The lambda puts off making the form until a test asks for it.
const WindowPlatform kQtWindow{"Qt", [] { return std::make_unique<QtWindowReader>(); }};

INSTANTIATE_TEST_SUITE_P(Shared, WindowTableTest, ::testing::Values(kQtWindow), WindowPlatformName);

}  // namespace
}  // namespace kt17::test::contract
