#include "controls/templates/TemplateCatalogue.h"
#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/ImageFileError.h"
#include "shell/photos/ThumbStore.h"

#include "FuzzSupport.h"

using namespace albumen;

// Thumbnails from files: the photo browser's thumbnail store and the pictures in it, a
// template's ".thumb" beside its ".data", and a library entry's thumbnail blob. The input's
// first part is the store, the thumbnail file and the library file alike; the second part
// the template's description.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureGuiApplication();
    const QList<QByteArray> fields = fuzz::parts(fuzz::bytesOf(data, size), 2);

    QHash<QString, TThumbStoreEntry> entries;
    if (TThumbStore::Parse(fields[0], entries)) {
        for (const TThumbStoreEntry& entry : std::as_const(entries)) {
            try {
                (void)decodeImage(entry.Jpeg, ImageKind::Jpeg, QSize(96, 96));
            } catch (const ImageFileError&) {
            }
        }
        (void)TThumbStore::Serialize(entries);
    }

    const QString folder = fuzz::freshFolder("thumbs");
    fuzz::writeFile(folder + QStringLiteral("/t.thumb"), fields[0]);
    fuzz::writeFile(folder + QStringLiteral("/t.data"), fields[1]);
    TZTTemplate entry;
    entry.Stem = folder + QStringLiteral("/t");
    entry.FileName = entry.Stem + QStringLiteral(".data");
    QImage picture;
    (void)LoadTemplateInfo(entry, QSize(64, 64), true, 2, picture);
    (void)LoadLibraryThumb(folder + QStringLiteral("/t.thumb"), 0, picture);
    return 0;
}
