// The commands that change what pages and objects show: cover, background and layout
// templates, photos as backgrounds, the photo, text and spine commands of the object tools,
// and the calendars of a book set up through the style script.

#include "document/content/ContentInternal.h"
#include "document/content/FBTemplates.h"
#include "document/objects/FBBackgroundObject.h"
#include "document/objects/FBCalendariumObject.h"
#include "document/objects/FBImageObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBSpineObject.h"
#include "document/objects/FBTextObject.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/project/FBUndoStep.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/Progress.h"
#include "imaging/script/ZTScript.h"
#include "platform/imageview/ImageView.h"
#include "platform/ini/IniFile.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <cmath>
#include <optional>

namespace albumen {

namespace {

// Carries out the editing commands that change what pages and objects show. A command first
// settles its target, which is the page or object passed in or, for many commands, the one under
// the mouse or the selected one. It then opens a TFBUndoStep and records the affected double page
// or objects before anything is changed, because the record must hold the old state. View and
// thumbnail are refreshed after the change. Calendar commands reach their objects through
// ForEachObject, which walks the book double page by double page. The commands share the
// controller's state: CurrentIndex, Selected, HoverObject and Busy.
constexpr std::uint8_t kAllChanges = 0xFF;

// The hourglass while a template is applied (only where there is a screen).
struct TWaitCursor {
    // The cast gives null when there is no application object or only a QCoreApplication, and then
    // no cursor is touched. The result is kept in shown so that the destructor restores exactly
    // what was set. Qt stacks override cursors, so the nested use in ApplyBackgroundItem stays
    // balanced.
    TWaitCursor() : shown(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (shown)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TWaitCursor()
    {
        if (shown)
            QGuiApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor a second time for a single set.
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
    bool shown;
};

QString editText(const char* key)
{
    return LanguageText(QStringLiteral("FBEDIT"), QString::fromLatin1(key));
}

// Reads one value of the template description's "common" section, loading the file anew on each
// call. A missing file gives an empty string, so a test for "1" fails and an options number reads
// as 0.
QString commonOf(const QString& file, const char* key)
{
    const QString native = TemplateDescriptionFile(file);
    if (!QFileInfo::exists(native))
        return {};
    ini::IniFile description;
    description.load(native);
    return description.text(QStringLiteral("common"), QString::fromLatin1(key)).trimmed();
}

// Null when there is no object, when it has no key store, or when the key store has no page;
// callers can chain it without checks of their own.
TFBSinglePage* pageOf(const TFBLayoutObject* object)
{
    return object && object->KeyStore() ? object->KeyStore()->Page : nullptr;
}

// The double page a command on the page changes, for its undo record: the shown one when
// the page is on none.
int undoIndexOf(const TFBEdit& edit, const TFBSinglePage* page)
{
    const int index = page && page->DoublePage ? edit.IndexOfDoublePage(page->DoublePage) : -1;
    return index >= 0 ? index : edit.CurrentIndex;
}

// Back to the page template's background, also for a background without a layer.
void resetBackground(TFBSinglePage& page)
{
    // The background is looked for only at the front of Objects. If another kind stands there, the
    // page is left as it is.
    if (page.Objects.empty() || page.Objects.front()->Kind != otBackground)
        return;
    TFBObjectIni* keys = page.Objects.front().get();
    // An existing layer does the reset itself. A null Layer makes the cast null too, and the keys
    // are then rewritten by hand below.
    if (auto* layer = dynamic_cast<TFBBackgroundObject*>(keys->Layer)) {
        layer->Reset();
        return;
    }
    // The files are deleted while the keys still describe the old background. After that the keys
    // name the page's default template, and the marks for a doubled or clipped picture go.
    keys->DeleteFiles();
    keys->SetValue("type", "lib");
    keys->SetValueUtf8("data", page.DefaultTemplate);
    keys->SetValue("source", QByteArray());
    keys->SetValue("alignment", "0");
    keys->SetValue("split", "0");
    keys->DeleteKey("double");
    keys->DeleteKey("clip");
    // Keeps the page's own template name in step with the "data" key just written.
    page.Template = page.DefaultTemplate;
}

// The whole trimmed text must be a number that fits an int: " 12 " gives 12, while "12px", an
// empty text or an overflowing number gives the default.
int readInt(const QString& text, int defaultValue = 0)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

} // namespace

// ---- backgrounds, covers, layouts ------------------------------------------------------------

void TFBEdit::ApplyBackgroundToPage(const QString& item, TFBSinglePage* page)
{
    using namespace PageOption;
    // Busy is 4 during auto-fill, which must leave the background of pages with either option
    // alone. Only a page passed in is checked; one found later through the hover object or the
    // selection is not.
    if (Busy == 4 && page && (page->Options & (poNoBackgroundEdit | poNoCreativeMode)))
        return;
    const TFBTemplateItem parsed = TFBTemplateItem::Parse(item);
    const QString kind = parsed.Kind.isEmpty() ? QStringLiteral("lib") : parsed.Kind;
    const TWaitCursor wait;
    // Decides between one page and the whole double page. An image covers both pages only when
    // HoverSpecial is 1, a library template unless its description says "single" is 1, and other
    // kinds go on one page. In the double case the page argument is not used: target stays null
    // and both pages of the shown double page are changed.
    bool onePage = true;
    if (kind == QLatin1String("image"))
        onePage = HoverSpecial != 1;
    else if (kind == QLatin1String("lib"))
        onePage = commonOf(parsed.File, "single") == QLatin1String("1");
    // the given page, else the hover object's, else the selected object's
    TFBSinglePage* target = nullptr;
    if (onePage) {
        target = page ? page : pageOf(HoverObject);
        if (!target)
            target = pageOf(Selected);
    }
    BeginUpdate();
    {
        // The inner block makes the step end before the view is refreshed.
        TFBUndoStep step(*this, 2);
        if (step.Recording())
            step.Record(0, QString::number(undoIndexOf(*this, target)));
        if (onePage) {
            if (target) {
                // A background marked "double" is shared with the facing page, which would be left
                // with its half once this page gets a new one. The facing page is looked up before
                // the assignment, while the old keys can still be read, and is reset only if the
                // assignment succeeded. For a right page it is Page(0), for a left one Page(1).
                TFBSinglePage* other = nullptr;
                if (!target->Objects.empty() && target->Objects.front()->Kind == otBackground
                    && target->Objects.front()->GetValue("double").trimmed() == "1"
                    && target->DoublePage)
                    other = target->DoublePage->Page(target->IsRight() ? 0 : 1);
                if (AssignBackground(*target, item, true) && other)
                    resetBackground(*other);
            }
        } else if (TFBDoublePage* d = GetCurrentDoublePage()) {
            AssignBackground(*d->LeftPage, item, false);
            AssignBackground(*d->RightPage, item, false);
        }
    }
    EndUpdateAndRefresh(1);
    SetModified(true, kAllChanges, -1);
}

// Takes the page from the object, so the hover object and the selection play no part in the
// choice. The update and the undo step opened here enclose the same pair inside
// ApplyBackgroundToPage.
void TFBEdit::ApplyBackgroundItem(const QString& item, TFBLayoutObject* object)
{
    const TWaitCursor wait;
    BeginUpdate();
    {
        TFBUndoStep step(*this, 2);
        if (step.Recording())
            step.Record(0, QString::number(undoIndexOf(*this, pageOf(object))));
        if (TFBSinglePage* page = pageOf(object))
            ApplyBackgroundToPage(item, page);
    }
    EndUpdateAndRefresh(1);
    SetModified(true, kAllChanges, -1);
}

// Returns false when the user declines the layout question, before anything has changed, or when
// there is no page to put the cover on. Otherwise the result is that of AssignCover.
bool TFBEdit::ApplyCover(const QString& item, TFBSinglePage* page)
{
    const TFBTemplateItem parsed = TFBTemplateItem::Parse(item);
    bool keepBackground = false, keepLayout = false;
    // An item with "|" skips the notice and the question, and both keep flags stay false.
    if (!item.contains(u'|')) {
        // The fixed flag is bit 31, and a number such as 2147483648 is too large for a signed
        // 32-bit int. Read as a long long and cast, it keeps the bit; toInt would fail and give 0.
        const std::uint32_t options = std::uint32_t(commonOf(parsed.File, "options").toLongLong());
        const bool fixed = (options & 0x80000000u) != 0;
        const TFBDoublePage* current = GetCurrentDoublePage();
        const bool plainPage = current && current->GetPageOptions() == 0;
        const bool creative
            = !current || !(current->GetPageOptions() & PageOption::poNoCreativeMode);
        if (fixed && plainPage) {
            // shown while the user's settings hold a non-zero "fixedcover"; the ticked box
            // stores 0
            if (ReadUserIniInteger(QStringLiteral("messages"), QStringLiteral("fixedcover")) != 0
                && ContentDialogs.FixedCoverNotice
                && ContentDialogs.FixedCoverNotice(editText("MsgAddingFixedCover")))
                WriteUserIniValue(QStringLiteral("messages"), QStringLiteral("fixedcover"), 0);
        } else if (creative && !fixed && commonOf(CoverTemplate, "options").isEmpty()) {
            // The dialog reports its boxes as bits: 1 keeps the background, 2 keeps the layout, so
            // 3 keeps both. With no dialog installed the answer counts as OK with no box ticked,
            // and neither is kept.
            int checks = 0;
            const int result = ContentDialogs.SkipLayout ? ContentDialogs.SkipLayout(
                                   editText("MsgSkipLayout"), editText("TxtApplyCover"), checks)
                                                         : mrOk;
            // Leaving here, before the undo step is opened, means a cancelled cover adds nothing
            // to the undo list.
            if (result != mrOk)
                return false;
            keepBackground = checks & 1;
            keepLayout = checks & 2;
        }
    }
    const TWaitCursor wait;
    bool result = false;
    {
        TFBUndoStep step(*this, 1, 4);
        // Without a page the cover goes on the left page of the first double page, whichever one
        // is shown.
        TFBSinglePage* target = page;
        if (!target && !DoublePages.empty())
            target = DoublePages.front()->LeftPage.get();
        // the record holds the double page the cover goes on, which need not be the one
        // shown: an undo must bring the old cover back
        if (step.Recording())
            step.Record(0,
                QString::number(target && target->DoublePage ? IndexOfDoublePage(target->DoublePage)
                                                             : CurrentIndex));
        BeginUpdate();
        if (target) {
            // Only the target page's own background may stay selected. Any other selection is
            // dropped before AssignCover works on the page's objects.
            const TFBLayoutObject* background = target->GetBackground();
            if (!Selected || Selected != background)
                Selected = nullptr;
            result = AssignCover(*target, item, false, keepLayout, keepBackground);
            // The options are read again once the cover is in place, and then those of the cover
            // template are applied, or those of the page's default template when no cover template
            // is set.
            target->ReadPageOptions();
            target->ApplyTemplateOptions(
                CoverTemplate.isEmpty() ? target->DefaultTemplate : CoverTemplate);
            if (TFBDoublePage* d = GetCurrentDoublePage())
                d->UpdateLayoutSignature(false);
        }
        ArrangeLayers(1);
        EndUpdateAndRefresh(1);
    }
    return result;
}

void TFBEdit::ApplyLayout(const QString& item, TFBSinglePage* page)
{
    if (Busy == 4 && page && (page->Options & PageOption::poNoCreativeMode))
        return;
    const TFBTemplateItem parsed = TFBTemplateItem::Parse(item);
    const bool single = commonOf(parsed.File, "single") == QLatin1String("1");
    TFBSinglePage* target = page;
    // The hover object and the selection are asked only for a single-page layout. A double layout
    // without a page goes to the shown double page, so target stays null and the undo record falls
    // back to CurrentIndex.
    if (!target && single) {
        target = pageOf(HoverObject);
        if (!target)
            target = pageOf(Selected);
    }
    BeginUpdate();
    {
        TFBUndoStep step(*this, 3);
        // a layout dropped on a page of another double page than the one shown changes that
        // one: the record must hold it, or the undo would bring back the wrong double page
        if (step.Recording())
            step.Record(0, QString::number(undoIndexOf(*this, target)));
        // A failing layout is logged and goes no further, so the image list, the layer order and
        // the closing EndUpdateAndRefresh are still dealt with. Without that, the BeginUpdate
        // above would stay open.
        try {
            TFBDoublePage* d = GetCurrentDoublePage();
            // The page whose background may remain selected: the target, or the left page of the
            // shown double page for a double layout.
            TFBSinglePage* backgroundPage = target ? target : d ? d->LeftPage.get() : nullptr;
            if (Selected && (!backgroundPage || Selected != backgroundPage->GetBackground()))
                Selected = nullptr;
            // A page passed in always takes the layout alone, even if the template is not marked
            // single. Without one, a double template fills the shown double page, and a single one
            // goes on the page found above or, if there is none, nowhere.
            if (!single && !page) {
                if (d)
                    ApplyDoubleLayout(*d, parsed.File);
            } else if (target) {
                AssignLayout(*target, parsed.File, false);
            }
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("ApplyLayout: ") + QString::fromLocal8Bit(e.what()));
        }
        // A layout can change which photos are in use, so the list is rebuilt, also after a caught
        // exception.
        BuildImageList();
        ArrangeLayers(0);
    }
    EndUpdateAndRefresh(1);
    SetModified(true, kAllChanges, -1);
}

// ---- object commands ------------------------------------------------------------------------

void TFBEdit::BackgroundCommand(int code, const QString& data, TFBLayoutObject* background)
{
    // There is no fallback to the hover object here. Null or an object of another kind ends the
    // command before a step is opened.
    auto* target = dynamic_cast<TFBBackgroundObject*>(background);
    if (!target)
        return;
    std::vector<TFBBackgroundObject*> targets{target};
    TFBDoublePage* d = GetCurrentDoublePage();
    const bool both = target->IsDoublePage() && d;
    // A double-page background consists of one object on each page. Both must get the same change,
    // so the list is refilled from the two sides.
    if (both) {
        targets.clear();
        for (int side = 0; side < 2; ++side)
            if (auto* b = dynamic_cast<TFBBackgroundObject*>(d->Page(side)->GetBackground()))
                targets.push_back(b);
    }
    {
        TFBUndoStep step(*this, code == 0 ? 29 : 30, 6);
        if (step.Recording()) {
            // When both sides change, the record holds the whole double page; otherwise the single
            // object, by its id, is enough.
            if (both)
                step.Record(0, QString::number(CurrentIndex));
            else
                step.Record(2, target->KeyStore()->Id);
        }
        for (TFBBackgroundObject* b : targets) {
            if (code == 0)
                b->Reset();
            else if (code == 2)
                b->Mirror(readInt(data));
        }
        UpdateThumbnail();
        if (View())
            View()->Changed();
    }
    // A reset can take a photo out of use, which mirroring cannot, so only the reset rebuilds the
    // image list.
    if (code == 0)
        BuildImageList();
}

void TFBEdit::ImageCommand(int code, const QString& data, TFBLayoutObject* object)
{
    // Also protects the undoKinds lookup below, which has exactly 13 entries.
    if (code < 0 || code > 12)
        return;
    // The hover object stands in only when no object is passed. A passed object that is not an
    // image gives null and does not fall back.
    auto* image = dynamic_cast<TFBImageObject*>(object ? object : HoverObject);
    // Indexed by the command code: code 4 gives undo kind 18 and code 11 gives 22. The 0 at codes
    // 3 and 8 means no undo step. A new code needs an entry here and a wider range check above.
    static constexpr int undoKinds[13] = {15, 16, 17, 0, 18, 19, 20, 21, 0, 23, 24, 22, 25};
    {
        // the refresh and tip codes begin no step, so they end none either
        std::optional<TFBUndoStep> step;
        if (undoKinds[code] > 0)
            step.emplace(*this, undoKinds[code]);
        if (step && step->Recording()) {
            // Code 1 adds an object and code 7 changes two, so the record of a single object would
            // not do and the double page is recorded.
            if (code == 1 || code == 7)
                step->Record(0, QString::number(CurrentIndex));
            else if (image && image->KeyStore())
                step->Record(2, image->KeyStore()->Id);
        }
        switch (code) {
        case 0:
            if (image)
                image->AssignFile(data);
            break;
        case 1:
            // The data must end in four numbers, each after a "|"; otherwise no photo is added.
            // They are split off from the right, so "a|b.jpg|10|20|30|40" places the photo
            // "a|b.jpg".
            AddPlacedPhoto(*this, data);
            break;
        case 2:
            if (image)
                image->Clear(true);
            break;
        case 3:
            if (image)
                image->Reload();
            break;
        case 4:
            if (image)
                image->Rotate(readInt(data));
            break;
        case 5:
            if (image)
                image->Mirror(readInt(data));
            break;
        case 6:
            if (image)
                image->SetFitWhole(readInt(data) != 0);
            break;
        case 7: {
            // The swap is between the object passed in and the hover object. Without a passed
            // object both are the same, and nothing is swapped.
            auto* other = dynamic_cast<TFBImageObject*>(HoverObject);
            if (image && other && other != image)
                image->SwapImages(*other);
            break;
        }
        case 8:
            if (image)
                image->ShowWarningTip();
            break;
        case 9:
            if (image)
                image->SetBrightness(readInt(data));
            break;
        case 10:
            if (image)
                image->SetSharpness(readInt(data));
            break;
        case 11:
            if (image)
                image->SetAutoCorrection(readInt(data));
            break;
        case 12:
            // a record's address does not travel as text: callers use the typed form
            DebugLog(QStringLiteral("ImageCommand 12 needs the mask-and-frame record"));
            break;
        }
    }
    // Showing the tip changes nothing in the document, so it must not mark it as modified.
    if (code == 8)
        return;
    if (View())
        View()->Changed();
    UpdateThumbnail();
    SetModified(true, kAllChanges, -1);
}

// The typed form for the mask and frame. Other codes go to the text form with an empty string, so
// a rotation sent this way arrives as 0.
void TFBEdit::ImageCommand(int code, const TMaskFrameData& maskFrame, TFBLayoutObject* object)
{
    if (code != 12) {
        ImageCommand(code, QString(), object);
        return;
    }
    auto* image = dynamic_cast<TFBImageObject*>(object ? object : HoverObject);
    {
        TFBUndoStep step(*this, 25);
        if (step.Recording() && image && image->KeyStore())
            step.Record(2, image->KeyStore()->Id);
        if (image)
            image->SetMaskFrame(maskFrame);
    }
    if (View())
        View()->Changed();
    UpdateThumbnail();
    SetModified(true, kAllChanges, -1);
}

void TFBEdit::TextCommand(int code, const QString& text, TFBLayoutObject* object)
{
    auto* target = dynamic_cast<TFBTextObject*>(object ? object : HoverObject);
    if (!target)
        return;
    // This code and the tip below return before the step is opened, so they leave no trace in the
    // undo list.
    if (code == 1)
        return;
    if (code == 3) {
        target->ShowWarningTip();
        return;
    }
    const int undoKind = code == 0 ? 26 : code == 2 ? 27 : 28;
    // The step lasts to the end of the method, so the thumbnail and view updates run inside it.
    TFBUndoStep step(*this, undoKind, 6);
    if (step.Recording() && target->KeyStore())
        step.Record(2, target->KeyStore()->Id);
    switch (code) {
    case 0:
        target->ResetText();
        break;
    case 2:
        target->SetAlignment(readInt(text, 1));
        break;
    case 4: {
        // Starts from the object's present style, so whatever the five fields do not cover is
        // kept. An unreadable size becomes 24, style 0 and alignment 1.
        TZTSimpleText style = target->SimpleStyle();
        style.fontName = GetToken(1, text, u';');
        style.size = readInt(GetToken(2, text, u';'), 24);
        style.style = readInt(GetToken(3, text, u';'), 0);
        style.alignment = readInt(GetToken(4, text, u';'), 1);
        // 0x1FFFFFFF marks a missing or unreadable colour; it lies above the 24-bit range, so no
        // plain RGB value can equal it. It becomes an invalid QColor, while 0x336699 becomes
        // 0xFF336699 with full opacity.
        const std::uint32_t rgb = HexToColor32(GetToken(5, text, u';'), 0x1FFFFFFF);
        style.color = rgb == 0x1FFFFFFF ? QColor() : QColor::fromRgb(QRgb(rgb | 0xFF000000u));
        // the text is everything after the fifth ";", its own ";" included
        qsizetype at = 0;
        // Each round moves to just behind the next ";". For "A;12;0;1;0;x;y" the position goes 2,
        // 5, 7, 9, 11, and the text is "x;y". With fewer than five separators it ends at -1 and
        // the text is empty.
        for (int i = 0; i < 5 && at >= 0; ++i) {
            at = text.indexOf(u';', at);
            if (at >= 0)
                ++at;
        }
        target->SetSimpleStyle(style);
        target->AssignText(at >= 0 ? text.mid(at) : QString(), QStringLiteral("simple"));
        break;
    }
    case 5:
        // Rich text is passed on whole, with no fields split off, so its own semicolons do no
        // harm.
        target->AssignText(text, QStringLiteral("rtf"));
        break;
    default:
        break;
    }
    UpdateThumbnail();
    if (View())
        View()->Changed();
}

void TFBEdit::SpineCommand(int code, const QString& data, TFBLayoutObject* object)
{
    auto* target = dynamic_cast<TFBSpineObject*>(object ? object : HoverObject);
    // Codes 1 and 3 do nothing for a spine and end here, before a step is opened.
    if (!target || code == 1 || code == 3)
        return;
    const int undoKind = code == 0 ? 31 : code == 2 ? 33 : 32;
    TFBUndoStep step(*this, undoKind, 6);
    if (step.Recording() && target->KeyStore())
        step.Record(2, target->KeyStore()->Id);
    // the spine lays itself out once, after all its changes
    target->BeginUpdate();
    switch (code) {
    case 0:
        target->ResetText();
        break;
    case 2:
        // The data is "type;colour". Unlike in the text command, the marker for an unreadable
        // colour is handed to the spine as it is.
        target->SetType(GetToken(1, data, u';'));
        target->SetColor(HexToColor32(GetToken(2, data, u';'), 0x1FFFFFFF));
        break;
    case 4:
        target->AssignText(data);
        break;
    default:
        break;
    }
    // Must come before the thumbnail, which would otherwise be drawn while the spine's layout is
    // still held back.
    target->EndUpdate();
    UpdateThumbnail();
    if (View())
        View()->Changed();
}

// ---- calendars ------------------------------------------------------------------------------

void TFBEdit::CalendarCommand(int code, const QString& data)
{
    // Collects the ids of the calendars on all double pages, each followed by ";". With no
    // calendar in the book it stays empty, and the walks below visit nothing.
    QString ids;
    ListObjectsOfKind(otCalendarium, ids);
    {
        // One step records all the calendars together, so a single undo takes back the whole
        // command.
        TFBUndoStep step(*this, 40);
        if (step.Recording())
            step.Record(7, ids);
        const QString caption = editText("TxtCalendarium");
        const QString text = editText("TxtApplyCalendarium");
        if (code == 0) {
            // Cleared first so that no option of an earlier setup survives when the new string
            // does not mention it.
            Options.Clear();
            Options.SetAsString(data);
            if (ScriptEngine) {
                // The script gets the new options and its optional CalendarInit runs once, before
                // the first calendar reloads itself with them.
                ScriptEngine->Properties.Assign(Options);
                if (ScriptEngine->HasFunction(QStringLiteral("CalendarInit"))) {
                    QVariant result;
                    ScriptEngine->CallScriptFunction(QStringLiteral("CalendarInit"), result);
                }
            }
            ForEachObject(
                ids,
                [](TFBLayoutObject& calendar, const QString&) {
                    calendar.LoadFromIni(QStringLiteral("reconfig"));
                    return true;
                },
                caption, text, data);
        } else if (code == 1) {
            ForEachObject(
                ids,
                [this](TFBLayoutObject& calendar, const QString& style) {
                    // An installed SetCalendarStyle hook takes precedence; otherwise the calendar
                    // object applies the style itself.
                    if (SetCalendarStyle)
                        SetCalendarStyle(calendar, style);
                    else if (auto* object = dynamic_cast<TFBCalendariumObject*>(&calendar))
                        object->SetCalendarStyle(style);
                    return true;
                },
                caption, text, data);
        }
    }
    if (View())
        View()->Changed();
    UpdateThumbnail();
    SetModified(true, kAllChanges, -1);
}

// Runs the action on each listed object, showing its double page first, and puts page, selection
// and Busy back afterwards. The action gets the object's layer and the data, and returns false to
// stop the walk.
void TFBEdit::ForEachObject(const QString& ids, const TFBObjectAction& action,
    const QString& caption, const QString& text, const QString& data)
{
    BeginUpdate();
    SaveSelection(3);
    const int current = CurrentIndex;
    if (InstallPaintStages && View())
        InstallPaintStages(*View(), 3);
    if (PageStrip)
        PageStrip->BeginUpdate();
    // The old value is put back as the last act of Finish, so the return to the former page and
    // the closing refresh still run with Busy at 5.
    const int busy = Busy;
    Busy = 5;
    auto progress = [&](int percent) {
        if (ContentDialogs.Progress)
            ContentDialogs.Progress(caption, text, percent);
    };
    // Restores everything from its destructor, so it also runs when the action stops the walk or
    // throws. Destructors are noexcept by default: an exception leaving run would end the program.
    struct Finish {
        std::function<void()> run;
        ~Finish() { run(); }
    } finish{[&] {
        progress(-1);
        if (InstallPaintStages && View())
            InstallPaintStages(*View(), 1);
        // The former page must be shown again before the selection is restored. Nothing is
        // navigated if the walk never left it or if no page was shown.
        if (CurrentIndex != current && current >= 0)
            Navigate(current, true);
        RestoreSelection();
        if (PageStrip)
            PageStrip->EndUpdate(true);
        EndUpdateAndRefresh(0);
        Busy = busy;
    }};
    progress(0);
    // The list from ListObjectsOfKind ends in ";". Skipping empty parts makes "7;9;" two entries,
    // not three, which keeps the percentages right.
    const QStringList list = ids.split(u';', Qt::SkipEmptyParts);
    int done = 0;
    for (const QString& id : list) {
        // An id that is not found, or whose page is on no double page, is passed over but still
        // counts towards the progress.
        TFBObjectIni* keys = FindObjectById(id.trimmed());
        if (keys && keys->Page && keys->Page->DoublePage) {
            const int index = IndexOfDoublePage(keys->Page->DoublePage);
            // Objects of one double page follow each other in the list, so the page is changed
            // only once for all of them.
            if (index != CurrentIndex)
                Navigate(index, false);
            if (keys->Layer && !action(*keys->Layer, data))
                break;
            // Drawn anew while this double page is still the shown one. When the action stops the
            // walk, this is not reached for that object.
            keys->Page->DoublePage->GetThumbnail(true);
        }
        ++done;
        // With three objects the steps are 33, 67 and 100. Halves go to the even number in the
        // default rounding mode, so one of eight shows 12.
        progress(int(std::nearbyint(done * 100.0 / list.size())));
        // Lets pending events be handled between two objects. No object pointer is carried across
        // this call, since the next one is looked up by its id.
        if (ProcessMessages)
            ProcessMessages();
    }
}

} // namespace albumen
