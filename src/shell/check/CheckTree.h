#pragma once

// The problem list of the pre-order check, built from a plain snapshot of the book so that
// it can be worked out (and tested) without a window or a view.

#include "document/objects/FBObjectTypes.h"

#include <QString>
#include <functional>
#include <vector>

namespace albumen {

class TFBEdit;
class TFBLayoutObject;
class TFBObjectIni;

struct TCheckObject {
    std::uint8_t Kind = otNone;
    TFBWarningStates Warnings;
    TFBObjectIni* Record = nullptr; // identity only: the tree never reads through it
};

struct TCheckDoublePage {
    int Index = 0;
    std::uint8_t Kind = 2; // dpMiddle
    bool SinglePage = false;
    QString Caption;
    std::vector<TCheckObject> FirstPage; // the left page, or the only one
    std::vector<TCheckObject> SecondPage;
};

// Mode 4 holds one double page with the target object alone on its first page; mode 3
// only the target double page; the other modes every double page in order.
struct TCheckSnapshot {
    std::vector<TCheckDoublePage> DoublePages;
};

struct TCheckNode {
    QString Caption;
    QString Description;
    int DoublePage = -1;
    int Image = -1;
    TFBObjectIni* Object = nullptr;
    bool Problem = false; // a row below a top node
};

struct TCheckTree {
    std::vector<TCheckNode> Nodes; // top nodes, each followed by its rows
    bool Critical = false;
    // Index of the first problem row, -1 without any.
    int FirstProblem() const;
};

// The language texts the tree takes its captions from.
struct TCheckTexts {
    QString Warnings; // "TxtWarnings": field N captions problem N
    QString Objects; // "TxtObjects": field kind + 1 captions an object node in mode 4
    std::function<QString(int problem)> Error; // "TxtError<N>"
};

// The problem number, image and critical flag of a warning; false when it is not listed.
struct TCheckProblem {
    int Number = 0;
    int Image = -1;
    bool Critical = false;
};
bool ProblemOf(TFBWarningState warning, std::uint8_t kind, TCheckProblem& problem);

TCheckTree BuildErrorTree(const TCheckSnapshot& book, int mode, const TCheckTexts& texts);

// The snapshot of the book for a mode. Mode 3 checks the double page of the target (the
// current one without a target), mode 4 the target object (nothing without one).
TCheckSnapshot SnapshotBook(const TFBEdit& book, int mode, const TFBLayoutObject* target);

} // namespace albumen
