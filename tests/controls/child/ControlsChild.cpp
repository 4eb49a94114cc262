// Runs control-kit scenarios on a real X server (started by the test with xvfb-run) and
// drives them with xdotool, printing what happened for the test to check.
//
//   controls_child dropdown-outside   a click outside the drop-down
//   controls_child dropdown-drag      a press inside released outside, then a pick

#include "controls/DropDown.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace albumen;

namespace {

void xdotool(const QStringList& arguments)
{
    QProcess::execute(QStringLiteral("xdotool"), arguments);
}

int dropDownScenario(bool drag)
{
    // The window below: a button covering it counts the clicks that reach it.
    QWidget below;
    below.setGeometry(0, 0, 640, 480);
    auto* button = new QPushButton(QStringLiteral("below"), &below);
    button->setGeometry(0, 0, 640, 480);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    below.show();

    TfmDropDown dropDown;
    dropDown.resize(200, 100);
    QTimer::singleShot(700, &dropDown, [&] {
        // xdotool runs while the drop-down's loop keeps the windows alive.
        if (drag) {
            xdotool({"mousemove", "100", "100", "mousedown", "1", "mousemove", "400", "300",
                "mousemove", "420", "320", "mouseup", "1"});
            QTimer::singleShot(400, &dropDown, [&] {
                std::printf("open-after-drag:%d\n", dropDown.isVisible() ? 1 : 0);
                dropDown.CloseUp();
            });
        } else {
            xdotool({"mousemove", "400", "300", "click", "1"});
        }
    });
    QTimer::singleShot(10000, &dropDown, [&] { dropDown.hide(); }); // never hang the test
    const int result = dropDown.Popup(&below, 50, 50);
    // Give a replayed or late click every chance to arrive.
    QTimer::singleShot(500, qApp, &QCoreApplication::quit);
    QApplication::exec();
    std::printf("result:%d clicks:%d\n", result, clicks);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString scenario = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (scenario == u"dropdown-outside")
        return dropDownScenario(false);
    if (scenario == u"dropdown-drag")
        return dropDownScenario(true);
    std::fprintf(stderr, "unknown scenario\n");
    return 2;
}
