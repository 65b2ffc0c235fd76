#include "datafile/ui/SelectDataDialog.h"

#include "FakeChooser.h"
#include "testsupport/ActivityData.h"
#include "testsupport/TestEnv.h"
#include "datafile/DataPath.h"
#include "datafile/ui/BrowseButton.h"
#include "support/CommandLine.h"
#include "support/Error.h"
#include "support/ErrorReporter.h"
#include "support/Registry.h"

#include <QDir>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace tallyrow {
namespace {

const QByteArray kTemplateBytes = "template of an empty data file";

/// An error reporter that lets the test act while the report is "on screen" and then answer.
class ActingErrorReporter final : public ErrorReporter {
public:
    ReportAnswer ReportError(const Failure& failure) override {
        steps.append(failure.steps);
        numbers.append(failure.error.number());
        return onReport ? onReport() : ReportAnswer::Leave;
    }

    std::function<ReportAnswer()> onReport;
    QList<QStringList> steps;
    QList<long> numbers;
};

class SelectDataDialogTest : public test::ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        session().dataPath.clear();
        session().commandLineDataPath.clear();
    }
    void TearDown() override {
        dialog.reset();
        session().dataPath.clear();
        ServicesFixture::TearDown();
    }

    /// Opens the dialog on `sessionFile` as the session's data file ("" = nothing resolved).
    void open(const QString& sessionFile = {}) {
        session().dataPath = sessionFile;
        dialog = std::make_unique<SelectDataDialog>(session());
        browse()->setFileChooser(chooser);
    }

    QString makeDataFile(const QString& relative) {
        const QString path = env().path(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        test::writeSqliteDataFile(path, {});
        return path;
    }

    QString makeFile(const QString& relative, const QByteArray& content = "not a database") {
        const QString path = env().path(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    void installTemplate() { makeFile(u"program/empty.yrt"_s, kTemplateBytes); }

    static QByteArray contentOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    template <typename T> T* child(const QString& name) const {
        T* found = dialog->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << qPrintable(name);
        return found;
    }
    BrowseButton* browse() const { return child<BrowseButton>(u"brsDataPath"_s); }
    QLineEdit* txtPath() const { return browse()->findChild<QLineEdit*>(u"txtPath"_s); }
    QPushButton* button(const char* name) const { return child<QPushButton>(QString::fromLatin1(name)); }
    bool okAndApply() const {
        EXPECT_EQ(button("cmdOK")->isEnabled(), button("cmdApply")->isEnabled());
        return button("cmdOK")->isEnabled();
    }

    void typeNewPath(const QString& path) {
        txtPath()->clear();
        QTest::keyClicks(txtPath(), path);
    }

    /// The boxes shown so far as "style|prompt|title".
    QStringList boxes() const {
        QStringList result;
        for (const MessageRequest& r : messageBox()->requests())
            result.append(u"%1|%2|%3"_s.arg(r.buttons).arg(r.prompt, r.title));
        return result;
    }
    static QString box(int style, const QString& prompt) {
        return u"%1|%2|%3"_s.arg(style).arg(prompt, applicationTitle());
    }

    std::unique_ptr<SelectDataDialog> dialog;
    std::shared_ptr<test::FakeChooser> chooser = std::make_shared<test::FakeChooser>();
};

const QString kInvalidPrefix = u"The path "_s;
const QString kInvalidSuffix =
    u" is not a valid Tallyrow data file, or you do not have sufficient system "
    u"privileges to open the file. Please choose a valid file that you have read access to."_s;

TEST_F(SelectDataDialogTest, OpensOnTheSessionFileWithApplyDisabled) {
    installTemplate();
    const QString data = makeDataFile(u"data/data.yrd"_s);
    open(data);

    EXPECT_EQ(dialog->windowTitle(), u"Tallyrow data file"_s);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(browse()->Path(), data);
    EXPECT_TRUE(button("cmdOK")->isEnabled());
    EXPECT_FALSE(button("cmdApply")->isEnabled());
    EXPECT_TRUE(button("cmdNew")->isEnabled());
    EXPECT_TRUE(child<QLabel>(u"lblExplanation"_s)->font().bold());
    EXPECT_EQ(
        child<QLabel>(u"lblDetails"_s)->text(),
        u"To choose an existing data file, please type the full path to the file here, or click on the "
        u"'Browse' button to locate the file.\n\nOK changes the file for this session. Tick 'Use this file "
        u"from now on' to open it at the next start as well."_s);
    EXPECT_EQ(child<QCheckBox>(u"chkUseFromNowOn"_s)->text(), u"Use this file from now on"_s);
    EXPECT_FALSE(child<QCheckBox>(u"chkUseFromNowOn"_s)->isChecked());
    EXPECT_FALSE(child<QLabel>(u"imgLogo"_s)->pixmap().isNull());

    // The browse control carries the data file filters.
    browse()->findChild<QPushButton*>(u"cmdBrowse"_s)->click();
    EXPECT_EQ(chooser->lastTitle, u"Tallyrow data file"_s);
    EXPECT_EQ(chooser->lastFilterIndex, 2);
    EXPECT_EQ(chooser->lastFilter, u"All Files (*.*)|*.*|Tallyrow Data Files(*.yrd)|*.yrd|All Data "
                                   u"Files(*.yrd;*.mdb;*.accdb)|*.yrd;*.mdb;*.accdb|"_s);
}

TEST_F(SelectDataDialogTest, FocusMovesFromOkThroughTheButtonsToThePath) {
    open();
    QWidget* w = button("cmdOK");
    QStringList order;
    for (int i = 0; i < 4; ++i) {
        do
            w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus);
        order.append(w->objectName());
    }
    EXPECT_EQ(order, QStringList({u"cmdCancel"_s, u"cmdApply"_s, u"cmdNew"_s, u"txtPath"_s}));
}

// With a file to take the focus is on OK; without one, on the path to type (a screen reader names
// it by the sentence above it).
TEST_F(SelectDataDialogTest, OpensWithTheFocusOnOkOrOnTheNamedPath) {
    const QString data = makeDataFile(u"data.yrd"_s);
    const std::pair<QString, QString> cases[] = {{data, u"cmdOK"_s},
                                                 {env().path(u"gone.yrd"_s), u"txtPath"_s}};
    for (const auto& [sessionFile, focused] : cases) {
        SCOPED_TRACE(qPrintable(sessionFile));
        open(sessionFile);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        EXPECT_EQ(dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString(), focused);
        EXPECT_FALSE(dialog->findChild<QLineEdit*>(u"txtPath"_s)->accessibleName().isEmpty());
        dialog.reset();
        session().dataPath.clear();
    }
}

TEST_F(SelectDataDialogTest, MissingSessionFileAndTemplateLeaveOkAndNewDisabled) {
    open(env().path(u"gone/data.yrd"_s));
    EXPECT_FALSE(button("cmdOK")->isEnabled());
    EXPECT_FALSE(button("cmdApply")->isEnabled());
    EXPECT_FALSE(button("cmdNew")->isEnabled());
}

TEST_F(SelectDataDialogTest, OkAndApplyFollowTheTypedTextKeyByKey) {
    const QString data = makeDataFile(u"files/data.yrd"_s);
    QDir().mkpath(env().path(u"files/folder.yrd"_s));
    open();

    txtPath()->clear();
    for (const QChar c : data) {
        QTest::keyClick(txtPath(), c.toLatin1());
        SCOPED_TRACE(qPrintable(txtPath()->text()));
        EXPECT_EQ(okAndApply(), txtPath()->text() == data);
    }
    EXPECT_TRUE(okAndApply());
    QTest::keyClick(txtPath(), Qt::Key_Backspace);
    EXPECT_FALSE(okAndApply());

    // A folder never counts, not even one named like a data file.
    typeNewPath(env().path(u"files/folder.yrd"_s));
    EXPECT_FALSE(okAndApply());
    typeNewPath(env().path(u"files/"_s));
    EXPECT_FALSE(okAndApply());
}

TEST_F(SelectDataDialogTest, ApplyTakesTheFileForTheSessionAndStaysOpen) {
    const QString first = makeDataFile(u"a/first.yrd"_s);
    const QString second = makeDataFile(u"b/second.yrd"_s);
    open(first);
    dialog->show();

    typeNewPath(second);
    ASSERT_TRUE(button("cmdApply")->isEnabled());
    button("cmdApply")->click();
    EXPECT_EQ(dataPathOf(session(), kDefaultDataFileName), second);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(button("cmdApply")->isEnabled());
    EXPECT_TRUE(button("cmdOK")->isEnabled());
    EXPECT_TRUE(boxes().isEmpty());

    // Only a new change of the text brings Apply back.
    QTest::keyClick(txtPath(), Qt::Key_Backspace);
    QTest::keyClicks(txtPath(), u"d"_s);
    EXPECT_TRUE(button("cmdApply")->isEnabled());

    // Cancel afterwards keeps the applied file and tells the caller the user cancelled.
    button("cmdCancel")->click();
    EXPECT_TRUE(dialog->cancelled());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dataPathOf(session(), kDefaultDataFileName), second);
}

TEST_F(SelectDataDialogTest, OkClosesOnlyOnAUsableFile) {
    const QString sessionFile = makeDataFile(u"sessionFile.yrd"_s);
    const QString text = makeFile(u"notes.yrd"_s);
    open(sessionFile);
    dialog->show();

    typeNewPath(text);
    ASSERT_TRUE(button("cmdOK")->isEnabled());
    button("cmdOK")->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(browse()->Path(), text);
    EXPECT_EQ(dataPathOf(session(), kDefaultDataFileName), sessionFile);
    EXPECT_EQ(boxes(), QStringList({box(48, kInvalidPrefix + text + kInvalidSuffix)}));

    const QString good = makeDataFile(u"good.yrd"_s);
    typeNewPath(good);
    button("cmdOK")->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dataPathOf(session(), kDefaultDataFileName), good);
    EXPECT_FALSE(dialog->cancelled());
}

TEST_F(SelectDataDialogTest, ServerThatCannotBeReachedIsRefusedWithoutItsPassword) {
    // Nothing listens on port 1, so the connection is refused at once.
    const QString uri = u"postgresql://tally:s3cret@127.0.0.1:1/office?connect_timeout=2"_s;
    const QString shown = u"postgresql://tally@127.0.0.1:1/office?connect_timeout=2"_s;
    open(makeDataFile(u"session.yrd"_s));
    dialog->show();
    typeNewPath(uri);
    EXPECT_TRUE(okAndApply()); // whether the server answers is found out by connecting
    button("cmdOK")->click();

    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(boxes(), QStringList({box(48, kInvalidPrefix + shown + kInvalidSuffix)}));
    ASSERT_FALSE(errorReporter()->calls().isEmpty());
    for (const auto& call : errorReporter()->calls())
        EXPECT_FALSE(call.description.contains(u"s3cret"_s)) << qPrintable(call.description);
    EXPECT_EQ(dataPathOf(session(), kDefaultDataFileName), env().path(u"session.yrd"_s));
}

TEST_F(SelectDataDialogTest, ClosingTheFrameLeavesTheCancelFlagAlone) {
    open();
    dialog->show();
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->cancelled());

    // Escape is the keyboard's Cancel.
    dialog->show();
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->cancelled());
}

TEST_F(SelectDataDialogTest, NewWithoutTemplateSaysSoAndCreatesNothing) {
    open();
    typeNewPath(env().path(u"new.yrd"_s));
    button("cmdNew")->setEnabled(true); // the template vanished after the dialog opened
    button("cmdNew")->click();
    EXPECT_EQ(boxes(),
              QStringList({box(16, u"I can't create a new data file, the template file is missing or has "
                                   u"been damaged. Please reinstall Tallyrow to rectify this problem"_s)}));
    EXPECT_FALSE(QFile::exists(env().path(u"new.yrd"_s)));
}

TEST_F(SelectDataDialogTest, NewAddsTheDataExtensionUnlessOneIsThere) {
    installTemplate();
    open();
    struct Case {
        QString typed;
        QString created;
    };
    const Case cases[] = {
        {u"new"_s, u"new.yrd"_s},
        {u"x.MDB"_s, u"x.MDB"_s},
        {u"y.Yrd"_s, u"y.Yrd"_s},
        {u"x.txt"_s, u"x.txt.yrd"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.typed));
        typeNewPath(env().path(c.typed));
        EXPECT_FALSE(okAndApply());
        button("cmdNew")->click();
        const QString created = env().path(c.created);
        EXPECT_EQ(contentOf(created), kTemplateBytes);
        EXPECT_EQ(browse()->Path(), created);
        EXPECT_TRUE(okAndApply());
    }
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_TRUE(errorReporter()->calls().isEmpty());
}

TEST_F(SelectDataDialogTest, NewAsksBeforeOverwritingAndNoIsTheDefault) {
    installTemplate();
    const QString existing = makeFile(u"keep.yrd"_s, "precious rows");
    open();
    typeNewPath(existing);

    button("cmdNew")->click(); // unanswered: the box's default button, No
    const QString question =
        u"There is already a file named "_s + existing +
        u" Are you sure you want to overwrite it? This will permanently destroy all data in "
        u"the existing file. "_s;
    EXPECT_EQ(boxes(), QStringList({box(292, question)}));
    EXPECT_EQ(contentOf(existing), QByteArray("precious rows"));

    messageBox()->queueAnswer(MsgAnswer::Yes);
    button("cmdNew")->click();
    EXPECT_EQ(contentOf(existing), kTemplateBytes);
}

TEST_F(SelectDataDialogTest, NewCreatesEveryMissingFolderLevelAfterAskingOnce) {
    installTemplate();
    QDir().mkpath(env().path(u"a"_s));
    const QString target = env().path(u"a/b/c/x.yrd"_s);
    open();
    typeNewPath(target);

    messageBox()->queueAnswer(MsgAnswer::Cancel);
    button("cmdNew")->click();
    EXPECT_FALSE(QFileInfo::exists(env().path(u"a/b"_s)));

    messageBox()->clearRequests();
    button("cmdNew")->click();
    EXPECT_EQ(boxes(), QStringList({box(33, u"The folder "_s + env().path(u"a/b/c"_s) +
                                                u" does not exist. Would you like to create it?"_s)}));
    EXPECT_EQ(contentOf(target), kTemplateBytes);
    EXPECT_TRUE(okAndApply());
}

TEST_F(SelectDataDialogTest, NewWantsAFullPathAndSaysSoInOneSentence) {
    installTemplate();
    open();
    const QString sentence = u"Please type the full path of the new file, with its folder, for example "_s +
                             QDir::homePath() + u"/Tallyrow/data.yrd."_s;
    for (const QString& typed : {u"bare"_s, u"sub/x.yrd"_s, u"postgresql://tally:s3cret@db/office"_s}) {
        SCOPED_TRACE(qPrintable(typed));
        messageBox()->clearRequests();
        typeNewPath(typed);
        button("cmdNew")->click();
        EXPECT_EQ(boxes(), QStringList({box(48, sentence)}));
        EXPECT_EQ(browse()->Path(), typed);
    }
    EXPECT_FALSE(QFile::exists(u"bare.yrd"_s));
    EXPECT_TRUE(errorReporter()->calls().isEmpty());
}

TEST_F(SelectDataDialogTest, UseFromNowOnStoresTheDefaultAndSwitchesTheSession) {
    const QString first = makeDataFile(u"first.yrd"_s);
    const QString second = makeDataFile(u"second.yrd"_s);
    open(first);
    dialog->show();
    typeNewPath(second);
    child<QCheckBox>(u"chkUseFromNowOn"_s)->setChecked(true);
    button("cmdOK")->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dataPathOf(session(), kDefaultDataFileName), second);
    EXPECT_EQ(readSetting(u"DatabasePath"_s, u"-"_s, {}, true, Hkey::CurrentUser), second);

    // Unticked, the choice is for this session only.
    dialog.reset();
    open(second);
    typeNewPath(first);
    button("cmdApply")->click();
    EXPECT_EQ(dataPathOf(session(), kDefaultDataFileName), first);
    EXPECT_EQ(readSetting(u"DatabasePath"_s, u"-"_s, {}, true, Hkey::CurrentUser), second);

    // A file named on the command line rules the run: there is no default to change.
    dialog.reset();
    session().commandLineDataPath = first;
    open(first);
    EXPECT_FALSE(child<QCheckBox>(u"chkUseFromNowOn"_s)->isEnabled());
}

TEST_F(SelectDataDialogTest, IgnoringTheReportOnAFileThatDoesNotOpenKeepsTheDialogOpen) {
    const QString sessionFile = makeDataFile(u"sessionFile.yrd"_s);
    const QString text = makeFile(u"notes.txt"_s);
    errorReporter()->setDefaultAnswer(ReportAnswer::Ignore);
    open(sessionFile);
    dialog->show();
    typeNewPath(text);
    button("cmdOK")->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dataPathOf(session(), kDefaultDataFileName), sessionFile);
    EXPECT_EQ(boxes(), QStringList({box(48, kInvalidPrefix + text + kInvalidSuffix)}));
    ASSERT_FALSE(errorReporter()->calls().isEmpty());
    EXPECT_EQ(errorReporter()->calls().first().steps, QStringList{u"opening the data file"_s});
}

TEST_F(SelectDataDialogTest, CopyOntoAReadOnlyFileIsReportedAndRetryWorksOncePermitted) {
    installTemplate();
    const QString locked = makeFile(u"locked.yrd"_s, "old rows");
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    auto reporter = std::make_unique<ActingErrorReporter>();
    ActingErrorReporter* reports = reporter.get();
    session().errorReporter = std::move(reporter);
    reports->onReport = [&] {
        // The user fixes the permission while the report is shown, then presses Retry.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return ReportAnswer::Retry;
    };
    open();
    typeNewPath(locked);
    messageBox()->queueAnswer(MsgAnswer::Yes);
    button("cmdNew")->click();

    ASSERT_EQ(reports->steps.size(), 1);
    EXPECT_EQ(reports->steps.at(0).mid(0, 2),
              (QStringList{u"creating a new data file"_s, u"copying the empty data file"_s}));
    EXPECT_EQ(reports->numbers.at(0), ErrNo::PermissionDenied);
    EXPECT_EQ(contentOf(locked), kTemplateBytes);
    EXPECT_TRUE(okAndApply());
}

TEST_F(SelectDataDialogTest, FailedCopyLeftAtTheReportChangesNothing) {
    installTemplate();
    const QString folder = env().path(u"taken.yrd"_s);
    QDir().mkpath(folder + u"/inside"_s);
    open();
    typeNewPath(folder);
    button("cmdNew")->click(); // the scripted report answers "leave"

    ASSERT_EQ(errorReporter()->calls().size(), 1);
    EXPECT_EQ(errorReporter()->calls().at(0).steps.mid(0, 2),
              (QStringList{u"creating a new data file"_s, u"copying the empty data file"_s}));
    EXPECT_TRUE(QFileInfo(folder + u"/inside"_s).isDir());
    EXPECT_FALSE(okAndApply());

    // Ignore goes on past the copy, but there is no new file to show or to offer.
    errorReporter()->setDefaultAnswer(ReportAnswer::Ignore);
    button("cmdNew")->click();
    EXPECT_EQ(errorReporter()->calls().size(), 2);
    EXPECT_EQ(browse()->Path(), folder);
    EXPECT_FALSE(okAndApply());
}

} // namespace
} // namespace tallyrow
