// Saves a book over and over, for the test that kills a save at random moments.
//
//   document_save_child <edition lib> <work folder> <wtmp folder> <target> <comment> once|loop
//
// Builds a new classic book with 16 photo files of 96 KiB each, then saves it to the
// target in the archive form: once, or until it is killed. Prints "ready" before the first
// save and "saved" after each.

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
