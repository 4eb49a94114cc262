/*
 * Maps the codes of page-object kinds to functions that create their layers, and holds the
 * captions and the warning picture the objects share. RegisterObjectKinds fills the table and
 * reads the captions if none were set yet; lookups return copies of rows and fall back on the
 * otNone row. Table, captions and picture are function-local statics built at first use, so a
 * class may be installed before registration runs.
 */
#include "document/objects/FBObjectKinds.h"
#include "document/objects/PageTitles.h"

#include "document/objects/FBBackgroundObject.h"
#include "document/objects/FBCalendariumObject.h"
#include "document/objects/FBClipartObject.h"
#include "document/objects/FBDynamicObject.h"
#include "document/objects/FBImageObject.h"
#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBSpineObject.h"
#include "document/objects/FBTextObject.h"
#include "foundation/ui/Language.h"

#include <array>

// Stands outside the namespace because Qt does not allow Q_INIT_RESOURCE inside one.
static void initDocumentResources()
{
    Q_INIT_RESOURCE(document);
}

namespace albumen {

namespace {

std::array<TFBObjectInfo, ObjectKindCount>& registry()
{
    static std::array<TFBObjectInfo, ObjectKindCount> rows = [] {
        std::array<TFBObjectInfo, ObjectKindCount> r;
        // Only the otNone row starts with its own number. The others hold 0 until
        // SetObjectKindEntry writes them, so Index alone does not tell an unfilled row from
        // otBackground.
        for (int i = 0; i < ObjectKindCount; ++i)
            r[std::size_t(i)].Index = std::uint8_t(i == otNone ? otNone : 0);
        return r;
    }();
    return rows;
}

struct Captions {
    QString image, text, dynamic, pageTitles, singlePage, imageNotShown, backgroundNotShown;
    // True once captions were read or set directly; RegisterObjectKinds then leaves them alone, so
    // captions installed beforehand survive it.
    bool set = false;
};

Captions& captions()
{
    static Captions c;
    return c;
}

} // namespace

void SetObjectKindEntry(int index, TFBLayoutObjectClass objectClass, const QString& code)
{
    if (index < 0 || index >= ObjectKindCount)
        return;
    TFBObjectInfo& row = registry()[std::size_t(index)];
    row.Code = code;
    row.Index = std::uint8_t(index);
    row.Class = objectClass;
}

// Refuses otNone, so that this call cannot give the fallback row a class. Passing nullptr for a
// registered kind makes the next RegisterObjectKinds pick the built-in class again.
void SetObjectKindClass(int index, TFBLayoutObjectClass objectClass)
{
    if (index >= 0 && index < ObjectKindCount && index != otNone)
        registry()[std::size_t(index)].Class = objectClass;
}

TFBObjectInfo FindObjectInfo(const QString& code)
{
    const auto& rows = registry();
    if (code.isEmpty())
        return rows[otNone];
    for (const TFBObjectInfo& row : rows)
        if (!row.Code.isEmpty() && row.Code == code)
            return row;
    // Also the answer for any code before the first row is filled, since all codes are empty then.
    return rows[otNone];
}

TFBObjectInfo ObjectInfo(int index)
{
    if (index < 0 || index >= ObjectKindCount)
        return registry()[otNone];
    return registry()[std::size_t(index)];
}

void RegisterObjectKinds()
{
    // Kinds keep the class a kind module installed; rows still without one get the base,
    // which shows the object's outline and caption but no content.
    auto classOf = [](int index) {
        // Read while the arguments of SetObjectKindEntry are evaluated, so before that call
        // overwrites the row. A second registration finds the classes of the first and writes them
        // back unchanged.
        TFBLayoutObjectClass c = registry()[std::size_t(index)].Class;
        if (c)
            return c;
        if (index == otImage)
            return &CreateLayoutObject<TFBImageObject>;
        if (index == otBackground)
            return &CreateLayoutObject<TFBBackgroundObject>;
        if (index == otText)
            return &CreateLayoutObject<TFBTextObject>;
        if (index == otSpine)
            return &CreateLayoutObject<TFBSpineObject>;
        if (index == otDynamic)
            return &CreateLayoutObject<TFBDynamicObject>;
        if (index == otClipart)
            return &CreateLayoutObject<TFBClipartObject>;
        if (index == otCalendarium)
            return &CreateLayoutObject<TFBCalendariumObject>;
        return &CreateLayoutObject<TFBLayoutObject>;
    };
    SetObjectKindEntry(otNone, nullptr, QString());
    SetObjectKindEntry(otBackground, classOf(otBackground), QStringLiteral("bgd"));
    SetObjectKindEntry(otImage, classOf(otImage), QStringLiteral("img"));
    SetObjectKindEntry(otText, classOf(otText), QStringLiteral("txt"));
    SetObjectKindEntry(otSpine, classOf(otSpine), QStringLiteral("spi"));
    SetObjectKindEntry(otClipart, classOf(otClipart), QStringLiteral("clp"));
    SetObjectKindEntry(otCalendarium, classOf(otCalendarium), QStringLiteral("cal"));
    SetObjectKindEntry(otDynamic, classOf(otDynamic), QStringLiteral("dyn"));
    // The result is dropped; the call loads the static picture now instead of at its first use.
    WarningSprite();
    if (!captions().set)
        UpdateObjectCaptions();
}

const QImage& WarningSprite()
{
    static const QImage sprite = [] {
        // Must come before the QImage is built, which looks its path up among the registered
        // resources. A picture that fails to load stays null for the whole run.
        initDocumentResources();
        QImage image(QStringLiteral(":/document/PB_WARNING.png"));
        return image.convertToFormat(QImage::Format_ARGB32);
    }();
    return sprite;
}

QString ImageCaption()
{
    return captions().image;
}
QString ImageNotShownCaption()
{
    if (!captions().imageNotShown.isEmpty())
        return captions().imageNotShown;
    return QStringLiteral("This photo cannot be shown: its file is damaged or missing");
}
QString BackgroundNotShownCaption()
{
    if (!captions().backgroundNotShown.isEmpty())
        return captions().backgroundNotShown;
    return QStringLiteral("This background cannot be shown: its picture is damaged or missing");
}
QString TextCaption()
{
    return captions().text;
}
QString DynamicCaption()
{
    return captions().dynamic;
}
QString PageTitles()
{
    return captions().pageTitles;
}
QString SinglePageTitle()
{
    if (!captions().singlePage.isEmpty())
        return captions().singlePage;
    // Sections count from 0, so this is the tenth title of the list; a shorter list gives an empty
    // string.
    return captions().pageTitles.section(u';', 9, 9);
}

void UpdateObjectCaptions()
{
    // Parent of the source, so leaving the function deletes the source as well.
    QObject owner;
    auto* source = new TLanguageSource(&owner);
    source->SetReadLanguageFromIni(true);
    source->SetSectionName(QStringLiteral("FBOBJECTS"));
    source->Loaded();
    Captions& c = captions();
    c.image = source->GetText(QStringLiteral("TxtImageDragDrop"));
    c.text = source->GetText(QStringLiteral("TxtTextDbl"));
    c.dynamic = CustomString(QStringLiteral("TxtDynObj"));
    c.pageTitles = source->GetText(QStringLiteral("TxtCaptions")) + QLatin1Char(';')
        + CustomString(QStringLiteral("CustomPageTitles"));
    const QString single = source->GetText(QStringLiteral("TxtPage"));
    // A text starting with $ERROR counts as missing and is stored empty, which makes the getter
    // use its fallback.
    c.singlePage = single.startsWith(QLatin1String("$ERROR")) ? QString() : single;
    const QString notShown = source->GetText(QStringLiteral("TxtImageNotShown"));
    c.imageNotShown = notShown.startsWith(QLatin1String("$ERROR")) ? QString() : notShown;
    const QString background = source->GetText(QStringLiteral("TxtBackgroundNotShown"));
    c.backgroundNotShown = background.startsWith(QLatin1String("$ERROR")) ? QString() : background;
    c.set = true;
}

void SetObjectCaptions(
    const QString& image, const QString& text, const QString& dynamic, const QString& pageTitles)
{
    // The three empty braces clear the single-page title and both not-shown texts, so their
    // getters return to the fallbacks. SetSinglePageTitle therefore has to follow this call.
    captions() = {image, text, dynamic, pageTitles, {}, {}, {}, true};
}

// Does not mark the captions as set, so a title given before the first RegisterObjectKinds is
// replaced when that reads the language source.
void SetSinglePageTitle(const QString& title)
{
    captions().singlePage = title;
}

} // namespace albumen
