// Which data file a session uses, and how opening it reports failures.
#include "DataFiles.h"
#include "testsupport/TestEnv.h"

#include "datafile/DataPath.h"
#include "support/CommandLine.h"
#include "support/Error.h"
#include "support/Registry.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tallyrow;
using namespace tallyrow::test;

namespace {

class DataPathTest : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        ensureCoreApp();
        session().dataPath.clear();
    }
    void TearDown() override {
        session().dataPath.clear();
        ServicesFixture::TearDown();
    }
    QString documentsDataFile() const { return m_docs() + u"/Tallyrow/data.yrd"_s; }
    QString programDataFile() { return env().programFolder() + u"/data.yrd"_s; }
    void makeDataFile(const QString& p) {
        QDir().mkpath(QFileInfo(p).path());
        writeSqliteDataFile(p, officeRows().mid(0, 5));
    }
    void makeTextFile(const QString& p) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a database\n");
    }
    void resetSession() { session().dataPath.clear(); }

private:
    QString m_docs() const { return const_cast<DataPathTest*>(this)->env().documentsFolder(); }
};

} // namespace

TEST_F(DataPathTest, DefaultFileNameWithOrWithoutItsSlash) {
    makeDataFile(documentsDataFile());
    const QString withSlash = dataPathOf(session(), u"/data.yrd"_s);
    resetSession();
    EXPECT_EQ(dataPathOf(session(), u"data.yrd"_s), withSlash);
    EXPECT_EQ(withSlash, documentsDataFile());
}

TEST_F(DataPathTest, CommandLinePathWinsWithoutLookingElsewhere) {
    writeSetting(u"DatabasePath"_s, u"/from/settings.yrd"_s, {}, true, Hkey::CurrentUser);
    makeDataFile(documentsDataFile());
    int documentLookups = 0;
    services().documentsFolder = [&] {
        ++documentLookups;
        return env().documentsFolder();
    };
    session().commandLineDataPath = u"/nowhere/given.yrd"_s;
    EXPECT_EQ(dataPathOf(session(), u"/data.yrd"_s), u"/nowhere/given.yrd"_s);
    EXPECT_EQ(session().dataPath, u"/nowhere/given.yrd"_s);
    EXPECT_EQ(documentLookups, 0);
}

TEST_F(DataPathTest, SettingFallsBackToTheMachineWideValue) {
    writeSetting(u"DatabasePath"_s, u"/shared/office.yrd"_s, {}, true, Hkey::LocalMachine);
    EXPECT_EQ(dataPathOf(session(), u"/data.yrd"_s), u"/shared/office.yrd"_s);
    resetSession();
    writeSetting(u"DatabasePath"_s, QString(), {}, true, Hkey::CurrentUser);
    EXPECT_EQ(dataPathOf(session(), u"/data.yrd"_s), u"/shared/office.yrd"_s);
    resetSession();
    writeSetting(u"DatabasePath"_s, u"/mine.yrd"_s, {}, true, Hkey::CurrentUser);
    EXPECT_EQ(dataPathOf(session(), u"/data.yrd"_s), u"/mine.yrd"_s);
}

TEST_F(DataPathTest, DocumentsFolderThenProgramFolder) {
    makeDataFile(programDataFile());
    EXPECT_EQ(dataPathOf(session(), u"/data.yrd"_s), programDataFile());
    QFile::remove(programDataFile());
    resetSession();
    // Neither exists: the documents path all the same, and the check says no without a report.
    EXPECT_EQ(dataPathOf(session(), u"/data.yrd"_s), documentsDataFile());
    EXPECT_FALSE(checkDataPath(session()));
    EXPECT_TRUE(errorReporter()->calls().isEmpty());
}

TEST_F(DataPathTest, WithoutADocumentsFolderOnlyTheProgramFolderCounts) {
    env().setDocumentsFolder(QString());
    EXPECT_EQ(dataPathOf(session(), u"/data.yrd"_s), QString());
    // Nothing was cached, so the next call looks again.
    makeDataFile(programDataFile());
    EXPECT_EQ(dataPathOf(session(), u"/data.yrd"_s), programDataFile());
}

TEST_F(DataPathTest, OneCharacterIsNotAResolvedPath) {
    session().dataPath = u"x"_s;
    session().commandLineDataPath = u"/given.yrd"_s;
    EXPECT_EQ(dataPathOf(session(), u"/data.yrd"_s), u"/given.yrd"_s);
    EXPECT_EQ(dataPathOf(session(), u"/other.yrd"_s), u"/given.yrd"_s); // now cached
}

TEST_F(DataPathTest, ConnectionStringIsExact) {
    EXPECT_EQ(connectionStringOf(u"/x.yrd"_s),
              u"Provider=Microsoft.Jet.OLEDB.4.0; Data Source=/x.yrd; Jet OLEDB:Database Password = "_s);
    session().commandLineDataPath = u"/session.yrd"_s;
    EXPECT_EQ(
        connectionStringOf(dataPathOf(session(), kDefaultDataFileName)),
        u"Provider=Microsoft.Jet.OLEDB.4.0; Data Source=/session.yrd; Jet OLEDB:Database Password = "_s);
}

TEST_F(DataPathTest, OpenAndCloseAGoodFile) {
    makeDataFile(documentsDataFile());
    std::unique_ptr<Connection> cn;
    ASSERT_TRUE(openConnection(cn, dataPathOf(session(), kDefaultDataFileName)));
    ASSERT_TRUE(cn);
    EXPECT_EQ(cn->State(), 1);
    EXPECT_EQ(cn->dataSource(), documentsDataFile());
    EXPECT_TRUE(closeConnection(cn));
    EXPECT_FALSE(cn);
    EXPECT_TRUE(closeConnection(cn)); // nothing left to close
    EXPECT_TRUE(checkDataPath(session()));
    EXPECT_TRUE(errorReporter()->calls().isEmpty());
}

TEST_F(DataPathTest, OpenFailureIsReportedAndTheAnswerDecides) {
    const QString bad = env().path(u"bad.yrd"_s);
    makeTextFile(bad);

    // Leave: no connection, and the file is not accepted.
    std::unique_ptr<Connection> cn;
    EXPECT_FALSE(openConnection(cn, bad, askThrough(errorReporter())));
    ASSERT_EQ(errorReporter()->calls().size(), 1);
    const auto call = errorReporter()->calls().first();
    EXPECT_EQ(call.steps, QStringList{u"opening the data file"_s});
    EXPECT_EQ(call.number, ErrNo::DataSource);
    EXPECT_TRUE(call.description.contains(bad));
    EXPECT_TRUE(call.activity.isEmpty());
    EXPECT_FALSE(checkDataPath(session(), bad, askThrough(errorReporter())));

    // Retry runs the open again: one more report per retry.
    errorReporter()->clearCalls();
    errorReporter()->queueAnswer(ReportAnswer::Retry);
    errorReporter()->queueAnswer(ReportAnswer::Retry);
    EXPECT_FALSE(openConnection(cn, bad, askThrough(errorReporter())));
    EXPECT_EQ(errorReporter()->calls().size(), 3);

    // Ignore goes on, but a file that did not open is never taken: the connection stays closed,
    // openConnection says so, closeConnection passes over it and checkDataPath refuses the file.
    errorReporter()->clearCalls();
    errorReporter()->queueAnswer(ReportAnswer::Ignore);
    EXPECT_FALSE(openConnection(cn, bad, askThrough(errorReporter())));
    ASSERT_TRUE(cn);
    EXPECT_EQ(cn->State(), 0);
    EXPECT_TRUE(closeConnection(cn));
    errorReporter()->queueAnswer(ReportAnswer::Ignore);
    EXPECT_FALSE(checkDataPath(session(), bad, askThrough(errorReporter())));
    EXPECT_EQ(errorReporter()->calls().size(), 2);
}

TEST_F(DataPathTest, SaveDataPathForTheSessionOrForNextTime) {
    makeDataFile(documentsDataFile());
    EXPECT_EQ(dataPathOf(session(), u"/data.yrd"_s), documentsDataFile());

    saveDataPath(session(), u"/picked.yrd"_s, true);
    EXPECT_EQ(dataPathOf(session(), u"/data.yrd"_s), u"/picked.yrd"_s);
    EXPECT_EQ(readSetting(u"DatabasePath"_s, u"-"_s, {}, true, Hkey::CurrentUser), u"-"_s);

    saveDataPath(session(), u"/next start.yrd"_s, false);
    EXPECT_EQ(dataPathOf(session(), u"/data.yrd"_s), u"/picked.yrd"_s);
    EXPECT_EQ(readSetting(u"DatabasePath"_s, u"-"_s, {}, true, Hkey::CurrentUser), u"/next start.yrd"_s);
    resetSession();
    EXPECT_EQ(dataPathOf(session(), u"/data.yrd"_s), u"/next start.yrd"_s);
}

TEST_F(DataPathTest, ServerPasswordsNeverReachTheSettingsFile) {
    struct Case {
        QString chosen;
        QString stored;
    };
    const Case cases[] = {
        {u"postgresql://tally:s3cret@db.example:5433/office"_s,
         u"postgresql://tally@db.example:5433/office"_s},
        {u"postgres://tally@db/office?password=s3cret&connect_timeout=5"_s,
         u"postgres://tally@db/office?connect_timeout=5"_s},
        {u"postgresql://db/office?pass%77ord=s3cret"_s, u"postgresql://db/office"_s},
        {u"postgresql://tally:s3cret@db?sslmode=require&password=x"_s,
         u"postgresql://tally@db?sslmode=require"_s},
        {u"postgresql://tally@db/office"_s, u"postgresql://tally@db/office"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.chosen));
        saveDataPath(session(), c.chosen, false);
        EXPECT_EQ(readSetting(u"DatabasePath"_s, u"-"_s, {}, true, Hkey::CurrentUser), c.stored);
        QFile hive(hiveFilePath(Hkey::CurrentUser));
        ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
        EXPECT_FALSE(hive.readAll().contains("s3cret"));
    }
    EXPECT_TRUE(errorReporter()->calls().isEmpty());

    // For this session only nothing is written, and the session keeps the password it connects with.
    saveDataPath(session(), u"postgresql://tally:s3cret@db/office"_s, true);
    EXPECT_EQ(dataPathOf(session(), u"/data.yrd"_s), u"postgresql://tally:s3cret@db/office"_s);
}

TEST_F(DataPathTest, SaveDataPathWhileACommandLinePathIsInForce) {
    session().commandLineDataPath = u"/given.yrd"_s;
    saveDataPath(session(), u"/picked.yrd"_s, false);
    EXPECT_EQ(session().commandLineDataPath, u"/picked.yrd"_s);
    EXPECT_EQ(dataPathOf(session(), u"/data.yrd"_s), u"/picked.yrd"_s);
    EXPECT_EQ(readSetting(u"DatabasePath"_s, u"-"_s, {}, true, Hkey::CurrentUser), u"-"_s);
}

TEST_F(DataPathTest, SaveDataPathReportsASettingThatCannotBeStored) {
    // The per-user settings file's folder is a file: nothing can be written there.
    const QString hive = hiveFilePath(Hkey::CurrentUser);
    QDir().mkpath(QFileInfo(QFileInfo(hive).path()).path());
    QDir(QFileInfo(hive).path()).removeRecursively();
    makeTextFile(QFileInfo(hive).path());
    saveDataPath(session(), u"/next.yrd"_s, false, askThrough(errorReporter()));
    ASSERT_EQ(errorReporter()->calls().size(), 1);
    EXPECT_EQ(errorReporter()->calls().first().steps, QStringList{u"storing the data file location"_s});
    EXPECT_EQ(errorReporter()->calls().first().activity, u"Storing the data file location"_s);
}
