// The editable dataset on a small embedded table, with a second connection standing for the tills.
#include "EditDataset.h"
#include "Dataset.h"
#include "DbCommand.h"
#include "DbConnection.h"
#include "Exception.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Two connections open the same SQLite file. fSeries edits through fConnection, while Run and
// Stored go through fTills, so they change and read rows behind the dataset's back.
class EditDataset : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString file = fDir.filePath(QStringLiteral("series.db"));
        // Creates the empty database file before either connection opens it.
        QFile(file).open(QIODevice::WriteOnly);
        for (TDbConnection* c : {&fConnection, &fTills}) {
            c->SetConnectionString(QStringLiteral("Data Source=sqlite;Initial Catalog=") + file);
            c->Open();
        }
        // Serie_Closed has a default that a post must read back, and Serie_Code is unique, which
        // the error test relies on.
        Run("create table Series (Id text primary key not null, Serie_Code text not null unique, "
            "Serie_LastNumber integer, Serie_Closed integer not null default 0, Note text)");
        Run("insert into Series (Id, Serie_Code, Note) values ('1', 'FT1', 'first'), ('2', 'FT2', null)");
        fSeries.SetSQL(QStringLiteral("select * from Series order by Id"));
        // The table name and key field tell the dataset which row each insert, update or delete
        // targets.
        fSeries.SetTableName(QStringLiteral("Series"));
        fSeries.SetKeyFields({QStringLiteral("Id")});
        // The guarded columns, and the row's presence, are checked again before a write: the cases
        // below show a change elsewhere to either of them, or to the edited column, refusing Post
        // or Delete.
        fSeries.SetGuardFields({QStringLiteral("Serie_LastNumber"), QStringLiteral("Serie_Closed")});
        fSeries.Open();
    }

    void Run(const char* aSql) { TDbCommand(fTills, QString::fromUtf8(aSql)).Execute(); }

    // A column of a row as the database holds it now.
    QString Stored(const QString& aId, const QString& aColumn)
    {
        // A separate dataset on fTills shows the stored row, never fSeries' edit buffer.
        TDataset ds(fTills);
        ds.SetSQL(QStringLiteral("select %1 from Series where Id=:id").arg(aColumn));
        ds.Open({{QStringLiteral("id"), aId}});
        // "(gone)" marks a missing row and "(null)" a null column, so neither is mistaken for an
        // empty text.
        return ds.Eof()                ? QStringLiteral("(gone)")
               : ds.Fields(0).IsNull() ? QStringLiteral("(null)")
                                       : ds.Fields(0).AsString();
    }

    QString Field(const char* aName) { return fSeries.FieldByName(QString::fromUtf8(aName)).AsString(); }
    void Set(const char* aName, const QVariant& aValue)
    {
        fSeries.FieldByName(QString::fromUtf8(aName)).SetValue(aValue);
    }

    QTemporaryDir fDir;
    TDbConnection fConnection;
    TDbConnection fTills;
    TEditDataset fSeries{fConnection};
};

TEST_F(EditDataset, AnInsertNamesOnlyItsValuesAndReadsTheDefaultsBack)
{
    fSeries.Append();
    EXPECT_EQ(fSeries.State(), dsInsert);
    // RecNo counts from zero, so the appended row after the two read rows is at 2.
    EXPECT_EQ(fSeries.RecNo(), 2);
    Set("Id", QStringLiteral("3"));
    Set("Serie_Code", QStringLiteral("NC1"));
    Set("Note", QString());   // an empty text is a null
    EXPECT_TRUE(fSeries.FieldByName("Note").IsNull());
    fSeries.Post();
    EXPECT_EQ(fSeries.State(), dsBrowse);
    // The column left out of the insert takes the table default, and the post reads it back into
    // the row.
    EXPECT_EQ(Field("Serie_Closed"), "0");
    EXPECT_EQ(Stored("3", "Serie_Closed"), "0");
    EXPECT_EQ(Stored("3", "Note"), "(null)");
    EXPECT_EQ(fSeries.RecordCount(), 3);
}

TEST_F(EditDataset, AnUpdateWritesOnlyTheChangedColumns)
{
    fSeries.Edit();
    Set("Serie_Code", QStringLiteral("FT9"));
    EXPECT_EQ(fSeries.FieldByName("Serie_Code").OldValue().toString(), "FT1");
    // The tills change a column that is neither guarded nor edited, so the post goes through and
    // shows that only Serie_Code was written.
    Run("update Series set Note='the tills wrote this' where Id='1'");   // a column the update leaves alone
    fSeries.Post();
    EXPECT_EQ(Stored("1", "Serie_Code"), "FT9");
    EXPECT_EQ(Stored("1", "Note"), "the tills wrote this");
    // The row is read again after the write, so it shows the tills' Note.
    EXPECT_EQ(Field("Note"), "the tills wrote this");   // read again after the write
}

TEST_F(EditDataset, ARowAdvancedOrDeletedElsewhereIsRefusedAndKeepsWhatWasTyped)
{
    struct Case
    {
        const char* meanwhile;
        bool erase;
        const char* afterCancel;
    };
    // Each case changes row 1 on the tills between Edit and Post. afterCancel is the code and last
    // number shown after Cancel, with every '0' removed so a default 0 reads as empty. Cancel
    // reads the row again, so a deleted row leaves FT2 current.
    const Case cases[] = {
        {"update Series set Serie_LastNumber=5 where Id='1'", false, "FT1 5"},
        {"update Series set Serie_Closed=1 where Id='1'", false, "FT1 "},
        {"update Series set Serie_Code='FT7' where Id='1'", false, "FT7 "},
        {"delete from Series where Id='1'", false, "FT2 "},
        {"update Series set Serie_LastNumber=5 where Id='1'", true, "FT1 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meanwhile);
        // Each case starts from the same two rows, reopened into the dataset.
        Run("delete from Series");
        Run("insert into Series (Id, Serie_Code, Note) values ('1', 'FT1', 'first'), ('2', 'FT2', null)");
        fSeries.Open();
        fSeries.Edit();
        Set("Serie_Code", QStringLiteral("FT9"));
        Run(c.meanwhile);
        if (c.erase) {
            // The erase case cancels its edit first, so only the guarded change refuses the
            // delete.
            fSeries.Cancel();
            EXPECT_EQ(ErrorOf([&] { fSeries.Delete(); }), TEditDataset::RecordChangedMessage);
            EXPECT_EQ(fSeries.RecordCount(), 2);
        } else {
            EXPECT_EQ(ErrorOf([&] { fSeries.Post(); }), TEditDataset::RecordChangedMessage);
            // A refused post stays in edit with the typed value kept, so the user can cancel or
            // try again.
            EXPECT_EQ(fSeries.State(), dsEdit);
            EXPECT_EQ(Field("Serie_Code"), "FT9");
        }
        fSeries.Cancel();
        EXPECT_EQ(fSeries.State(), dsBrowse);
        EXPECT_EQ(Field("Serie_Code") + " " + Field("Serie_LastNumber").replace("0", ""), c.afterCancel);
    }
}

TEST_F(EditDataset, ErrorsLeaveStateAndValuesAsTheyWere)
{
    fSeries.Edit();
    Set("Serie_Code", QStringLiteral("FT2"));   // another row's code
    // A duplicate Serie_Code violates the unique constraint; whatever the message, state and value
    // stay as they were.
    EXPECT_NE(ErrorOf([&] { fSeries.Post(); }), "(no error)");
    EXPECT_EQ(fSeries.State(), dsEdit);
    EXPECT_EQ(Field("Serie_Code"), "FT2");

    Set("Serie_Code", QStringLiteral("FT5"));
    // Hooks that throw EAbort refuse the operation with the message "Operation aborted".
    fSeries.BeforePost = [](TEditDataset&) { throw EAbort(); };
    fSeries.BeforeDelete = [](TEditDataset&) { throw EAbort(); };
    EXPECT_EQ(ErrorOf([&] { fSeries.Post(); }), "Operation aborted");
    // MoveTo first posts the pending edit, so the aborted post also stops the move and RecNo stays
    // 0.
    EXPECT_EQ(ErrorOf([&] { fSeries.MoveTo(1); }), "Operation aborted");
    EXPECT_EQ(fSeries.RecNo(), 0);
    EXPECT_EQ(fSeries.State(), dsEdit);
    EXPECT_EQ(Field("Serie_Code"), "FT5");
    fSeries.Cancel();
    // The aborted delete leaves row 1 stored.
    EXPECT_EQ(ErrorOf([&] { fSeries.Delete(); }), "Operation aborted");
    EXPECT_EQ(Stored("1", "Serie_Code"), "FT1");
}

TEST_F(EditDataset, LeavingARowPostsItsChangesAndDropsAnUntouchedNewRow)
{
    int posted = 0;
    fSeries.AfterPost = [&](TEditDataset&) { ++posted; };
    // Insert puts a new row before the current first row, at index 0.
    fSeries.Insert();   // before the first row
    EXPECT_EQ(fSeries.RecordCount(), 3);
    // Index 2 counts the inserted row at 0, so it reaches Id 2. Leaving the untouched new row
    // drops it, and the count returns to 2.
    fSeries.MoveTo(2);   // the second of the rows as read
    EXPECT_EQ(fSeries.RecordCount(), 2);
    EXPECT_EQ(Field("Id"), "2");
    fSeries.Edit();
    // An edit with no changed value writes nothing on leaving, and AfterPost does not run.
    fSeries.MoveTo(0);   // unchanged: nothing written
    EXPECT_EQ(posted, 0);
    fSeries.Edit();
    Set("Note", QStringLiteral("changed"));
    // Leaving the changed row posts it, so AfterPost runs once.
    fSeries.MoveTo(1);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(Stored("1", "Note"), "changed");
    // The current row is now Id 2. Deleting it leaves one row, and the position stays at 0.
    fSeries.Delete();
    EXPECT_EQ(Stored("2", "Id"), "(gone)");
    EXPECT_EQ(fSeries.RecordCount(), 1);
    EXPECT_EQ(fSeries.RecNo(), 0);
}

TEST_F(EditDataset, ASelectListAliasIsRewrittenForTheEmbeddedEngine)
{
    Run("insert into Series (Id, Serie_Code) values ('A=B', 'X')");
    TDataset ds(fConnection);
    // The "Name=expression" alias form is rewritten for SQLite. The '=' inside the string literal
    // 'A=B' is left alone, so the count covers that row and Id 1.
    ds.SetSQL(QStringLiteral("select Num=Count(*) from Series where Id='A=B' or Id=:id"));
    ds.Open({{QStringLiteral("id"), QStringLiteral("1")}});
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Num")).AsInteger(), 2);

    // A bracketed alias with a space, spaces around '=', and an '=' inside a parenthesised
    // expression, next to plain columns that need no alias.
    ds.SetSQL(QStringLiteral("select Code = Serie_Code, [Two Parts]=(Id || '=' || coalesce(Note, 'none')), "
                             "Serie_Closed, Id from Series where Serie_Code=:code"));
    ds.Open({{QStringLiteral("code"), QStringLiteral("X")}});
    EXPECT_EQ(ds.FieldNames(), QStringList({"Code", "Two Parts", "Serie_Closed", "Id"}));
    EXPECT_EQ(ds.Fields(0).AsString(), "X");
    EXPECT_EQ(ds.Fields(1).AsString(), "A=B=none");
}

}
