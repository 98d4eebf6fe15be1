// The yardstick for the tool's start-up: the least a Qt Widgets program does
// to put a window of the tool's size on the screen.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(592, 299);
    window.setWindowTitle(QStringLiteral("Прошивка"));
    window.show();
    return QApplication::exec();
}
