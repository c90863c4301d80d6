/*
 * Tests applicative locks kept as rows of aplck00f, keyed by type, name and identifier.
 * ApplicativeLock inserts a row. If the insert fails, it reads the existing row: a row of this
 * connection (same SPID and SPTM) counts as held, and a row of another session is checked against
 * master..sysprocesses. A dead holder's row is deleted and the insert retried; a live holder's
 * lock is refused with a message naming it. ApplicativeUnlock deletes the row whoever holds it.
 * The fixture fixes USERNAME, COMPUTERNAME and the /U=mario command line so the inserted row's
 * text is known in advance.
 */
#include "ProxyFixture.h"

#include "uTK_Base.h"

#include <QLocale>

namespace {

// A lock row of another connection.
struct THolder
{
    qint64 fSpid;
    TDateTime fLogin;
    // The message test expects this time as "04:05:06" after the short date.
    TDateTime fLockTime = TDateTime::EncodeDateTime(2024, 2, 3, 4, 5, 6, 0);
};

class LocksTest : public ProxyTest
{
protected:
    void SetUp() override
    {
        ProxyTest::SetUp();
        if (IsSkipped())
            return;
        qputenv("USERNAME", "mario");
        qputenv("COMPUTERNAME", "PC01");
        fServer.Table("aplck00f", kLockTableColumns);
        ConnectProxy();
    }
    void TearDown() override
    {
        qunsetenv("USERNAME");
        qunsetenv("COMPUTERNAME");
    }

    // SPTM is the proxy's own login time, which lets a later read recognise the row as this
    // connection's. The PGMPARAM text relies on fArgs.
    QString Insert(const QString& aType, const QString& aName, int aId) const
    {
        return QStringLiteral(
                   "insert aplck00f (TYPE,NAME,IDENTIFIER,TIMELCK,SPID,SPTM,MERCUSER,PCNAME,PGMNAME,PGMPARAM) "
                   "values ('%1','%2',%3,{now},@@SPID,%4,'mario','PC01','backoffice_tests','/U=mario')")
            .arg(aType, aName)
            .arg(aId)
            .arg(SqlDateTime(fProxy.LoginDateTime()));
    }

    // Must match the proxy's statement exactly, including the order by.
    static QString Read(const QString& aType, const QString& aName, int aId)
    {
        return QStringLiteral("select * from aplck00f where type='%1' and name='%2' and identifier=%3 and "
                              "isnull(annullato,'')<>'S' order by type,name,identifier")
            .arg(aType, aName)
            .arg(aId);
    }

    // The holder's computer, user and program (PC02, luigi, registryadmin) are what the refusal
    // message displays.
    static TScriptedRows Row(const QString& aType, const QString& aName, int aId, qint64 aSpid, TDateTime aLogin,
                             TDateTime aLockTime)
    {
        return {{"TYPE", "NAME", "IDENTIFIER", "TIMELCK", "SPID", "SPTM", "MERCUSER", "PCNAME", "PGMNAME", "PGMPARAM",
                 "annullato"},
                {{aType, aName, aId, QVariant::fromValue(aLockTime), aSpid, QVariant::fromValue(aLogin), "luigi",
                  "PC02", "registryadmin", "", QVariant()}}};
    }

    // Puts a lock row of the setup connection, alive while the test runs, into the real lock table.
    void HeldBySetupConnection(const QString& aType, const QString& aName, int aId, const THolder& aHolder)
    {
        // Copies the setup connection's own spid and login_time, so the real liveness check finds
        // a live session. aHolder's spid is used only by the scripted answers.
        fServer.Setup(QStringLiteral("insert aplck00f select '%1','%2',%3,%4,spid,login_time,'luigi','PC02',"
                                     "'registryadmin','',null from master..sysprocesses where spid=@@spid")
                          .arg(aType, aName)
                          .arg(aId)
                          .arg(SqlDateTime(aHolder.fLockTime)));
    }

    // The setup connection's session number is not known in advance on a real server, so there the
    // statement is matched by pattern.
    QString Alive(const THolder& aHolder) const
    {
        return fServer.ScriptedOr(
            QStringLiteral("select spid from master..sysprocesses where spid=%1 and login_time=%2")
                .arg(aHolder.fSpid)
                .arg(SqlDateTime(aHolder.fLogin)),
            QStringLiteral("select spid from master..sysprocesses where spid={n} and login_time={now}"));
    }

    // Constructed before SetUp runs, so /U=mario is the command line for the fixture's connect and
    // for every lock row of the test.
    TCommandLineScope fArgs{{"/U=mario"}};
};

}

// The second insert fails on the row this connection already holds (session 55 with the scripted
// login time). It succeeds without a liveness query, and the unlock then deletes the row.
TEST_P(LocksTest, TakenThenTakenAgainOnTheSameConnection)
{
    fServer.Expect(Insert("PGM", "docregister", 0));
    EXPECT_TRUE(fProxy.ApplicativeLock(lt_Program, "docregister", 0));

    fServer.ExpectFailure(Insert("PGM", "docregister", 0), "Violation of PRIMARY KEY constraint");
    fServer.Expect(Read("PGM", "docregister", 0), Row("PGM", "docregister", 0, TBackOfficeServer::kSpid,
                                                      TBackOfficeServer::LoginTime(), TDateTime::Now()));
    EXPECT_TRUE(fProxy.ApplicativeLock(lt_Program, "docregister", 0));

    fServer.Expect("DELETE APLCK00F WHERE Type='PGM' and Name='docregister' and Identifier=0");
    fProxy.ApplicativeUnlock(lt_Program, "docregister", 0);
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_P(LocksTest, AStaleLockIsReplacedWithoutAMessage)
{
    // Session 32000 is expected to have no live session: on the scripted run its liveness check
    // answers no rows.
    const THolder stale{32000, TDateTime::EncodeDateTime(2024, 1, 1, 8, 0, 0, 0)};
    fServer.Setup(QStringLiteral("insert aplck00f values ('REC','Receipt 7',7,%1,32000,%2,'luigi','PC02',"
                                 "'registryadmin','',null)")
                      .arg(SqlDateTime(stale.fLockTime), SqlDateTime(stale.fLogin)));
    fServer.ExpectFailure(Insert("REC", "Receipt 7", 7), "Violation of PRIMARY KEY constraint");
    fServer.Expect(Read("REC", "Receipt 7", 7), Row("REC", "Receipt 7", 7, stale.fSpid, stale.fLogin, stale.fLockTime));
    // No rows means the holder is gone, so the stale row is deleted and the insert retried once,
    // with no message.
    fServer.Expect(Alive(stale), {{"spid"}, {}});
    fServer.Expect("DELETE APLCK00F WHERE Type='REC' and Name='Receipt 7' and Identifier=7");
    fServer.Expect(Insert("REC", "Receipt 7", 7));
    EXPECT_TRUE(fProxy.ApplicativeLock(lt_Record, "Receipt 7", 7));
    EXPECT_TRUE(Messages().isEmpty());
}

// Each lock type is checked with its own code and "in use" title; ACT shares the program text. The
// message shows rules of 40 dashes, the holder's computer, user and program, and the lock time as
// a system short date plus hh:mm:ss.
TEST_P(LocksTest, ALockHeldByAnotherLiveConnectionIsRefusedWithItsHolder)
{
    struct Case
    {
        tTK_LockType type;
        const char* code;
        const char* inUse;
    };
    const Case cases[] = {
        {lt_Action, "ACT", "Programma già in uso"},
        {lt_Program, "PGM", "Programma già in uso"},
        {lt_Record, "REC", "Record già in uso"},
        {lt_Function, "FUN", "Funzione già in uso"},
    };
    const THolder holder{77, TDateTime::EncodeDateTime(2024, 2, 3, 4, 0, 0, 0)};
    const QString line(40, u'-');
    // Messages accumulate across cases, so each case expects exactly one more than the last.
    size_t shown = 0;
    for (const Case& c : cases) {
        HeldBySetupConnection(c.code, "Stock", 1, holder);
        fServer.ExpectFailure(Insert(c.code, "Stock", 1), "Violation of PRIMARY KEY constraint");
        fServer.Expect(Read(c.code, "Stock", 1),
                       Row(c.code, "Stock", 1, holder.fSpid, holder.fLogin, holder.fLockTime));
        fServer.Expect(Alive(holder), {{"spid"}, {{77}}});
        EXPECT_FALSE(fProxy.ApplicativeLock(c.type, "Stock", 1));

        const QString expected =
            "Attenzione!\r\n" + line + "\r\n" + QString::fromUtf8(c.inUse) + "\r\n" + line
            + "\r\nNome Computer: PC02\r\nNome Utente: luigi\r\nProgramma: registryadmin\r\n"
            + "Data/Ora Lock: " + QLocale::system().toString(QDate(2024, 2, 3), QLocale::ShortFormat) + " 04:05:06";
        ASSERT_EQ(fMessages.Messages().size(), ++shown) << c.code;
        EXPECT_EQ(fMessages.Messages().back().first, TMessagePresenter::Kind::Error);
        EXPECT_EQ(fMessages.Messages().back().second, expected);

        // Unlocking deletes the row whoever holds it.
        fServer.Expect(QStringLiteral("DELETE APLCK00F WHERE Type='%1' and Name='Stock' and Identifier=1").arg(c.code));
        fProxy.ApplicativeUnlock(c.type, "Stock", 1);
    }
}

// A 40-character name overflows its column. Each failed insert is followed by a read that finds no
// row, so the failure is not a held lock. After three scripted attempts the lock is refused with
// one message carrying the server's error.
TEST_P(LocksTest, AnInsertThatFailsForItsOwnReasonIsNoLock)
{
    const QString name(40, u'x');   // longer than the lock table's name column
    for (int attempt = 0; attempt < 3; ++attempt) {
        fServer.ExpectFailure(Insert("FUN", name, 2), "String or binary data would be truncated.");
        fServer.Expect(Read("FUN", name, 2), {{"TYPE"}, {}});
    }
    EXPECT_FALSE(fProxy.ApplicativeLock(lt_Function, name, 2));
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].contains("truncated")) << Messages()[0].toStdString();
}

RUN_ON_BOTH_SERVERS(LocksTest);
