// The yardsticks for the tool's start-up: the least a Qt Widgets program does
// to put a window of the tool's size on the screen, and (with --text) the
// same window with one line of text, which is what the first text costs.
#include <cstring>

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
    const bool withText = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QWidget window;
    window.setFixedSize(592, 299);
    window.setWindowTitle(QStringLiteral("Прошивка"));
    if (withText) {
        auto* label = new QLabel(QStringLiteral("Квирон КТ"), &window);
        label->move(11, 70);
    }
    window.show();
    return QApplication::exec();
}
