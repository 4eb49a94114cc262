#include "document/pages/FBClipboardManager.h"

#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "platform/imageview/ImageView.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace albumen {

namespace {

// x and y as the file keeps them ("%0.3f"), so a shifted position compares equal to the
// stored one it was made from and the stepping ends.
QString storedXY(double x, double y)
{
    return GetToken(1, FormatPosition(x, y, 0, 0, 0), u';') + u';'
        + GetToken(2, FormatPosition(x, y, 0, 0, 0), u';');
}

QString storedXY(const TFBObjectIni& keyStore)
{
    const TPositionValue p = ParsePosition(QString::fromLatin1(keyStore.GetValue("position")));
    return storedXY(p.x, p.y);
}

// The highest layer position the page objects of the view take.
int topObjectIndex(TFBEdit& edit)
{
    int top = -1;
    if (ImageView* view = edit.View())
        for (int i = 0; i < view->Layers().Count(); ++i)
            if (dynamic_cast<TFBLayoutObject*>(view->Layers().Items(i)))
                top = i;
    return top;
}

} // namespace

TFBClipboardManager::TFBClipboardManager(TFBEdit* edit) : Edit(edit)
{
    // only below a registered temporary area: an unexpanded token would make a folder
    // named "{wtmp}" wherever the program runs
    if (!VirtualPathFolder(QStringLiteral("wtmp")).isEmpty())
        RegisterVirtualPath(QStringLiteral("clipboard"),
            ExpandVirtualPath(QStringLiteral("{wtmp}\\clipboard")), VirtualPathCreateFolder);
}

TFBClipboardManager::~TFBClipboardManager()
{
    Clear();
}

QString TFBClipboardManager::Folder()
{
    const QString folder = VirtualPathFolder(QStringLiteral("clipboard"));
    return folder.isEmpty() ? QString() : ToNativePath(folder);
}

void TFBClipboardManager::Clear()
{
    Files.clear();
    if (SharedWithPreview)
        return;
    const QString folder = Folder();
    if (folder.isEmpty() || IsProtectedFolder(folder)) {
        if (!folder.isEmpty())
            DebugLog(QStringLiteral("Clipboard: refusing to empty ") + folder);
        return;
    }
    ClearFolder(folder);
}

bool TFBClipboardManager::Add(TFBObjectIni& keyStore)
{
    const QString folder = Folder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    // Not "<id>.clp": the object's own files are copied beside the record under their names,
    // and a clip-art's drawing of that name would be overwritten by it, then pasted as the
    // drawing (and every other object would take the record along as a file of its own).
    const QString fileName
        = QDir(folder).filePath(QStringLiteral("copy-") + keyStore.Id + QStringLiteral(".clp"));
    ini::IniFile file;
    file.setText(QStringLiteral("common"), QStringLiteral("type"), QStringLiteral("clipboard"));
    keyStore.SaveWithFiles(file, folder, QString(), 0);
    if (!file.save(fileName))
        return false;
    Files << fileName;
    return true;
}

TFBObjectIni* TFBClipboardManager::Paste()
{
    TFBObjectIni* last = nullptr;
    // The places taken on the page and the top of the stack, found once for the whole paste:
    // found again for each object, a paste of 1,000 objects onto a page of 100,000 took half a
    // minute.
    TFBSinglePage* takenOn = nullptr;
    QSet<QString> taken;
    int top = topObjectIndex(*Edit);
    for (const QString& fileName : Files) {
        ini::IniFile file;
        if (file.load(fileName) != ini::IniLoadResult::Loaded)
            continue;
        TFBSinglePage* page = Edit->GetPageGeometry().Page;
        if (!page)
            return last;
        // the object's section: the first whose name carries a kind code
        QString section;
        for (const QString& name : file.sectionNames())
            if (!SectionField(name, 2).isEmpty()) {
                section = name;
                break;
            }
        if (section.isEmpty())
            continue;
        if (page != takenOn) {
            takenOn = page;
            taken.clear();
            for (const auto& other : page->Objects)
                taken.insert(storedXY(*other));
        }
        const int n = top;
        std::unique_ptr<TFBObjectIni> keyStore
            = TFBObjectIni::CreateFromSection(Edit, section, file, n + 1, page);
        keyStore->LoadSection(section, file, QString(), QFileInfo(fileName).absolutePath());
        keyStore->SetValue("index", n + 1);
        TPositionValue p = ParsePosition(QString::fromLatin1(keyStore->GetValue("position")));
        double d = 0;
        while (taken.contains(storedXY(p.x + d, p.y + d)))
            d += 5;
        keyStore->SetValue(
            "position", FormatPosition(p.x + d, p.y + d, p.width, p.height, p.angle).toLatin1());
        TFBObjectIni* added = page->Append(std::move(keyStore));
        taken.insert(storedXY(*added));
        if (ImageView* view = Edit->View())
            if (TFBLayoutObject* layer = added->CreateLayer(*view, dmWorkspace)) {
                layer->SetIndex(n + 1);
                // the new object is the top one now: every other is below n + 1
                top = std::max(top, layer->Index());
            }
        last = added;
    }
    return last;
}

} // namespace albumen
