#include "editors/text/TextCollections.h"

#include "foundation/text/CodePage.h"
#include "platform/files/SafeFileWriter.h"
#include "platform/zip/ZipArchiveReader.h"

#include <QDir>
#include <QFile>
#include <QTreeWidget>

#include <functional>

namespace albumen {

namespace {

enum NodeRole : int {
    EntryFlagRole = Qt::UserRole + 1,
    RecordRole,
    ImageRole,
    KindRole,
};

QByteArray between(
    const QByteArray& text, const QByteArray& start, const QByteArray& end, bool& foundEnd)
{
    foundEnd = false;
    const qsizetype from = text.indexOf(start);
    if (from < 0)
        return {};
    const qsizetype begin = from + start.size();
    const qsizetype to = text.indexOf(end, begin);
    if (to < 0)
        return {};
    foundEnd = true;
    return text.mid(begin, to - begin);
}

// Groups, categories and entries are sorted alike: by caption, character codes compared.
bool captionLess(const QTreeWidgetItem* a, const QTreeWidgetItem* b)
{
    return CollectionNodeOf(a).caption < CollectionNodeOf(b).caption;
}

void sortChildren(QTreeWidgetItem* parent)
{
    QList<QTreeWidgetItem*> children = parent->takeChildren();
    std::stable_sort(children.begin(), children.end(), captionLess);
    parent->addChildren(children);
    for (QTreeWidgetItem* child : std::as_const(children))
        sortChildren(child);
}

} // namespace

QTreeWidgetItem* AddCollectionNode(
    QTreeWidget& tree, QTreeWidgetItem* parent, const TCollectionNode& node)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&tree);
    item->setData(0, EntryFlagRole, node.entryFlag);
    item->setData(0, RecordRole, node.record);
    item->setData(0, ImageRole, node.image);
    item->setData(0, KindRole, node.kind);
    item->setText(0, node.caption);
    return item;
}

TCollectionNode CollectionNodeOf(const QTreeWidgetItem* item)
{
    TCollectionNode node;
    if (!item)
        return node;
    node.entryFlag = item->data(0, EntryFlagRole).toInt();
    node.record = item->data(0, RecordRole).toInt();
    node.image = item->data(0, ImageRole).toInt();
    node.kind = item->data(0, KindRole).toInt();
    node.caption = item->text(0);
    return node;
}

void SetCollectionNodeCaption(QTreeWidgetItem* item, const QString& caption)
{
    if (item)
        item->setText(0, caption);
}

QString CollectionEntryCaption(int category, const QByteArray& rtf)
{
    bool found = false;
    if (category == 0) {
        const QString line = FromAnsi(between(rtf, "fs20", "\\line", found)).trimmed();
        return line.left(20) + QStringLiteral("...");
    }
    return FromAnsi(between(rtf, "fs32", "\\b0\\fs20", found));
}

void LoadCollectionCategory(
    QTreeWidget& tree, dbf::DbaseTable& table, int category, const QString& caption)
{
    QTreeWidgetItem* root = nullptr;
    QTreeWidgetItem* group = nullptr;
    QByteArray previous;
    for (table.First(); !table.Eof(); table.Next()) {
        if (int(table.Number("cat")) != category)
            continue;
        if (!root)
            root = AddCollectionNode(tree, nullptr, {-1, -1, 14 + category, category, caption});
        const QByteArray section = table.Bytes("section");
        if (!group || section != previous)
            group = AddCollectionNode(tree, root, {-1, -1, -1, 0, FromAnsi(section)});
        previous = section;
        AddCollectionNode(tree, group,
            {0, table.RecordNumber(), -1, 0,
                CollectionEntryCaption(category, table.Bytes("text"))});
    }
}

QTreeWidgetItem* LoadUserCollection(
    QTreeWidget& tree, dbf::DbaseTable& table, const QString& caption)
{
    QTreeWidgetItem* root
        = AddCollectionNode(tree, nullptr, {-1, -1, 16, kUserCollectionKind, caption});
    for (table.First(); !table.Eof(); table.Next())
        AddCollectionNode(tree, root,
            {0, table.RecordNumber(), -1, kUserCollectionKind,
                QString::fromUtf8(table.Bytes("section"))});
    return root;
}

void SortCollectionTree(QTreeWidget& tree, QTreeWidgetItem* userRoot)
{
    QList<QTreeWidgetItem*> top;
    while (tree.topLevelItemCount() > 0)
        top << tree.takeTopLevelItem(0);
    std::stable_sort(top.begin(), top.end(), captionLess);
    if (userRoot && top.removeOne(userRoot))
        top << userRoot;
    tree.addTopLevelItems(top);
    for (QTreeWidgetItem* item : std::as_const(top))
        sortChildren(item);
}

void FilterTextTree(QTreeWidget& tree, const QString& filter)
{
    const QString wanted = filter.toLower();
    std::function<bool(QTreeWidgetItem*)> decide = [&](QTreeWidgetItem* item) {
        bool visible = false;
        if (item->childCount() == 0) {
            visible = wanted.isEmpty() || item->text(0).toLower().contains(wanted);
        } else {
            for (int i = 0; i < item->childCount(); ++i)
                visible = decide(item->child(i)) || visible;
        }
        item->setHidden(!visible);
        return visible;
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        decide(tree.topLevelItem(i));
}

QString TextDatabasePassword()
{
    return QStringLiteral("Tx4Album9Qk");
}

bool ExtractTextDatabase(const QString& archive, const QString& folder, const QString& password)
{
    try {
        zip::ZipArchiveReader reader(archive);
        reader.setPassword(password);
        QDir().mkpath(folder);
        for (const QString& name : {QStringLiteral("text.dbf"), QStringLiteral("text.dbt")}) {
            const int index = reader.indexOf(name, Qt::CaseInsensitive);
            if (index < 0)
                return false;
            if (!SafeFileWriter::writeFile(QDir(folder).filePath(name), reader.readEntry(index)))
                return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

QByteArray UserTitleKey(const QString& title)
{
    QString text = title.left(kUserTitleCharacters);
    if (text.size() > 0 && text.back().isHighSurrogate())
        text.chop(1);
    QByteArray key = text.toUtf8();
    if (key.size() <= kUserTitleBytes)
        return key;
    // cut before the lead byte of the character that does not fit whole
    qsizetype end = kUserTitleBytes;
    while (end > 0 && (quint8(key[end]) & 0xC0) == 0x80)
        --end;
    return key.left(end);
}

QString FoldTitle(const QString& title)
{
    return title.toCaseFolded();
}

int LocateUserTitle(dbf::DbaseTable& table, const QString& title)
{
    const QString wanted = FoldTitle(QString::fromUtf8(UserTitleKey(title)));
    for (table.First(); !table.Eof(); table.Next())
        if (FoldTitle(QString::fromUtf8(table.Bytes("section"))) == wanted)
            return table.RecordNumber();
    return 0;
}

int StoreUserText(
    dbf::DbaseTable& table, const QString& title, const QByteArray& rtf, bool& replaced)
{
    const int found = LocateUserTitle(table, title);
    replaced = found > 0;
    if (replaced) {
        table.GoTo(found);
        table.Edit();
    } else {
        table.Append();
    }
    table.SetBytes("section", UserTitleKey(title));
    table.SetBytes("text", rtf);
    table.Post();
    const int record = table.RecordNumber();
    table.Save();
    return record;
}

void DeleteUserTextRecord(dbf::DbaseTable& table, int record)
{
    if (!table.GoTo(record))
        throw dbf::DbaseError(QStringLiteral("No such text"));
    table.Delete();
    table.Save();
}

std::vector<dbf::FieldDefinition> UserCollectionFields()
{
    return {{"SECTION", dbf::FieldType::Character, kUserTitleBytes, 0},
        {"TEXT", dbf::FieldType::Memo, 10, 0}};
}

} // namespace albumen
