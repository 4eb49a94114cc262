// The library panel loading its three groups from a library of 500 templates each, and the
// template save dialog making the thumbnail of a double page with 12 photos.

#include "controls/templates/TemplateBox.h"
#include "controls/templates/TemplateCategories.h"
#include "document/content/ZTAutoFillData.h"
#include "document/objects/FBObjectKinds.h"
#include "document/pages/FBDoublePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "platform/imageview/ImageView.h"
#include "shell/panels/FmLibrary.h"
#include "shell/panels/TemplateSaveForm.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace albumen;

namespace {

constexpr int TemplatesPerGroup = 500;

void copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(file, target);
    }
}

// The sample library with 500 more templates in each group of the photo book's format,
// spread over the group's categories, and a layout of six photos a page.
struct Library {
    QTemporaryDir dir;
    QString root;
    Library()
    {
        root = dir.filePath(QStringLiteral("lib"));
        copyTree(QStringLiteral(ALBUMEN_SOURCE_DIR) + QStringLiteral("/data/edition/lib"), root);
        const QString format = root + QStringLiteral("/00/1/");
        const struct {
            const char* group;
            const char* model;
            QStringList categories;
        } groups[] = {
            {"cover", "cover_blue", {QStringLiteral("classic"), QStringLiteral("nature")}},
            {"background", "sky", {QStringLiteral("plain"), QStringLiteral("colour")}},
            {"layout", "two_photos", {QStringLiteral("photos"), QStringLiteral("text")}},
        };
        for (const auto& g : groups) {
            const QString folder = format + QLatin1String(g.group) + u'/';
            QFile model(folder + QLatin1String(g.model) + QStringLiteral(".data"));
            model.open(QIODevice::ReadOnly);
            const QByteArray description = model.readAll();
            for (int i = 0; i < TemplatesPerGroup; ++i) {
                const QString name = folder + QStringLiteral("bench_%1").arg(i, 3, 10, QChar(u'0'));
                QByteArray text = description;
                text.replace("category=", "category=" + g.categories[i % 2].toLatin1() + "\r\n;");
                QFile out(name + QStringLiteral(".data"));
                out.open(QIODevice::WriteOnly);
                out.write(text);
                QFile::copy(folder + QLatin1String(g.model) + QStringLiteral(".thumb"),
                    name + QStringLiteral(".thumb"));
            }
        }
        QFile six(format + QStringLiteral("layout/six_photos.data"));
        six.open(QIODevice::WriteOnly);
        six.write("[common]\r\nversion=2\r\nformat=1\r\ntype=layout\r\nsubtype=lib\r\n"
                  "category=photos\r\nname=Six photos\r\nsingle=1\r\n");
        for (int i = 0; i < 6; ++i)
            six.write(QStringLiteral("\r\n[;img;%1]\r\ntype=image\r\nposition=%2;%3;90;80;0\r\n")
                          .arg(i)
                          .arg(i % 2 ? 160 : 56)
                          .arg(56 + (i / 2) * 95)
                          .toLatin1());
    }
};

Library& library()
{
    static Library instance;
    return instance;
}

struct Book {
    QTemporaryDir dir;
    ImageView view;
    std::unique_ptr<TFBEdit> edit;
    explicit Book(bool photos)
    {
        ClearVirtualPaths();
        RegisterVirtualPath(QStringLiteral("libroot"), library().root);
        RegisterVirtualPath(QStringLiteral("_libroot"), dir.filePath(QStringLiteral("userlib")));
        RegisterVirtualPath(
            QStringLiteral("_tmp"), dir.filePath(QStringLiteral("work")), VirtualPathCreateFolder);
        RegisterVirtualPath(
            QStringLiteral("wtmp"), dir.filePath(QStringLiteral("wtmp")), VirtualPathCreateFolder);
        RegisterObjectKinds();
        // The program's language file beside a program file of the book's folder: the save
        // dialog's sources are its texts.
        const QString edition = dir.filePath(QStringLiteral("edition"));
        QDir().mkpath(edition);
        QFile::copy(
            QStringLiteral(ALBUMEN_SOURCE_DIR) + QStringLiteral("/data/edition/albumen.lng"),
            edition + QStringLiteral("/albumen.lng"));
        QFile ini(edition + QStringLiteral("/albumen.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[common]\r\nlanguage=English\r\n");
        ini.close();
        SetProgramFile(edition + QStringLiteral("/albumen"));
        RegisterVirtualPath(QStringLiteral("_ini"), dir.filePath(QStringLiteral("user.ini")));
        view.SetClientSize(QSize(1400, 1000));
        view.SetScaleMode(ScaleMode::Scale);
        edit = std::make_unique<TFBEdit>(&view);
        edit->ProductCode = 0;
        edit->Format = 1;
        edit->StyleName = QStringLiteral("classic");
        edit->RegisterLibraryPaths();
        edit->ReadBookFormat();
        int pages = 24;
        edit->LoadStyle(edit->StyleName, pages);
        edit->RunCommonScript();
        const int count = (pages + 4) / 2;
        for (int i = 0; i < count; ++i) {
            auto d = std::make_unique<TFBDoublePage>(edit.get());
            TFBDoublePage* page = d.get();
            edit->DoublePages.push_back(std::move(d));
            page->SetUp(i == 0 ? dpCover : i == 1 ? dpFirst : i == count - 1 ? dpLast : dpMiddle);
        }
        edit->NoBook = false;
        edit->Navigate(2, false);
        if (!photos)
            return;
        // twelve photos of 12 megapixels on double page 2 (pages 2 and 3)
        QImage picture(4000, 3000, QImage::Format_RGB32);
        QStringList files;
        for (int i = 0; i < 12; ++i) {
            picture.fill(QColor::fromHsv(i * 30, 150, 210));
            const QString file = dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
            picture.save(file, "JPG", 90);
            files << file;
        }
        TZTAutoFillData request;
        request.Photos = files;
        request.Layouts = {QStringLiteral("{layout}\\six_photos")};
        request.FirstPage = 2;
        request.LastPage = 3;
        edit->RandomChoice = [](int) { return 0; };
        edit->AutoFill(request);
        edit->Navigate(2, false);
    }
    ~Book() { edit->Close(); }
};

void BM_LoadAllGroups(benchmark::State& state)
{
    Book book(false);
    TfmLibrary panel;
    panel.GetDocument = [&book] { return book.edit.get(); };
    panel.Initialize();
    panel.ProjectLoaded();
    for (auto _ : state)
        panel.LoadAllGroups(true);
    int templates = 0;
    for (int i = 0; i < 3; ++i)
        for (const TCategoryListEntry& entry : panel.Tab(i).Box->Catalogue().GetCategoryList())
            templates += entry.Item ? entry.Item->GetCount() : 0;
    state.counters["templates"] = templates;
}
BENCHMARK(BM_LoadAllGroups)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_MakeTemplateThumbTwelvePhotos(benchmark::State& state)
{
    Book book(true);
    TfrmTemplateSave dialog(*book.edit);
    dialog.Initialize(2, nullptr);
    dialog.show();
    QApplication::processEvents();
    for (auto _ : state)
        benchmark::DoNotOptimize(dialog.MakeTemplateThumb());
    state.counters["objects shown"] = double(dialog.PreviewLayers().size());
}
BENCHMARK(BM_MakeTemplateThumbTwelvePhotos)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
