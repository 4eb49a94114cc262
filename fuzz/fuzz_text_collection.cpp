#include "editors/text/TextCollections.h"
#include "platform/dbf/DbaseTable.h"

#include "FuzzSupport.h"

#include <QTreeWidget>

using namespace albumen;

namespace {

void loadTree(const QString& table)
{
    QTreeWidget tree;
    dbf::DbaseTable program;
    dbf::DbaseTable user;
    try {
        program.Open(table);
        LoadCollectionCategory(tree, program, 0, QStringLiteral("Poems"));
        LoadCollectionCategory(tree, program, 1, QStringLiteral("Sayings"));
    } catch (const dbf::DbaseError&) {
    }
    QTreeWidgetItem* userRoot = nullptr;
    try {
        user.Open(table);
        userRoot = LoadUserCollection(tree, user, QStringLiteral("My texts"));
        (void)LocateUserTitle(user, QStringLiteral("Grandma"));
    } catch (const dbf::DbaseError&) {
    }
    SortCollectionTree(tree, userRoot);
    FilterTextTree(tree, QStringLiteral("e"));
}

} // namespace

// The text editor's collections: the program's collection as its password ZIP (an input
// that starts as a ZIP archive), or a collection table itself, whose first byte splits the
// input into the table and its memo file as the dBASE target does.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureWidgetApplication();
    if (size < 1)
        return 0;
    const QString folder = fuzz::freshFolder("texts");
    const QByteArray input = fuzz::bytesOf(data, size);
    if (input.startsWith("PK")) {
        fuzz::writeFile(folder + QStringLiteral("/text.zip"), input);
        const QString extracted = folder + QStringLiteral("/out");
        QDir().mkpath(extracted);
        if (ExtractTextDatabase(
                folder + QStringLiteral("/text.zip"), extracted, TextDatabasePassword()))
            loadTree(extracted + QStringLiteral("/text.dbf"));
        return 0;
    }
    const size_t split = std::min<size_t>(size - 1, size_t(data[0]) * 16);
    fuzz::writeFile(folder + QStringLiteral("/text.dbf"), input.mid(1, qsizetype(split)));
    fuzz::writeFile(folder + QStringLiteral("/text.dbt"), input.mid(1 + qsizetype(split)));
    loadTree(folder + QStringLiteral("/text.dbf"));
    (void)CollectionEntryCaption(0, input);
    (void)CollectionEntryCaption(1, input);
    return 0;
}
