#pragma once

// The object properties panel of the right panel: one tab per kind of page object, only the
// selected object's tab shown, each control sending one command to the document.

#include "controls/QuietTeardown.h"
#include "foundation/ui/MessageDialogs.h"

#include <QFrame>
#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace albumen {

class TFBCalendariumObject;
class TFBEdit;
class TFBImageObject;
class TFBLayoutObject;
class TFBSpineObject;
class TFBTextObject;
class TJvxSliderSpinEdit;
class TLanguageSource;
class TZTClipart;
class TZTColorButton2;
class TZTDropDownButton;
class TZTDropDownButtonEx;
class TZTFontComboBox;
class TZTLibBrowser;
class TZTFileStream;
struct TZTAutoFillData;
struct TZTLibBrowserItem;

// The calendar languages of the calendar tab, as Windows locale identifiers, in the order
// of the language text "TxtCalLanguage".
inline constexpr int CalendarLanguageCount = 18;
extern const std::uint16_t CalendarLanguageIds[CalendarLanguageCount];

// The simple-text record "font;size;style;align;#RRGGBB;text" of the text tab. A size
// below 1 (or no number) sends the object's current size instead.
QString SimpleTextRecord(const QString& font, const QString& size, int style, int alignment,
    std::uint32_t rgb, const QString& text, int currentSize);
// The alpha the spine's opacity control shows (A x 100 / 255 rounded) and the alpha byte a
// shown value gives back (value x 255 div 100).
int SpineAlphaPercent(std::uint32_t argb);
std::uint8_t SpineAlphaByte(int percent);
// The calendar's set-up text "cal_year=...|cal_month=...|cal_language=<HEX>".
QString CalendarSetupText(const QString& year, int month, int languageId);
// The names a style's [maskframe] list gives that may name an effect file: no folders,
// no "..".
bool IsPlainEffectName(const QString& name);
// The size of a calendar style thumbnail for a drawing of the size: fitted into 96 x 48 and,
// when lower than 48, scaled up to a height of 48.
QSize CalendarThumbSize(double width, double height);
// The drawing's size scaled to cover the box (the calendar style button's picture).
QSize CalendarButtonPictureSize(double width, double height, const QSize& box);
// A picture of the size filled with a white and #CCCCCC checkerboard of the cell size.
QImage CheckerBoard(const QSize& size, int cell);

class TfmTools : public QFrame {
    Q_OBJECT
public:
    explicit TfmTools(QWidget* parent = nullptr);
    ~TfmTools() override;

    void Initialize();
    void ProjectLoaded();
    void LanguageChanged();
    void SaveSettings();
    void UpdateFromSelection();
    // True when the panel handled the key (Backspace clears the selected object,
    // Ctrl+Backspace takes a photo's mask or frame off).
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Opens the editor of the selected object (a double-click on it); for a calendar a set
    // flag opens the special dates, else the style editor.
    void EditSelectedObject(int mode);

    // The click handlers of the tabs, by the control's tag.
    void ImageClick(int tag);
    void BackgroundClick(int tag);
    void TextClick(int tag);
    // `spinState` is the opacity control's state for Tag 2 (1 before, 3 during, 2 after a
    // spin, 4 Enter, 0 a typed change), or -1 for the exit from the control.
    void SpineClick(int tag, int spinState = 0);
    void CalendariumClick(int tag);
    // The key filters of the text and spine tabs: true when the key was taken.
    bool cbTextSizeKeyPress(int key, const QString& typed);
    bool editTextQuickKeyPress(int key);
    bool seditSpineAlphaKeyPress(int key);
    void editTextQuickChange();

    // Text of the frame's language section.
    QString Text(const QString& key) const;

    QTabWidget* PageControl = nullptr;
    QWidget* tsImage = nullptr;
    QWidget* tsText = nullptr;
    QWidget* tsBackground = nullptr;
    QWidget* tsSpine = nullptr;
    QWidget* tsCalendarium = nullptr;
    QLabel* NoTools = nullptr;

    QLabel* labImageRotateMirror = nullptr;
    QLabel* labImageOptimize = nullptr;
    QLabel* labImageMaskFrame = nullptr;
    QToolButton* sbtImageRotateLeft = nullptr;
    QToolButton* sbtImageRotate180 = nullptr;
    QToolButton* sbtImageRotateRight = nullptr;
    QToolButton* sbtImageMirrorH = nullptr;
    QToolButton* sbtImageMirrorV = nullptr;
    QToolButton* sbtImageFit = nullptr;
    QToolButton* sbtImageLighten = nullptr;
    QToolButton* sbtImageDarken = nullptr;
    QToolButton* sbtImageSharpenP = nullptr;
    QToolButton* sbtImageSharpenM = nullptr;
    QToolButton* sbtImageOptimize = nullptr;
    TZTDropDownButtonEx* sbtImageMaskFrame = nullptr;
    QPushButton* btImageEdit = nullptr;
    QPushButton* btImageClear = nullptr;
    QMenu* MaskFramePopup = nullptr;

    QToolButton* sbtBackgroundMirrorH = nullptr;
    QToolButton* sbtBackgroundMirrorV = nullptr;
    QPushButton* btBackgroundClear = nullptr;

    QToolButton* sbtTextAlignTop = nullptr;
    QToolButton* sbtTextAlignMiddle = nullptr;
    QToolButton* sbtTextAlignBottom = nullptr;
    QLineEdit* editTextQuick = nullptr;
    TZTFontComboBox* cbTextFont = nullptr;
    QComboBox* cbTextSize = nullptr;
    QToolButton* sbtTextBold = nullptr;
    QToolButton* sbtTextItalic = nullptr;
    QToolButton* sbtTextUnderline = nullptr;
    QToolButton* sbtTextLeft = nullptr;
    QToolButton* sbtTextCenter = nullptr;
    QToolButton* sbtTextRight = nullptr;
    TZTColorButton2* sbtTextColor = nullptr;
    QPushButton* btTextEdit = nullptr;
    QPushButton* btTextClear = nullptr;

    QCheckBox* chkbSpineColor = nullptr;
    TZTColorButton2* sbtSpineColor = nullptr;
    TJvxSliderSpinEdit* seditSpineAlpha = nullptr;
    QPushButton* btSpineEdit = nullptr;
    QPushButton* btSpineClear = nullptr;

    QComboBox* cbCalYear = nullptr;
    QComboBox* cbCalMonth = nullptr;
    QComboBox* cbCalLanguage = nullptr;
    TZTDropDownButton* sbtCalStyle = nullptr;
    QPushButton* btCalEdit = nullptr;
    QPushButton* btCalDate = nullptr;

    // Seams of the windows the panel opens; the defaults show the real ones, tests answer.
    // The picker's modal drop-down: true when an item was chosen.
    std::function<bool(
        TZTLibBrowser& picker, QWidget* button, const QPoint& point, int columns, int rows)>
        RunPicker;
    // The program's message box: the modal result.
    std::function<int(const QString& text, int type, TMsgDlgButtons buttons)> AskUser;
    // The style editor: true on OK with the style text to apply.
    std::function<bool(const QString& caption, TZTClipart& document, QString& style)>
        EditCalendarStyle;
    // The special-dates editor on a table: true on OK.
    std::function<bool(const QString& table)> EditSpecialDates;
    // The auto-fill run of the mask-frame popup (by default under the progress window).
    std::function<bool(TFBEdit& document, TZTAutoFillData& request)> RunMaskFrameFill;

    // The picture the mask-frame button shows (null for none) and the calendar style
    // button's picture.
    const QImage& MaskFramePicture() const { return m_maskFramePicture; }
    const QImage& CalendarStylePicture() const { return m_calendarStylePicture; }
    // Builds the auto-fill request of popup item 257 (this double page) or 258 (the book).
    bool BuildMaskFrameRequest(int tag, TZTAutoFillData& request) const;
    // Paints the thumbnail of a calendar style entry (the picker's OnItem).
    void CalendarStyleThumb(TZTLibBrowserItem& item, TZTFileStream& stream);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Raises the update counter for a scope, also when the scope is left by an exception,
    // so that events fired while controls are set are ignored.
    class UpdateGuard {
    public:
        explicit UpdateGuard(int& counter) : counter_(counter) { ++counter_; }
        ~UpdateGuard() { --counter_; }
        UpdateGuard(const UpdateGuard&) = delete;
        UpdateGuard& operator=(const UpdateGuard&) = delete;

    private:
        int& counter_;
    };

    // The main window's document while a book is open, else null.
    TFBEdit* Document() const;
    // The selected object of the open book, or none.
    TFBLayoutObject* selectedObject() const;
    void buildImageTab();
    void buildBackgroundTab();
    void buildTextTab();
    void buildSpineTab();
    void buildCalendarTab();
    void buildPopup();
    void installEditorSeams();
    void initializeTabs();
    QToolButton* speedButton(QWidget* tab, const char* name, int tag, bool checkable);
    QPushButton* pushButton(QWidget* tab, const char* name, int tag);
    void applyCaptions();
    void showTab(QWidget* tab);
    void showNoTools();
    void updateImageStates();
    void updateSpineStates();
    void fillText(TFBTextObject& text);
    void fillSpine(TFBSpineObject& spine);
    void fillCalendar(TFBCalendariumObject& calendar);
    void updateMaskFramePicture(TFBImageObject* photo);
    void updateCalendarStylePicture();
    void chooseMaskFrame(TFBImageObject& photo);
    void applyMaskFrameToMany(int tag);
    void chooseCalendarStyle();
    void sendCalendarSetup();
    void flushSpineAlpha();
    void setupFonts();
    void placeDateButtons();
    bool backgroundEditable(bool& mirrorAllowed) const;
    std::uint32_t spineColorWithAlpha(std::uint32_t rgb) const;

    int FUpdateCount = 0;
    TLanguageSource* m_language = nullptr;
    QImage m_maskFramePicture;
    QImage m_calendarStylePicture;
    // The copy of the calendar's drawing the style thumbnails are drawn from.
    std::unique_ptr<TZTClipart> m_thumbDocument;
    // An opacity typed or stepped without a spin: the colour before it, sent on Enter/exit.
    bool m_alphaPending = false;
    std::uint32_t m_alphaOriginal = 0;
    bool m_spinning = false;
    QuietTeardown m_quietTeardown{this}; // the last member: see its header
};

} // namespace albumen
