#pragma once

#include "document/objects/FBObjectTypes.h"

#include <QString>
#include <memory>
#include <vector>

namespace albumen {

class TFBDoublePage;
class TFBEdit;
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

    TFBObjectIni* FindObjectById(const QString& id) const;
    int CountObjectsOfKind(int kind) const;

    // x offset of this page inside its double page, millimetres.
    double GetOffsetX() const;
};

} // namespace albumen
