#pragma once

#include "foundation/ui/LanguageFile.h"

#include <QObject>
#include <QString>

class QWidget;

namespace albumen {

// The translation component every form owns, as a child object named "LNGSource". When
// the form has been built it picks the user's language, reads the form's section of the
// language file and writes each listed text into the named property of the named widget
// (objectName = the component name); afterwards it answers text lookups by key.
//
// Component properties map onto Qt as follows: Caption is a window's title, a button's,
// label's or action's text, a group box's or menu's title, or a tab page's tab text; Hint
// is the tool tip (a "|" separates the status tip); Text, Items, Lines and ShortCut go to
// the text, the item list, the plain text and the key sequence. Any other name is looked
// up among the Qt properties of the widget, ignoring case.
class TLanguageSource : public QObject {
    Q_OBJECT
public:
    explicit TLanguageSource(QObject* owner);

    // Creates the form's component with the language taken from the user settings and
    // applies it at once: the usual call at the end of a form's constructor.
    static TLanguageSource* Attach(QObject* form);
    // The component of a form, or none.
    static TLanguageSource* Of(const QObject* form);
    // Two controls whose texts name directions of the book ("first" and "last", "previous"
    // and "next") while what they do follows the reading direction: in a right-to-left
    // language the buttons and menu items do what their partner names, so each takes its
    // partner's caption and hint (tool tip and status text) from the language file. Set
    // before the texts are applied.
    static void SetReadingPartners(QObject* a, QObject* b);

    // Called once the owner is built: reads the language from the settings when asked to
    // and applies it.
    void Loaded();

    bool DefaultLanguageFile() const { return m_defaultLanguageFile; }
    void SetDefaultLanguageFile(bool value) { m_defaultLanguageFile = value; }
    QString Language() const { return m_language; }
    void SetLanguage(const QString& language);
    bool LanguageChange() const { return m_languageChange; }
    void SetLanguageChange(bool value) { m_languageChange = value; }
    QString LanguageFile() const { return m_languageFile; }
    void SetLanguageFile(const QString& fileName);
    bool ReadLanguageFromIni() const { return m_readLanguageFromIni; }
    void SetReadLanguageFromIni(bool value);
    QString SectionName() const { return m_sectionName; }
    const TLanguageItems& SectionItems() const { return m_sectionItems; }
    QStringList Languages() const { return m_languages; }
    const TLanguageInfo& LanguageInfo() const { return *m_info; }

    void SetSectionName(const QString& name);
    bool AddSection(const QString& name);
    bool MergeLanguageFile(const QString& fileName);

    QString GetText(const QString& key) const;
    QByteArray GetAnsiText(const QString& key) const;
    QString GetTextDef(const QString& key, const QString& fallbackKey) const;

    bool IsChineseLanguage() const;
    bool IsRightToLeftLanguage() const;
    // The named language is in the file's list and, when asked, its code page can be
    // converted here.
    bool IsLanguageAvailable(const QString& name, bool checkCodePage) const;
    void ReloadLanguage();

    // Mirrors the horizontal positions of children placed without a layout (layouts
    // follow the layout direction by themselves). A container whose dynamic property
    // kNoMirrorProperty (ZTCommonUtilities.h) is true is left alone.
    static void MirrorControls(QWidget* container, bool recursive);

    // Applies one item "component-property=value" to the owner; false when skipped.
    bool ApplyItem(const TLanguageItem& item);

    // The settings file [common] `language` is read from, and the default language file:
    // the environment's once it is set up, else the program file's ".ini" and ".lng".
    static QString SettingsFileName();
    static QString DefaultLanguageFileName();

private:
    void readLanguageList();
    bool readSection(const QString& name, const QString& fileName, bool clearFirst);
    void activateLanguage();
    void applySection();
    void applyReadingOrder();
    QString languageFromIni() const;
    const TLanguageItem* findItem(const QString& key) const;

    bool m_defaultLanguageFile = true;
    bool m_languageChange = true;
    bool m_readLanguageFromIni = false;
    bool m_loading = true;
    bool m_languageSet = false;
    bool m_rightToLeftApplied = false;
    QString m_language;
    QString m_languageFile;
    QString m_sectionName;
    QStringList m_languages;
    const TLanguageInfo* m_info;
    TLanguageItems m_sectionItems;
};

QByteArray LoadLngText(
    const QString& fileName, const QString& language, const QString& section, const QString& key);
QString LoadLngTextW(
    const QString& fileName, const QString& language, const QString& section, const QString& key);

// The text of a key in the [CustomStrings] section of the edition's `{customlng}` file in
// the current language.
QString CustomString(const QString& key);

// The text of a key in a section of the interface language file, in the user's interface
// language (for code that has no form of its own to attach a language source to).
QString LanguageText(const QString& section, const QString& key);

} // namespace albumen
