#pragma once

// The text collections of the text editor's side panel: the program's collection, a
// dBASE table in a password ZIP with entries in two categories and groups, and the
// user's own collection of texts stored under titles.

#include "platform/dbf/DbaseTable.h"

#include <QByteArray>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

namespace albumen {

// The record every node of the collection tree carries.
struct TCollectionNode {
    int entryFlag = -1; // 0 for entries, -1 for roots and groups
    int record = -1; // record number in its table (entries)
    int image = -1; // 14 + category, 16 for the user root
    int kind = 0; // category, 0 for program entries, 999 for the user root and entries
    QString caption;
};
inline constexpr int kUserCollectionKind = 999;

QTreeWidgetItem* AddCollectionNode(
    QTreeWidget& tree, QTreeWidgetItem* parent, const TCollectionNode& node);
TCollectionNode CollectionNodeOf(const QTreeWidgetItem* item);
void SetCollectionNodeCaption(QTreeWidgetItem* item, const QString& caption);

// The caption of a program entry from its RTF: category 0 the text after the first
// "fs20" up to the first "\line" after it, trimmed and cut to 20 characters, then "...";
// category 1 the text between the first "fs32" and the first "\b0\fs20".
QString CollectionEntryCaption(int category, const QByteArray& rtf);

// One category of the program collection: no node when it has no record, else its root,
// a group wherever the section differs from the previous record's, and the entries.
// Sections are 8-bit text in the configured default code page.
void LoadCollectionCategory(
    QTreeWidget& tree, dbf::DbaseTable& table, int category, const QString& caption);
// The user root and one entry per record; titles are UTF-8.
QTreeWidgetItem* LoadUserCollection(
    QTreeWidget& tree, dbf::DbaseTable& table, const QString& caption);
// Sorts every level by caption and puts the user root after the last top-level node.
void SortCollectionTree(QTreeWidget& tree, QTreeWidgetItem* userRoot);
// Leaves show when the filter is empty or occurs in their caption, both in Unicode lower
// case; a node with children shows when one of its children shows.
void FilterTextTree(QTreeWidget& tree, const QString& filter);

// Extracts only "text.dbf" and "text.dbt" of the program collection into the folder, each
// through a temporary file and a rename. Entries are taken by their exact stored names,
// so no entry can write outside the folder. False when either is missing or unreadable.
bool ExtractTextDatabase(const QString& archive, const QString& folder, const QString& password);
// The password the program collection is packed with.
QString TextDatabasePassword();

// Title field of the user collection: 64 characters of UTF-8 in 254 bytes.
inline constexpr int kUserTitleCharacters = 64;
inline constexpr int kUserTitleBytes = 254;
// The title as it is stored: UTF-8, cut at a character boundary so that it fits.
QByteArray UserTitleKey(const QString& title);
// One Unicode case fold, the same for the title dialog and the table.
QString FoldTitle(const QString& title);
// The record number whose title equals the given one ignoring case, or 0.
int LocateUserTitle(dbf::DbaseTable& table, const QString& title);
// Stores the text under the title, over the record with the same title (ignoring case)
// when there is one; the record number, and whether an old record was replaced. The
// table is saved (through temporary files).
int StoreUserText(
    dbf::DbaseTable& table, const QString& title, const QByteArray& rtf, bool& replaced);
// Deletes the record and saves the table.
void DeleteUserTextRecord(dbf::DbaseTable& table, int record);
// The fields of an empty user collection.
std::vector<dbf::FieldDefinition> UserCollectionFields();

} // namespace albumen
