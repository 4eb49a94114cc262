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
// Prints "ready" before the first save and "saved" after each.

#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "platform/imageview/ImageView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>

using namespace albumen;

namespace {

// The picture of photo `number` in its `version`: 64 KiB fixed by both.
QByteArray photoBytes(int number, int version)
{
    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(quint32(number * 1000 + version));
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes;
}

bool writePhoto(TFBObjectIni& keys, int number, int version)
{
    QFile f(ExpandToNativePath(QStringLiteral("{home}\\") + keys.Id + QStringLiteral(".image")));
    const QByteArray bytes = photoBytes(number, version);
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

int saveFolderForm(TFBEdit& edit, const QString& target, const QString& comment, bool changes)
{
    if (!changes) {
        TZTNewData data;
        data.Product = QStringLiteral("00");
        data.Format = 1;
        data.Style = QStringLiteral("classic");
        data.PageCount = 24;
        if (!edit.New(data))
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
    }
    std::printf("ready\n");
    std::fflush(stdout);
    if (!edit.Save(target, QString(), comment))
        return 5;
    std::printf("saved\n");
    std::fflush(stdout);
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
    if (mode.startsWith(QLatin1String("folder-")))
        return saveFolderForm(edit, args[4], args[5], mode == QLatin1String("folder-new"));
    TZTNewData data;
    data.Product = QStringLiteral("00");
    data.Format = 1;
    data.Style = QStringLiteral("classic");
    data.PageCount = 24;
    if (!edit.New(data))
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
