// The server data source against a live PostgreSQL server (TALLYROW_PG_URI); every test makes
// its own database, so the tests may run side by side.
#include "activity/ActivityQuery.h"
#include "activity/SqlExecutor.h"
#include "ScratchDatabase.h"

#include "datafile/Connection.h"
#include "datafile/DataPath.h"
#include "datafile/PostgresProvider.h"
#include "reports/DayQuery.h"
#include "reports/ReportTexts.h"
#include "reports/TotalsQuery.h"
#include "support/CommandLine.h"
#include "support/Error.h"
#include "testsupport/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tallyrow;
using tallyrow::test::ActivityRow;
using tallyrow::test::ScratchDatabase;

namespace {

const QString kPassword = QStringLiteral("tallyrow-test");

std::unique_ptr<Connection> openSource(const QString& source) {
    auto cn = std::make_unique<Connection>();
    cn->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0; Data Source=") + source +
             QStringLiteral("; Jet OLEDB:Database Password = "));
    return cn;
}

// A result as sorted rows of texts: doubles by their exact bits, so "the same answer" means
// the same figure to the last digit.
QStringList rowsOf(Recordset& rs, bool sorted = true) {
    QStringList rows;
    for (; !rs.atEnd(); rs.next()) {
        QStringList cells;
        for (int i = 0; i < rs.fieldCount(); ++i) {
            const QVariant v = rs.field(i);
            if (v.isNull())
                cells << QStringLiteral("NULL");
            else if (v.metaType().id() == QMetaType::Double)
                cells << QString::number(v.toDouble(), 'g', 17) + QStringLiteral("d");
            else
                cells << v.toString();
        }
        rows << cells.join(QLatin1Char('|'));
    }
    if (sorted)
        rows.sort();
    return rows;
}

QString upper(QStringList names) {
    for (QString& n : names)
        n = n.toUpper();
    return names.join(QLatin1Char(','));
}

// The queries the program sends: the user list's three, and the reports' for a spread of options.
QStringList programQueries() {
    QStringList q{
        QStringLiteral("select distinct username, computername from activity ORDER BY UserName"),
        QStringLiteral("SELECT UserName, Count(ComputerName) AS TotalComputers ") +
            QStringLiteral(
                " FROM (SELECT DISTINCT Activity.UserName, Activity.ComputerName FROM Activity) ") +
            QStringLiteral(" GROUP BY UserName HAVING Count(ComputerName)>1 ORDER BY UserName"),
        QStringLiteral("SELECT ComputerName, Count(UserName) AS TotaUsers ") +
            QStringLiteral(" FROM (SELECT DISTINCT Activity.UserName, Activity.ComputerName FROM Activity)") +
            QStringLiteral(" GROUP BY ComputerName HAVING Count(UserName)>1 ORDER BY ComputerName"),
    };
    const struct {
        int totalType;
        const char* user;
        const char* computer;
        bool weekend;
    } days[] = {{0, "anna", "", false},   {1, "", "", false},      {2, "BOB", "laptop-b", false},
                {3, "", "office3", true}, {0, "o'neil", "", true}, {0, "nobody", "", false}};
    for (const auto& d : days) {
        DayReportInputs in;
        in.range = {QDate(1999, 12, 1), QDate(2004, 7, 4)}; // days before 2000 have negative numbers
        in.figure = DayFigure(d.totalType);
        in.userFilter = QString::fromUtf8(d.user);
        in.computerFilter = QString::fromUtf8(d.computer);
        in.days = d.weekend ? WeekdaySet{Qt::Saturday, Qt::Sunday} : WeekdaySet::all();
        q << SqlExecutor::statement(dayQuery(in));
    }
    const QVector<PeriodSpan> weeks =
        totalsPeriods({QDate(1999, 12, 20), QDate(2004, 7, 4)}, QStringLiteral("WW"), 1);
    q << SqlExecutor::statement(totalsQuery(weeks, {}, {}));
    q << SqlExecutor::statement(totalsQuery(weeks, QStringLiteral("Anna"), {}));
    q << SqlExecutor::statement(totalsQuery(weeks, QStringLiteral("o'neil"), QStringLiteral("OFFICE3")));
    q << SqlExecutor::statement(totalsQuery({{QDate(2010, 1, 1), QDate(2010, 2, 1)}}, {}, {}));
    return q;
}

class ServerSource : public test::ServerBesideFile {
protected:
    // Returns how many of the queries found rows, so a test can tell it compared something.
    int expectSameAnswers(const QStringList& queries) {
        auto server = openSource(m_db->uri());
        auto file = openSource(m_file);
        int withRows = 0;
        for (const QString& sql : queries) {
            SCOPED_TRACE(sql.toStdString());
            auto fromServer = server->Execute(sql);
            auto fromFile = file->Execute(sql);
            EXPECT_EQ(upper(fromServer->fieldNames()), upper(fromFile->fieldNames()));
            const QStringList rows = rowsOf(*fromServer);
            EXPECT_EQ(rows, rowsOf(*fromFile));
            withRows += rows.isEmpty() ? 0 : 1;
        }
        return withRows;
    }
};

TEST_F(ServerSource, ProgramQueriesGiveTheDataFilesAnswers) {
    REQUIRE_SERVER();
    load(test::officeRows());
    EXPECT_GE(expectSameAnswers(programQueries()), programQueries().size() - 2);

    // The user list is read in its ORDER BY order.
    auto server = openSource(m_db->uri());
    auto file = openSource(m_file);
    const QString computers = programQueries().at(2);
    EXPECT_EQ(rowsOf(*server->Execute(computers), false), rowsOf(*file->Execute(computers), false));
}

TEST_F(ServerSource, NamesCompareWithoutRegardToCaseAndNullsStayNull) {
    REQUIRE_SERVER();
    QVector<ActivityRow> rows{test::uniformRow(1521, QStringLiteral("anna"), QStringLiteral("OFFICE1"), 60),
                              test::uniformRow(1522, QStringLiteral("Anna"), QStringLiteral("office1"), 120),
                              test::uniformRow(1523, QStringLiteral("ANNA"), QStringLiteral("Laptop"), 30),
                              test::uniformRow(1521, QStringLiteral("zed"), QStringLiteral("OFFICE1"), 10),
                              test::uniformRow(1528, QStringLiteral("Émile"), QStringLiteral("OFFICE1"), 10)};
    ActivityRow empty;
    empty.activeDay = 1529;
    empty.userName = QStringLiteral("bob");
    empty.computerName = QStringLiteral("OFFICE2");
    rows << empty; // every hour NULL
    load(rows);

    auto server = openSource(m_db->uri());
    auto all = server->Execute(QStringLiteral("SELECT Count(*) AS N FROM Activity WHERE UserName='ANNA' AND "
                                              "ComputerName='Office1'"));
    EXPECT_EQ(all->field(0).toInt(), 2);
    // Every letter, not only A to Z, though the columns are citext under COLLATE "C".
    EXPECT_EQ(server->Execute(QStringLiteral("SELECT Count(*) FROM Activity WHERE UserName='éMILE'"))
                  ->field(0)
                  .toInt(),
              1);
    // One user, two computers whatever the letter case in the rows.
    auto users = server->Execute(programQueries().at(1));
    ASSERT_EQ(users->rowCount(), 1);
    EXPECT_EQ(users->field(QStringLiteral("TotalComputers")).toInt(), 2);
    EXPECT_EQ(users->field(QStringLiteral("UserName")).toString().toLower(), QStringLiteral("anna"));

    auto nulls =
        server->Execute(QStringLiteral("SELECT Max(H5) AS M, Sum(H5) AS S, Avg(H5) AS A FROM Activity "
                                       "WHERE UserName='bob'"));
    EXPECT_TRUE(nulls->field(0).isNull() && nulls->field(1).isNull() && nulls->field(2).isNull());

    // Case variants collapse to one entry, so compare counts, and every answer that does not
    // depend on which variant is shown.
    expectSameAnswers(
        {QStringLiteral("SELECT Count(*) AS N FROM (SELECT DISTINCT UserName, ComputerName FROM "
                        "Activity)"),
         QStringLiteral("SELECT DISTINCT ComputerName FROM Activity WHERE ComputerName <> 'office1'"),
         QStringLiteral("SELECT UserName FROM Activity WHERE UserName > 'anna' ORDER BY UserName"),
         programQueries().at(4), programQueries().at(10)});
}

// The server folds names as the files do (simple case folding), not as lower() alone would, and
// its key holds two names the files hold as two.
TEST_F(ServerSource, NamesFoldAsInTheFilesAndTheKeyKeepsWhatTheFilesKeep) {
    REQUIRE_SERVER();
    const QString rows[][2] = {{QStringLiteral("\u017Fam"), QStringLiteral("SAM")},
                               {QStringLiteral("\u00B5lab"), QStringLiteral("\u03BClab")},
                               {QStringLiteral("\u039F\u0394\u03A5\u03A3\u03A3\u0395\u0391\u03A3"),
                                QStringLiteral("\u03BF\u03B4\u03C5\u03C3\u03C3\u03B5\u03B1\u03C3")},
                               {QStringLiteral("J\u00DCRGEN"), QStringLiteral("j\u00FCrgen")}};
    QVector<ActivityRow> data;
    for (const auto& row : rows)
        data << test::uniformRow(1521, row[0], QStringLiteral("PC1"), 60);
    data << test::uniformRow(1521, QStringLiteral("j\u00FCrgen"), QStringLiteral("PC1"), 60);
    load(data); // JÜRGEN and jürgen on one computer and day: two rows, as in a file
    auto server = openSource(m_db->uri());
    for (const auto& row : rows) {
        SCOPED_TRACE(row[1].toStdString());
        ASSERT_TRUE(activityNameMatches(row[0], row[1])) << "the files' rule";
        const QString filter = QString(row[1]).replace(QLatin1Char('\''), QStringLiteral("''"));
        EXPECT_GE(
            server->Execute(QStringLiteral("SELECT Count(*) FROM Activity WHERE UserName='%1'").arg(filter))
                ->field(0)
                .toInt(),
            1);
    }
}

TEST_F(ServerSource, PlainTextNameColumnsWorkAndCompareWithoutRegardToCase) {
    REQUIRE_SERVER();
    QString create = QStringLiteral("CREATE SCHEMA plain; CREATE TABLE plain.activity (activeday integer, "
                                    "username text, computername text");
    for (int h = 0; h < 24; ++h)
        create += QStringLiteral(", h%1 integer").arg(h);
    ASSERT_TRUE(m_db->exec(create + QStringLiteral(");")));
    QString insert = QStringLiteral("INSERT INTO plain.activity VALUES ");
    const char* rows[][3] = {{"-3", "Hélène", "Büro"}, {"-10", "HÉLÈNE", "BÜRO"}, {"-4", "Jürgen", "Büro"}};
    for (const auto& r : rows) {
        insert += QStringLiteral("(%1, '%2', '%3'")
                      .arg(QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]));
        for (int h = 0; h < 24; ++h)
            insert += QStringLiteral(", 60");
        insert += &r == &rows[2] ? QStringLiteral(")") : QStringLiteral("),");
    }
    ASSERT_TRUE(m_db->exec(insert));

    auto server = openSource(m_db->uri() + QStringLiteral("?options=-csearch_path%3Dplain"));
    // Wednesday 29 December 1999 and Wednesday 22 December 1999 under Wednesday (4).
    auto rs =
        server->Execute(QStringLiteral("SELECT [ActiveDay] Mod 7 AS DayNumber, Count(*) AS N FROM Activity "
                                       "WHERE UserName='hélène' AND ComputerName='büro' "
                                       "GROUP BY [ActiveDay] Mod 7 HAVING ActiveDay mod 7  In (2,4,1)"));
    ASSERT_FALSE(rs->atEnd());
    EXPECT_EQ(rs->field(QStringLiteral("DayNumber")).toInt(), 4);
    EXPECT_EQ(rs->field(QStringLiteral("N")).toInt(), 2);
    rs = server->Execute(
        QStringLiteral("SELECT [ActiveDay] Mod 7 AS D FROM Activity WHERE UserName='JÜRGEN'"));
    ASSERT_FALSE(rs->atEnd());
    EXPECT_EQ(rs->field(QStringLiteral("D")).toInt(), 3); // Tuesday 28 December 1999
}

TEST_F(ServerSource, TheProgramNeverWritesToTheServer) {
    REQUIRE_SERVER();
    load({test::uniformRow(1521, QStringLiteral("anna"), QStringLiteral("OFFICE1"), 60)});
    auto server = openSource(m_db->uri());
    EXPECT_THROW(server->Execute(QStringLiteral("DELETE FROM Activity")), Error);
    EXPECT_THROW(server->Execute(QStringLiteral("CREATE TABLE x (a integer)")), Error);
    EXPECT_EQ(server->Execute(QStringLiteral("SELECT Count(*) FROM Activity"))->field(0).toInt(), 1);
}

TEST_F(ServerSource, OneConnectionReadsOneSnapshotWhileTheServerIsWritten) {
    REQUIRE_SERVER();
    load({test::uniformRow(1521, QStringLiteral("anna"), QStringLiteral("OFFICE1"), 60)});
    const QString count = QStringLiteral("SELECT Count(*) FROM Activity");
    auto report = openSource(m_db->uri());
    ASSERT_EQ(report->Execute(count)->field(0).toInt(), 1);
    // The monitoring product commits while the report is still reading.
    ASSERT_TRUE(m_db->exec(QStringLiteral("INSERT INTO Activity (ActiveDay, UserName, ComputerName) "
                                          "VALUES (1522, 'anna', 'OFFICE1')")));
    EXPECT_EQ(report->Execute(count)->field(0).toInt(), 1) << "a report's queries see one committed state";
    // A failed statement does not leave the connection unusable.
    EXPECT_THROW(report->Execute(QStringLiteral("SELECT nothing FROM Activity")), Error);
    EXPECT_EQ(report->Execute(count)->field(0).toInt(), 2);
    EXPECT_EQ(openSource(m_db->uri())->Execute(count)->field(0).toInt(), 2)
        << "the next report sees the commit";
}

TEST_F(ServerSource, AConnectionTheServerEndsIsSaidInOneLine) {
    REQUIRE_SERVER();
    load({test::uniformRow(1521, QStringLiteral("anna"), QStringLiteral("OFFICE1"), 60)});
    auto report = openSource(m_db->uri());
    const int pid = report->Execute(QStringLiteral("SELECT pg_backend_pid()"))->field(0).toInt();
    // The server's administrator (or its shutdown) ends the report's connection.
    ASSERT_TRUE(m_db->exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)));
    try {
        report->Execute(QStringLiteral("SELECT Count(*) FROM Activity"));
        ADD_FAILURE() << "read from a closed connection";
    } catch (const Error& e) {
        const QString text = e.description();
        EXPECT_TRUE(text.startsWith(QStringLiteral("The server closed the connection during the report: "
                                                   "the database \"%1\"")
                                        .arg(redactedPostgresUri(m_db->uri()))))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("WARNING")) || text.contains(QStringLiteral("FATAL")) ||
                     text.contains(QLatin1Char('\n')) || text.contains(QStringLiteral("()")))
            << text.toStdString();
    }
}

// The connection ends while the report reads: the first read of the rows makes the server end
// its own session.
TEST_F(ServerSource, TheToolSaysALostConnectionInOneLine) {
    REQUIRE_SERVER();
    load({test::uniformRow(1521, QStringLiteral("anna"), QStringLiteral("OFFICE1"), 60)});
    ASSERT_TRUE(m_db->exec(QStringLiteral(
        "ALTER TABLE activity RENAME TO stored; "
        "CREATE FUNCTION cut() RETURNS boolean AS 'SELECT pg_terminate_backend(pg_backend_pid())' "
        "LANGUAGE sql VOLATILE; "
        "CREATE VIEW activity AS SELECT * FROM stored WHERE (SELECT cut())")));
    QTemporaryDir dir;
    QProcess p;
    p.start(test::binPath(QStringLiteral("tallyrow-export")),
            {QStringLiteral("--data"), m_db->uri(), QStringLiteral("--report"), QStringLiteral("totals"),
             QStringLiteral("--from"), QStringLiteral("2004-02-01"), QStringLiteral("--to"),
             QStringLiteral("2004-02-29"), QStringLiteral("--format"), QStringLiteral("csv"),
             QStringLiteral("--output"), dir.filePath(QStringLiteral("t.csv"))});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    const QString errors = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(errors,
              QStringLiteral("tallyrow-export: the server closed the connection during the report: the "
                             "database \"%1\" (terminating connection due to administrator command).\n")
                  .arg(redactedPostgresUri(m_db->uri())));
}

TEST_F(ServerSource, OpenFailuresNameTheSourceWithoutItsPassword) {
    REQUIRE_SERVER();
    ASSERT_TRUE(
        m_db->exec(QStringLiteral("CREATE SCHEMA empty; CREATE SCHEMA nohour; CREATE SCHEMA plain; "
                                  "CREATE SCHEMA quoted; CREATE EXTENSION IF NOT EXISTS citext;"
                                  "CREATE TABLE nohour.activity (activeday integer, username citext, "
                                  "computername citext, h0 integer);"
                                  "CREATE TABLE plain.activity AS SELECT 1 AS activeday, 'a'::text AS "
                                  "username, 'c'::text AS computername;"
                                  "CREATE TABLE quoted.\"Activity\" (a integer)")));
    QString plainColumns = QStringLiteral("ALTER TABLE plain.activity ");
    for (int h = 0; h < 24; ++h)
        plainColumns +=
            QStringLiteral("ADD COLUMN h%1 integer%2").arg(h).arg(h < 23 ? QStringLiteral(",") : QString());
    ASSERT_TRUE(m_db->exec(plainColumns));

    const QString good = m_db->uri();
    const auto inSchema = [&](const char* schema) {
        return good + QStringLiteral("?options=-csearch_path%3D") + QString::fromUtf8(schema);
    };
    QString closedPort = good;
    closedPort.replace(QRegularExpression(QStringLiteral(":\\d+/")), QStringLiteral(":1/"));
    const struct {
        QString uri;
        const char* reason;
    } cases[] = {
        {closedPort, "connection refused"},
        {test::withPassword(good, QStringLiteral("not-the-password")),
         "refused the password of user \"tallyrow\""},
        {test::withDatabase(good, QStringLiteral("no_such_db")), "database \"no_such_db\" does not exist"},
        {good, "has no Activity table"},
        {inSchema("empty"), "has no Activity table"},
        {inSchema("quoted"), "only \"Activity\""},
        {inSchema("nohour"), "lacks the columns H1, H2"},
        {good + QStringLiteral("?connect_timeout=2&sslmode=bogus"), "sslmode"},
        {QStringLiteral("postgresql://tallyrow:tallyrow-test@127.0.0.1:70000/x"),
         "not a valid PostgreSQL URI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri.toStdString());
        try {
            openSource(c.uri);
            ADD_FAILURE() << "opened";
        } catch (const Error& e) {
            EXPECT_TRUE(e.description().contains(redactedPostgresUri(c.uri)))
                << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.reason)))
                << e.description().toStdString();
            EXPECT_FALSE(e.description().contains(kPassword)) << e.description().toStdString();
            EXPECT_FALSE(e.description().contains(QStringLiteral("not-the-password")));
        }
    }
}

// A host that takes the connection but never answers (a wrong address behind a firewall, a
// hung server) must not hang the program: the attempt gives up after the connect timeout.
TEST(ServerTimeout, AServerThatNeverAnswersGivesUpAfterTheTimeout) {
    test::ensureCoreApp();
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0); // never accepted: the kernel completes the handshake only
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const QString uri = QStringLiteral("postgresql://tallyrow:tallyrow-test@127.0.0.1:%1/x?connect_timeout=2")
                            .arg(ntohs(address.sin_port));

    const auto start = std::chrono::steady_clock::now();
    try {
        openSource(uri);
        ADD_FAILURE() << "opened";
    } catch (const Error& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("did not answer within 2 seconds")))
            << e.description().toStdString();
        EXPECT_FALSE(e.description().contains(kPassword));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ::close(listener);
}

// The password may come from libpq's own places instead of the URI, and a missing one is named.
TEST_F(ServerSource, PasswordFromThePasswordFile) {
    REQUIRE_SERVER();
    load({test::uniformRow(1521, QStringLiteral("anna"), QStringLiteral("OFFICE1"), 60)});
    const QString bare =
        test::withPassword(m_db->uri(), QString()).replace(QStringLiteral(":@"), QStringLiteral("@"));
    ASSERT_FALSE(bare.contains(kPassword));

    const QByteArray savedFile = qgetenv("PGPASSFILE");
    const QByteArray savedPassword = qgetenv("PGPASSWORD");
    qunsetenv("PGPASSWORD");
    const QString passFile = m_dir.filePath(QStringLiteral("pgpass"));
    QFile f(passFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write("*:*:*:tallyrow:tallyrow-test\n");
    f.close();
    qputenv("PGPASSFILE", passFile.toLocal8Bit());
    EXPECT_NO_THROW(openSource(bare));

    qputenv("PGPASSFILE", m_dir.filePath(QStringLiteral("none")).toLocal8Bit());
    try {
        openSource(bare);
        ADD_FAILURE() << "opened without a password";
    } catch (const Error& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("asks for a password")))
            << e.description().toStdString();
    }
    savedFile.isNull() ? qunsetenv("PGPASSFILE") : qputenv("PGPASSFILE", savedFile);
    if (!savedPassword.isNull())
        qputenv("PGPASSWORD", savedPassword);
}

struct ToolRun {
    int exitCode = -1;
    QByteArray err;
};

ToolRun sampleData(const QStringList& args) {
    QProcess p;
    p.start(test::binPath(QStringLiteral("tallyrow-sample-data")), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardError()};
}

// The generator writes the very rows to a server that it writes to a data file, so the two kinds
// of source can be compared; and it fills the server all or nothing.
TEST_F(ServerSource, SampleDataFillsTheServerWithTheFilesRows) {
    REQUIRE_SERVER();
    const QStringList office{QStringLiteral("--users"), QStringLiteral("5"),
                             QStringLiteral("--from"),  QStringLiteral("2004-02-20"),
                             QStringLiteral("--to"),    QStringLiteral("2004-03-31"),
                             QStringLiteral("--seed"),  QStringLiteral("3")};
    m_file = m_dir.filePath(QStringLiteral("sample.yrd"));
    ToolRun r = sampleData(QStringList{QStringLiteral("--postgres"), m_db->uri()} + office);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_FALSE(r.err.contains(kPassword.toUtf8()));
    r = sampleData(QStringList{QStringLiteral("--output"), m_file} + office);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();

    QStringList queries = programQueries();
    queries << QStringLiteral("SELECT * FROM Activity");
    EXPECT_GE(expectSameAnswers(queries), 8);

    // A second fill meets the same keys: nothing of it stays, and the message keeps the password out.
    r = sampleData(QStringList{QStringLiteral("--postgres"), m_db->uri()} + office);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("duplicate key")) << r.err.constData();
    EXPECT_FALSE(r.err.contains(kPassword.toUtf8()));
    expectSameAnswers({QStringLiteral("SELECT Count(*) AS N FROM Activity")});

    r = sampleData(QStringList{QStringLiteral("--postgres"),
                               test::withPassword(m_db->uri(), QStringLiteral("Bad-Secret"))} +
                   office);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("refused the password")) << r.err.constData();
    EXPECT_FALSE(r.err.contains("Bad-Secret"));
}

class ServerCheckData : public test::ServicesFixture {};

TEST_F(ServerCheckData, AcceptsAServerThatAnswersAndReportsOneThatDoesNot) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db.loadSchema());

    session().dataPath.clear();
    EXPECT_TRUE(checkDataPath(session(), db.uri()));
    EXPECT_TRUE(errorReporter()->calls().isEmpty());

    // Session source: the URI given on the command line.
    session().commandLineDataPath = db.uri();
    EXPECT_TRUE(checkDataPath(session()));

    const QString wrong = test::withPassword(db.uri(), QStringLiteral("wrong-one"));
    EXPECT_FALSE(checkDataPath(session(), wrong, askThrough(errorReporter())));
    ASSERT_EQ(errorReporter()->calls().size(), 1);
    const auto& call = errorReporter()->calls().first();
    EXPECT_EQ(call.steps, QStringList{QStringLiteral("opening the data file")});
    EXPECT_TRUE(call.description.contains(redactedPostgresUri(wrong))) << call.description.toStdString();
    EXPECT_FALSE(call.description.contains(QStringLiteral("wrong-one")));
    // The connection string keeps its form, with the URI as the data source.
    session().commandLineDataPath.clear();
    session().dataPath.clear();
    EXPECT_EQ(connectionStringOf(db.uri()), QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0; Data Source=") +
                                                db.uri() +
                                                QStringLiteral("; Jet OLEDB:Database Password = "));
}

} // namespace
