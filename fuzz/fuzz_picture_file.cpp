#include "imaging/photo/ImageFileFormats.h"
#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/PictureSource.h"

#include "FuzzSupport.h"

#include <QString>

#include <sys/mman.h>
#include <unistd.h>

using namespace albumen;

// Any picture as a file on disk is read: opened once as its one source, the readers that pull
// from the file (libpng, libtiff's procedures) and the copy read for the others sized by what
// the header claims, as a thumbnail and whole, within a small machine's decode budget. The
// input lives in a memory file that stays open for the whole run, so each input costs a
// rewrite and no disk.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureGuiApplication();
    fuzz::ensureSmallDecodeBudget();
    static const int memory = ::memfd_create("fuzz-picture-file", MFD_CLOEXEC);
    if (memory < 0 || ::ftruncate(memory, 0) != 0)
        return 0;
    for (size_t written = 0; written < size;) {
        const ssize_t got = ::pwrite(memory, data + written, size - written, off_t(written));
        if (got <= 0)
            return 0;
        written += size_t(got);
    }
    const QString name = QStringLiteral("/proc/self/fd/%1").arg(memory);
    // A file whose first bytes name no kind is read as the TGA its name could say it is.
    const bool named
        = imageKindOfContent(fuzz::bytesOf(data, size < 64 ? size : 64), std::int64_t(size))
        != ImageKind::Unknown;
    for (ImageKind extensionKind : {ImageKind::Unknown, ImageKind::Tga}) {
        if (extensionKind == ImageKind::Tga && named)
            continue;
        for (QSize wanted : {QSize(128, 128), QSize()}) {
            try {
                const PictureSource source(name);
                (void)DecodePictureSource(source, extensionKind, wanted);
            } catch (const ImageFileError&) {
            }
        }
    }
    return 0;
}
