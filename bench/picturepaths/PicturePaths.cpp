// What one picture from outside costs on each path by which a person brings it in: the photo
// browser's thumbnail, the open dialog's preview, the checks of an import, a drop onto a
// frame, a book's own photo shown on its page, the image editor opening it, the order
// rendering it, and a paste of it from the clipboard. Each picture runs each path in a child
// process of its own, so one path's cost (or crash) never reaches the next; the child's CPU
// time and peak memory come from the kernel's accounting of it, and a child that passes the
// memory or CPU ceiling is ended and reported as "> ceiling" so the measuring machine lives.
//
//   picture_paths [--paths thumbnail,preview,...] [--ceiling-mb 3000] [--cpu-s 20]
//                 [--edition FOLDER] FILE...
//   picture_paths --time-thumbnails TIMES FILE...   (thumbnail speed of sound photos)
//
// The paths see the packed sample edition's configuration (the build's edition folder, or
// --edition's) as the program does: the picture kinds a drop or an import accepts and the size
// above which a photo is made smaller come from there; without it every picture but a JPEG
// would be refused before any of the work a person's drop does.
//
// prints a Markdown table: per path the CPU seconds of the path alone (the child's start,
// application and book set-up measured before it and taken off), the child's peak resident
// memory, and what the path did with the picture (shown, refused with its reason, failed).

#include "controls/dialogs/ImageInfo.h"
#include "document/objects/FBImageObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTCommonTypes.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/PictureRefusalText.h"
#include "imaging/photo/OrderRender.h"
#include "imaging/photo/ZTImageTools.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/imageview/ImageView.h"
#include "shell/photos/PhotoDrops.h"
#include "shell/photos/ThumbListModel.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace albumen {
// The photo browser's thumbnail of a file (its list model's own, made on its workers).
QImage MakeThumbnail(const QString& fileName, std::exception_ptr* failure);
QImage MakeThumbnail(const QString& fileName);
} // namespace albumen

using namespace albumen;

namespace {

const char* const AllPaths[]
    = {"thumbnail", "preview", "import", "drop", "placed", "editor", "order", "paste"};

double cpuSeconds(const rusage& usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QString reasonOf(const std::exception_ptr& failure)
{
    if (!failure)
        return QStringLiteral("no picture, no reason");
    try {
        std::rethrow_exception(failure);
    } catch (const ImageFileError& error) {
        return PictureRefusalText(error);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Where the path's own work ends when what follows only finds words for its result (which may
// decode the picture again).
double g_stepEnd = -1;

void stepEnds()
{
    rusage now{};
    getrusage(RUSAGE_SELF, &now);
    g_stepEnd = cpuSeconds(now);
}

QString sizeText(QSize size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// The clipboard as an X11 program's copy offers it: the picture's own bytes under its MIME
// type, and a QImage made from them when a QImage is asked for (what Qt's X11 clipboard does
// with a picture of a type it can read).
class ForeignPicture : public QMimeData {
public:
    ForeignPicture(QByteArray bytes)
        : bytes_(std::move(bytes)),
          type_(QMimeDatabase().mimeTypeForData(bytes_).name())
    {
    }
    QStringList formats() const override
    {
        return {type_, QStringLiteral("application/x-qt-image")};
    }
    bool hasFormat(const QString& type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString& type, QMetaType wanted) const override
    {
        if (type == QLatin1String("application/x-qt-image") && wanted.id() == QMetaType::QImage)
            return QImage::fromData(bytes_);
        return type == type_ || type == QLatin1String("application/x-qt-image") ? bytes_
                                                                                : QVariant();
    }

private:
    QByteArray bytes_;
    QString type_;
};

// A book of one double page with one photo frame, in a folder of its own; its photo is a
// small sound one until a path puts another in.
struct Book {
    QTemporaryDir dir;
    ImageView view;
    TFBEdit edit{&view};
    TFBObjectIni* keys = nullptr;

    Book()
    {
        for (const char* token : {"home", "wtmp", "personal", "temp"}) {
            const QString folder = dir.path() + u'/' + QLatin1String(token);
            QDir().mkpath(folder);
            RegisterVirtualPath(QLatin1String(token), folder);
        }
        RegisterObjectKinds();
        edit.BookFormat.Kinds[dpMiddle] = {216, 303, 3, 3, 0, 8};
        auto page = std::make_unique<TFBDoublePage>(&edit);
        page->Kind = dpMiddle;
        page->Width = 426;
        page->Height = 303;
        for (TFBSinglePage* side : {page->LeftPage.get(), page->RightPage.get()}) {
            side->Width = 216;
            side->Height = 303;
        }
        edit.DoublePages.push_back(std::move(page));
        edit.CurrentIndex = 0;
        const int w = 1208, h = 859; // the double page at 72 dpi
        view.SetBitmapSize(w, h);
        view.SetScaleMode(ScaleMode::Scale);
        view.SetScale(1.0);
        view.SetClientSize(QSize(w, h));
        TFBSinglePage& left = *edit.DoublePages[0]->Page(0);
        keys = left.Append(std::make_unique<TFBObjectIni>(&edit, QString(), otImage, -1, &left));
        keys->SetValue("position", "108;151.5;100;75;0");
        keys->CreateLayer(view, dmWorkspace);
    }

    TFBImageObject& photo() { return *static_cast<TFBImageObject*>(keys->Layer); }

    void placeSoundPhoto()
    {
        const QString sound = dir.path() + QStringLiteral("/sound.jpg");
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(qRgb(120, 160, 200));
        picture.save(sound, "JPG", 90);
        photo().AssignFile(sound);
    }

    // The book's photo file becomes the picture, as in a book made elsewhere.
    void photoBecomes(const QString& file)
    {
        const QString image = keys->ObjectFileName(QStringLiteral(".image"));
        QFile::remove(image);
        QFile::remove(keys->ObjectFileName(QStringLiteral(".cac")));
        QFile::copy(file, image);
    }
};

// What the program's start takes from the edition's configuration for pictures, read the way
// it reads it; false when the edition has no configuration to read.
bool applyEdition(const QString& folder)
{
    SetProgramFile(folder + QStringLiteral("/albumen"));
    if (!ConfigurationLoaded())
        return false;
    const QString formats = ReadConfigValue(QStringLiteral("imageformats"));
    SetAcceptedImageFormats(formats.isEmpty() ? QStringLiteral(".jpg.jpeg.jpe") : formats);
    RegisterJpegPictureExtension(QStringLiteral("thumb"));
    RegisterJpegPictureExtension(QStringLiteral("image"));
    return true;
}

TImportHooks quietHooks(QString& said)
{
    // the edition's `imageresample` as the program reads it, the person's answers taken down
    TImportHooks hooks = TImportHooks::Defaults();
    hooks.WaitMessage = nullptr;
    hooks.FreeDiskSpace = [](const QString&) { return qint64(1) << 40; };
    hooks.Message = [&said](const QString& text, int, int) {
        said += (said.isEmpty() ? QString() : QStringLiteral(" / ")) + text;
        return mrOk;
    };
    hooks.TooBigQuestion = [&said](const QString& text) {
        said += (said.isEmpty() ? QString() : QStringLiteral(" / ")) + text;
        return mrOk;
    };
    hooks.Text = [](const QString& key) { return key; };
    return hooks;
}

// Runs one path; the child has set up everything that is not the path itself.
QString runPath(const std::string& path, const QString& file, Book& book)
{
    if (path == "thumbnail") {
        std::exception_ptr failure;
        const QImage thumb = MakeThumbnail(file, &failure);
        return thumb.isNull() ? QStringLiteral("refused: ") + reasonOf(failure)
                              : QStringLiteral("shown ") + sizeText(thumb.size());
    }
    if (path == "preview") {
        QString info = QStringLiteral("{width} x {height}, {filesize} bytes");
        if (!ReadImageInfo(file, info))
            return QStringLiteral("no information");
        QString refusal;
        const QImage preview = DrawImagePreview(file, QSize(166, 144), &refusal);
        if (!preview.isNull())
            return QStringLiteral("shown ") + sizeText(preview.size()) + u' ' + info;
        return (refusal.isEmpty() ? QStringLiteral("no preview; ")
                                  : QStringLiteral("refused: ") + refusal + QStringLiteral("; "))
            + info;
    }
    if (path == "import" || path == "drop") {
        QString said;
        const TImportHooks hooks = quietHooks(said);
        if (path == "drop") {
            // onto an empty frame: a photo file afterwards is the drop's
            PlaceImage(book.edit, file, &book.photo(), kNoPosition, kNoPosition, hooks);
            stepEnds();
            QString placed = QStringLiteral("not placed");
            if (QFileInfo::exists(book.keys->ObjectFileName(QStringLiteral(".image")))) {
                std::exception_ptr failure;
                placed = book.photo().LoadRawBitmap(nullptr, &failure)
                    ? QStringLiteral("placed")
                    : QStringLiteral("placed, not shown: ") + reasonOf(failure);
            }
            return placed + (said.isEmpty() ? QString() : QStringLiteral("; said ") + said);
        }
        QString copy = file;
        const bool accepted = ImportImages(copy, nullptr, hooks);
        return (accepted ? QStringLiteral("accepted") : QStringLiteral("refused"))
            + (said.isEmpty() ? QString() : QStringLiteral("; said ") + said);
    }
    if (path == "placed") {
        book.photo().Rebuild(
            RebuildFlag::ReloadRaw | RebuildFlag::ScreenPicture | RebuildFlag::AdjustedPicture);
        stepEnds();
        // What the page shows; the reason comes from the thumbnail's rules, which the page's
        // follow (loading the photo whole for its words would measure the order's cost here).
        if (book.photo().HasRawBitmap())
            return QStringLiteral("shown");
        std::exception_ptr failure;
        MakeThumbnail(book.keys->ObjectFileName(QStringLiteral(".image")), &failure);
        return QStringLiteral("refused")
            + (book.keys->Warnings.Contains(wlIntegrity) ? QStringLiteral(", listed as damaged")
                                                         : QString())
            + QStringLiteral(": ") + reasonOf(failure);
    }
    if (path == "editor") {
        Bitmap32 picture;
        std::exception_ptr failure;
        const bool opened = TryLoadBitmap32(file, picture, StretchFilter::Linear, &failure);
        if (!opened || picture.empty())
            return QStringLiteral("refused: ") + reasonOf(failure);
        return QStringLiteral("opened ") + sizeText(QSize(picture.width(), picture.height()));
    }
    if (path == "order") {
        const QString out = book.dir.path() + QStringLiteral("/order");
        QDir().mkpath(out);
        const bool rendered = RenderOrderImage(
            book.keys->ObjectFileName(QStringLiteral(".image")), out, 300, 100, 75);
        return rendered ? QStringLiteral("rendered") : QStringLiteral("not rendered");
    }
    if (path == "paste") {
        const auto photoBytes = [&book] {
            QFile photo(book.keys->ObjectFileName(QStringLiteral(".image")));
            return photo.open(QIODevice::ReadOnly) ? photo.readAll() : QByteArray();
        };
        const QByteArray before = photoBytes();
        book.photo().PasteContent();
        stepEnds();
        const QByteArray after = photoBytes();
        return after != before ? QStringLiteral("pasted, %1 bytes of JPEG").arg(after.size())
                               : QStringLiteral("nothing pasted");
    }
    return QStringLiteral("no such path");
}

// The child: sets up, notes its cost so far, runs the path and writes one line to `out`:
// "<cpu s at the path's start> <cpu s at its end>\t<what happened>".
int child(const std::string& path, const QString& file, const QString& edition, int out)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "picture_paths";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    if (!applyEdition(edition)) {
        const std::string line = "0 0\tno edition configuration in " + edition.toStdString() + '\n';
        return ::write(out, line.data(), line.size()) < 0 ? 2 : 3;
    }
    Book book;
    // The program has shown a picture before this one (a thumbnail of the browser): whatever
    // its first decode sets up for all later ones is in place, as in a session.
    {
        const QString shown = book.dir.path() + QStringLiteral("/shown.bmp");
        QImage sound(64, 48, QImage::Format_RGB32);
        sound.fill(qRgb(90, 140, 60));
        sound.save(shown, "BMP");
        MakeThumbnail(shown);
    }
    if (path == "placed" || path == "order" || path == "paste") {
        book.placeSoundPhoto();
        if (path == "paste") {
            QFile source(file);
            source.open(QIODevice::ReadOnly);
            QGuiApplication::clipboard()->setMimeData(new ForeignPicture(source.readAll()));
        } else {
            book.photoBecomes(file);
        }
    }
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    QString result;
    try {
        result = runPath(path, file, book);
    } catch (const std::exception& error) {
        result = QStringLiteral("exception: ") + QString::fromUtf8(error.what());
    }
    if (g_stepEnd < 0)
        stepEnds();
    const std::string line = std::to_string(cpuSeconds(before)) + ' ' + std::to_string(g_stepEnd)
        + '\t' + result.simplified().toStdString() + '\n';
    if (::write(out, line.data(), line.size()) < 0)
        return 2;
    ::close(out);
    // Nothing after this is measured. The book's folder is removed here: the quick exit
    // below runs no destructor, and every child left its folder (a poster's copy among them)
    // in the temporary folder until the disk was full.
    book.dir.remove();
    std::fflush(nullptr);
    _exit(0);
}

long residentKB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

struct Measure {
    double cpu = 0;
    long peakKB = 0;
    std::string result;
};

Measure measure(const char* self, const std::string& path, const std::string& file,
    const std::string& edition, long ceilingKB, int cpuLimit)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {0, 0, "no pipe"};
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(pipeEnds[0]);
        const rlimit cpu{rlim_t(cpuLimit), rlim_t(cpuLimit + 1)};
        setrlimit(RLIMIT_CPU, &cpu);
        const std::string fd = std::to_string(pipeEnds[1]);
        execl(self, self, "--child", path.c_str(), file.c_str(), edition.c_str(), fd.c_str(),
            nullptr);
        _exit(127);
    }
    ::close(pipeEnds[1]);
    // Resident memory is watched from here: a limit on address space would make the decoders'
    // allocations fail and measure the failure instead of the cost.
    bool overMemory = false;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (residentKB(pid) > ceilingKB) {
            overMemory = true;
            kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::string line;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        line.append(buffer, size_t(n));
    ::close(pipeEnds[0]);
    Measure m;
    m.peakKB = usage.ru_maxrss;
    double setupCpu = 0, endCpu = -1;
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) {
        std::sscanf(line.c_str(), "%lf %lf", &setupCpu, &endCpu);
        m.result = line.substr(tab + 1);
        while (!m.result.empty() && m.result.back() == '\n')
            m.result.pop_back();
    }
    // A child ended before it reported counts all it spent, its set-up of about 0.1 s included.
    m.cpu = (endCpu >= 0 ? endCpu : cpuSeconds(usage)) - setupCpu;
    if (overMemory)
        m.result = "> ceiling of " + std::to_string(ceilingKB / 1024) + " MB (ended)";
    else if (WIFSIGNALED(status)
        && (WTERMSIG(status) == SIGXCPU
            || (WTERMSIG(status) == SIGKILL && cpuSeconds(usage) >= cpuLimit)))
        m.result = "> ceiling of " + std::to_string(cpuLimit) + " s CPU (ended)";
    else if (WIFSIGNALED(status))
        m.result = std::string("crashed: ") + strsignal(WTERMSIG(status));
    else if (tab == std::string::npos)
        m.result = "ended with " + std::to_string(WEXITSTATUS(status)) + ", nothing reported";
    return m;
}

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t comma; (comma = text.find(',', from)) != std::string::npos; from = comma + 1)
        parts.push_back(text.substr(from, comma - from));
    parts.push_back(text.substr(from));
    return parts;
}

} // namespace

// The thumbnail of each file made `times` times in this process: CPU and wall milliseconds per
// thumbnail, to set beside another program's (vipsthumbnail -s 128) on the same files.
int timeThumbnails(int times, const std::vector<std::string>& files)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "picture_paths";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    int made = 0;
    for (int i = 0; i < times; ++i)
        for (const std::string& file : files)
            made += MakeThumbnail(QString::fromLocal8Bit(file.c_str())).isNull() ? 0 : 1;
    const double wall
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    getrusage(RUSAGE_SELF, &after);
    const double count = double(times) * double(files.size());
    std::printf("%d of %.0f thumbnails made: %.3f ms CPU, %.3f ms wall per thumbnail\n", made,
        count, (cpuSeconds(after) - cpuSeconds(before)) * 1000 / count, wall * 1000 / count);
    return made == int(count) ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], "--child") == 0)
        return child(argv[2], QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
            std::atoi(argv[5]));
    if (argc > 3 && std::strcmp(argv[1], "--time-thumbnails") == 0)
        return timeThumbnails(std::atoi(argv[2]), std::vector<std::string>(argv + 3, argv + argc));
    std::vector<std::string> paths(std::begin(AllPaths), std::end(AllPaths));
    long ceilingKB = 3000L * 1024;
    int cpuLimit = 20;
    std::string edition = ALBUMEN_EDITION_DIR;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--paths" && i + 1 < argc)
            paths = split(argv[++i]);
        else if (arg == "--ceiling-mb" && i + 1 < argc)
            ceilingKB = std::atol(argv[++i]) * 1024;
        else if (arg == "--cpu-s" && i + 1 < argc)
            cpuLimit = std::atoi(argv[++i]);
        else if (arg == "--edition" && i + 1 < argc)
            edition = argv[++i];
        else
            files.push_back(arg);
    }
    if (files.empty()) {
        std::fprintf(stderr,
            "usage: %s [--paths thumbnail,preview,import,drop,placed,editor,order,paste] "
            "[--ceiling-mb MB] [--cpu-s S] [--edition FOLDER] FILE...\n",
            argv[0]);
        return 2;
    }
    std::printf("| picture | path | CPU s | peak MB | what the path did |\n");
    std::printf("|---|---|---:|---:|---|\n");
    for (const std::string& file : files) {
        const std::string name = file.substr(file.find_last_of('/') + 1);
        for (const std::string& path : paths) {
            const Measure m = measure("/proc/self/exe", path, file, edition, ceilingKB, cpuLimit);
            std::printf("| %s | %s | %.2f | %ld | %s |\n", name.c_str(), path.c_str(), m.cpu,
                m.peakKB / 1024, m.result.c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
