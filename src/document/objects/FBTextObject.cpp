/*
 * Holds the text box object and the text helpers it shares with the spine. LoadFromIni fills the
 * kind, style and text from the key store and the text file; AssignText is the way back, storing a
 * new text and its keys and then laying it out. The layout is kept in FLayout and reused while
 * PictureValid is set, so a change to the text or box size has to clear that flag. Paint asks
 * UpdateLayout for the current layout, scales its picture to the screen and draws it rotated and
 * clipped.
 */
#include "document/objects/FBTextObject.h"

#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "document/objects/ObjectHelpers.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/text/Format.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/Language.h"
#include "platform/files/FolderNames.h"
#include "platform/files/SafeFileWriter.h"
#include "platform/imageview/ImageView.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>

#include <cmath>

namespace albumen {

namespace {

const QString KindSimple = QStringLiteral("simple");
const QString KindRtf = QStringLiteral("rtf");

QColor colorFromBgr(std::uint32_t bgr)
{
    // The lowest byte is red: 0x00FF8000 gives red 0, green 128, blue 255. The "#RRGGBB" texts of
    // the simpletext key have the opposite order.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// "#RRGGBB"; an invalid colour (none) is written as black.
QString colorText(const QColor& color)
{
    const QColor c = color.isValid() ? color : QColor(Qt::black);
    return QStringLiteral("#%1%2%3")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// The keys a style script's result carries besides `text`.
bool isResultKey(QByteArrayView key)
{
    // Only these names end a text value in ScriptResultText. A key missing here would be taken as
    // part of the text before it.
    static const char* const keys[] = {"text", "type", "font", "size", "style", "color",
        "alignment", "align", "data", "value", "name"};
    for (const char* k : keys)
        if (key.compare(QByteArrayView(k), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

QString ObjectLanguageText(const QString& name, const QString& fallback)
{
    QObject owner;
    auto* source = new TLanguageSource(&owner);
    // The section and the read mode are set before Loaded, and GetText is asked only after it.
    source->SetReadLanguageFromIni(true);
    source->SetSectionName(QStringLiteral("FBOBJECTS"));
    source->Loaded();
    const QString text = source->GetText(name);
    // An empty text, the name itself or an "$ERROR" text counts as not found.
    return text.isEmpty() || text == name || text.startsWith(QLatin1String("$ERROR")) ? fallback
                                                                                      : text;
}

QString ObjectTextFileName(const TFBObjectIni* keys)
{
    return ObjectFileInHome(keys ? keys->Id : QString(), QStringLiteral(".text"));
}

namespace {

QByteArray objectTextBytes(const QString& text)
{
    // The length is given because it must count just the two mark bytes. "ab" becomes FF FE 61 00
    // 62 00; a character outside the basic plane takes two UTF-16 units and so four bytes.
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
}

} // namespace

bool StoreObjectText(TFBObjectIni* keys, const QString& text)
{
    if (!keys)
        return false;
    const QString extension = QStringLiteral(".text");
    // Dropped before anything is written: StoredObjectText prefers a waiting text to the file, so
    // an older one left here would hide the new text.
    keys->ForgetUnwrittenFile(extension);
    if (text.isEmpty()) {
        RemoveFile(ObjectTextFileName(keys));
        return true;
    }
    const QByteArray bytes = objectTextBytes(text);
    if (SafeFileWriter::writeFile(ObjectTextFileName(keys), bytes))
        return true;
    keys->KeepUnwrittenFile(extension, bytes);
    return false;
}

QString StoredObjectText(const TFBObjectIni* keys)
{
    // The kept bytes have the file's form, so the two mark bytes are skipped: six bytes give (6 -
    // 2) / 2 = 2 characters. The caller must pass a key store; null is not handled here.
    if (const QByteArray* kept = keys->UnwrittenFile(QStringLiteral(".text")))
        return QString(
            reinterpret_cast<const QChar*>(kept->constData() + 2), (kept->size() - 2) / 2);
    return ReadTextData(keys->GetValue("data"));
}

void ReadEditorKey(const QString& value, qint64& keyboardLayout, int& editorColor)
{
    // Each field falls back on its own: ";5" gives layout -1 and colour 5, and an empty value
    // gives -1 and 0.
    bool ok = false;
    const qint64 layout = GetToken(1, value, u';').trimmed().toLongLong(&ok);
    keyboardLayout = ok ? layout : -1;
    const int color = GetToken(2, value, u';').trimmed().toInt(&ok);
    editorColor = ok ? color : 0;
}

QByteArray EditorKeyValue(qint64 keyboardLayout, int editorColor)
{
    // Layout -1 is written as an empty field, which ReadEditorKey turns back into -1.
    const QByteArray layout
        = keyboardLayout == -1 ? QByteArray() : QByteArray::number(keyboardLayout);
    return layout + ';' + QByteArray::number(editorColor);
}

TZTSimpleText DefaultSimpleText()
{
    const TFBTextDefaults d = ReadTextDefaults();
    TZTSimpleText style;
    style.fontName = d.fontName;
    style.size = d.size;
    style.style = d.style;
    style.color = colorFromBgr(d.color);
    style.alignment = d.alignment;
    return style;
}

QByteArray SimpleTextToRtf(const QString& text, const TZTSimpleText& style)
{
    QByteArray rtf;
    const bool rtl = RightToLeftLayout();
    int alignment = style.alignment;
    // Only the sides swap, 0 to 2 and 2 to 0; the centre, 1, stays.
    if (rtl && (alignment == 0 || alignment == 2))
        alignment = 2 - alignment; // the page's sides swap in a right-to-left text
    PlainTextToRtf(text, style.fontName, int(std::lround(style.size)), rtf, rtl, alignment,
        style.color, style.style);
    return rtf;
}

// Works in two passes: the first collects the start of each item with a known key, the second cuts
// out the value of the first "text" item. In "text=a;b;size=12" the starts are 0 and 9, because
// the ";" before "b" is followed by "b;size", which is no key. The value runs from 5 up to 8 and
// is "a;b".
bool ScriptResultText(const QByteArray& result, QByteArray& text)
{
    // items start at the beginning and after every ";" that a known key and "=" follow
    QList<qsizetype> starts;
    // Gives all that stands between the position and the next "=", trimmed, as a view into the
    // result without a copy. It is empty when no "=" follows.
    auto keyAt = [&](qsizetype at) -> QByteArrayView {
        const qsizetype equals = result.indexOf('=', at);
        if (equals < 0)
            return {};
        return QByteArrayView(result).sliced(at, equals - at).trimmed();
    };
    for (qsizetype i = 0; i <= result.size(); ++i) {
        if (i == 0 || result[i - 1] == ';') {
            const QByteArrayView key = keyAt(i);
            if (!key.isEmpty() && isResultKey(key))
                starts.append(i);
        }
    }
    for (qsizetype n = 0; n < starts.size(); ++n) {
        const qsizetype at = starts[n];
        if (keyAt(at).compare("text", Qt::CaseInsensitive) != 0)
            continue;
        const qsizetype valueStart = result.indexOf('=', at) + 1;
        // One less than the next start leaves out the ";" that separates the items.
        const qsizetype end = n + 1 < starts.size() ? starts[n + 1] - 1 : result.size();
        text = result.mid(valueStart, end - valueStart);
        return true;
    }
    return false;
}

TFBTextObject::TFBTextObject(
    TFBEdit* edit, std::uint8_t displayMode, LayerCollection* layers, TFBObjectIni* keyStore)
    : TFBLayoutObject(edit, displayMode, layers, keyStore),
      FSimpleText(DefaultSimpleText())
{
}

TFBTextObject::~TFBTextObject()
{
    RTFDataFree(FLayout);
}

QString TFBTextObject::TextFileName() const
{
    return ObjectTextFileName(KeyStore());
}

// ---- keys ------------------------------------------------------------------------------------

void TFBTextObject::MakeDataLocal()
{
    TFBObjectIni* keys = KeyStore();
    if (!keys)
        return;
    // The old multiline key is turned into the type before the default is set, and it wins over a
    // type already stored. It is deleted at the end, so a later call cannot override the type
    // again.
    if (keys->GetValue("multiline") == "1")
        keys->SetValue("type", "rtf");
    if (keys->GetValue("type").isEmpty())
        keys->SetValue("type", "simple");
    // 1 is the vertical middle, as Paint uses it.
    if (keys->GetValue("alignment").isEmpty())
        keys->SetValue("alignment", "1");
    keys->DeleteKey("multiline");
}

bool TFBTextObject::LoadFromIni(const QString& argument)
{
    if (!TFBLayoutObject::LoadFromIni(argument))
        return false;
    TFBObjectIni* keys = KeyStore();
    try {
        FKind = keys->GetValueUtf8("type");
        FAlignment = keys->GetInt("alignment", 1);
        ReadEditorKey(keys->GetValueUtf8("editor"), FKeyboardLayout, FEditorColor);
        const QString simple = keys->GetValueUtf8("simpletext");
        // A rich text leaves FSimpleText as it was. Fields that are not numbers become size 24,
        // style 0 and alignment 0.
        if (FKind == KindSimple && !simple.isEmpty()) {
            FSimpleText.fontName = GetToken(1, simple, u';');
            bool n = false;
            const double size = GetToken(2, simple, u';').trimmed().toDouble(&n);
            FSimpleText.size = n ? size : 24;
            const int style = GetToken(3, simple, u';').trimmed().toInt(&n);
            FSimpleText.style = n ? style : 0;
            const int alignment = GetToken(4, simple, u';').trimmed().toInt(&n);
            FSimpleText.alignment = n ? alignment : 0;
            const QString c = GetToken(5, simple, u';').trimmed();
            // "#FF8000" gives red 255, green 128, blue 0. The "#" is tested again below because
            // without it toUInt does not run and n still holds the result of the alignment field.
            const uint rgb = c.startsWith(u'#') ? c.mid(1).toUInt(&n, 16) : 0;
            FSimpleText.color = c.startsWith(u'#') && n && c.size() == 7
                ? QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF))
                : QColor(); // none
        }
        FText = StoredObjectText(keys);
        FEmpty = FText.isEmpty();
        // Nothing is laid out while loading; the first UpdateLayout does it.
        PictureValid = false;
        return true;
    } catch (...) {
        return false;
    }
}

void TFBTextObject::SaveToIni()
{
    TFBLayoutObject::SaveToIni();
    TFBObjectIni* keys = KeyStore();
    if (!keys)
        return;
    keys->SetValueUtf8("type", FKind);
    keys->SetValue("alignment", FAlignment);
    // The style belongs to the simple kind only. For a rich text the key is removed, so no
    // outdated style stays in the project.
    if (FKind == KindSimple) {
        keys->SetValueUtf8("simpletext",
            QStringLiteral("%1;%2;%3;%4;%5")
                .arg(FSimpleText.fontName)
                .arg(int(std::lround(FSimpleText.size)))
                .arg(FSimpleText.style)
                .arg(FSimpleText.alignment)
                .arg(colorText(FSimpleText.color)));
    } else {
        keys->DeleteKey("simpletext");
    }
    keys->SetValue("editor", EditorKeyValue(FKeyboardLayout, FEditorColor));
}

// ---- content ---------------------------------------------------------------------------------

void TFBTextObject::AssignText(const QString& text, const QString& kind)
{
    // The members are set first because SaveToIni writes FKind and UpdateLayout reads the text.
    // Clearing PictureValid forces the new layout, and UpdateLayout also sets or clears the data
    // key. The result of StoreObjectText is not needed here, since the key store keeps a text that
    // could not be written.
    FText = text;
    FKind = kind;
    FEmpty = text.isEmpty();
    PictureValid = false;
    StoreObjectText(KeyStore(), text);
    SaveToIni();
    UpdateLayout();
    Reload();
}

void TFBTextObject::SetSimpleStyle(const TZTSimpleText& style)
{
    FSimpleText = style;
    FKind = KindSimple;
    SaveToIni();
    Reload();
}

void TFBTextObject::ResetText()
{
    // The style is reset although the kind becomes rtf, because PasteContent formats pasted plain
    // text with it. The empty text removes the text file.
    FSimpleText = DefaultSimpleText();
    AssignText(QString(), KindRtf);
}

void TFBTextObject::SetAlignment(int alignment)
{
    if (alignment == FAlignment)
        return;
    // The alignment only moves the finished picture up or down in Paint, so PictureValid stays as
    // it is. The key itself is written by the next SaveToIni.
    FAlignment = alignment;
    UpdateLayout();
}

void TFBTextObject::UpdateLayout()
{
    TFBObjectIni* keys = KeyStore();
    // Does the costly layout only when the last one is outdated or has no picture; otherwise just
    // the warnings are refreshed. With a width of 0 or a failed layout PictureValid stays false,
    // and the next call tries again.
    if (!PictureValid || !FLayout.picture) {
        if (!FText.isEmpty()) {
            FLayout.kind = FKind;
            FLayout.width = float(WidthMM());
            FLayout.height = float(HeightMM());
            FLayout.text = FText;
            FLayout.simpleStyle = FSimpleText;
            PictureValid = WidthMM() > 0 && RTFDataLayout(FLayout);
            // The value carries no extension; ReadTextData adds ".text" when it reads the file.
            if (keys)
                keys->SetValueUtf8("data", QStringLiteral("{home}\\") + keys->Id);
        } else {
            // The flags are cleared with the picture, so no finding about the former text remains
            // in the layout.
            RTFDataFree(FLayout);
            FLayout.textCut = false;
            FLayout.missingGlyphs = false;
            if (keys)
                keys->SetValue("data", QByteArray());
        }
    }
    UpdateWarnings();
}

void TFBTextObject::SetText(const QByteArray& utf8Text)
{
    TFBObjectIni* keys = KeyStore();
    QByteArray value;
    // A result without a text item changes nothing.
    if (!keys || !ScriptResultText(utf8Text, value))
        return;
    // Only the file and the data key are changed. FText and the layout keep the former text until
    // LoadFromIni reads the new one.
    StoreObjectText(keys, QString::fromUtf8(value));
    keys->SetValueUtf8("data", QStringLiteral("{home}\\") + keys->Id);
}

void TFBTextObject::UpdateWarnings()
{
    TFBObjectIni* keys = KeyStore();
    // Warnings belong to the object in the workspace; offscreen copies and the other display modes
    // leave them alone.
    if (!keys || Offscreen() || DisplayMode() != dmWorkspace)
        return;
    // Starts from the present set and renews just the three warnings this class decides, so those
    // of others survive. Cut text and missing glyphs come from the layout, which is why
    // UpdateLayout calls this at its end.
    TFBWarningStates warnings = keys->Warnings;
    warnings.Exclude(wlEmpty);
    warnings.Exclude(wlTextCut);
    warnings.Exclude(wlInvalidCharacter);
    if (FText.isEmpty()) {
        warnings.Include(wlEmpty);
    } else {
        if (FLayout.textCut)
            warnings.Include(wlTextCut);
        if (FLayout.missingGlyphs)
            warnings.Include(wlInvalidCharacter);
    }
    keys->SetWarnings(warnings);
    TFBLayoutObject::UpdateWarnings();
}

QString TFBTextObject::GetHint() const
{
    static const QString fallback = QStringLiteral("Text box %.1f x %.1f mm");
    const QString pattern = ObjectLanguageText(QStringLiteral("TxtTextHint"), fallback);
    const FormatArguments args{WidthMM(), HeightMM()};
    // The pattern comes from the language file and may not fit the two numbers; the built-in one
    // is used then.
    try {
        return FormatList(pattern, args);
    } catch (...) {
        return FormatList(fallback, args);
    }
}

void TFBTextObject::CopyContent()
{
    if (FText.isEmpty())
        return;
    // Brings the layout up to date first, so that its RTF belongs to the present text.
    UpdateLayout();
    if (!FLayout.rtf.isEmpty())
        CopyRtfToClipboard(FLayout.rtf);
}

void TFBTextObject::PasteContent()
{
    // RTF is preferred to plain text when the clipboard offers both. Either way the box ends up
    // with the rtf kind, as plain text is first turned into RTF in the current simple style.
    if (ClipboardHasRtf()) {
        QStringList fonts;
        ReadConfigList(QStringLiteral("fonts"), fonts);
        const QByteArray rtf = CleanupRtfText(PasteRtfFromClipboard(), fonts);
        // Latin-1 maps each RTF byte to one character, so no byte is lost or combined.
        SetRtfText(QString::fromLatin1(rtf));
    } else if (const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
               mime && mime->hasText()) {
        SetRtfText(QString::fromLatin1(SimpleTextToRtf(mime->text(), FSimpleText)));
    }
    ShowWarningTip();
}

void TFBTextObject::SetBoundsFromHandles(
    double rotation, double height, double width, double centreY, double centreX)
{
    // The size is compared before and after the base class has applied the handles. Moving or
    // turning the box keeps the layout; only a new width or height needs another.
    const double oldWidth = WidthMM(), oldHeight = HeightMM();
    TFBLayoutObject::SetBoundsFromHandles(rotation, height, width, centreY, centreX);
    if (WidthMM() != oldWidth || HeightMM() != oldHeight)
        PictureValid = false;
}

// ---- painting -------------------------------------------------------------------------------

void TFBTextObject::Paint(Bitmap32& buffer)
{
    UpdateGeometry(false);
    // The overview shows the placeholder even for a box with text, without any layout. A preview
    // leaves an empty box blank.
    if (FEmpty || DisplayMode() == dmOverview) {
        if (DisplayMode() != dmPreview) {
            const Color32 color = HexToColor32(
                ReadConfigValue(QStringLiteral("color_text"), QStringLiteral("gui")), 0x80E3EDFFu);
            PaintPlaceholder(buffer, TextCaption(), color);
        }
        return;
    }
    UpdateLayout();
    const QRect r = GetScreenRect();
    const double w = WidthMM(), h = HeightMM();
    if (!FLayout.picture || r.width() <= 0 || r.height() <= 0 || w <= 0 || h <= 0)
        return;
    // The width alone sets the scale. A box 100 mm wide on 200 pixels has 2 pixels per millimetre,
    // and a text 30 mm high then gets a picture of 300 x 90 pixels after the oversampling.
    const double pixelsPerMM = r.width() / w;
    const double textHeight = FLayout.measuredHeight;
    // Oversampled 1.5 times and drawn with greyscale antialiasing into our own picture; no
    // desktop-wide setting is touched.
    const QSize pictureSize(
        int(std::lround(r.width() * 1.5)), int(std::lround(textHeight * pixelsPerMM * 1.5)));
    if (pictureSize.isEmpty())
        return;
    const QImage picture = FLayout.picture->toImage(pictureSize);

    // The area to draw is what the buffer, the view's paint area, the page's share and the
    // object's bounding box have in common. An empty paint area or page share sets no limit.
    QRect clip = buffer.boundsRect();
    if (ImageView* view = Collection() ? Collection()->View() : nullptr)
        if (!view->PaintRect().isEmpty())
            clip &= view->PaintRect();
    if (const TFBSinglePage* page = KeyStore() ? KeyStore()->Page : nullptr;
        page && page->DoublePage) {
        QRect allowed;
        page->DoublePage->GetObjectScreenRect(this, allowed);
        if (!allowed.isEmpty())
            clip &= allowed;
    }
    clip &= GetBoundingRect();
    if (clip.isEmpty())
        return;
    // The offset turns negative when the text is higher than the box: 30 mm of text in 20 mm gives
    // -5 centred and -10 at the bottom. The box clip below then cuts off what sticks out.
    double top = 0;
    if (FAlignment == 1)
        top = (h - textHeight) / 2;
    else if (FAlignment == 2)
        top = h - textHeight;
    const QPointF centre = QRectF(r).center();
    // Applied from left to right: the box centre moves to the origin, millimetres become pixels,
    // the box is turned, and it moves to its place on the screen. Qt turns clockwise for positive
    // angles, hence the minus sign.
    const QTransform transform = QTransform::fromTranslate(-w / 2, -h / 2)
        * QTransform::fromScale(pixelsPerMM, pixelsPerMM) * QTransform().rotate(-Rotation())
        * QTransform::fromTranslate(centre.x(), centre.y());
    PaintOnBitmapPart(buffer, clip, [&](QPainter& painter) {
        // This clip is in buffer pixels and must be set before the transform, after which
        // coordinates are millimetres of the box. The transform is combined with the one present,
        // because PaintOnBitmapPart has already shifted the painter.
        painter.setClipRect(clip);
        painter.setTransform(transform, true);
        painter.setClipRect(QRectF(0, 0, w, h), Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(0, top, w, textHeight), picture);
    });
    if (!Handles())
        PaintWarningBadge(buffer);
}

} // namespace albumen
