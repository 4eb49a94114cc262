#pragma once

#include "document/objects/FBObjectTypes.h"

#include <QRect>
#include <QString>
#include <memory>
#include <vector>

namespace albumen {

namespace ini {
class IniFile;
}
class ImageView;
class TFBDoublePage;
class TFBEdit;
class TFBLayoutObject;
class TFBObjectIni;

// One page of a double page with the key stores of its objects (owned, in creation
// order; drawing order comes from each object's `index` key).
class TFBSinglePage {
public:
    static constexpr std::uint8_t SideLeft = 3;
    static constexpr std::uint8_t SideRight = 4;

    TFBSinglePage(TFBEdit* editor, std::uint8_t side, TFBDoublePage* doublePage);
    ~TFBSinglePage();
    TFBSinglePage(const TFBSinglePage&) = delete;
    TFBSinglePage& operator=(const TFBSinglePage&) = delete;

    std::uint8_t Side = SideLeft;
    QString Template;
    QString DefaultTemplate;
    TFBEdit* Editor = nullptr;
    float Height = 0;
    std::vector<std::unique_ptr<TFBObjectIni>> Objects;
    TFBDoublePage* DoublePage = nullptr;
    std::uint8_t Spans = 0;
    TFBPageOptions StyleOptions = 0;
    TFBPageOptions Options = 0;
    float Width = 0;

    bool IsRight() const { return Side == SideRight; }

    // Takes a key store into the list (and sets its page).
    TFBObjectIni* Append(std::unique_ptr<TFBObjectIni> keyStore);
    // Takes a key store out of the list without freeing it; none when it is not here.
    std::unique_ptr<TFBObjectIni> Take(TFBObjectIni* keyStore);
    int IndexOf(const TFBObjectIni* keyStore) const;

    // Frees every key store; with DeleteObjectFiles their files go first.
    enum ClearFlag : int { FreeList = 1, DeleteObjectFiles = 2 };
    void Clear(int flags);

    TFBLayoutObject* GetBackground() const;
    TFBObjectIni* FindFilledObject(int kind, int count) const;
    TFBObjectIni* FindObjectById(const QString& id) const;
    // The first key store whose `position` has exactly this centre.
    TFBObjectIni* FindObjectAt(double x, double y) const;
    bool ListObjectIds(int kind, QString& list) const;
    int CountObjectsOfKind(int kind) const;
    // Removes the key store (and its layer) from the page and frees it; its files stay.
    void RemoveObject(TFBObjectIni* keyStore);
    void RemoveLayoutObject(TFBLayoutObject* layer);
    void CreateLayers(ImageView& image, std::uint8_t mode);
    // Adds the objects of an object file ([common] type "object") to the page.
    TFBLayoutObject* AddObjectsFromFile(const QString& fileName);

    // x offset of this page inside its double page, millimetres.
    double GetOffsetX() const;
    // The part of the view's page rectangle that belongs to this page.
    void GetScreenRect(const TFBLayoutObject* layer, QRect& rect) const;
    int GetWidthPixels() const;
    int GetHeightPixels() const;
    int GetPageNumber() const;
    int GetStoragePageNumber() const;
    QString GetLayoutSignature() const;
    bool HasWarnings(std::uint16_t ignoreMask) const;
    void ReadPageOptions();
    void ApplyTemplateOptions(const QString& templateFile);
    bool UsesImage(const QString& fileName) const;

    void LoadObjects(const ini::IniFile& file, const QString& prefix);
    void SaveObjects(ini::IniFile& file, const QString& prefix);
    void SaveToUndo(ini::IniFile& file, const QString& folder, const QString& prefix);
    void LoadFromUndo(const ini::IniFile& file, const QString& folder, const QString& prefix);
};

} // namespace albumen
