// What the object properties panel costs: opening the calendar style picker over twelve
// styles (every thumbnail drawn from a copy of the month page) and showing the selected
// object's tab for each kind. Aims: the picker under 300 ms, an update under 5 ms.

#include "document/objects/FBCalendariumObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTLibReader.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/MessageDialogs.h"
#include "shell/main/MainWindow.h"
#include "shell/panels/FmTools.h"
#include "shell/panels/ZTLibBrowser.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace albumen;

namespace {

// The edition folder is fixed at build time. The libraries, the data, the source styles and the
// photo put into the image frame are all read from it.
const QString kEdition = QStringLiteral(ALBUMEN_EDITION_DIR);

// The one scratch folder of the run, made on the first call and removed with its contents when the
// process ends. The registered work paths and the twelve-style library share it.
QTemporaryDir& temp()
{
    static QTemporaryDir dir;
    return dir;
}

// Runs once, from mainWindow() before the window is constructed, so the window starts with these
// paths and object kinds in place. Only libroot and data point into the edition; the other tokens
// lead to the scratch folder.
void registerPaths()
{
    QTemporaryDir& dir = temp();
    ClearVirtualPaths();
    RegisterVirtualPath(QStringLiteral("libroot"), kEdition + QStringLiteral("/lib"));
    RegisterVirtualPath(QStringLiteral("data"), kEdition + QStringLiteral("/data"));
    RegisterVirtualPath(QStringLiteral("_libroot"), dir.filePath(QStringLiteral("userlib")));
    RegisterVirtualPath(
        QStringLiteral("_tmp"), dir.filePath(QStringLiteral("work")), VirtualPathCreateFolder);
    RegisterVirtualPath(
        QStringLiteral("wtmp"), dir.filePath(QStringLiteral("wtmp")), VirtualPathCreateFolder);
    RegisterVirtualPath(QStringLiteral("_projects"), dir.filePath(QStringLiteral("projects")),
        VirtualPathCreateFolder);
    RegisterVirtualPath(QStringLiteral("_ini"), dir.filePath(QStringLiteral("user.ini")));
    SetProgramFile(kEdition + QStringLiteral("/albumen"));
    RegisterObjectKinds();
}

// Twelve calendar styles: the sample's styles over and over under names of their own.
QString twelveStyles()
{
    const QString file = temp().filePath(QStringLiteral("styles/calendar.sty"));
    // The library is built once per run; a repeated benchmark finds the file and gets the same
    // folder back.
    if (QFile::exists(file))
        return QFileInfo(file).path();
    QDir().mkpath(QFileInfo(file).path());
    QList<QByteArray> payloads;
    {
        TZTLibReader reader(kEdition + QStringLiteral("/lib/01/1/style/calendar.sty"));
        // The header is read first because it gives the payload's size, and the payload is then
        // read from the same chunk manager. The payloads are copied out, so they outlive the
        // reader, which is gone before the writer starts.
        reader.EnumEntries(QString(), [&](TZTLibReader& r, const QString&, bool&) {
            TLibEntryHeader entry = TZTLibReader::ReadEntryHeader(r.ChunkMgr());
            QByteArray payload(entry.Size, '\0');
            r.ChunkMgr().ReadBuffer(payload.data(), entry.Size);
            payloads << payload;
        });
    }
    TZTLibWriter writer(file);
    // The remainder wraps round the payloads: with five of them, style5 takes payload 0 again and
    // style11 takes payload 1. The test for an empty list comes before the remainder is taken, so
    // there is no division by zero; the library then gets no entries.
    for (int i = 0; i < 12 && !payloads.isEmpty(); ++i)
        writer.AddEntry("STY ", QStringLiteral("style%1").arg(i), payloads[i % payloads.size()]);
    writer.Commit();
    return QFileInfo(file).path();
}

// The one main window of the run; it goes before the application does.
std::unique_ptr<TfrmMain>& windowSlot()
{
    static std::unique_ptr<TfrmMain> window;
    return window;
}

// Creates the window on the first call and returns the same one afterwards, so its construction
// falls in a benchmark's untimed set-up.
TfrmMain& mainWindow()
{
    std::unique_ptr<TfrmMain>& window = windowSlot();
    if (!window) {
        registerPaths();
        window = std::make_unique<TfrmMain>();
        window->resize(1280, 1000);
        // a new book over an open one asks whether to save it: no
        window->AskUser = [](const QString&, int, int) { return int(mrNo); };
        window->AskUserDontShowAgain
            = [](const QString&, int, int, const QString&, const QString&) { return int(mrNo); };
    }
    return *window;
}

// Searches page by page and leaves the book on the double page where the object was found, or on
// the last one when the result is null. Objects without a layer are passed over.
TFBLayoutObject* firstOfKind(TFBEdit& edit, int kind)
{
    for (int i = 0; i < edit.DoublePageCount(); ++i) {
        edit.Navigate(i, false);
        QString ids;
        if (!edit.ListObjectsOfKind(kind, ids))
            continue;
        for (const QString& id : ids.split(u';', Qt::SkipEmptyParts))
            if (TFBObjectIni* keys = edit.FindObjectById(id); keys && keys->Layer)
                return keys->Layer;
    }
    return nullptr;
}

// Puts a new object on the left page of the current double page, so the caller navigates first.
// The page takes ownership of the object; the position is set before the layer is created from it.
TFBLayoutObject* placeObject(TFBEdit& edit, TFBObjectType kind)
{
    TFBSinglePage* page = edit.GetCurrentDoublePage()->LeftPage.get();
    TFBObjectIni* keys
        = page->Append(std::make_unique<TFBObjectIni>(&edit, QString(), kind, -1, page));
    keys->SetValue("position", "100;80;120;60;0");
    return keys->CreateLayer(*edit.View(), dmWorkspace);
}

bool newBook(TfrmMain& window, const QString& product, const QString& style, const QString& options)
{
    TZTNewData request;
    request.Product = product;
    request.Format = 1;
    request.Style = style;
    request.Options = options;
    return window.NewProject(request);
}

void OpenCalendarStylePicker(benchmark::State& state)
{
    TfrmMain& window = mainWindow();
    if (!newBook(window, QStringLiteral("01"), QStringLiteral("calendar"),
            QStringLiteral("cal_year=2030|cal_month=0|cal_language=407"))) {
        state.SkipWithError("no calendar book");
        return;
    }
    TFBEdit& edit = *window.Document();
    TFBLayoutObject* calendar = firstOfKind(edit, otCalendarium);
    if (!calendar) {
        state.SkipWithError("no calendar on the book");
        return;
    }
    // The selection, the style folder and the first panel update come before the loop, so building
    // the twelve styles is not timed.
    edit.Selected = calendar;
    RegisterVirtualPath(QStringLiteral("styledir"), twelveStyles());
    TfmTools& tools = *window.Tools;
    tools.UpdateFromSelection();
    int items = 0;
    // Takes the place of running the picker: the popup is prepared, which is the work to be timed,
    // and the hook returns at once instead of waiting for a person's choice.
    tools.RunPicker
        = [&](TZTLibBrowser& picker, QWidget* button, const QPoint& at, int columns, int rows) {
              picker.PreparePopup(button, at, columns, rows);
              items = int(picker.ItemList().size());
              return false;
          };
    for (auto _ : state)
        tools.CalendariumClick(4);
    state.counters["styles"] = items;
}

// The kind comes from the benchmark's argument. Calendar objects need a calendar book; the other
// kinds use the classic one.
void UpdateFromSelection(benchmark::State& state)
{
    TfrmMain& window = mainWindow();
    const int kind = int(state.range(0));
    const bool calendarBook = kind == otCalendarium;
    if (!newBook(window, calendarBook ? QStringLiteral("01") : QStringLiteral("00"),
            calendarBook ? QStringLiteral("calendar") : QStringLiteral("classic"),
            calendarBook ? QStringLiteral("cal_year=2030|cal_month=0|cal_language=407")
                         : QString())) {
        state.SkipWithError("no book");
        return;
    }
    TFBEdit& edit = *window.Document();
    TFBLayoutObject* object = nullptr;
    // These two kinds are looked up in the new book; the others are placed by hand and, for images
    // and text, given content.
    if (kind == otCalendarium || kind == otBackground) {
        object = firstOfKind(edit, kind);
    } else {
        // The third double page, or the last one of a shorter book: with two double pages the
        // index is 1.
        edit.Navigate(std::min(2, edit.DoublePageCount() - 1), false);
        object = placeObject(edit, TFBObjectType(kind));
        if (kind == otImage)
            edit.ImageCommand(0, kEdition + QStringLiteral("/data/order.jpg"), object);
        else if (kind == otText)
            edit.TextCommand(4, QStringLiteral("DejaVu Sans;12;1;0;#FF0000;Hello"), object);
    }
    if (!object) {
        state.SkipWithError("no object of the kind");
        return;
    }
    // Selected once, so passes after the first refresh a panel that already stands on this object.
    edit.Selected = object;
    for (auto _ : state)
        window.Tools->UpdateFromSelection();
    // 1 when the kind's tab showed, 0 for the no-tools hint
    state.counters["tab"] = window.Tools->PageControl->isHidden() ? 0 : 1;
}

} // namespace

// Five passes are fixed here instead of letting the library choose a count.
BENCHMARK(OpenCalendarStylePicker)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(UpdateFromSelection)
    ->Unit(benchmark::kMillisecond)
    ->ArgName("kind")
    ->Arg(otBackground)
    ->Arg(otImage)
    ->Arg(otText)
    ->Arg(otSpine)
    ->Arg(otCalendarium);

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, since the platform is chosen there. A value already
    // in the environment wins, so the run can also be watched on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The slot is a static that would otherwise be destroyed after main returns, when the
    // QApplication its widgets need is already gone.
    windowSlot().reset();
    return 0;
}
