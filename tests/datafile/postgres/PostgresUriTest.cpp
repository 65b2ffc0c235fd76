#include "datafile/PostgresSql.h"
#include "datafile/PostgresUri.h"

#include <gtest/gtest.h>

#include <ostream>

// Failures show the texts, not their bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace tallyrow;

namespace {

QString pg(const QString& jetSql) {
    return translateJetForPostgres(jetSql);
}

TEST(PostgresUri, TakesTheUriApartAsLibpqDoes) {
    const struct {
        const char* uri;
        const char* user;
        const char* password;
        const char* dbname;
        QStringList hosts;
        QStringList ports;
    } cases[] = {
        {"postgresql://tallyrow:tallyrow-test@127.0.0.1:54329/tallyrow_test",
         "tallyrow",
         "tallyrow-test",
         "tallyrow_test",
         {QStringLiteral("127.0.0.1")},
         {QStringLiteral("54329")}},
        {"POSTGRES://db.example.org/reports",
         "",
         "",
         "reports",
         {QStringLiteral("db.example.org")},
         {QString()}},
        // Percent-escapes let a password hold "@", ":" and "/".
        {"postgresql://u:p%40ss%3Aw%2Fd@[::1]:5433/my%20db",
         "u",
         "p@ss:w/d",
         "my db",
         {QStringLiteral("::1")},
         {QStringLiteral("5433")}},
        {"postgresql://h1:5432,h2/db",
         "",
         "",
         "db",
         {QStringLiteral("h1"), QStringLiteral("h2")},
         {QStringLiteral("5432"), QString()}},
        // The local socket: no host in the authority, a folder in the query.
        {"postgresql:///db?host=/var/run/postgresql",
         "",
         "",
         "db",
         {QStringLiteral("/var/run/postgresql")},
         {QString()}},
        {"postgresql://", "", "", "", {}, {}},
        {"postgresql://me@/db?password=s%26cret&user=other", "other", "s&cret", "db", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        PostgresUri u;
        QString error;
        ASSERT_TRUE(parsePostgresUri(QString::fromUtf8(c.uri), u, error)) << error.toStdString();
        EXPECT_EQ(u.user, QString::fromUtf8(c.user));
        EXPECT_EQ(u.password, QString::fromUtf8(c.password));
        EXPECT_EQ(u.dbname, QString::fromUtf8(c.dbname));
        EXPECT_EQ(u.hosts, c.hosts);
        EXPECT_EQ(u.ports, c.ports);
    }

    PostgresUri u;
    QString error;
    ASSERT_TRUE(parsePostgresUri(
        QStringLiteral("postgresql://h/db?sslmode=require&connect_timeout=3&ssl=true"), u, error));
    EXPECT_EQ(u.param(QStringLiteral("connect_timeout")), QStringLiteral("3"));
    EXPECT_EQ(u.param(QStringLiteral("sslmode")), QStringLiteral("require"));
    EXPECT_EQ(u.params.size(), 2);
    EXPECT_EQ(u.param(QStringLiteral("missing"), QStringLiteral("x")), QStringLiteral("x"));
}

TEST(PostgresUri, RefusesMalformedUrisWithoutQuotingThePassword) {
    const char* bad[] = {
        "postgresql://h:99999/db",         // port out of range
        "postgresql://h:54a/db",           // port not a number
        "postgresql://u:se%zzcret@h/db",   // bad escape in the password
        "postgresql://h/db?password=se%2", // bad escape in a password keyword
        "postgresql://[::1/db",            // IPv6 without its bracket
        "postgresql://h/db?sslmode",       // keyword without value
        "/home/anna/data.yrd",             // not a URI at all
        "postgresql://ann:se@cret@h/db",   // "@" in the password not encoded
    };
    for (const char* uri : bad) {
        SCOPED_TRACE(uri);
        PostgresUri u;
        QString error;
        EXPECT_FALSE(parsePostgresUri(QString::fromUtf8(uri), u, error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(error.contains(QStringLiteral("cret")) || error.contains(QStringLiteral("se%")))
            << error.toStdString();
    }
}

TEST(PostgresUri, ShownWithoutItsPassword) {
    const char* cases[][2] = {
        {"postgresql://tallyrow:tallyrow-test@127.0.0.1:54329/tallyrow_test",
         "postgresql://tallyrow@127.0.0.1:54329/tallyrow_test"},
        {"postgresql://tallyrow@127.0.0.1/x", "postgresql://tallyrow@127.0.0.1/x"},
        {"postgresql://:only-password@h/x", "postgresql://@h/x"},
        {"postgres://h:5432/x?sslmode=require&password=abc&application_name=a",
         "postgres://h:5432/x?sslmode=require&application_name=a"},
        {"postgresql://h/x?password=abc", "postgresql://h/x"},
        // A colon in the host part is no password.
        {"postgresql://[::1]:5432/x", "postgresql://[::1]:5432/x"},
        {"/data/office.yrd", "/data/office.yrd"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(redactedPostgresUri(QString::fromUtf8(c[0])), QString::fromUtf8(c[1]));
    }
    EXPECT_TRUE(isPostgresUri(QStringLiteral("PostgreSQL://h/x")));
    EXPECT_TRUE(isPostgresUri(QStringLiteral("postgres://h/x")));
    EXPECT_FALSE(isPostgresUri(QStringLiteral("postgresql:/h/x")));
    EXPECT_FALSE(isPostgresUri(QStringLiteral("/tmp/postgresql://x")));
}

// What the server needs that Jet and SQLite do without; that the whole queries give the same
// answers as a data file is checked against a live server.
TEST(PostgresSql, SubSelectsInFromGetAnAlias) {
    EXPECT_EQ(pg(QStringLiteral(
                  "SELECT UserName, Count(ComputerName) AS TotalComputers  FROM (SELECT DISTINCT "
                  "Activity.UserName, "
                  "Activity.ComputerName FROM Activity)  GROUP BY UserName HAVING Count(ComputerName)>1")),
              QStringLiteral(
                  "SELECT UserName, Count(ComputerName) AS TotalComputers  FROM (SELECT DISTINCT "
                  "Activity.UserName, Activity.ComputerName FROM Activity) AS subquery1  GROUP BY UserName "
                  "HAVING Count(ComputerName)>1"));
    // An alias already there stays the only one; nested sub-selects get one each.
    EXPECT_EQ(pg(QStringLiteral("SELECT a FROM (SELECT a FROM t) s")),
              QStringLiteral("SELECT a FROM (SELECT a FROM t) s"));
    EXPECT_EQ(pg(QStringLiteral("SELECT a FROM (SELECT a FROM t) AS s WHERE a=1")),
              QStringLiteral("SELECT a FROM (SELECT a FROM t) AS s WHERE a=1"));
    EXPECT_EQ(pg(QStringLiteral("SELECT a FROM (SELECT a FROM (SELECT a FROM t)) ORDER BY a")),
              QStringLiteral(
                  "SELECT a FROM (SELECT a FROM (SELECT a FROM t) AS subquery2) AS subquery1 ORDER BY a"));
    // A bracketed expression that is no sub-select is left alone.
    EXPECT_EQ(pg(QStringLiteral("SELECT (a) FROM t")), QStringLiteral("SELECT (a) FROM t"));
}

TEST(PostgresSql, DividesAndAveragesInDoublePrecisionWithFoldedNames) {
    EXPECT_EQ(pg(QStringLiteral("SELECT ([H0]+[H1])/60 AS DayTotal FROM Activity")),
              QStringLiteral("SELECT (\"h0\"+\"h1\")* 1::float8 /60 AS DayTotal FROM Activity"));
    EXPECT_EQ(
        pg(QStringLiteral("SELECT [ActiveDay] Mod 7 AS DayNumber, Avg(Activity.H0) AS T0 "
                          "From Activity GROUP BY [ActiveDay] Mod 7 HAVING ActiveDay mod 7  "
                          "In (2,4,1)")),
        QStringLiteral(
            "SELECT (((\"activeday\" % 7) + 7) % 7) AS DayNumber, avg((Activity.H0)::float8) AS T0 "
            "From Activity GROUP BY (((\"activeday\" % 7) + 7) % 7) HAVING (((ActiveDay % 7) + 7) % 7)  "
            "In (2,4,1)")
            .replace(QStringLiteral("avg("), QStringLiteral("Avg(")));
    EXPECT_EQ(pg(QStringLiteral("SELECT Avg(DISTINCT x) FROM t WHERE UserName='o''neil'")),
              QStringLiteral("SELECT Avg(DISTINCT (x)::float8) FROM t WHERE "
                             "lower(upper(lower(UserName)))=lower(upper(lower('o''neil')))"));
    EXPECT_EQ(translateJetForPostgres(
                  QStringLiteral("SELECT 1 FROM t WHERE [UserName]='É' AND ComputerName <> 'x'"),
                  QStringLiteral("und-x-icu")),
              QStringLiteral(
                  "SELECT 1 FROM t WHERE lower(upper(lower(\"username\" COLLATE "
                  "\"und-x-icu\")))=lower(upper(lower('É' "
                  "COLLATE \"und-x-icu\"))) AND lower(upper(lower(ComputerName COLLATE \"und-x-icu\"))) <> "
                  "lower(upper(lower('x' COLLATE \"und-x-icu\")))"));
}

} // namespace

TEST(PostgresUri, PasswordHiddenHoweverItIsSpelled) {
    // Each source holds the password "s3cr3t" (or its percent-encoding) somewhere.
    const char* cases[][2] = {
        {"postgresql://h/x?pass%77ord=s3cr3t", "postgresql://h/x"},
        {"postgresql://h/x?%70%61%73%73%77%6F%72%64=s3cr3t&sslmode=require",
         "postgresql://h/x?sslmode=require"},
        {"postgresql://h/x?PassWord=s3cr3t", "postgresql://h/x"},
        {"postgresql://h/x?sslmode=disable&password=s3%63r3t", "postgresql://h/x?sslmode=disable"},
        {"POSTGRES://ann:s3%63r3t@h/x", "POSTGRES://ann@h/x"},
        // A password that holds the characters that end the user part.
        {"postgresql://ann:s3@cr3t@h:5432/x", "postgresql://ann@h:5432/x"},
        {"postgresql://ann:s3/cr3t@h/x", "postgresql://ann@h/x"},
        {"postgresql://ann:s3?cr3t@h/x", "postgresql://ann@h/x"},
        {"postgresql://ann:s3:cr3t@h/x", "postgresql://ann@h/x"},
        // No database name: the query follows the host.
        {"postgresql://h?password=s3cr3t&application_name=a/b", "postgresql://h?application_name=a/b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        const QString shown = redactedPostgresUri(QString::fromUtf8(c[0]));
        EXPECT_EQ(shown, QString::fromUtf8(c[1]));
        EXPECT_EQ(withoutPasswords(QString::fromUtf8(c[0])), shown);
    }
    // What is no password stays as it is.
    for (const char* uri :
         {"postgresql://h:5432/x?application_name=me@office", "postgresql://ann@h/x?passfile=/p"}) {
        EXPECT_EQ(redactedPostgresUri(QString::fromUtf8(uri)), QString::fromUtf8(uri));
    }
}

TEST(PostgresUri, MessagesLoseThePasswordsOfEveryUriInThem) {
    const char* cases[][2] = {
        {"cannot write \"postgresql://ann:s3cr3t@h/x?password=s3cr3t\": no such folder "
         "/w/postgresql:/ann:s3cr3t@h",
         "cannot write \"postgresql://ann@h/x\": no such folder /w/postgresql:/ann@h"},
        {"Cannot open the database \"postgres://h/x?pass%77ord=s3cr3t\": refused.",
         "Cannot open the database \"postgres://h/x\": refused."},
        // A key/value connection string, which is no file name.
        {"no such file host=db password=s3cr3t dbname=x", "no such file host=db dbname=x"},
        {"no such file host=db PASSWORD = 's3 cr3t' dbname=x", "no such file host=db dbname=x"},
        // Without any connection keyword "password=" is part of a file name and stays.
        {"no such file /home/ann/password=1.yrd", "no such file /home/ann/password=1.yrd"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(withoutPasswords(QString::fromUtf8(c[0])), QString::fromUtf8(c[1]));
    }
}
