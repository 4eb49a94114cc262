/*
 * Decides what a drag or double-click does and brings photos into the document. StartDragKind
 * numbers a drag, and DropRule and DoubleClickRule turn a snapshot of the situation into a rule
 * number, 0 when none applies; these three depend on their arguments alone. PlaceImage is the
 * acting side: it passes the file through ImportImages, which checks it and may replace it by a
 * smaller copy, and only then sends commands to the document. Messages, questions, texts and the
 * disk check go through TImportHooks, so the import can run without real dialogs.
 */
#include "shell/photos/PhotoDrops.h"

#include "document/workspace/FBEdit.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTCommonTypes.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/text/Format.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/PictureRefusalText.h"
#include "foundation/ui/Progress.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "imaging/photo/ZTImageTools.h"
#include "platform/bitmap/PictureClaims.h"
#include "platform/bitmap/PictureSource.h"
#include "shell/photos/ThumbListModel.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace albumen {

namespace {
// Free space exactly at this value is still enough; only less is refused.
constexpr qint64 kDropOneGiB = 1073741824;

bool fromPhotos(DragSource source)
{
    return source == DragSource::PhotoList || source == DragSource::Preview;
}

bool pageOrBackground(DropTarget target)
{
    return target == DropTarget::Page || target == DropTarget::BackgroundObject;
}

// The hourglass for the rest of the scope, also when a step raises.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

// The numbers are those DropRule tests: 1 cover, 2 and 3 single and double background, 4 and 5
// single and double layout, 6 one photo, 7 a drag from the photo list with any other number
// selected, none included.
int StartDragKind(DragSource source, int selectedPhotos, bool hasTemplate, bool singlePageTemplate)
{
    switch (source) {
    case DragSource::PhotoList:
        return selectedPhotos == 1 ? 6 : 7;
    case DragSource::Preview:
        return 6;
    case DragSource::Covers:
        // Given even without a template; DropRule checks HasTemplate itself.
        return 1;
    case DragSource::Backgrounds:
        return hasTemplate ? (singlePageTemplate ? 2 : 3) : 0;
    case DragSource::Layouts:
        return hasTemplate ? (singlePageTemplate ? 4 : 5) : 0;
    default:
        return 0;
    }
}

// The first rule that fits wins, so the order of the tests is part of the result.
int DropRule(const TDropSnapshot& d)
{
    const bool photos = fromPhotos(d.Source);
    // Stands before the test for kind 7: several photos dropped on an image object give 1, not 2.
    if (photos && d.Target == DropTarget::ImageObject && d.HasPhoto)
        return 1;
    // Kind 7 ends here whatever the target, so rules 3 and 4 are reached only by a single photo.
    if (d.DragKind == 7)
        return 2;
    if (photos && d.Target == DropTarget::FreeSpot && d.HasPhoto)
        return 3;
    if (photos && pageOrBackground(d.Target) && d.HasPhoto)
        return 4;
    // A cover is taken only on the background object, while backgrounds and layouts are also taken
    // on the page.
    if (d.DragKind == 1 && d.HasTemplate && d.Target == DropTarget::BackgroundObject)
        return 5;
    if ((d.DragKind == 2 || d.DragKind == 3) && d.HasTemplate && pageOrBackground(d.Target))
        return 6;
    if ((d.DragKind == 4 || d.DragKind == 5) && d.HasTemplate && pageOrBackground(d.Target))
        return 7;
    return 0;
}

int DoubleClickRule(const TDoubleClickSnapshot& c)
{
    if (!c.BookOpen)
        return 0;
    if (c.Source == DragSource::PhotoList) {
        // Filling a selected image object does not depend on the creative mode or background
        // flags; the two rules below do.
        if (c.Selected == Selection::ImageObject && c.HasPhoto)
            return 1;
        if (c.Selected == Selection::None && c.HasPhoto && !c.NoCreativeMode && c.CreativeMode)
            return 2;
        if ((c.Selected == Selection::DoublePage || c.Selected == Selection::BackgroundObject)
            && c.HasPhoto && !c.NoBackgroundEdit && !c.NoCreativeMode)
            return 3;
        return 0;
    }
    if (c.Source == DragSource::Covers && c.HasTemplate)
        return 4;
    if (c.Source == DragSource::Backgrounds && c.HasTemplate) {
        // A single-page template needs a selected background object. A double-page one needs
        // MiddleDoublePage and ignores the selection.
        const bool fits = (c.SingleTemplate && c.Selected == Selection::BackgroundObject)
            || (!c.SingleTemplate && c.MiddleDoublePage);
        return fits && !c.NoBackgroundEdit && !c.NoCreativeMode ? 5 : 0;
    }
    if (c.Source == DragSource::Layouts && c.HasTemplate) {
        const bool fits = (c.SingleTemplate && c.Selected == Selection::BackgroundObject)
            || (!c.SingleTemplate && c.MiddleDoublePage);
        // The same fit as for backgrounds, but NoBackgroundEdit and NoCreativeMode do not block a
        // layout.
        return fits ? 6 : 0;
    }
    return 0;
}

// Joins name, x, y, width and height with "|", the numbers with three decimals. A size fitted to
// 100 by 50 at 10, 20 gives "name|10.000|20.000|100.000|50.000".
QString PlaceImageCommandText(const QString& fileName, QSizeF photoSizeMM, double x, double y)
{
    const QSizeF fitted
        = ScaleToFitF(float(photoSizeMM.width()), float(photoSizeMM.height()), 100, 100);
    return FormatInvariant(QStringLiteral("%s|%0.3f|%0.3f|%0.3f|%0.3f"), fileName, x, y,
        double(fitted.width()), double(fitted.height()));
}

TImportHooks TImportHooks::Defaults()
{
    TImportHooks hooks;
    hooks.FreeDiskSpace = [](const QString& path) { return GetFreeDiskSpaceOf(path); };
    hooks.Message = [](const QString& text, int type, int buttons) {
        return MessageDlgW(text, type, buttons);
    };
    // The user's interface language, as the main window shows it.
    hooks.Text = [](const QString& key) { return LanguageText(QStringLiteral("frmMain"), key); };
    // Captures its own copy of Text, so it stays valid after the local hooks object is returned.
    // Text must therefore be set before this hook and WaitMessage.
    hooks.TooBigQuestion = [text = hooks.Text](const QString& message) {
        return MessageDlgDontShowAgain(message, mtWarning, mbOK | mbCancel,
            text(QStringLiteral("TxtDontShowAgain")), QStringLiteral("messages"),
            QStringLiteral("imagetoobig"), ExpandToNativePath(QStringLiteral("{_ini}")));
    };
    // A value that is not a number reads as 0, and ImportImages then skips the size check.
    hooks.ImageResample = ReadConfigValue(QStringLiteral("imageresample")).toInt();
    hooks.WaitMessage = [text = hooks.Text](bool show) {
        if (show)
            ShowWaitMessage(
                text(QStringLiteral("MsgResample1")), text(QStringLiteral("MsgResample2")));
        else
            FreeProgressWindow();
    };
    return hooks;
}

// Returns true when the photo may be used. fileName changes only when a smaller copy was made, and
// then names that copy. WaitMessage may be empty; the other hooks are called unchecked and must be
// set.
bool ImportImages(QString& fileName, TFBEdit* document, const TImportHooks& hooks)
{
    // Shows the message and answers false, so each failed check can return it directly.
    auto refuse = [&](const char* key) {
        hooks.Message(hooks.Text(QString::fromLatin1(key)), mtError, mbOK);
        return false;
    };
    // The checks may show dialogs that move the mouse over the workspace: the drop
    // target found before them is the one the photo goes to.
    TFBLayoutObject* target = document ? document->HoverObject : nullptr;
    const int special = document ? document->HoverSpecial : 0;
    if (hooks.FreeDiskSpace(ExpandToNativePath(QStringLiteral("{personal}"))) < kDropOneGiB)
        return refuse("MsgLowDiskSpace2");
    const QFileInfo info(fileName);
    // Opened as every picture is, never waiting: a name that leads to a pipe, a device or a
    // socket is refused with what it leads to.
    try {
        // Built only for the refusals it may raise; it is gone again before the checks below open
        // the file themselves.
        const PictureSource source(fileName);
    } catch (const PictureRefused& refused) {
        if (refused.count() == int(NotAFileKind::Folder))
            return refuse("MsgImageReadError");
        hooks.Message(hooks.Text(QStringLiteral("MsgImageInvalid")) + QLatin1Char('\n')
                + PictureRefusalText(refused),
            mtError, mbOK);
        return false;
    } catch (const ImageFileError&) {
        return refuse("MsgImageReadError");
    }
    // Linux has no deny-write sharing: a file we cannot open for reading stands for "locked".
    if (!info.exists() || info.isDir() || IsFileLocked(fileName))
        return refuse("MsgImageReadError");
    // Dimensions count as empty when either side is zero or less.
    if (!IsReadableImageFile(fileName) || !IsAcceptedImageFormat(fileName)
        || GetImageFileDimensions(fileName).isEmpty())
        return refuse("MsgImageInvalid");
    if (IsCmykImage(fileName))
        return refuse("MsgImageCMYKError");
    // Before any larger copy is made: a picture refused for its thumbnail (one that claims far
    // more than its data holds, a damaged one) would otherwise be decoded whole for the book.
    if (const QString reason = ThumbRefusalOfFile(fileName); !reason.isEmpty()) {
        hooks.Message(hooks.Text(QStringLiteral("MsgImageInvalid")) + QLatin1Char('\n') + reason,
            mtError, mbOK);
        return false;
    }
    const int limit = hooks.ImageResample;
    // A limit of 0 or less turns the resampling off. Photos that already fit go on under their own
    // name.
    if (limit > 0 && !ImageFitsInSize(fileName, limit, limit, 5)) {
        QString question;
        try {
            question = Format(hooks.Text(QStringLiteral("MsgImageTooBig")), limit);
        } catch (const FormatError&) {
            question = hooks.Text(QStringLiteral("MsgImageTooBig"));
        }
        // Declining ends the import without a further message.
        if (hooks.TooBigQuestion(question) != mrOk)
            return false;
        // Always a JPEG, named so, and new for this import: an earlier copy may still be
        // in the book.
        const QString copy = QDir(ExpandToNativePath(QStringLiteral("{wtmp}")))
                                 .filePath(QStringLiteral("resample-")
                                     + QUuid::createUuid().toString(QUuid::Id128).left(12)
                                     + QStringLiteral(".jpg"));
        if (hooks.WaitMessage)
            hooks.WaitMessage(true);
        const bool made = CreateScaledJpeg(fileName, copy, limit, limit);
        // Called before the result is tested, so the wait message also goes away when the copy
        // failed.
        if (hooks.WaitMessage)
            hooks.WaitMessage(false);
        if (!made)
            return refuse("MsgResampleError");
        fileName = copy;
    }
    // Reached only on success; a refused photo needs no drop target.
    if (document) {
        document->HoverObject = target;
        document->HoverSpecial = special;
    }
    return true;
}

void PlaceImage(TFBEdit& document, const QString& fileName, TFBLayoutObject* object, double x,
    double y, const TImportHooks& hooks)
{
    // ImportImages may change the name, so it works on a copy and the caller's string stays as it
    // was.
    QString file = fileName;
    if (!ImportImages(file, &document, hooks))
        return;
    // Begins only after the import, so its dialogs do not appear under the hourglass.
    WaitCursor wait;
    // One given coordinate is enough to place by position; the object is used only when both are
    // kNoPosition.
    if (x != kNoPosition || y != kNoPosition) {
        // Measured on the file that ImportImages returned, which may be the reduced copy.
        const QSize size = GetImageSizeMM(file, 300);
        document.ImageCommand(1, PlaceImageCommandText(file, QSizeF(size), x, y), nullptr);
    } else {
        document.ImageCommand(0, file, object);
    }
    // Read after the command, so without an object it follows whatever is selected by then. With
    // nothing selected the last command is left out.
    TFBLayoutObject* tipped = object ? object : document.Selected;
    if (tipped)
        document.ImageCommand(8, QString(), tipped);
}

} // namespace albumen
