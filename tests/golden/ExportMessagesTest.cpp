// What tallyrow-export prints on stderr when a run fails: a plain sentence first, naming the file
// and the reason, and never a password.
#include "testsupport/ActivityData.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using tallyrow::test::binPath;
using tallyrow::test::fixturePath;

namespace {

struct Failure {
    int exitCode = -1;
    QString firstLine;
    QString all;
};

class ExportMessages : public ::testing::Test {
protected:
    void SetUp() override {
        tallyrow::test::ensureCoreApp();
        ASSERT_TRUE(m_dir.isValid());
        QFile notes(path(u"notes.yrd"_s));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("ActiveDay\tUserName\n1521\tanna\n");
        notes.close();
        ASSERT_TRUE(QFile::copy(fixturePath(u"office.mdb"_s), path(u"office.mdb"_s)));
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Runs the tool in the temporary folder, so relative names stay as they are given.
    Failure run(const QString& data, const QString& format, const QString& output,
                const QString& report = u"totals"_s) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"LC_ALL"_s, u"en_US.UTF-8"_s);
        env.insert(u"HOME"_s, m_dir.path());
        env.insert(u"XDG_CONFIG_HOME"_s, path(u"config"_s));
        env.remove(u"PGPASSWORD"_s);
        env.remove(u"PGPASSFILE"_s);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.path());
        p.start(binPath(u"tallyrow-export"_s),
                {u"--data"_s, data, u"--report"_s, report, u"--from"_s, u"2004-03-01"_s, u"--to"_s,
                 u"2004-03-02"_s, u"--format"_s, format, u"--output"_s, output});
        EXPECT_TRUE(p.waitForFinished(120000));
        Failure f;
        f.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        f.all = QString::fromUtf8(p.readAllStandardError());
        f.firstLine = f.all.section(u'\n', 0, 0);
        return f;
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ExportMessages, APlainSentenceNamingTheFileAndTheReasonComesFirst) {
    tallyrow::test::writeBrokenDataFile(path(u"broken.yrd"_s));
    const struct {
        QString data;
        QString format;
        QString output;
        QString report;
        QString firstLine; // its start, up to the reason's words that matter
    } cases[] = {
        {u"missing.yrd"_s, u"csv"_s, u"x.csv"_s, u"totals"_s,
         uR"(tallyrow-export: cannot read the data file "missing.yrd": the file does not exist.)"_s},
        {u"notes.yrd"_s, u"csv"_s, u"x.csv"_s, u"totals"_s,
         uR"(tallyrow-export: cannot read the data file "notes.yrd": it is not a data file)"_s},
        {fixturePath(u"no-activity-jet4.mdb"_s), u"csv"_s, u"x.csv"_s, u"totals"_s,
         uR"(tallyrow-export: cannot read the data file "%1": the database has no Activity table.)"_s.arg(
             fixturePath(u"no-activity-jet4.mdb"_s))},
        {u"office.mdb"_s, u"csv"_s, u"no/folder/x.csv"_s, u"totals"_s,
         uR"(tallyrow-export: cannot write the report to "no/folder/x.csv": )"_s},
        {u"office.mdb"_s, u"pdf"_s, u"no/folder/x.pdf"_s, u"totals"_s,
         uR"(tallyrow-export: cannot write the report to "no/folder/x.pdf": no such folder )"_s},
        {u"office.mdb"_s, u"txt"_s, u"/proc/tallyrow-x.txt"_s, u"totals"_s,
         uR"(tallyrow-export: cannot write the report to "/proc/tallyrow-x.txt": )"_s},
        {u"broken.yrd"_s, u"csv"_s, u"x.csv"_s, u"day"_s,
         uR"(tallyrow-export: cannot read the data file "broken.yrd": malformed JSON)"_s},
    };
    static const QRegularExpression errorNumber(u"error -?\\d+|where:"_s);
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.data + u" -> "_s + c.output));
        const Failure f = run(c.data, c.format, c.output, c.report);
        EXPECT_EQ(f.exitCode, 1);
        EXPECT_TRUE(f.firstLine.startsWith(c.firstLine)) << f.all.toStdString();
        EXPECT_FALSE(f.firstLine.contains(errorNumber)) << f.all.toStdString();
        // The source is named once, not again by the description inside the sentence.
        EXPECT_FALSE(f.firstLine.contains(u"Cannot open"_s)) << f.all.toStdString();
        EXPECT_FALSE(QFile::exists(path(u"x.csv"_s)));
    }
}

TEST_F(ExportMessages, NoSpellingOfAPasswordReachesStderr) {
    // Nothing listens on port 1: every run fails and names the server.
    const QString secret = u"S3cr3tX"_s;
    const QStringList sources = {
        u"postgresql://ann:S3cr3tX@127.0.0.1:1/office"_s,
        u"postgresql://ann:S3cr%33tX@127.0.0.1:1/office"_s,
        u"postgresql://ann@127.0.0.1:1/office?password=S3cr3tX"_s,
        u"postgresql://ann@127.0.0.1:1/office?pass%77ord=S3cr3tX"_s,
        u"postgresql://ann@127.0.0.1:1/office?sslmode=disable&PASSWORD=S3cr3tX"_s,
        u"postgres://ann:S3@cr3tX@127.0.0.1:1/office"_s,
        u"host=127.0.0.1 port=1 password=S3cr3tX"_s,
    };
    for (const QString& data : sources) {
        SCOPED_TRACE(data.toStdString());
        const Failure f = run(data, u"csv"_s, u"x.csv"_s);
        EXPECT_EQ(f.exitCode, 1);
        EXPECT_FALSE(f.all.contains(secret) || f.all.contains(u"cr%33t"_s) || f.all.contains(u"cr3tX"_s))
            << f.all.toStdString();
        EXPECT_TRUE(f.firstLine.startsWith(u"tallyrow-export: cannot read the "_s)) << f.all.toStdString();
    }
    // A URI given as the file to write is a path to a folder that does not exist.
    for (const QString& format : {u"csv"_s, u"pdf"_s}) {
        for (const QString& output :
             {u"postgresql://ann:S3cr3tX@h/x"_s, u"postgresql://h/x?pass%77ord=S3cr3tX"_s}) {
            SCOPED_TRACE((format + u" "_s + output).toStdString());
            const Failure f = run(u"office.mdb"_s, format, output);
            EXPECT_EQ(f.exitCode, 1);
            EXPECT_FALSE(f.all.contains(secret)) << f.all.toStdString();
            EXPECT_TRUE(f.firstLine.startsWith(u"tallyrow-export: cannot write the report to "_s))
                << f.all.toStdString();
        }
    }
}
