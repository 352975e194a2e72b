// The start-up baseline: the smallest Qt Widgets program that shows a window.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Hello")));
    window.resize(1000, 700);
    window.show();
    return app.exec();
}
