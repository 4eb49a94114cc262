#include "document/objects/FBClipartObject.h"

#include "document/objects/FBObjectIni.h"
#include "foundation/files/ZTLibReader.h"
#include "foundation/files/ZTVirtualPath.h"
#include "imaging/vector/ZTSvgImage.h"
#include "platform/files/FolderNames.h"
#include "platform/files/SafeFileWriter.h"

#include <QFile>

namespace albumen {

namespace {

// Copies a file through a temporary one, so an earlier "<id>.clp" stays whole when the
// copy fails; the copy is the user's own file (no read-only bit taken over).
bool copyFile(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    return SafeFileWriter::writeFile(target, bytes);
}

} // namespace

TFBClipartObjectBase::TFBClipartObjectBase(
    TFBEdit* edit, std::uint8_t displayMode, LayerCollection* layers, TFBObjectIni* keyStore)
    : TFBLayoutObject(edit, displayMode, layers, keyStore),
      FDocument(std::make_unique<TZTClipart>())
{
}

TFBClipartObjectBase::~TFBClipartObjectBase() = default;

bool TFBClipartObjectBase::IsEmpty() const
{
    return FDocument->IsEmpty();
}

void TFBClipartObjectBase::Paint(Bitmap32& buffer)
{
    if (IsEmpty())
        return;
    const QRect screen = GetScreenRect();
    if (screen.width() <= 0 || screen.height() <= 0)
        return;
    FDocument->RenderTransformed(buffer, float(screen.left() + screen.width() / 2.0),
        float(screen.top() + screen.height() / 2.0), float(Rotation()), float(screen.width()),
        float(screen.height()));
}

QString TFBClipartObjectBase::ClipartFileName() const
{
    const QString data = KeyStore() ? KeyStore()->GetValueAnsi("data") : QString();
    return data.isEmpty() ? QString() : ExpandToNativePath(data + QStringLiteral(".clp"));
}

QString TFBClipartObjectBase::CacheFileName() const
{
    const QString data = KeyStore() ? KeyStore()->GetValueAnsi("data") : QString();
    return data.isEmpty() ? QString() : ExpandToNativePath(data + QStringLiteral(".cac"));
}

void TFBClipartObjectBase::AssignFile(const QString& fileName)
{
    TFBObjectIni* keys = KeyStore();
    if (!keys || keys->Id.isEmpty())
        return;
    const QString data = QStringLiteral("{home}\\") + keys->Id;
    const QString target = ExpandToNativePath(data + QStringLiteral(".clp"));
    try {
        const qsizetype bar = fileName.indexOf(u'|');
        if (bar < 0) {
            if (!copyFile(ExpandToNativePath(fileName), target))
                return;
        } else {
            // Libraries of other editions file their items as "CLIP", ours (and the
            // clip-art reader) as "CLP ": both are clip-art records.
            const QString library = ExpandToNativePath(fileName.left(bar));
            const QString entry = fileName.mid(bar + 1);
            if (!ExtractLibraryEntry(library, target, "CLIP", entry)
                && !ExtractLibraryEntry(library, target, "CLP ", entry))
                return;
        }
    } catch (...) {
        return;
    }
    // The cache of an earlier content would otherwise be loaded in place of the new one.
    RemoveFile(ExpandToNativePath(data + QStringLiteral(".cac")));
    keys->SetValueAnsi("data", data);
    keys->SetValueUtf8("source", fileName);
    LoadFromIni(QString());
}

void TFBClipartObjectBase::BuildDrawing()
{
    FDocument->LoadFromFile(ClipartFileName());
    FDocument->SaveCompactToFile(CacheFileName());
}

bool TFBClipartObjectBase::loadDrawing(const QString& mode, const QString& rebuildMode)
{
    TFBLayoutObject::LoadFromIni(mode);
    try {
        if (KeyStore() && !KeyStore()->GetValue("data").isEmpty()) {
            const QString cache = CacheFileName();
            if (mode != rebuildMode && QFile::exists(cache)) {
                FDocument->LoadCompactFromFile(cache);
            } else {
                BuildDrawing();
                // the files the key store missed before the build are there now
                KeyStore()->UpdateDataWarnings();
            }
            // A box without a width or a height takes the drawing's aspect; a drawing
            // without a height has none.
            if ((WidthMM() == 0 || HeightMM() == 0) && FDocument->Width > 0
                && FDocument->Height > 0) {
                const double ratio = FDocument->Width / FDocument->Height;
                double width = WidthMM(), height = HeightMM();
                if (width != 0)
                    height = width / ratio;
                else
                    width = ratio * height;
                SetGeometry(X(), Y(), width, height, Rotation());
            }
        }
    } catch (...) {
    }
    return !IsEmpty();
}

bool TFBClipartObject::LoadFromIni(const QString& argument)
{
    return loadDrawing(argument, QStringLiteral("recreate"));
}

} // namespace albumen
