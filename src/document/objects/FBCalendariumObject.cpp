#include "document/objects/FBCalendariumObject.h"

#include "document/objects/FBObjectIni.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/QtTranslations.h"
#include "imaging/script/ZTScript.h"
#include "imaging/vector/ZTSvgImage.h"

#include <QDate>

namespace albumen {

TFBCalendariumObject::TFBCalendariumObject(
    TFBEdit* edit, std::uint8_t displayMode, LayerCollection* layers, TFBObjectIni* keyStore)
    : TFBClipartObjectBase(edit, displayMode, layers, keyStore)
{
    using namespace LayoutObjectState;
    // 0x0400 has no name of its own; calendars carry it and nothing here changes it.
    SetState(TFBLayoutObjectStates(
        losSelectable | losSuperFixedPosition | losFixedSize | losNoCutCopy | 0x0400));
    // The book's calendar command restyles calendars through this hook; a book has calendar
    // layers to restyle only once one was made, so the first one installs it.
    if (edit && !edit->SetCalendarStyle)
        edit->SetCalendarStyle = [](TFBLayoutObject& object, const QString& style) {
            if (auto* calendar = dynamic_cast<TFBCalendariumObject*>(&object))
                calendar->SetCalendarStyle(style);
        };
}

bool TFBCalendariumObject::LoadFromIni(const QString& argument)
{
    // A calendar placed by a layout template has no files yet; its drawing belongs in the
    // project folder under its id like every calendar's.
    if (TFBObjectIni* keys = KeyStore();
        keys && !keys->Id.isEmpty() && keys->GetValue("data").isEmpty())
        keys->SetValueAnsi("data", QStringLiteral("{home}\\") + keys->Id);
    return loadDrawing(argument, QStringLiteral("reconfig"));
}

void TFBCalendariumObject::BuildDrawing()
{
    TZTClipart& document = Document();
    TFBEdit* edit = Edit();
    // The book's calendar style wins; without one a rebuilt calendar keeps its own.
    const bool bookStyle = edit && edit->Options.IndexOf(QStringLiteral("$cal_style")) >= 0;
    const QString style = bookStyle ? edit->Options.GetValue(QStringLiteral("$cal_style"))
                                    : document.GetStyleText();
    QString source = KeyStore()->GetValueUtf8("source");
    if (source.isEmpty())
        source = QString::fromLatin1(DefaultCalendarSource);
    // Only calendars run their drawing's scripts, on the book's engine: a clip-art's
    // placeholders stay empty rather than calling a style script that does not know them.
    if (edit && edit->ScriptEngine) {
        document.SetScriptEngine(edit->ScriptEngine);
        const TFBSinglePage* page = KeyStore()->Page;
        const int index = page ? edit->IndexOfDoublePage(page->DoublePage) : -1;
        // Booleans go to the scripts as 1 and 0, as the book's other properties do.
        edit->ScriptEngine->Properties.SetValue(QStringLiteral("doublepageindex"), index);
        edit->ScriptEngine->Properties.SetValue(
            QStringLiteral("doublepagepart"), page && page->IsRight() ? 1 : 0);
        edit->ScriptEngine->SetDateLocale(LocaleOfLanguageId(CalendarLanguage(edit->Options)));
    }
    document.LoadFromFile(ExpandToNativePath(source));
    document.SetStyleText(style);
    saveDrawing();
}

void TFBCalendariumObject::saveDrawing()
{
    const QString clipart = ClipartFileName();
    if (clipart.isEmpty())
        return;
    Document().SaveToFile(clipart);
    Document().SaveCompactToFile(CacheFileName());
}

void TFBCalendariumObject::SetCalendarStyle(const QString& text)
{
    try {
        Document().SetStyleText(GetToken(2, text, u'|'));
        saveDrawing();
    } catch (...) {
    }
    Changed();
}

quint32 CalendarLanguage(const TZTHashList& options)
{
    bool ok = false;
    const uint chosen = options.GetValue(QStringLiteral("cal_language")).trimmed().toUInt(&ok, 16);
    return ok && chosen > 0 ? chosen : InterfaceLanguageId();
}

int CalendarYear(const TZTHashList& options)
{
    // As the calendar scripts read it: a year below 1 is none.
    const int year = options.GetValue(QStringLiteral("cal_year")).trimmed().toInt();
    return year >= 1 ? year : QDate::currentDate().year();
}

} // namespace albumen
