#include "testsupport/ActivityData.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using tallyrow::test::binPath;
using tallyrow::test::fixturePath;

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

class ExportTool : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tallyrow::test::ensureCoreApp();
        s_dir = new QTemporaryDir;
        s_sqlite = s_dir->filePath(QStringLiteral("office.yrd"));
        tallyrow::test::writeSqliteDataFile(s_sqlite, tallyrow::test::officeRows());
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    // Runs the tool in a clean environment: fixed locale, settings and home in a temporary folder.
    ToolRun run(const QStringList& args, const QString& locale = QStringLiteral("en_US.UTF-8")) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), locale);
        env.insert(QStringLiteral("LANG"), locale);
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), m_home.filePath(QStringLiteral("etc")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        for (auto it = m_extraEnv.constBegin(); it != m_extraEnv.constEnd(); ++it)
            env.insert(it.key(), it.value());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(binPath(QStringLiteral("tallyrow-export")), args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }

    QString out(const QString& name) const { return m_home.filePath(name); }

    static QByteArray readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing " + path.toUtf8() + ">");
    }

    // The text of a txt export with blanks collapsed and empty lines dropped.
    static QString normalisedText(const QByteArray& text) {
        QStringList lines;
        for (const QString& line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
            const QString s = line.simplified();
            if (!s.isEmpty())
                lines << s;
        }
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }

    QTemporaryDir m_home;
    QHash<QString, QString> m_extraEnv;
    static QTemporaryDir* s_dir;
    static QString s_sqlite;
};

QTemporaryDir* ExportTool::s_dir = nullptr;
QString ExportTool::s_sqlite;

QJsonArray goldenCases() {
    QFile f(QStringLiteral(TALLYROW_GOLDEN_DIR "/cases.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).array();
}

// What a reader sees of a web page, line by line: each paragraph or heading, and each table row
// with its cells joined by a blank (a chart is neither, so its texts are left out). `error` gets
// the XML reader's complaint when the page is not well-formed.
QStringList webPageLines(const QByteArray& html, QString* error) {
    QXmlStreamReader xml(html);
    QStringList lines;
    QString line;
    bool inLine = false;
    auto startsLine = [](QStringView name) { return name == u"p" || name == u"h1" || name == u"tr"; };
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (startsLine(xml.name())) {
                line.clear();
                inLine = true;
            } else if (xml.name() == u"td" || xml.name() == u"br") {
                line += u' ';
            }
            break;
        case QXmlStreamReader::EndElement:
            if (inLine && startsLine(xml.name())) {
                inLine = false;
                if (!line.simplified().isEmpty())
                    lines << line.simplified();
            }
            break;
        case QXmlStreamReader::Characters:
            if (inLine)
                line += xml.text();
            break;
        default:
            break;
        }
    }
    if (xml.hasError() && error)
        *error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    return lines;
}

QStringList argsOf(const QJsonObject& c) {
    QStringList args;
    for (const QJsonValue& v : c.value(QStringLiteral("args")).toArray())
        args << v.toString();
    return args;
}

} // namespace

// A golden case prints as its name.
static void PrintTo(const QJsonObject& c, std::ostream* os) {
    *os << c.value(QStringLiteral("name")).toString().toStdString();
}

// Each golden case on its own: its name, the tool's arguments, the expected files.
class GoldenCase : public ExportTool, public ::testing::WithParamInterface<QJsonObject> {
protected:
    QString name() const { return GetParam().value(QStringLiteral("name")).toString(); }
    QString expected(const QString& extension) const {
        return QStringLiteral(TALLYROW_GOLDEN_DIR "/expected/") + name() + extension;
    }
    QStringList argsOn(const QString& data) const {
        return QStringList{QStringLiteral("--data"), data} + argsOf(GetParam());
    }
};

TEST_P(GoldenCase, CsvAndTextMatchTheExpectationsOnJetAndSqliteFiles) {
    for (const QString& data : {fixturePath(QStringLiteral("office.mdb")), s_sqlite}) {
        SCOPED_TRACE(qPrintable(data));
        ToolRun r =
            run(argsOn(data) + QStringList{QStringLiteral("--format"), QStringLiteral("csv"),
                                           QStringLiteral("--output"), out(name() + QStringLiteral(".csv"))});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_TRUE(r.out.isEmpty() && r.err.isEmpty()) << r.out.constData() << r.err.constData();
        EXPECT_EQ(readFile(out(name() + QStringLiteral(".csv"))), readFile(expected(QStringLiteral(".csv"))));

        if (!QFile::exists(expected(QStringLiteral(".txt"))))
            continue;
        r = run(argsOn(data) +
                QStringList{QStringLiteral("--format=txt"),
                            QStringLiteral("--output=") + out(name() + QStringLiteral(".txt"))});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_EQ(normalisedText(readFile(out(name() + QStringLiteral(".txt")))),
                  QString::fromUtf8(readFile(expected(QStringLiteral(".txt")))));
    }
}

// A German reader gets the same reports in German dates and numbers: four-digit years, decimal
// commas, a spaced percent sign; the CSV stays as machines read it.
TEST_P(GoldenCase, AGermanLocaleGivesGermanDatesAndNumbersAndTheSameCsv) {
    if (!QFile::exists(expected(QStringLiteral(".txt"))))
        GTEST_SKIP() << "the case has no expected text";
    const QRegularExpression date(QStringLiteral("\\b(\\d{1,2})/(\\d{1,2})/(\\d{4})\\b"));
    const QRegularExpression percent(QStringLiteral("([+-]\\d+)\\.(\\d)%"));
    const QRegularExpression hours(QStringLiteral("(range: \\d+)\\.(\\d)$"));
    QStringList german;
    for (QString line : QString::fromUtf8(readFile(expected(QStringLiteral(".txt"))))
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        for (auto m = date.match(line); m.hasMatch(); m = date.match(line))
            line.replace(m.capturedStart(), m.capturedLength(),
                         QStringLiteral("%1.%2.%3")
                             .arg(m.captured(2).toInt(), 2, 10, QLatin1Char('0'))
                             .arg(m.captured(1).toInt(), 2, 10, QLatin1Char('0'))
                             .arg(m.captured(3)));
        line.replace(percent, QStringLiteral("\\1,\\2\u00A0%"));
        line.replace(hours, QStringLiteral("\\1,\\2"));
        german << line.simplified();
    }
    const QString german_ = QStringLiteral("de_DE.UTF-8");
    const ToolRun r = run(argsOn(s_sqlite) +
                              QStringList{QStringLiteral("--format=txt"),
                                          QStringLiteral("--output=") + out(name() + QStringLiteral(".txt"))},
                          german_);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(normalisedText(readFile(out(name() + QStringLiteral(".txt")))),
              german.join(QLatin1Char('\n')) + u'\n');
    const ToolRun csv = run(
        argsOn(s_sqlite) + QStringList{QStringLiteral("--format=csv"),
                                       QStringLiteral("--output=") + out(name() + QStringLiteral(".csv"))},
        german_);
    ASSERT_EQ(csv.exitCode, 0) << csv.err.constData();
    EXPECT_EQ(readFile(out(name() + QStringLiteral(".csv"))), readFile(expected(QStringLiteral(".csv"))));
}

// A web page holds what the text export holds, line for line, with the chart drawn in it, and
// nothing that runs or is fetched from elsewhere.
TEST_P(GoldenCase, WebPageReadsLikeTheExpectedText) {
    if (!QFile::exists(expected(QStringLiteral(".txt"))))
        GTEST_SKIP() << "the case has no expected text";
    const QString page = out(name() + QStringLiteral(".html"));
    const ToolRun r = run(argsOn(s_sqlite) + QStringList{QStringLiteral("--format"), QStringLiteral("html"),
                                                         QStringLiteral("--output"), page});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QByteArray html = readFile(page);
    QString error;
    EXPECT_EQ(webPageLines(html, &error).join(QLatin1Char('\n')) + QLatin1Char('\n'),
              QString::fromUtf8(readFile(expected(QStringLiteral(".txt")))));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(html.contains("<svg "));
    EXPECT_FALSE(html.contains("<script") || html.contains("http:") || html.contains("https:"));
}

static std::vector<QJsonObject> goldenCaseList() {
    std::vector<QJsonObject> list;
    for (const QJsonValue& v : goldenCases())
        list.push_back(v.toObject());
    return list;
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenCase, ::testing::ValuesIn(goldenCaseList()),
                         [](const ::testing::TestParamInfo<QJsonObject>& info) {
                             QString name = info.param.value(QStringLiteral("name")).toString();
                             for (QChar& c : name)
                                 if (!c.isLetterOrNumber())
                                     c = u'_';
                             return name.toStdString();
                         });

// Every case is a test of its own; an empty or unreadable list is a failure, not no tests.
TEST_F(ExportTool, TheGoldenCasesAreThere) {
    EXPECT_GE(goldenCases().size(), 10);
}

TEST_F(ExportTool, ShadedTablesShowTheirLegendAndSurviveAReportDocument) {
    const QString expectedDir = QStringLiteral(TALLYROW_GOLDEN_DIR "/expected/");
    int checked = 0;
    for (const QJsonValue& v : goldenCases()) {
        const QString name = v.toObject().value(QStringLiteral("name")).toString();
        QFile legendFile(expectedDir + name + QStringLiteral(".legend"));
        if (!legendFile.open(QIODevice::ReadOnly))
            continue;
        SCOPED_TRACE(qPrintable(name));
        const QString legend = QString::fromUtf8(legendFile.readAll()).trimmed();
        const QStringList report = QStringList{QStringLiteral("--data"), s_sqlite} + argsOf(v.toObject());
        ToolRun r = run(report + QStringList{QStringLiteral("--format=txt"),
                                             QStringLiteral("--output=") + out(QStringLiteral("s.txt"))});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_TRUE(
            normalisedText(readFile(out(QStringLiteral("s.txt")))).split(QLatin1Char('\n')).contains(legend));

        // The shading is kept by a saved report and comes back from it as the same text.
        r = run(report + QStringList{QStringLiteral("--format=rdf"),
                                     QStringLiteral("--output=") + out(QStringLiteral("s.rdf"))});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_EQ(readFile(out(QStringLiteral("s.rdf"))).mid(8, 2), QByteArray("\x02\x00", 2));
        r = run({QStringLiteral("--document"), out(QStringLiteral("s.rdf")), QStringLiteral("--format=txt"),
                 QStringLiteral("--output=") + out(QStringLiteral("again.txt"))});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_EQ(readFile(out(QStringLiteral("again.txt"))), readFile(out(QStringLiteral("s.txt"))));
        ++checked;
    }
    EXPECT_GE(checked, 1);
}

// A comparison prints the same figures as its text export: every table row, the totals with
// the change in percent, and the previous range named on the group line.
TEST_F(ExportTool, ComparedRangesPrintTheExpectedFiguresInThePdf) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    int checked = 0;
    for (const QJsonValue& v : goldenCases()) {
        const QJsonObject c = v.toObject();
        const QString name = c.value(QStringLiteral("name")).toString();
        const QStringList args = argsOf(c);
        if (!args.contains(QStringLiteral("--compare")))
            continue;
        SCOPED_TRACE(qPrintable(name));
        const QString pdf = out(name + QStringLiteral(".pdf"));
        const ToolRun r = run(
            QStringList{QStringLiteral("--data"), s_sqlite} + args +
            QStringList{QStringLiteral("--format"), QStringLiteral("pdf"), QStringLiteral("--output"), pdf});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QStringList printed = normalisedText(p.readAllStandardOutput()).split(QLatin1Char('\n'));
        const QString expected = QString::fromUtf8(
            readFile(QStringLiteral(TALLYROW_GOLDEN_DIR "/expected/") + name + QStringLiteral(".txt")));
        for (const QString& line : expected.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (!line.contains(QStringLiteral(" of "))) {
                EXPECT_TRUE(printed.contains(line)) << line.toStdString();
            }
        }
        ++checked;
    }
    EXPECT_GE(checked, 3);
}

TEST_F(ExportTool, BadOptionsAreUsageErrorsNamingTheOption) {
    const QString data = s_sqlite;
    const QStringList base{QStringLiteral("--data"),   data,
                           QStringLiteral("--report"), QStringLiteral("day"),
                           QStringLiteral("--from"),   QStringLiteral("2004-03-01"),
                           QStringLiteral("--to"),     QStringLiteral("2004-03-31"),
                           QStringLiteral("--format"), QStringLiteral("csv"),
                           QStringLiteral("--output"), out(QStringLiteral("x.csv"))};
    const struct {
        QStringList extra;
        const char* option;
    } cases[] = {
        {{QStringLiteral("--days"), QStringLiteral("mon,funday")}, "--days"},
        {{QStringLiteral("--days"), QString()}, "--days"},
        {{QStringLiteral("--aggregate"), QStringLiteral("median")}, "--aggregate"},
        {{QStringLiteral("--chart-shows"), QStringLiteral("all")}, "--chart-shows"},
        {{QStringLiteral("--chart"), QStringLiteral("3D Pie")}, "--chart"},
        {{QStringLiteral("--units"), QStringLiteral("2")}, "--units"},
        {{QStringLiteral("--compare")}, "--compare"},
        {{QStringLiteral("--compare=yes")}, "--compare"},
        {{QStringLiteral("--last"), QStringLiteral("month")}, "--from"},
        {{QStringLiteral("--count"), QStringLiteral("2")}, "--count"},
        {{QStringLiteral("--bogus")}, "--bogus"},
        {{QStringLiteral("--user")}, "--user"},
        {{QStringLiteral("--from"), QStringLiteral("2004-03-02")}, "--from"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.extra.join(QLatin1Char(' '))));
        const ToolRun r = run(base + c.extra);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(c.option)) << r.err.constData();
        EXPECT_TRUE(r.out.isEmpty());
    }
    const QStringList bad[] = {
        {QStringLiteral("--data"), data, QStringLiteral("--report"), QStringLiteral("week")},
        {QStringLiteral("--data"), data, QStringLiteral("--report"), QStringLiteral("totals"),
         QStringLiteral("--from"), QStringLiteral("2004-02-30"), QStringLiteral("--to"),
         QStringLiteral("2004-03-31"), QStringLiteral("--format"), QStringLiteral("csv"),
         QStringLiteral("--output"), out(QStringLiteral("x.csv"))},
        {QStringLiteral("--document"), out(QStringLiteral("a.rdf")), QStringLiteral("--format"),
         QStringLiteral("csv"), QStringLiteral("--output"), out(QStringLiteral("x.csv"))},
        {QStringLiteral("--data"), data, QStringLiteral("--report"), QStringLiteral("totals"),
         QStringLiteral("--from"), QStringLiteral("2004-03-01"), QStringLiteral("--to"),
         QStringLiteral("2004-03-31"), QStringLiteral("--heat-map"), QStringLiteral("--format"),
         QStringLiteral("csv"), QStringLiteral("--output"), out(QStringLiteral("x.csv"))},
        {QStringLiteral("--document"), out(QStringLiteral("a.rdf")), QStringLiteral("--key-figures"),
         QStringLiteral("--format"), QStringLiteral("pdf"), QStringLiteral("--output"),
         out(QStringLiteral("x.pdf"))},
        // A heat map shades the table, which is shown only with --details.
        {QStringLiteral("--data"), data, QStringLiteral("--report"), QStringLiteral("day"),
         QStringLiteral("--from"), QStringLiteral("2004-03-01"), QStringLiteral("--to"),
         QStringLiteral("2004-03-31"), QStringLiteral("--heat-map"), QStringLiteral("--format"),
         QStringLiteral("pdf"), QStringLiteral("--output"), out(QStringLiteral("x.pdf"))},
    };
    const char* named[] = {"--output",   "--from",        "--format",
                           "--heat-map", "--key-figures", "--heat-map: shades"};
    for (int i = 0; i < 6; ++i) {
        const ToolRun r = run(bad[i]);
        EXPECT_EQ(r.exitCode, 2) << i;
        EXPECT_TRUE(r.err.contains(named[i])) << r.err.constData();
    }
    const ToolRun help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("--last day|week|month|quarter|year"));
    EXPECT_TRUE(help.out.contains("Run on 1 June, --last month gives April"));
}

TEST_F(ExportTool, FailuresNameTheReasonAndExitOne) {
    const QStringList tail{QStringLiteral("--report"), QStringLiteral("totals"),
                           QStringLiteral("--from"),   QStringLiteral("2004-03-01"),
                           QStringLiteral("--to"),     QStringLiteral("2004-03-02"),
                           QStringLiteral("--format"), QStringLiteral("csv"),
                           QStringLiteral("--output"), out(QStringLiteral("x.csv"))};
    ToolRun r = run(QStringList{QStringLiteral("--data"), out(QStringLiteral("missing.yrd"))} + tail);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("missing.yrd")) << r.err.constData();

    r = run(QStringList{QStringLiteral("--data"), fixturePath(QStringLiteral("no-activity-jet4.mdb"))} +
            tail);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("no-activity-jet4.mdb")) << r.err.constData();
    EXPECT_FALSE(QFile::exists(out(QStringLiteral("x.csv"))));

    QStringList unwritable = QStringList{QStringLiteral("--data"), s_sqlite} + tail;
    unwritable.last() = out(QStringLiteral("no/such/folder/x.csv"));
    r = run(unwritable);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("x.csv")) << r.err.constData();

    unwritable.last() = out(QStringLiteral("no/such/folder/x.pdf"));
    unwritable[unwritable.indexOf(QStringLiteral("csv"))] = QStringLiteral("pdf");
    r = run(unwritable);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("x.pdf\": no such folder")) << r.err.constData();

    // A server that does not answer fails like a missing file, naming the source but never its
    // password.
    r = run(
        QStringList{QStringLiteral("--data"), QStringLiteral("postgresql://ann:Sekr3t@127.0.0.1:1/office")} +
        tail);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("postgresql://ann@127.0.0.1:1/office")) << r.err.constData();
    EXPECT_FALSE(r.err.contains("Sekr3t")) << r.err.constData();
    EXPECT_FALSE(r.err.contains("no such file")) << r.err.constData();

    // A data file whose rows cannot all be read is refused before any report is made, naming
    // the file and SQLite's reason, and nothing is written.
    const QString broken = out(QStringLiteral("broken.yrd"));
    tallyrow::test::writeBrokenDataFile(broken);
    QStringList day = QStringList{QStringLiteral("--data"), broken} + tail;
    day[3] = QStringLiteral("day");
    r = run(day);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("broken.yrd")) << r.err.constData();
    EXPECT_TRUE(r.err.contains("JSON")) << r.err.constData();
    EXPECT_FALSE(QFile::exists(out(QStringLiteral("x.csv"))));
}

TEST_F(ExportTool, NeverWritesOverTheFileItReads) {
    const QString data = out(QStringLiteral("copy.yrd"));
    ASSERT_TRUE(QFile::copy(s_sqlite, data));
    const QByteArray before = readFile(data);
    // The same file under another spelling of its path.
    const QString sameFile = m_home.path() + QStringLiteral("/./copy.yrd");
    const ToolRun r = run({QStringLiteral("--data"), data, QStringLiteral("--report"),
                           QStringLiteral("totals"), QStringLiteral("--from"), QStringLiteral("2004-03-01"),
                           QStringLiteral("--to"), QStringLiteral("2004-03-31"), QStringLiteral("--format"),
                           QStringLiteral("csv"), QStringLiteral("--output"), sameFile});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("--output")) << r.err.constData();
    EXPECT_EQ(readFile(data), before);

    const QString document = out(QStringLiteral("r.rdf"));
    ASSERT_EQ(run({QStringLiteral("--data"), data, QStringLiteral("--report"), QStringLiteral("day"),
                   QStringLiteral("--from"), QStringLiteral("2004-03-01"), QStringLiteral("--to"),
                   QStringLiteral("2004-03-31"), QStringLiteral("--format"), QStringLiteral("rdf"),
                   QStringLiteral("--output"), document})
                  .exitCode,
              0);
    const QByteArray saved = readFile(document);
    EXPECT_EQ(run({QStringLiteral("--document"), document, QStringLiteral("--format"), QStringLiteral("pdf"),
                   QStringLiteral("--output"), document})
                  .exitCode,
              2);
    EXPECT_EQ(readFile(document), saved);
}

TEST_F(ExportTool, ReportDocumentsReexportAsTheSameText) {
    const QStringList report{QStringLiteral("--data"),   s_sqlite,
                             QStringLiteral("--report"), QStringLiteral("totals"),
                             QStringLiteral("--from"),   QStringLiteral("2004-03-01"),
                             QStringLiteral("--to"),     QStringLiteral("2004-03-31"),
                             QStringLiteral("--period"), QStringLiteral("weeks"),
                             QStringLiteral("--details")};
    ASSERT_EQ(run(report + QStringList{QStringLiteral("--format"), QStringLiteral("rdf"),
                                       QStringLiteral("--output"), out(QStringLiteral("r.rdf"))})
                  .exitCode,
              0);
    ASSERT_EQ(run(report + QStringList{QStringLiteral("--format"), QStringLiteral("txt"),
                                       QStringLiteral("--output"), out(QStringLiteral("direct.txt"))})
                  .exitCode,
              0);
    const ToolRun r =
        run({QStringLiteral("--document"), out(QStringLiteral("r.rdf")), QStringLiteral("--format"),
             QStringLiteral("txt"), QStringLiteral("--output"), out(QStringLiteral("again.txt"))});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(readFile(out(QStringLiteral("again.txt"))), readFile(out(QStringLiteral("direct.txt"))));
    for (const char* format : {"pdf", "rtf", "xls"}) {
        const QString file = out(QStringLiteral("again.") + QLatin1String(format));
        EXPECT_EQ(run({QStringLiteral("--document"), out(QStringLiteral("r.rdf")), QStringLiteral("--format"),
                       QLatin1String(format), QStringLiteral("--output"), file})
                      .exitCode,
                  0)
            << format;
        EXPECT_GT(QFileInfo(file).size(), 0) << format;
    }
    const ToolRun damaged =
        run({QStringLiteral("--document"), s_sqlite, QStringLiteral("--format"), QStringLiteral("txt"),
             QStringLiteral("--output"), out(QStringLiteral("d.txt"))});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_FALSE(damaged.err.isEmpty());
}

TEST_F(ExportTool, ScheduledRangesFollowTheWorkedResults) {
    const struct {
        const char* last;
        int count;
        int offset;
        const char* asOf;
        const char* locale;
        const char* first;
        const char* lastDay;
    } cases[] = {
        {"month", 1, 1, "2004-06-15", "en_US.UTF-8", "2004-05-01", "2004-05-31"},
        {"month", 1, 1, "2004-06-02", "en_US.UTF-8", "2004-05-01", "2004-05-31"},
        {"month", 1, 1, "2004-06-01", "en_US.UTF-8", "2004-04-01", "2004-04-30"},
        {"month", 1, 0, "2004-06-15", "en_US.UTF-8", "2004-06-01", "2004-06-30"},
        {"month", 3, 1, "2004-06-15", "en_US.UTF-8", "2004-01-01", "2004-03-31"},
        {"quarter", 1, 1, "2004-06-15", "en_US.UTF-8", "2004-01-01", "2004-03-31"},
        {"quarter", 1, 1, "2004-07-01", "en_US.UTF-8", "2004-01-01", "2004-03-31"},
        {"week", 1, 1, "2004-06-16", "en_US.UTF-8", "2004-06-06", "2004-06-12"},
        {"week", 1, 1, "2004-06-16", "en_GB.UTF-8", "2004-06-07", "2004-06-13"},
        {"week", 1, 1, "2004-06-13", "en_US.UTF-8", "2004-05-30", "2004-06-05"},
        {"week", 1, 0, "2004-06-16", "en_US.UTF-8", "2004-06-13", "2004-06-19"},
        {"week", 2, 1, "2004-06-16", "en_US.UTF-8", "2004-05-23", "2004-06-05"},
        {"year", 1, 1, "2004-06-15", "en_US.UTF-8", "2003-01-01", "2003-12-31"},
        {"year", 1, 1, "2004-01-01", "en_US.UTF-8", "2002-01-01", "2002-12-31"},
        {"day", 1, 1, "2002-09-20", "en_US.UTF-8", "2002-09-18", "2002-09-18"},
        {"day", 1, 0, "2002-09-20", "en_US.UTF-8", "2002-09-19", "2002-09-19"},
        // Ranges are searched however far today lies from the anchor, so a daily job still gets
        // the day before yesterday years later.
        {"day", 1, 1, "2004-06-15", "en_US.UTF-8", "2004-06-13", "2004-06-13"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 count %2 offset %3 as of %4 (%5)")
                         .arg(QLatin1String(c.last))
                         .arg(c.count)
                         .arg(c.offset)
                         .arg(QLatin1String(c.asOf), QLatin1String(c.locale))
                         .toStdString());
        const QString file = out(QStringLiteral("range.csv"));
        const ToolRun r =
            run({QStringLiteral("--data"), s_sqlite, QStringLiteral("--report"), QStringLiteral("totals"),
                 QStringLiteral("--last"), QLatin1String(c.last), QStringLiteral("--count"),
                 QString::number(c.count), QStringLiteral("--offset"), QString::number(c.offset),
                 QStringLiteral("--as-of"), QLatin1String(c.asOf), QStringLiteral("--format"),
                 QStringLiteral("csv"), QStringLiteral("--output"), file},
                QLatin1String(c.locale));
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        // One row per day: the first row is the range's first day, the last row its last day.
        const QList<QByteArray> lines = readFile(file).trimmed().split('\n');
        ASSERT_GE(lines.size(), 2);
        EXPECT_TRUE(lines[1].startsWith(c.first)) << lines[1].constData();
        EXPECT_TRUE(lines.last().startsWith(c.lastDay)) << lines.last().constData();
    }
}

// A range that leaves the calendar is named by the option that takes it there, with its value
// and the limit, whichever end it meets.
TEST_F(ExportTool, AScheduledRangeBeyondTheCalendarNamesTheOptionTheValueAndTheLimit) {
    const struct {
        QStringList range;
        const char* said;
    } cases[] = {
        {{QStringLiteral("--last=week"), QStringLiteral("--as-of=9999-12-31")},
         "--as-of: 9999-12-31 is after 9999-12-26, the last day from which --last week --count 1 --offset 1 "
         "can be counted: the range after it would end after 9999-12-31, the last day a report can cover"},
        {{QStringLiteral("--last=year"), QStringLiteral("--count=4000"),
          QStringLiteral("--as-of=2026-12-08")},
         "--count: 4000 years, 1 range back from 2026-12-08, would start before 0100-01-01, the earliest "
         "day a report can cover; at most "},
        {{QStringLiteral("--last=year"), QStringLiteral("--offset=5000"),
          QStringLiteral("--as-of=2026-12-08")},
         "--offset: 5000 ranges of 1 year back from 2026-12-08 would start before 0100-01-01, the earliest "
         "day a report can cover; at most "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.range.join(QLatin1Char(' '))));
        const ToolRun r =
            run(QStringList{QStringLiteral("--data"), s_sqlite, QStringLiteral("--report"),
                            QStringLiteral("totals"), QStringLiteral("--format"), QStringLiteral("csv"),
                            QStringLiteral("--output"), out(QStringLiteral("beyond.csv"))} +
                c.range);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.startsWith(QByteArray("tallyrow-export: ") + c.said)) << r.err.constData();
    }
}

namespace {

struct Word {
    double left = 0;
    double right = 0;
    double top = 0;
    QString text;
    double centre() const { return (left + right) / 2; }
};

// The words of each page of `pdf` with their boxes, as pdftotext finds them.
QList<QList<Word>> pdfWords(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return {};
    QList<QList<Word>> pages;
    const QRegularExpression tag(QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" "
                                                "xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    auto it = tag.globalMatch(QString::fromUtf8(p.readAllStandardOutput()));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0) == QStringLiteral("<page ")) {
            pages.append(QList<Word>());
        } else if (!pages.isEmpty()) {
            pages.last().append({m.captured(1).toDouble(), m.captured(3).toDouble(), m.captured(2).toDouble(),
                                 m.captured(4)});
        }
    }
    return pages;
}

// The words on the line of the first word `first` of `page`, left to right, that word left out.
QList<Word> lineAfter(const QList<Word>& page, const QString& first) {
    QList<Word> line;
    for (const Word& anchor : page) {
        if (anchor.text != first)
            continue;
        for (const Word& w : page)
            if (std::abs(w.top - anchor.top) < 3 && w.left > anchor.left)
                line.append(w);
        break;
    }
    std::sort(line.begin(), line.end(), [](const Word& a, const Word& b) { return a.left < b.left; });
    return line;
}

} // namespace

// A word processor opening the rich text lays out as many pages as the PDF has, and a totals row
// that leaves unselected weekdays out keeps each total under its own heading.
TEST_F(ExportTool, RichTextPaginatesLikeThePdfWithTotalsUnderTheirWeekdays) {
    for (const char* tool : {"soffice", "pdfinfo", "pdftotext"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    const QStringList report{QStringLiteral("--data"),   s_sqlite,
                             QStringLiteral("--report"), QStringLiteral("day"),
                             QStringLiteral("--from"),   QStringLiteral("2004-03-01"),
                             QStringLiteral("--to"),     QStringLiteral("2004-03-31"),
                             QStringLiteral("--days"),   QStringLiteral("mon,thu,sun"),
                             QStringLiteral("--details")};
    for (const char* format : {"pdf", "rtf"}) {
        const ToolRun r = run(report + QStringList{QStringLiteral("--format"), QLatin1String(format),
                                                   QStringLiteral("--output"),
                                                   out(QStringLiteral("day.") + QLatin1String(format))});
        ASSERT_EQ(r.exitCode, 0) << format << r.err.constData();
    }
    const QString converted = out(QStringLiteral("converted"));
    QProcess soffice;
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("-env:UserInstallation=file://") + out(QStringLiteral("lo-profile")),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                   QStringLiteral("--outdir"), converted, out(QStringLiteral("day.rtf"))});
    ASSERT_TRUE(soffice.waitForFinished(180000));
    const QString fromRtf = converted + QStringLiteral("/day.pdf");
    ASSERT_TRUE(QFile::exists(fromRtf)) << soffice.readAllStandardError().constData();

    const QList<QList<Word>> direct = pdfWords(out(QStringLiteral("day.pdf")));
    const QList<QList<Word>> viaRtf = pdfWords(fromRtf);
    ASSERT_FALSE(direct.isEmpty());
    EXPECT_EQ(viaRtf.size(), direct.size()) << "pages of the PDF and of the rich text in a word processor";

    // The totals row: Monday, Thursday, Sunday, the average and the total.
    const auto holdsTotals = [](const QList<Word>& words) {
        return std::any_of(words.begin(), words.end(),
                           [](const Word& w) { return w.text == QStringLiteral("Totals"); });
    };
    const auto found = std::find_if(viaRtf.begin(), viaRtf.end(), holdsTotals);
    ASSERT_NE(found, viaRtf.end());
    const QList<Word>& page = *found;
    QList<Word> headings;
    for (const Word& w : lineAfter(page, QStringLiteral("Time")))
        if (QStringList{QStringLiteral("Mon"), QStringLiteral("Thu"), QStringLiteral("Sun"),
                        QStringLiteral("Avg"), QStringLiteral("Total")}
                .contains(w.text))
            headings.append(w);
    const QList<Word> totals = lineAfter(page, QStringLiteral("Totals"));
    ASSERT_EQ(headings.size(), 5);
    ASSERT_EQ(totals.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(totals[i].centre(), headings[i].centre(), 8.0)
            << "the total of " << headings[i].text.toStdString();
}

TEST_F(ExportTool, ASecondRunOnAnUnchangedFileReadsNoRowOfIt) {
    const QString data = out(QStringLiteral("office.mdb"));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("office.mdb")), data));
    const QString expected = QStringLiteral(TALLYROW_GOLDEN_DIR "/expected/totals-days-minutes.csv");
    const QStringList args{QStringLiteral("--data"),   data,
                           QStringLiteral("--report"), QStringLiteral("totals"),
                           QStringLiteral("--from"),   QStringLiteral("2004-03-01"),
                           QStringLiteral("--to"),     QStringLiteral("2004-03-31"),
                           QStringLiteral("--format"), QStringLiteral("csv"),
                           QStringLiteral("--output"), out(QStringLiteral("t.csv"))};
    ToolRun r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(readFile(out(QStringLiteral("t.csv"))), readFile(expected));
    const QDir cache(m_home.filePath(QStringLiteral("cache/tallyrow")));
    EXPECT_EQ(cache.entryList(QDir::Files).size(), 1);
    EXPECT_EQ(QDir(m_home.path()).entryList({QStringLiteral("*.snapshot")}, QDir::Files).size(), 0);

    // Without a working Access reader only the saved copy can answer.
    m_extraEnv.insert(QStringLiteral("TALLYROW_MDB_READER"), QStringLiteral("/bin/false"));
    QFile::remove(out(QStringLiteral("t.csv")));
    r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(readFile(out(QStringLiteral("t.csv"))), readFile(expected));

    // --no-cache reads the file itself, which now fails.
    r = run(args + QStringList{QStringLiteral("--no-cache")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("office.mdb")) << r.err.constData();
}
