#pragma once

#include "document/objects/FBObjectTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>

namespace albumen {

namespace ini {
class IniFile;
}
class ImageView;
class TFBEdit;
class TFBLayoutObject;
class TFBSinglePage;

// The key store of one page object: the key=value lines of its section of the project
// description with its kind, id, page, warnings and the workspace layer that shows it.
// It is the object's persistent identity; layers come and go with navigation.
//
// Lines are bytes: values mix UTF-8 (photo sources, format strings) and ANSI texts, and
// each is decoded only where its meaning says how (GetValueUtf8 / GetValueAnsi). A key
// ends at the first "=" of a line; the value is all the rest, "=" included.
//
// A key store cannot be copied, and destroying one deletes no file: removing an object's
// files is the explicit DeleteFiles of delete, cut, clear-page and undo.
class TFBObjectIni {
public:
    // An empty key store. An empty or invalid id is replaced by a fresh one; an index of
    // 0 or more is written as `index`.
    TFBObjectIni(
        TFBEdit* edit, const QString& id, std::uint8_t kind, int index, TFBSinglePage* page);
    ~TFBObjectIni(); // frees the linked layer, deletes nothing
    TFBObjectIni(const TFBObjectIni&) = delete;
    TFBObjectIni& operator=(const TFBObjectIni&) = delete;

    // A key store filled from one section of an ini file. The section name's fields give
    // the kind code and the id by the file's [common] `type`: "object" (field 1, fresh
    // id), "clipboard" (field 2, fresh id), else a project description (fields 2 and 3).
    // An id that could not name files safely is replaced by a fresh one.
    static std::unique_ptr<TFBObjectIni> CreateFromSection(TFBEdit* edit,
        const QString& sectionName, const ini::IniFile& file, int index, TFBSinglePage* page);

    TFBEdit* Edit = nullptr;
    QString Id;
    TFBLayoutObject* Layer = nullptr; // the linked layer (display modes 0 and 4)
    std::uint8_t Kind = otNone;
    TFBSinglePage* Page = nullptr;
    QList<QByteArray> Lines; // "key=value"
    TFBWarningStates Warnings;

    // The kind code written into section names; for a code the registry does not know,
    // the code as read, so such sections survive a round trip.
    QString KindCode() const;
    void SetUnknownKindCode(const QString& code) { unknownCode_ = code; }

    // -- lines ----------------------------------------------------------------------------
    // The value of the first line whose key matches ignoring case; empty when none.
    QByteArray GetValue(QByteArrayView key) const;
    bool HasKey(QByteArrayView key) const;
    QString GetValueUtf8(QByteArrayView key) const { return QString::fromUtf8(GetValue(key)); }
    QString GetValueAnsi(QByteArrayView key) const;
    // Numbers read locale-independently ("," or "."); the default when empty or unreadable.
    int GetInt(QByteArrayView key, int defaultValue = 0) const;
    double GetFloat(QByteArrayView key, double defaultValue = 0) const;
    // Replaces the first line whose key matches (keys are written in lower case), or
    // appends one.
    void SetValue(QByteArrayView key, const QByteArray& value);
    void SetValue(QByteArrayView key, const char* value) { SetValue(key, QByteArray(value)); }
    void SetValue(QByteArrayView key, qint64 value);
    void SetValue(QByteArrayView key, int value) { SetValue(key, qint64(value)); }
    // A number with "." and no group separators, whatever the user's locale.
    void SetFloat(QByteArrayView key, double value);
    void SetValueUtf8(QByteArrayView key, const QString& value) { SetValue(key, value.toUtf8()); }
    void SetValueAnsi(QByteArrayView key, const QString& value);
    void DeleteKey(QByteArrayView key);

    // -- warnings -------------------------------------------------------------------------
    // Writes `warning` only when the set changes.
    void SetWarnings(TFBWarningStates warnings);
    void UpdateDataWarnings();
    // Whether the picture, text or drawing that `data` names is there.
    bool DataFilesExist() const;
    // The files of the project folder the object's content needs and the folder lacks
    // (native paths): the picture, text or drawing its `data` names in the folder, and a
    // photo's settings once they were written. A file waiting for room counts as there.
    QStringList MissingContentFiles() const;
    // The missing content files the book on disk has (TFBEdit::MissingFromBook): lost from
    // the working folder since the book was opened, whatever undo, redo or paste made this
    // key store anew since. Without an edit, every missing file.
    QStringList LostContentFiles() const;

    // -- layer -----------------------------------------------------------------------------
    // Creates the kind's layer on the view (none for a kind without a class) and links it
    // in display modes 0 and 4. The view updates again even when the kind's constructor
    // fails; the failure is passed on.
    TFBLayoutObject* CreateLayer(ImageView& view, std::uint8_t displayMode);
    void FreeLayer();
    void CopyContent();
    void PasteContent();

    // -- files and sections --------------------------------------------------------------
    // The object's files in the project folder, by listing it (never a glob).
    QStringList ObjectFiles() const;
    // Deletes the object's files and clears the warnings: the explicit removal step.
    void DeleteFiles();
    // Writes the section "<prefix>;<kind code>;<id or idOverride>". Mode 0 every line;
    // 2 every line and `offset` = the page's x offset; 1 only `type` and `position`, x
    // moved by xShift when that is above 0. Failures are logged and raised again.
    void SaveToFile(ini::IniFile& file, const QString& pagePrefix, double xShift, int mode,
        const QString& idOverride = QString());
    // SaveToFile, then copies the object's files into the target folder (native path).
    void SaveWithFiles(
        ini::IniFile& file, const QString& targetFolder, const QString& pagePrefix, int mode);
    void LoadFromFile(const ini::IniFile& file, const QString& sourceFolder,
        const QString& pagePrefix, const QString& loadArgument);
    // Replaces the lines with section S of the file and takes the files of the section's
    // old id over from the source folder (native path) under this id. When source and
    // target are the same files nothing is deleted or copied.
    void LoadSection(const QString& sectionName, const ini::IniFile& file,
        const QString& loadArgument, const QString& sourceFolder);

    // -- files that wait for room ----------------------------------------------------------
    // "{home}\<id><extension>" as a native path.
    QString ObjectFileName(const QString& extension) const;
    // Keeps the contents of an object file that could not be written (a full disk) and tells
    // the document: the object goes on showing them, and the next save of the book writes
    // them first, so an edit is never lost unseen.
    void KeepUnwrittenFile(const QString& extension, const QByteArray& bytes);
    void ForgetUnwrittenFile(const QString& extension);
    // The kept contents of the file of that extension; null when none wait.
    const QByteArray* UnwrittenFile(const QString& extension) const;
    // Writes the kept contents; false while one still cannot be written.
    bool WriteUnwrittenFiles();

    // -- geometry and pages ------------------------------------------------------------------
    // Maps `position` from a page of the old size to one of the new size (nothing for a
    // size of 0 or less).
    void ScalePosition(double oldWidth, double oldHeight, double newWidth, double newHeight);
    // Moves the key store between the two pages of its double page; its layer keeps its
    // place on the double page.
    void MoveToPage(TFBSinglePage* from, TFBSinglePage* to);
    // Puts the key store on the page of its double page that holds its centre.
    void UpdatePage(double xShift);

    // A fresh id no object of the book uses.
    static QString FreshId(const TFBEdit* edit);

    // True for the keys whose values are UTF-8 (a photo's or a clip-art's `source`, the file
    // name in `data` of a photo or a background): a Unicode file holds them as the text they
    // spell, not as bytes taken through the code page.
    bool IsUtf8Key(QByteArrayView key) const;

private:
    qsizetype findLine(QByteArrayView key) const;
    // The section's lines in the form the key store holds them, each value by its meaning.
    void ReadLines(const ini::IniFile& file, const QString& sectionName);
    QString unknownCode_;
    std::map<QString, QByteArray> unwrittenFiles_; // by extension
};

// The fields of a section name "prefix;code;id" (missing fields are empty).
QString SectionField(const QString& sectionName, int field);

} // namespace albumen
