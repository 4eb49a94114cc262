// The book's format and style: library paths, "format.data", the style description, its
// common script, the text engine's reference device, resolution thresholds, page counts.

#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "document/workspace/FBGuiLayers.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/startup/StartupChecks.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/AppServices.h"
#include "foundation/ui/Cursors.h"
#include "imaging/photo/ImageProperties.h"
#include "imaging/script/ZTScript.h"
#include "imaging/text/RtfLayout.h"
#include "platform/ini/IniFile.h"

#include <QPrinter>

namespace albumen {

// These three hold until ReadResolutionThresholds replaces them. The same numbers are its
// fallbacks, so a changed default has to be changed in both places.
int TFBEdit::BadResDpi = 150;
int TFBEdit::MinResDpi = 250;
int TFBEdit::PrintResDpi = 300;

namespace {

// A registered token's folder expanded now: a folder that names a token registered
// earlier would otherwise stay unexpanded (tokens expand in registration order).
void registerExpanded(const QString& name, const QString& folder)
{
    RegisterVirtualPath(name, ExpandVirtualPath(folder));
}

} // namespace

// Each folder is expanded as it is registered, so the order is binding: "lib" comes before
// everything built on {lib}, "_lib" before "_cover", "home" before "_tlib". The results are fixed
// text. After a change of product, format or StyleName the tokens keep pointing to the old folders
// until this runs again. Product "01" with format "20" makes {lib} the folder {libroot}\01\20, and
// {cover} that folder plus "\cover".
void TFBEdit::RegisterLibraryPaths()
{
    const QString product = GetProductText();
    const QString format = GetFormatText();
    // The library keeps one lower-case layout on disk ("style", "cover"...); names the
    // styles spell in another case are found by the case-insensitive fallback of every
    // reader (ExpandToNativePath).
    registerExpanded(
        QStringLiteral("lib"), QStringLiteral("{libroot}\\") + product + u'\\' + format);
    registerExpanded(QStringLiteral("cover"), QStringLiteral("{lib}\\cover"));
    registerExpanded(QStringLiteral("background"), QStringLiteral("{lib}\\background"));
    registerExpanded(QStringLiteral("layout"), QStringLiteral("{lib}\\layout"));
    registerExpanded(QStringLiteral("styledir"), QStringLiteral("{lib}\\style"));
    registerExpanded(QStringLiteral("style"),
        QStringLiteral("{lib}\\style\\") + StyleName + QStringLiteral(".data"));
    registerExpanded(
        QStringLiteral("_lib"), QStringLiteral("{_libroot}\\") + product + u'\\' + format);
    registerExpanded(QStringLiteral("_cover"), QStringLiteral("{_lib}\\cover"));
    registerExpanded(QStringLiteral("_background"), QStringLiteral("{_lib}\\background"));
    registerExpanded(QStringLiteral("_layout"), QStringLiteral("{_lib}\\layout"));
    registerExpanded(QStringLiteral("home"), QStringLiteral("{_tmp}"));
    registerExpanded(
        QStringLiteral("_tlib"), QStringLiteral("{home}\\lib\\") + product + u'\\' + format);
    registerExpanded(QStringLiteral("_tcover"), QStringLiteral("{_tlib}\\cover"));
    registerExpanded(QStringLiteral("_tbackground"), QStringLiteral("{_tlib}\\background"));
    registerExpanded(QStringLiteral("_tlayout"), QStringLiteral("{_tlib}\\layout"));
}

// Needs {lib} to be registered for the current product and format, because that is where
// "format.data" is looked up. A size or bleed that is no number counts as 0.
void TFBEdit::ReadBookFormat()
{
    // From format 9999 upwards the sections carry FormatSub in their names: with FormatSub 2 the
    // sizes come from "cover2" and "page2", below 9999 from plain "cover" and "page".
    const QString suffix = Format >= 9999 ? QString::number(FormatSub) : QString();
    const QString coverSection = QStringLiteral("cover") + suffix;
    const QString pageSection = QStringLiteral("page") + suffix;
    ini::IniFile file;
    file.load(ExpandToNativePath(QStringLiteral("{lib}\\format.data")));
    auto number = [&](const QString& section, const QString& key, double def) {
        return TextToFloatDef(file.text(section, key), def);
    };
    auto readEntry = [&](const QString& section, TFBFormatEntry& e) {
        e.Width = float(number(section, QStringLiteral("width"), 0));
        e.Height = float(number(section, QStringLiteral("height"), 0));
        // The presence of "bleedx" alone decides between two bleeds and one. With it a missing
        // "bleedy" gives 0 and "bleed" is not looked at; without it "bleed" serves both
        // directions.
        if (file.hasKey(section, QStringLiteral("bleedx"))) {
            e.BleedX = float(number(section, QStringLiteral("bleedx"), 0));
            e.BleedY = float(number(section, QStringLiteral("bleedy"), 0));
        } else {
            e.BleedX = e.BleedY = float(number(section, QStringLiteral("bleed"), 0));
        }
    };
    TFBFormatEntry cover;
    readEntry(coverSection, cover);
    cover.SpineWidth = 0;
    TFBFormatEntry page;
    readEntry(pageSection, page);
    // The spine width stands in the cover's section but is kept in the page entries, with 5.0 when
    // it is not given; the cover's own entry holds 0.
    page.SpineWidth = float(number(coverSection, QStringLiteral("spine"), 5.0));
    // DynamicBleed is not part of "format.data". The whole table is replaced below, so the cover's
    // present value has to be carried over first.
    cover.DynamicBleed = BookFormat.Kinds[dpCover].DynamicBleed;
    BookFormat.Kinds = {cover, page, page, page};
}

// Goes through {styledir} and not through {style}, whose path holds the StyleName of the last
// registration. LoadStyle can therefore use it right after changing StyleName.
QString TFBEdit::StyleFileName() const
{
    return ExpandToNativePath(QStringLiteral("{styledir}\\") + StyleName + QStringLiteral(".data"));
}

// The default stands in for a missing file or key only. A key that is present but empty returns
// empty text, which callers must expect.
QString TFBEdit::StyleValue(const QString& section, const QString& key, const QString& def) const
{
    if (!StyleFile || !StyleFile->hasKey(section, key))
        return def;
    return StyleFile->text(section, key);
}

// The file's own options, cover setting and page counts are read first, then the project's
// overrides are laid over StyleFile in memory. What reads StyleFile afterwards, such as the
// default page count, the GUI layers and RunCommonScript, sees the overrides. A "pages" of 0 asks
// for the style's default; another value is left as it is.
void TFBEdit::LoadStyle(const QString& styleName, int& pages)
{
    StyleName = styleName;
    StyleFile = std::make_unique<ini::IniFile>();
    StyleFile->load(StyleFileName());
    BookFormat.CenterZone = float(TextToFloatDef(StyleValue("options", "centerzone"), 0));
    BookFormat.BleedDistance = float(TextToFloatDef(StyleValue("options", "bleeddistance"), 0));
    bool ok = false;
    const int layout = StyleValue("options", "projectlayout").trimmed().toInt(&ok);
    // A layout that is missing, no number or outside 0 to 3 becomes 0, so the switch in
    // GetPageCount and the tests on layouts can rely on this range.
    BookFormat.ProjectLayout = std::uint8_t(ok && layout >= 0 && layout <= 3 ? layout : 0);
    // Layouts 1 and 3 are the ones without a cover, which matches the counting in GetPageCount.
    // Without a cover there is no spine either, whatever "nospine" says.
    BookFormat.NoCover = BookFormat.ProjectLayout == 1 || BookFormat.ProjectLayout == 3;
    BookFormat.NoSpine
        = StyleValue("cover", "nospine").trimmed() == QLatin1String("1") || BookFormat.NoCover;
    AllowedPageCounts.clear();
    const int count = StyleValue("pages", "count").trimmed().toInt();
    // The keys run from "0" to count - 1. A missing one still adds an empty entry, which
    // SetPageCount passes over when it looks for the smallest count.
    for (int i = 0; i < count; ++i)
        AllowedPageCounts << StyleValue("pages", QString::number(i));
    // the project's overrides of style values: "section;key;value"
    for (const THashElement& e : Controls.Elements()) {
        if (e.Name == QLatin1String("count"))
            continue;
        // An element "pages;default;24" sets "default" in section "pages" to 24. The change is
        // made in memory; the style file itself is not saved here.
        StyleFile->setText(
            GetToken(1, e.Value, u';'), GetToken(2, e.Value, u';'), GetToken(3, e.Value, u';'));
    }
    // Without a "default" the first allowed count is taken, so a list of 24 and 32 gives 24. If
    // the chosen text is no positive number the book gets 16 pages.
    if (pages == 0) {
        QString text = StyleValue("pages", "default");
        if (text.isEmpty() && !AllowedPageCounts.isEmpty())
            text = AllowedPageCounts.first();
        const int value = text.trimmed().toInt(&ok);
        if (text.isEmpty())
            DebugLog(QStringLiteral("LoadStyle: style \"%1\" lists no page counts; 16 pages")
                         .arg(styleName));
        pages = ok && value > 0 ? value : 16;
    }
    // This call is given the file's name and not StyleFile, so the overrides written above are not
    // handed to it.
    ReadMaskFrameSetting(StyleFileName(), QStringLiteral("imageobject"), QStringLiteral("frame"),
        DefaultImageProperties());
    GuiLayers().LoadFromStyle(*StyleFile);
}

// Needs LoadStyle and ReadBookFormat to have run, since the script's name and the sizes it is told
// come from them. The engine is cleared before anything else, so a style without a script, or with
// one that cannot be loaded, does not go on with the functions of the style before.
void TFBEdit::RunCommonScript()
{
    try {
        ScriptEngine->ClearScript();
        const QString name = StyleValue("common", "script").trimmed();
        if (name.isEmpty())
            return;
        QString file = QStringLiteral("{styledir}\\") + name;
        // The extension in the style is exchanged for ".scrp": "common.txt" loads "common.scrp". A
        // dot before the last separator belongs to a folder, so "v1.2\common" is not cut.
        const qsizetype dot = file.lastIndexOf(u'.');
        if (dot > file.lastIndexOf(u'\\'))
            file.truncate(dot);
        if (!ScriptEngine->LoadFromFile(ExpandToNativePath(file + QStringLiteral(".scrp"))))
            return;
        // The options go in first and the book's own values after them, so an option that happens
        // to be called "pagecount" cannot replace the real count.
        ScriptEngine->Properties.Assign(Options);
        ScriptEngine->Properties.SetValue(QStringLiteral("pagecount"), GetPageCount());
        ScriptEngine->Properties.SetValue(
            QStringLiteral("cover_width"), double(BookFormat.Kinds[dpCover].Width));
        ScriptEngine->Properties.SetValue(
            QStringLiteral("cover_height"), double(BookFormat.Kinds[dpCover].Height));
        ScriptEngine->Properties.SetValue(
            QStringLiteral("page_width"), double(BookFormat.Kinds[dpFirst].Width));
        ScriptEngine->Properties.SetValue(
            QStringLiteral("page_height"), double(BookFormat.Kinds[dpFirst].Height));
        ScriptEngine->Execute();
    } catch (...) {
        // a failing common script leaves the book as it is
    }
}

// With useProjectResolution a new search is made whenever the reference differs from
// PrinterResolution; without it, only when there is no reference resolution yet. With a reference
// at 600 and PrinterResolution 300, true searches again and false keeps 600. On failure ErrorText
// is set and false returned.
bool TFBEdit::SetupTextEngine(bool useProjectResolution)
{
    TReferencePrinter& reference = ReferencePrinter();
    const bool lookFor = (useProjectResolution || reference.resolution <= 0)
        && (!useProjectResolution || reference.resolution != PrinterResolution);
    if (!lookFor)
        return true;
    ReleaseReferencePrinter();
    int resolution = useProjectResolution ? PrinterResolution : 0;
    std::unique_ptr<QPrinter> device;
    QString name;
    if (FindReferencePrinter(device, name, resolution) == 0) {
        ErrorText = QStringLiteral("MsgTextEngine");
        return false;
    }
    reference.device = std::move(device);
    reference.name = name;
    reference.resolution = resolution;
    // The layout code gets 300 when the search brought no resolution, while the reference keeps
    // the value as found. A 0 there makes the next call without the project's resolution search
    // again.
    SetRtfReferenceResolution(resolution > 0 ? resolution : 300);
    return true;
}

// Each setting is a list with one field per product. GetToken counts from 1, hence ProductCode +
// 1: "150;120;200" gives 120 for ProductCode 1. A field that is no number falls back to the
// default beside its key.
void TFBEdit::ReadResolutionThresholds()
{
    auto read = [&](const char* key, int def) {
        const QString list = ReadConfigValue(QString::fromLatin1(key), QStringLiteral("engine"));
        bool ok = false;
        const int value = GetToken(ProductCode + 1, list, u';').trimmed().toInt(&ok);
        return ok ? value : def;
    };
    BadResDpi = read("badresdpi", 150);
    MinResDpi = read("minresdpi", 250);
    PrintResDpi = read("printresdpi", 300);
}

// In layouts 0 and 1 a double page counts as two pages, but the first and the last hold one each;
// layout 0 also leaves out the cover. Twelve double pages give 2 * 12 - 4 = 20 in layout 0 and 22
// in layout 1. Layouts 2 and 3 count a double page as one, giving 11 with the cover left out and
// 12 without a cover.
int TFBEdit::GetPageCount() const
{
    const int n = DoublePageCount();
    switch (BookFormat.ProjectLayout) {
    case 0:
        return 2 * n - 4;
    case 1:
        return 2 * n - 2;
    case 2:
        return n - 1;
    default:
        return n;
    }
}

// Turns the wanted count into a number of double pages to insert or delete and does that as one
// undo step. A request to shrink may end at a higher count than asked for, so callers should read
// GetPageCount afterwards.
void TFBEdit::SetPageCount(int pages)
{
    const int current = GetPageCount();
    if (pages == current)
        return;
    const int layout = BookFormat.ProjectLayout;
    const int perDoublePage = layout <= 1 ? 2 : 1;
    const bool growing = pages > current;
    // A difference that is no whole number of double pages cannot be made; shrinking never
    // goes below the smallest count the style allows, nor takes the cover, the first or the
    // last double page (the older code could empty the book).
    if ((pages - current) % perDoublePage != 0) {
        DebugLog(QStringLiteral("SetPageCount: %1 pages cannot be reached from %2")
                     .arg(pages)
                     .arg(current));
        return;
    }
    int target = pages;
    if (!growing) {
        int smallest = std::numeric_limits<int>::max();
        for (const QString& entry : AllowedPageCounts) {
            bool ok = false;
            const int value = entry.trimmed().toInt(&ok);
            if (ok && value > 0)
                smallest = std::min(smallest, value);
        }
        // In layout 0 with 20 pages, a request for 8 with 16 as the smallest allowed count gives a
        // target of 16, and two double pages go. Without a usable entry in the list this limit
        // does not apply.
        if (smallest != std::numeric_limits<int>::max())
            target = std::max(target, smallest);
        const int fixedDoublePages = layout == 0 ? 3 : layout == 2 ? 3 : 2; // cover/first/last
        const int count = DoublePageCount();
        const int removable = std::max(0, count - fixedDoublePages);
        target = std::max(target, current - removable * perDoublePage);
        if (target >= current)
            return;
    }
    const int d = std::abs(target - current) / perDoublePage;
    if (!BookFormat.NoSpine)
        ShowTipBar(QStringLiteral("spine"), 21);
    BeginUpdate();
    if (PageStrip)
        PageStrip->BeginUpdate();
    const bool undo = UndoHooks.Begin && UndoHooks.Begin(growing ? 35 : 36);
    try {
        const int count = DoublePageCount();
        // The record is made before the book changes, because form 4 copies the double pages that
        // are about to go. With 12 double pages and d = 2, growing records "11;12", the places the
        // new ones will take; shrinking records "9;10" in layouts 0 and 1, and "10;11" in the
        // others.
        if (undo && UndoHooks.Record) {
            int first, last;
            if (growing) {
                first = count - 1;
                last = count + d - 2;
            } else if (layout <= 1) {
                first = count - d - 1;
                last = count - 2;
            } else {
                first = count - d;
                last = count - 1;
            }
            UndoHooks.Record(growing ? 3 : 4, QStringLiteral("%1;%2").arg(first).arg(last));
        }
        // The count is asked anew in each pass because the pass before changed it. New double
        // pages go in front of the last one, so the last keeps its place at the end.
        for (int i = 0; i < d; ++i) {
            if (growing)
                InsertDoublePage(DoublePageCount() - 1, dpMiddle);
            else
                DeleteDoublePage(DoublePageCount() - (layout <= 1 ? 2 : 1));
        }
        if (layout >= 2)
            RelabelDoublePages();
    } catch (...) {
        // The same closing steps as on the normal way out. Without them an error would leave the
        // updates and the undo step open.
        if (PageStrip)
            PageStrip->EndUpdate(true);
        EndUpdateAndRefresh(0);
        if (undo && UndoHooks.End)
            UndoHooks.End(0);
        throw;
    }
    if (PageStrip)
        PageStrip->EndUpdate(true);
    EndUpdateAndRefresh(0);
    if (undo && UndoHooks.End)
        UndoHooks.End(0);
}

// A style need not define a hook: without a script or without the function nothing happens. The
// kind is set as a property before the call, so the function can read it there, and its result is
// dropped.
void TFBEdit::RunStyleHook(const QString& name, int doublePageKind)
{
    if (!ScriptEngine || ScriptEngine->IsEmpty())
        return;
    ScriptEngine->Properties.SetValue(QStringLiteral("doublepagetype"), doublePageKind);
    if (!ScriptEngine->HasFunction(name))
        return;
    QVariant result;
    ScriptEngine->CallScriptFunction(name, result);
}

// A plain name gets the folder in front, a name with a separator stays as it is, and a script call
// is replaced by its result, which then follows the same two rules. If "{script:Pick()}" returns
// "blue" and the token is "{cover}", the answer is "{cover}\blue".
QString TFBEdit::ResolveTemplateName(
    const QString& value, const QString& folderToken, bool rightPage)
{
    QString name = value;
    const QString prefix = QStringLiteral("{script:");
    const qsizetype at = name.indexOf(prefix, 0, Qt::CaseInsensitive);
    if (at >= 0) {
        // "{script:Call(...)}": the call between the prefix and the closing brace; a value
        // too short for both, or without the brace, calls nothing
        QString call;
        // The prefix has 8 characters, so a value needs at least 10 to hold a call; "{script:}"
        // has 9 and calls nothing. A prefix found further inside the value also ends in an empty
        // name.
        if (name.size() > prefix.size() + 1 && name.endsWith(u'}') && at == 0)
            call = name.mid(prefix.size(), name.size() - prefix.size() - 1);
        name.clear();
        if (!call.isEmpty() && ScriptEngine && !ScriptEngine->IsEmpty()) {
            ScriptEngine->Properties.SetValue(QStringLiteral("doublepagepart"), rightPage ? 1 : 0);
            QVariant result;
            ScriptEngine->CallScriptFunction(call, result);
            name = result.toString();
        }
    }
    // An empty name stays empty, so that "no template" does not turn into the bare folder.
    if (!name.isEmpty() && !name.contains(u'\\') && !name.contains(u'/'))
        name = folderToken + u'\\' + name;
    return name;
}

} // namespace albumen
