/*
 * Runs the platform layer's file dialogs and its replace question and looks at them from inside
 * their own modal loops. Execute and confirmReplace block until the box closes, so a test first
 * queues a callback with whenModalAppears, then makes the blocking call, and afterwards checks
 * what the callback left in the test's locals. The callback also has to close the box, or the call
 * would not return. RealFileDialog supplies a temporary folder of sample names and helpers that
 * work Qt's dialog through its child widgets. The scripted tests put a function in place of the
 * box and must take it out again before they end.
 */
#include <QAbstractItemView>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "modal_helper.h"
#include "platform/dialogs.h"
#include "qt_print.h"

namespace {

using platform::FileDialogRequest;

// The order matters beyond the first test: a position in this list is the filter number that
// selectFilter and the cases below use, so 0 is the combined entry and 2 the icons.
const QStringList expectedFilters{
    "All (*.bmp;*.ico;*.emf;*.wmf)", "Bitmaps (*.bmp)", "Icons (*.ico)", "Enhanced Metafiles (*.emf)",
    "Metafiles (*.wmf)"};

TEST(PictureFilters, AreTheCombinedEntryThenTheKindsFromLastToFirst) {
  EXPECT_EQ(platform::pictureFilters(), expectedFilters);
}

TEST(ScriptedFileDialog, GetsTheRequestAndAnswersInPlaceOfTheDialog) {
  std::vector<FileDialogRequest> requests;
  platform::setScriptedFileDialog([&](const FileDialogRequest& request) -> std::optional<QString> {
    requests.push_back(request);
    // An empty answer acts like a cancelled dialog, so Execute returns false; a string makes it
    // return true and ends up in FileName.
    if (request.save) return std::nullopt;
    return QStringLiteral("/pictures/a.bmp");
  });
  platform::TOpenPictureDialog open;
  platform::TSavePictureDialog save;
  EXPECT_TRUE(open.Execute());
  EXPECT_EQ(open.FileName, QStringLiteral("/pictures/a.bmp"));
  EXPECT_FALSE(save.Execute());
  // Taken out before the ASSERT below, which can leave the test early. The function refers to the
  // local requests and must not outlive it.
  platform::setScriptedFileDialog(nullptr);

  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[0].save);
  EXPECT_TRUE(requests[1].save);
  EXPECT_EQ(requests[1].filters, expectedFilters);
}

// Drives Qt's own dialog in a folder of sample names.
class RealFileDialog : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // The upper-case a.BMP tests letter case, f.bmp.txt has a wanted extension only in its middle,
    // and e.jpg and noext fit no filter. The combined filter therefore leaves four files.
    for (const char* name : {"a.BMP", "b.ico", "c.emf", "d.wmf", "e.jpg", "f.bmp.txt", "noext"}) {
      QFile file(folder.filePath(QString::fromLatin1(name)));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Folders stay listed under every filter, so each expected count below includes this one.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));
  }

  // The names the dialog's file list shows, once its folder has been read.
  static QStringList shownNames(QFileDialog* dialog, int expectedCount) {
    // The list or the detail view, whichever is shown; not the side bar.
    QAbstractItemView* list = nullptr;
    for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>()) {
      if (view->isVisible() && qobject_cast<QFileSystemModel*>(view->model()) != nullptr) list = view;
    }
    if (list == nullptr) {
      ADD_FAILURE() << "no file list in the dialog";
      return {};
    }
    QStringList names;
    const QDeadlineTimer deadline(30000);
    // The file system model reads folders in the background, so the list is polled, with the event
    // loop running in between. Only the number of rows is awaited, not which names they hold.
    // After 30 s the last names seen are returned, and the caller's comparison then shows what was
    // there.
    do {
      QTest::qWait(10);
      names.clear();
      // Looked up afresh in each round, because the events handled while waiting can change the
      // view's root.
      const QModelIndex root = list->rootIndex();
      for (int row = 0; row < list->model()->rowCount(root); ++row) {
        names << list->model()->index(row, 0, root).data().toString();
      }
    } while (names.size() != expectedCount && !deadline.hasExpired());
    // Makes the result independent of the dialog's own order. The comparison is by character code,
    // so capitals come first: "U.JSON", "sub", "t.json".
    names.sort();
    return names;
  }

  // Chooses a filter as a user would. A combo box emits activated and textActivated only for user
  // actions, not for setCurrentIndex, so both are emitted by hand, after the index is set so that
  // slots find the new entry current. Without such a combo box nothing happens and nothing is
  // reported.
  static void selectFilter(QFileDialog* dialog, int index) {
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (types == nullptr) return;
    types->setCurrentIndex(index);
    emit types->activated(index);
    emit types->textActivated(types->itemText(index));
  }

  // Returns null after recording a failure when there is no such field; the caller must then still
  // see to it that the dialog closes.
  static QLineEdit* nameField(QFileDialog* dialog) {
    auto* line = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (line == nullptr) ADD_FAILURE() << "no name field in the dialog";
    return line;
  }

  // Replaces the whole name and presses Return in the field. A dialog that refuses the name stays
  // open, which is why callers check isVisible afterwards and reject it.
  static void typeNameAndAccept(QFileDialog* dialog, const QString& name) {
    QLineEdit* line = nameField(dialog);
    if (line == nullptr) return;
    line->setText(name);
    QTest::keyClick(line, Qt::Key_Return);
  }

  // Each test gets its own folder, deleted with its contents when the fixture is destroyed.
  QTemporaryDir folder;
};

TEST_F(RealFileDialog, OpensModalNonNativeWithTheFiltersAndFirstSelected) {
  // The overwrite flag and both modes start at values other than the expected ones, so they pass
  // only if really read from the dialog.
  struct Seen {
    bool found = false;
    bool modal = false;
    bool nonNative = false;
    bool confirmsOverwrite = true;
    QFileDialog::FileMode mode = QFileDialog::ExistingFile;
    QFileDialog::AcceptMode accept = QFileDialog::AcceptSave;
    QStringList filters;
    QString selected;
    QString suffix;
  } seen;
  whenModalAppears([&seen](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) return;
    seen.found = true;
    seen.modal = dialog->isModal();
    seen.nonNative = dialog->testOption(QFileDialog::DontUseNativeDialog);
    seen.confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    seen.mode = dialog->fileMode();
    seen.accept = dialog->acceptMode();
    seen.filters = dialog->nameFilters();
    seen.selected = dialog->selectedNameFilter();
    seen.suffix = dialog->defaultSuffix();
    dialog->reject();
  });
  platform::TOpenPictureDialog open;
  open.FileName = QStringLiteral("earlier");
  EXPECT_FALSE(open.Execute());

  ASSERT_TRUE(seen.found);
  EXPECT_TRUE(seen.modal);
  EXPECT_TRUE(seen.nonNative);
  EXPECT_FALSE(seen.confirmsOverwrite);
  // AnyFile, unlike ExistingFile, lets even an open dialog accept a name that has no file behind
  // it.
  EXPECT_EQ(seen.mode, QFileDialog::AnyFile);
  EXPECT_EQ(seen.accept, QFileDialog::AcceptOpen);
  EXPECT_EQ(seen.filters, expectedFilters);
  EXPECT_EQ(seen.selected, expectedFilters.first());
  EXPECT_TRUE(seen.suffix.isEmpty());
}

TEST_F(RealFileDialog, EachFilterShowsTheFilesOfItsKindsInAnyLetterCase) {
  struct Case {
    int filter;
    QStringList names;  // folders are always listed
  };
  // Names stand in the sorted order that shownNames returns, and their number is the row count it
  // waits for: filter 2 waits for two rows, "b.ico" and "sub".
  const std::vector<Case> cases{
      {0, {"a.BMP", "b.ico", "c.emf", "d.wmf", "sub"}},
      {1, {"a.BMP", "sub"}},
      {2, {"b.ico", "sub"}},
      {3, {"c.emf", "sub"}},
      {4, {"d.wmf", "sub"}},
  };
  std::vector<QStringList> shown;
  const QString path = folder.path();
  whenModalAppears([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) return;
    dialog->setDirectory(path);
    for (const Case& c : cases) {
      // Filter 0 is already selected when the dialog opens, so the first round checks the opening
      // state without touching the combo box.
      if (c.filter != 0) selectFilter(dialog, c.filter);
      shown.push_back(shownNames(dialog, static_cast<int>(c.names.size())));
    }
    dialog->reject();
  });
  platform::TOpenPictureDialog open;
  open.Execute();

  // Guards the indexing below in case the callback never ran or found another kind of widget.
  ASSERT_EQ(shown.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(shown[i], cases[i].names) << "filter " << expectedFilters[cases[i].filter].toStdString();
  }
}

TEST_F(RealFileDialog, OpenAcceptsTheTypedNameOfAMissingFile) {
  const QString path = folder.path();
  whenModalAppears([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) return;
    dialog->setDirectory(path);
    typeNameAndAccept(dialog, QStringLiteral("missing.bmp"));
    // Still visible means the name was refused. Rejecting makes Execute return false, so the test
    // fails instead of hanging.
    if (dialog->isVisible()) dialog->reject();
  });
  platform::TOpenPictureDialog open;
  ASSERT_TRUE(open.Execute());
  EXPECT_EQ(open.FileName, folder.filePath(QStringLiteral("missing.bmp")));
}

TEST_F(RealFileDialog, SaveTakesTheNameAsTypedAndAsksNothingAboutAnExistingFile) {
  const QString path = folder.path();
  bool asked = false;
  whenModalAppears([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) return;
    dialog->setDirectory(path);
    // A question would open its own modal box over the dialog, and wait.
    whenModalAppears([&asked, dialog](QWidget* over) {
      // With no question on screen, the active modal widget is the file dialog itself, which does
      // not count. The poll is owned by the dialog and goes with it, so it cannot act on a box of
      // a later test.
      if (over == dialog) return;
      asked = true;
      over->close();
    }, dialog);
    typeNameAndAccept(dialog, QStringLiteral("b.ico"));
    if (dialog->isVisible()) dialog->reject();
  });
  platform::TSavePictureDialog save;
  ASSERT_TRUE(save.Execute());
  EXPECT_FALSE(asked);
  EXPECT_EQ(save.FileName, folder.filePath(QStringLiteral("b.ico")));  // no suffix added
}

TEST_F(RealFileDialog, SaveKeepsTheTypedNameThroughFilterChanges) {
  const QString path = folder.path();
  QStringList namesAfterEachFilter;
  whenModalAppears([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) return;
    dialog->setDirectory(path);
    QLineEdit* line = nameField(dialog);
    if (line == nullptr) return dialog->reject();
    line->setText(QStringLiteral("picked.bmp"));
    // Covers filters whose extension differs from the typed .bmp, and ends by choosing the current
    // filter once more. The name is read after each step, so a change undone later would still
    // show.
    for (int filter : {2, 1, 3, 4, 0, 0}) {
      selectFilter(dialog, filter);
      namesAfterEachFilter << line->text();
    }
    QTest::keyClick(line, Qt::Key_Return);
    if (dialog->isVisible()) dialog->reject();
  });
  platform::TSavePictureDialog save;
  ASSERT_TRUE(save.Execute());
  EXPECT_EQ(namesAfterEachFilter, QStringList(6, QStringLiteral("picked.bmp")));
  EXPECT_EQ(save.FileName, folder.filePath(QStringLiteral("picked.bmp")));
}

// Longer than the file system allows one name to be: the dialog takes it, and
// opening or writing it then fails with the system's reason.
TEST_F(RealFileDialog, BothTakeTheNameOfAMissingFileTooLongForTheFolder) {
  // 296 + 4 makes 300 characters, above the 255 that common file systems allow.
  const QString longName = QString(296, QLatin1Char('n')) + QStringLiteral(".bmp");
  const QString path = folder.path();
  for (bool saving : {false, true}) {
    bool buttonEnabled = false;
    whenModalAppears([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (dialog == nullptr) return;
      dialog->setDirectory(path);
      QLineEdit* line = nameField(dialog);
      auto* buttons = dialog->findChild<QDialogButtonBox*>();
      if (line == nullptr || buttons == nullptr) return dialog->reject();
      // The folder's listing first: when it arrives, the button is set again.
      shownNames(dialog, 5);
      // Typed key by key, not set at once, so that the button's state comes from the same events
      // as a user's typing. The listing awaited before has five rows: four picture files and the
      // folder.
      QTest::keyClicks(line, longName);
      QPushButton* confirm = buttons->button(saving ? QDialogButtonBox::Save : QDialogButtonBox::Open);
      // Read before Return is pressed, since that closes the dialog. A missing button counts as
      // disabled.
      buttonEnabled = confirm != nullptr && confirm->isEnabled();
      QTest::keyClick(line, Qt::Key_Return);
      if (dialog->isVisible()) dialog->reject();
    });
    platform::TPictureDialog dialog(saving);
    EXPECT_TRUE(dialog.Execute()) << (saving ? "save" : "open");
    EXPECT_TRUE(buttonEnabled) << (saving ? "save" : "open");
    EXPECT_EQ(dialog.FileName, folder.filePath(longName)) << (saving ? "save" : "open");
  }
}

// The settings dialogs are the picture dialogs' own dialog with the settings
// filter: it lists .json files in any letter case, and either takes a missing
// file's name as typed, without an extension added.
TEST_F(RealFileDialog, SettingsDialogsListJsonFilesAndTakeTheNameAsTyped) {
  // Added to the fixture's samples, none of which is a .json file, so the settings filter should
  // leave these two and the folder: three rows.
  for (const char* name : {"t.json", "U.JSON"}) {
    QFile file(folder.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const QString path = folder.path();
  for (bool saving : {false, true}) {
    SCOPED_TRACE(saving ? "save" : "open");
    struct Seen {
      bool modal = false;
      QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
      QStringList filters;
      QString selected;
      QStringList shown;
    } seen;
    whenModalAppears([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (dialog == nullptr) return;
      seen.modal = dialog->isModal();
      seen.accept = dialog->acceptMode();
      seen.filters = dialog->nameFilters();
      seen.selected = dialog->selectedNameFilter();
      dialog->setDirectory(path);
      seen.shown = shownNames(dialog, 3);
      typeNameAndAccept(dialog, QStringLiteral("tuned"));
      if (dialog->isVisible()) dialog->reject();
    });
    platform::TOpenSettingsDialog open;
    platform::TSaveSettingsDialog save;
    // The two classes differ, so one branch is cast to the common base to give the conditional a
    // single type. The result is a reference, so Execute and FileName below act on the chosen
    // object itself.
    platform::TFileDialog& dialog = saving ? static_cast<platform::TFileDialog&>(save) : open;
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, folder.filePath(QStringLiteral("tuned")));
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.accept, saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    EXPECT_EQ(seen.filters, QStringList{QStringLiteral("Settings (*.json)")});
    EXPECT_EQ(seen.selected, QStringLiteral("Settings (*.json)"));
    EXPECT_EQ(seen.shown, (QStringList{"U.JSON", "sub", "t.json"}));
  }
}

TEST(ReplaceQuestion, AsksYesOrNoWithNoAsTheDefault) {
  struct Seen {
    bool found = false;
    QString text;
    bool yes = false;
    bool no = false;
    int buttons = 0;
    bool noIsDefault = false;
  } seen;
  whenModalAppears([&seen](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) return;
    seen.found = true;
    seen.text = box->text();
    seen.yes = box->button(QMessageBox::Yes) != nullptr;
    seen.no = box->button(QMessageBox::No) != nullptr;
    seen.buttons = static_cast<int>(box->buttons().size());
    // Two null pointers would compare equal as well; the separate check that the No button exists
    // rules that out.
    seen.noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
    QTest::keyClick(box, Qt::Key_Return);  // takes the default
  });
  EXPECT_FALSE(platform::confirmReplace(QStringLiteral("/pictures/result.bmp")));

  ASSERT_TRUE(seen.found);
  EXPECT_TRUE(seen.text.contains(QStringLiteral("/pictures/result.bmp")));
  EXPECT_TRUE(seen.yes);
  EXPECT_TRUE(seen.no);
  // Together with the two checks above, this shows that there is no third button.
  EXPECT_EQ(seen.buttons, 2);
  EXPECT_TRUE(seen.noIsDefault);
}

TEST(ReplaceQuestion, YesReplaces) {
  whenModalAppears([](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) box->button(QMessageBox::Yes)->click();
  });
  EXPECT_TRUE(platform::confirmReplace(QStringLiteral("result.bmp")));
}

TEST(ReplaceQuestion, AScriptedAnswerTakesThePlaceOfTheBox) {
  QStringList asked;
  platform::setScriptedReplaceAnswer([&](const QString& name) {
    asked << name;
    return true;
  });
  EXPECT_TRUE(platform::confirmReplace(QStringLiteral("x.bmp")));
  // The function holds a reference to asked, so it has to go before the test ends; left in place,
  // it would also answer for later tests instead of the box.
  platform::setScriptedReplaceAnswer(nullptr);
  EXPECT_EQ(asked, (QStringList{"x.bmp"}));
}

}  // namespace
