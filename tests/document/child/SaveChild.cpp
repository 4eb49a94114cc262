// Saves a book, for the tests that kill a save at random moments.
//
//   document_save_child <edition lib> <work folder> <wtmp folder> <target> <comment> <mode>
//
// once|loop: builds a new classic book with 16 photo files of 96 KiB each, then saves it to
// the target in the archive form: once, or until it is killed.
// folder-old: builds a new classic book with the photos 0 to 11 and saves it once in the
// folder form. folder-new: opens that book, removes the photos 0 to 3, gives the photos 4
// and 5 new pictures under their own file names (as an edit does), adds the photos 12 to
// 19 and saves it once in the folder form. Photo contents are fixed by their number, so a
// test can tell the two books apart file by file.
//
// base-folder|base-archive: builds a new classic book with the photos 0 to 5 and saves it
// once in that form. add-folder|add-archive: opens that book, adds the photos 100 to 123
// (comment "A") or 200 to 205 (any other comment), prints "ready", waits for a line on its
// input and saves once in that form: two of them started together save one book at once.
// ask-folder|ask-archive: as add-, but a book saved by another copy since it was opened is
// not replaced (the person did not choose to). remove-folder|remove-archive: opens the book,
// removes the photos 0 to 3 and saves it at once.
//
// autofill-save: auto-fills a new book of 14 double pages and saves it in both forms, the
// phases marked for a system call trace (see autoFillAndSave).
//
// folder-old and folder-new mark the start of their save for a system call trace (see
// markPhase).
//
// Prints "ready" before the first save, "at <percent>" at each step of a save's progress
// (once|loop, folder-new and add-*: the tests stop a save, or start another, at a step of
// its own work, not at a time) and "saved" after each; a failed save exits with 5 and the
// document's error on the error output.

#include "document/content/ZTAutoFillData.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "platform/imageview/ImageView.h"

#include "child/ChildPhotos.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

#include <cstdio>
#include <unistd.h>

using namespace albumen;

namespace {

bool writePhoto(TFBObjectIni& keys, int number, int version)
{
    QFile f(ExpandToNativePath(QStringLiteral("{home}\\") + keys.Id + QStringLiteral(".image")));
    const QByteArray bytes = test::childPhotoBytes(number, version);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool addPhoto(TFBEdit& edit, TFBSinglePage& page, int number)
{
    TFBObjectIni* k
        = page.Append(std::make_unique<TFBObjectIni>(&edit, QString(), otImage, 2 + number, &page));
    k->SetValue("position", QByteArray::number(10 + number) + ";10;0;50;50");
    k->SetValue("photo", QByteArray::number(number));
    k->SetValue("data", "{home}\\" + k->Id.toLatin1());
    return writePhoto(*k, number, 0);
}

void printProgress(TFBEdit& edit)
{
    edit.OnProgress = [](TZTProject*, int percent) {
        std::printf("at %d\n", percent);
        std::fflush(stdout);
    };
}

// Every book of these runs: the photo book's first format in the classic style, 24 pages.
bool newBook(TFBEdit& edit)
{
    TZTNewData data;
    data.Product = QStringLiteral("00");
    data.Format = 1;
    data.Style = QStringLiteral("classic");
    data.PageCount = 24;
    return edit.New(data);
}

// A mark in a system call trace: the phases of a traced run are told apart by it.
void markPhase(const char* phase)
{
    ::access((QByteArray("/albumen-phase-") + phase).constData(), F_OK);
}

int saveFolderForm(TFBEdit& edit, const QString& target, const QString& comment, bool changes)
{
    if (!changes) {
        if (!newBook(edit))
            return 3;
        for (int i = 0; i < 12; ++i)
            if (!addPhoto(edit, *edit.DoublePages[2]->LeftPage, i))
                return 4;
    } else {
        if (!edit.Load(target))
            return 6;
        TFBSinglePage& page = *edit.DoublePages[2]->LeftPage;
        std::vector<TFBObjectIni*> photos;
        for (const auto& keys : page.Objects)
            if (!keys->GetValue("photo").isEmpty())
                photos.push_back(keys.get());
        for (TFBObjectIni* keys : photos) {
            const int number = keys->GetValue("photo").toInt();
            if (number < 4) {
                QFile::remove(ExpandToNativePath(
                    QStringLiteral("{home}\\") + keys->Id + QStringLiteral(".image")));
                page.RemoveObject(keys);
            } else if (number < 6 && !writePhoto(*keys, number, 1)) {
                return 4;
            }
        }
        for (int i = 12; i < 20; ++i)
            if (!addPhoto(edit, page, i))
                return 4;
        printProgress(edit);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    markPhase("save");
    if (!edit.Save(target, QString(), comment))
        return 5;
    std::printf("saved\n");
    std::fflush(stdout);
    return 0;
}

// Two of these save one book at once: the base book, then each adds its own photos.
int saveTogether(TFBEdit& edit, const QString& target, const QString& comment, const QString& mode)
{
    const QString saveMode
        = mode.endsWith(QLatin1String("-archive")) ? QStringLiteral("ver2a") : QString();
    if (mode.startsWith(QLatin1String("base-"))) {
        if (!newBook(edit))
            return 3;
        for (int i = 0; i < 6; ++i)
            if (!addPhoto(edit, *edit.DoublePages[2]->LeftPage, i))
                return 4;
    } else if (mode.startsWith(QLatin1String("remove-"))) {
        if (!edit.Load(target))
            return 6;
        TFBSinglePage& page = *edit.DoublePages[2]->LeftPage;
        std::vector<TFBObjectIni*> removed;
        for (const auto& keys : page.Objects)
            if (!keys->GetValue("photo").isEmpty() && keys->GetValue("photo").toInt() < 4)
                removed.push_back(keys.get());
        for (TFBObjectIni* keys : removed) {
            QFile::remove(ExpandToNativePath(
                QStringLiteral("{home}\\") + keys->Id + QStringLiteral(".image")));
            page.RemoveObject(keys);
        }
    } else {
        if (!edit.Load(target))
            return 6;
        // the first save has more to do, so the second may overtake it
        const bool first = comment == QLatin1String("A");
        const int from = first ? 100 : 200;
        for (int i = from; i < from + (first ? 24 : 6); ++i)
            if (!addPhoto(edit, *edit.DoublePages[3]->LeftPage, i))
                return 4;
        printProgress(edit);
        std::printf("ready\n");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 7;
        // both copies opened the same book: the later save meets the book the earlier one
        // saved, and its person chose to save anyway (what is tested is the two saves
        // meeting, not the question)
        edit.ReplaceChangedBook = mode.startsWith(QLatin1String("add-"));
    }
    if (!edit.Save(target, saveMode, comment)) {
        std::fprintf(stderr, "%s %s\n", qPrintable(edit.ErrorText),
            qPrintable(edit.ErrorArguments.join(u' ')));
        return 5;
    }
    std::printf("saved\n");
    std::fflush(stdout);
    return 0;
}

// A new book of 14 double pages is auto-filled with 40 photos on two-photo layouts, then
// saved in the archive form to "<target>.bri" and in the folder form to "<target>.zfb",
// each phase marked for a trace of the run.
int autoFillAndSave(TFBEdit& edit, const QString& target)
{
    if (!newBook(edit))
        return 3;
    TZTAutoFillData request;
    const QString folder = ExpandToNativePath(QStringLiteral("{wtmp}\\photos"));
    QDir().mkpath(folder);
    for (int i = 0; i < 40; ++i) {
        QImage photo(1200, 900, QImage::Format_RGB32);
        photo.fill(QColor::fromHsv(i * 9 % 360, 160, 200));
        request.Photos << QDir(folder).filePath(QStringLiteral("photo%1.jpg").arg(i));
        if (!photo.save(request.Photos.last(), "JPEG", 85))
            return 4;
    }
    request.Layouts = {QStringLiteral("{layout}\\two_photos")};
    request.FirstPage = 1;
    request.LastPage = 24;
    std::printf("double pages %d\n", int(edit.DoublePages.size()));
    markPhase("autofill");
    if (!edit.AutoFill(request))
        return 4;
    markPhase("save-archive");
    if (!edit.Save(target + QStringLiteral(".bri"), QStringLiteral("ver2a"), QString()))
        return 5;
    markPhase("save-folder");
    if (!edit.Save(target + QStringLiteral(".zfb"), QString(), QString()))
        return 5;
    markPhase("end");
    std::printf("saved\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 7)
        return 2;
    RegisterVirtualPath(QStringLiteral("libroot"), args[1]);
    RegisterVirtualPath(QStringLiteral("_tmp"), args[2], VirtualPathCreateFolder);
    RegisterVirtualPath(QStringLiteral("wtmp"), args[3], VirtualPathCreateFolder);
    RegisterObjectKinds();
    ImageView view;
    view.SetClientSize(QSize(800, 600));
    TFBEdit edit(&view);
    const QString mode = args[6];
    if (mode == QLatin1String("autofill-save"))
        return autoFillAndSave(edit, args[4]);
    if (mode.startsWith(QLatin1String("base-")) || mode.startsWith(QLatin1String("add-"))
        || mode.startsWith(QLatin1String("ask-")) || mode.startsWith(QLatin1String("remove-")))
        return saveTogether(edit, args[4], args[5], mode);
    if (mode.startsWith(QLatin1String("folder-")))
        return saveFolderForm(edit, args[4], args[5], mode == QLatin1String("folder-new"));
    if (!newBook(edit))
        return 3;
    TFBSinglePage& page = *edit.DoublePages[2]->LeftPage;
    const QString home = ExpandToNativePath(QStringLiteral("{home}"));
    for (int i = 0; i < 16; ++i) {
        TFBObjectIni* k
            = page.Append(std::make_unique<TFBObjectIni>(&edit, QString(), otImage, 2 + i, &page));
        k->SetValue("position", "10;10;0;50;50");
        QFile f(QDir(home).filePath(k->Id + QStringLiteral(".image")));
        if (!f.open(QIODevice::WriteOnly))
            return 4;
        QByteArray bytes(96 * 1024, '\0');
        QRandomGenerator::global()->fillRange(
            reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        f.write(bytes);
        k->SetValue("data", "{home}\\" + k->Id.toLatin1());
    }
    printProgress(edit);
    std::printf("ready\n");
    std::fflush(stdout);
    do {
        if (!edit.Save(args[4], QStringLiteral("ver2a"), args[5]))
            return 5;
        std::printf("saved\n");
        std::fflush(stdout);
    } while (args[6] == QLatin1String("loop"));
    return 0;
}
