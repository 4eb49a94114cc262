// Runs image editor scenarios on a real X server (started by the test with xvfb-run) and
// drives them with xdotool, printing what happened for the test to check.
//
//   imageedit_child magnifier <factor> <x> <y>   the magnifier over a known pattern
//   imageedit_child copy                         Copy to clipboard read back with xclip
//   imageedit_child editor <photo> <png>         the editor on a photo, the frame dragged,
//                                                the magnifier on, a screenshot saved
//   imageedit_child tabs <photo> <folder>        a screenshot of each tab of the editor on
//                                                the photo (tab0.png ... tab5.png)
//   imageedit_child style <drawing> <png>        the style editor on a drawing's styles
//   imageedit_child quit-searching               the program ends right after opening the
//                                                editor while its scanner search still runs

#include "editors/image/Magnifier.h"
#include "editors/image/TfrmImageEdit.h"
#include "editors/style/StyleEdit.h"
#include "editors/style/ZTStyleEditor.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "imaging/vector/ZTSvgImage.h"
#include "platform/imageview/ImageView.h"
#include "platform/imageview/ImageViewWidget.h"
#include "platform/scan/SaneScanner.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

using namespace albumen;

namespace {

void xdotool(const QStringList& arguments)
{
    QProcess::execute(QStringLiteral("xdotool"), arguments);
}

void settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Colour of a pattern pixel: 8 x 8 blocks whose colour encodes the block's position.
QRgb patternColour(int x, int y)
{
    return qRgb((x / 8) * 20 % 256, (y / 8) * 20 % 256, 128);
}

// A frameless window filling the screen with the pattern.
class PatternWindow : public QWidget {
public:
    PatternWindow() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QImage image(size(), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, patternColour(x, y));
        QPainter(this).drawImage(0, 0, image);
    }
};

int magnifierScenario(int factor, int x, int y)
{
    PatternWindow pattern;
    pattern.setGeometry(QGuiApplication::primaryScreen()->geometry());
    pattern.show();
    settle(600);
    xdotool({"mousemove", QString::number(x), QString::number(y)});
    settle(200);
    TfrmMagnifier* magnifier = TfrmMagnifier::ShowInstance();
    // away from the pointer so the sampled square shows only the pattern
    magnifier->move(x < 500 ? 700 : 50, y < 400 ? 500 : 50);
    magnifier->SetFactor(factor);
    settle(600);
    magnifier->UpdateView();
    const QImage view = magnifier->View();
    const TMagnifierSample sample = MagnifierSampleAt(
        QCursor::pos(), QGuiApplication::primaryScreen()->virtualGeometry(), view.size(), factor);
    // Probes away from the drawn arrow: each view pixel shows the screen pixel it enlarges.
    int good = 0, probes = 0;
    for (int py = 4; py < view.height(); py += 23) {
        for (int px = 4; px < view.width(); px += 23) {
            const QPoint arrow = sample.CursorPoint;
            if (px >= arrow.x() - 2 && px <= arrow.x() + 14 && py >= arrow.y() - 2
                && py <= arrow.y() + 20)
                continue;
            const int sx = sample.Square.left() + px / factor;
            const int sy = sample.Square.top() + py / factor;
            ++probes;
            if (view.pixel(px, py) == patternColour(sx, sy))
                ++good;
        }
    }
    std::printf("square:%d,%d,%d,%d probes:%d good:%d point:%d,%d\n", sample.Square.x(),
        sample.Square.y(), sample.Square.width(), sample.Square.height(), probes, good,
        sample.CursorPoint.x(), sample.CursorPoint.y());
    // the arrow's tip sits where the pointer is: its outline pixel is black
    std::printf("tip:%s\n", view.pixel(sample.CursorPoint) == qRgb(0, 0, 0) ? "black" : "other");
    std::fflush(stdout);
    TfrmMagnifier::FreeInstance();
    return 0;
}

int copyScenario()
{
    TfrmImageEdit form;
    form.show();
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(qRgb(200, 30, 40));
    QGuiApplication::clipboard()->setImage(image);
    settle(300);
    form.OnMessage = [](const QString&, const QString&, int, int) { return 1; };
    form.InitImageFromClipboard();
    dynamic_cast<TViewLayer*>(form.FToolLayer)->SetLocation(FloatRect{0, 0, 160, 100});
    form.CopyToClipboard();
    settle(300);
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
        {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
            QStringLiteral("image/png"), QStringLiteral("-o")});
    while (!xclip.waitForFinished(50))
        QCoreApplication::processEvents();
    const QImage copied = QImage::fromData(xclip.readAllStandardOutput(), "PNG");
    std::printf("copied:%dx%d colour:%s\n", copied.width(), copied.height(),
        !copied.isNull() && copied.pixel(5, 5) == qRgb(200, 30, 40) ? "same" : "other");
    std::fflush(stdout);
    return 0;
}

int editorScenario(const QString& photo, const QString& png)
{
    TfrmImageEdit form;
    form.OnMessage = [](const QString&, const QString&, int, int) { return 1; };
    form.setGeometry(0, 0, 1280, 1000);
    form.show();
    settle(500);
    form.InitImage(photo);
    settle(500);
    auto* frame = dynamic_cast<TViewLayer*>(form.FToolLayer);
    frame->SetLocation(
        FloatRect{0, 0, frame->Location().Width() / 2, frame->Location().Height() / 2});
    form.RenderPreview(0);
    settle(300);
    // drag the frame's middle to the right and down with the real mouse
    const QRect onScreen = RoundedRect(frame->GetAdjustedLocation());
    const QPoint start = form.Image->viewport()->mapToGlobal(onScreen.center());
    xdotool({"mousemove", QString::number(start.x()), QString::number(start.y()), "mousedown", "1",
        "mousemove", QString::number(start.x() + 80), QString::number(start.y() + 40), "mousemove",
        QString::number(start.x() + 160), QString::number(start.y() + 60), "mouseup", "1"});
    settle(500);
    form.mnuWindowMagnifier->trigger();
    settle(300);
    if (TfrmMagnifier::Instance())
        TfrmMagnifier::Instance()->move(1280 - 200, 1024 - 230);
    settle(600);
    const TRect crop = form.FSettings.CropRect;
    std::printf("crop:%d,%d,%d,%d status:%s magnifier:%d\n", crop.Left, crop.Top, crop.Right,
        crop.Bottom, qPrintable(form.StatusText(0)), TfrmMagnifier::Instance() ? 1 : 0);
    QGuiApplication::primaryScreen()->grabWindow(0).save(png);
    std::fflush(stdout);
    return 0;
}

// A temporary installation with the sample edition's language files, so the windows show
// their real captions in the screenshots.
void installSampleLanguage(QTemporaryDir& install)
{
    const QString source = QStringLiteral(ALBUMEN_SOURCE_DIR "/data/edition");
    QDir().mkpath(install.filePath(QStringLiteral("edition")));
    SetProgramFile(install.filePath(QStringLiteral("edition/albumen")));
    QFile::copy(source + QStringLiteral("/albumen.lng"),
        install.filePath(QStringLiteral("edition/albumen.lng")));
    for (const char* settings : {"edition/albumen.ini", "user.ini"}) {
        QFile file(install.filePath(QLatin1String(settings)));
        if (file.open(QIODevice::WriteOnly))
            file.write("[common]\r\nlanguage=English\r\n");
    }
    RegisterVirtualPath(QStringLiteral("data"), source + QStringLiteral("/data"));
    RegisterVirtualPath(QStringLiteral("wtmp"), install.path());
    RegisterVirtualPath(QStringLiteral("_ini"), install.filePath(QStringLiteral("user.ini")));
    RegisterVirtualPath(
        QStringLiteral("customlng"), source + QStringLiteral("/albumen.albumen-sample.lng"));
}

// The month page as the wall calendar's style script fills it in (March 2027 starts on a
// Monday), for a preview that shows what a user sees.
QByteArray filledCalendar(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    static const char* const weekdays[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
    const QRegularExpression call(QStringLiteral("\\{pp:(\\w+)(?:\\((\\d+)\\))?\\}"));
    QString filled;
    qsizetype last = 0;
    for (auto it = call.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        const int cell = match.captured(2).toInt();
        const int day = cell + 1;
        QString value;
        if (name == QLatin1String("CalTitle"))
            value = QStringLiteral("March 2027");
        else if (name == QLatin1String("CalWeekday"))
            value = QLatin1String(weekdays[cell % 7]);
        else if (name == QLatin1String("CalCellClass"))
            value = day > 31
                ? QStringLiteral("calempty")
                : (cell % 7 >= 5 ? QStringLiteral("calweekend") : QStringLiteral("calcell"));
        else if (name == QLatin1String("CalDayClass"))
            value = cell % 7 == 6 ? QStringLiteral("calsunday") : QStringLiteral("calday");
        else if (name == QLatin1String("CalDay"))
            value = day <= 31 ? QString::number(day) : QString();
        else if (name == QLatin1String("CalKey"))
            value = QString::number(300 + day);
        filled += text.mid(last, match.capturedStart() - last) + value;
        last = match.capturedEnd();
    }
    filled += text.mid(last);
    return filled.toUtf8();
}

int tabsScenario(const QString& photo, const QString& folder)
{
    QTemporaryDir install;
    installSampleLanguage(install);
    TfrmImageEdit form;
    form.OnMessage = [](const QString&, const QString&, int, int) { return 1; };
    form.setGeometry(0, 0, 1280, 1000);
    form.show();
    settle(500);
    form.InitImage(photo);
    settle(800);
    for (int tab = 0; tab < form.PageControl->count(); ++tab) {
        form.PageControl->setCurrentIndex(tab);
        settle(400);
        form.grab().save(QStringLiteral("%1/tab%2.png").arg(folder).arg(tab));
    }
    std::printf("tabs:%d\n", form.PageControl->count());
    std::fflush(stdout);
    return 0;
}

int styleScenario(const QString& drawing, const QString& png)
{
    QTemporaryDir install;
    installSampleLanguage(install);
    TZTSvg svg;
    svg.LoadFromText(filledCalendar(drawing));
    TfrmStyleEditor form;
    form.setWindowTitle(QStringLiteral("Calendar"));
    form.SetDocument(svg);
    form.show();
    settle(500);
    // an open colour cell, as the user sees it after clicking the weekend colour
    form.StyleEditor->EditNode(form.StyleEditor->Model().Find("calcell", "fill"));
    settle(300);
    form.grab().save(png);
    std::printf("classes:%d\n", int(svg.StyleSheets.size()));
    std::fflush(stdout);
    return 0;
}

// The search is made slow, the editor opened and closed and the application destroyed at
// once, as when the user closes the program right after opening the editor: by the time
// the application object is gone the search thread must have ended.
int quitWhileSearchingScenario(int argc, char** argv)
{
    SaneScanner::SetBeforeSearchForTests(
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(800)); });
    auto app = std::make_unique<QApplication>(argc, argv);
    {
        TfrmImageEdit form;
        std::printf("searching:%d\n", SaneScanner::EnumerationRunning() ? 1 : 0);
    }
    app.reset();
    std::printf("after:%d listed:%d\n", SaneScanner::EnumerationRunning() ? 1 : 0,
        SaneScanner::WaitForDevices(0) ? 1 : 0);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "quit-searching") == 0)
        return quitWhileSearchingScenario(argc, argv);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString scenario = args.value(1);
    if (scenario == QLatin1String("magnifier"))
        return magnifierScenario(
            args.value(2).toInt(), args.value(3).toInt(), args.value(4).toInt());
    if (scenario == QLatin1String("copy"))
        return copyScenario();
    if (scenario == QLatin1String("editor"))
        return editorScenario(args.value(2), args.value(3));
    if (scenario == QLatin1String("tabs"))
        return tabsScenario(args.value(2), args.value(3));
    if (scenario == QLatin1String("style"))
        return styleScenario(args.value(2), args.value(3));
    return 2;
}
