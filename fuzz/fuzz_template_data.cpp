#include "document/content/FBTemplates.h"
#include "document/pages/FBSinglePage.h"
#include "platform/bitmap/ImageCodec.h"

#include "BookSupport.h"

using namespace albumen;

// A template's description ("<name>.data") from the library or a package, applied to the
// pages of a new book as cover, background and layout, and the pages painted after.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Book book;
    if (!book.startNew() || book.edit->DoublePages.size() < 3)
        std::abort();
    const QString folder = fuzz::freshFolder("template");
    const QString stem = folder + QStringLiteral("/t");
    fuzz::writeFile(stem + QStringLiteral(".data"), fuzz::bytesOf(data, size));
    static const QByteArray picture = encodeImage(Bitmap32(8, 6), ImageKind::Jpeg, 80);
    fuzz::writeFile(stem + QStringLiteral(".image"), picture);
    fuzz::writeFile(stem + QStringLiteral(".thumb"), picture);
    const QString file = stem + QStringLiteral(".data");

    TFBEdit& edit = *book.edit;
    AssignCover(
        *edit.DoublePages[0]->LeftPage, file + QStringLiteral("|cover"), false, false, false);
    AssignBackground(*edit.DoublePages[1]->RightPage, file + QStringLiteral("|background"), true);
    AssignLayout(*edit.DoublePages[1]->LeftPage, file, true);
    ApplyDoubleLayout(*edit.DoublePages[2], file);
    NumberLayoutObjects(*edit.DoublePages[2]);
    book.paintPages();
    return 0;
}
