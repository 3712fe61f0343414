/*
 * Runs every saver in turn on a disk that TFileSizeLimit makes too small. Each case first writes
 * the old content, then saves under the limit. It then checks that the old bytes are unchanged,
 * that the folder lists the same files (hidden ones included, so stray temporary files would
 * show), that the user was told exactly the expected messages, and that the reason the saver
 * learnt is the file's path, a colon and the system's text for EFBIG.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QCoreApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "bg_color_form.h"
#include "file_size_limit.h"
#include "info_text.h"
#include "memo_pad_bound.h"
#include "named_pipelines.h"
#include "project_manager.h"
#include "prompt_service.h"
#include "temp_world.h"

// Every file the program saves, on a full disk: the old file stays byte for
// byte, nothing is left beside it, and the user hears of it with the
// system's reason.
TEST(FullDisk, EveryWriterKeepsTheOldFileAndReports) {
  const QByteArray iniBefore = "[QUORVANE -Deskloom v1.8 -]\r\n[Application]\r\n\r\n[Project]\r\nP=\"label,C1\"\r\n";
  struct Case {
    const char* file;      // below the program folder
    QByteArray old;
    std::function<QString(TTempWorld&, TScriptedPromptService&)> save;  // gives the reason it learnt
    QStringList messages;  // what the user is told
  } cases[] = {
      {"zel32.ini", iniBefore,
       [](TTempWorld& w, TScriptedPromptService& prompts) {
         TOwned<TProjectManager> m(new TProjectManager(w.ProgramFolder()));
         // Ok acknowledges the save failure and Abort refuses to exit, so close() returns false.
         prompts.MessageAnswers = {TMsgResult::Ok, TMsgResult::Abort};
         {
           // The limit is scoped to close() alone, so the reset that follows runs without it.
           TFileSizeLimit limit(64);
           EXPECT_FALSE(m->close());
         }
         m.reset();
         return prompts.Calls.at(0).Detail;
       },
       {"zel32.ini saving process can not continue.",
        "Environments Saving Fail.Press OK to exit the application.,Abort to prevent terminate."}},
      {"colors.txt", "Warm,00000000,00000080,00E0F0FF,00FFFFFF,True\r\n",
       [](TTempWorld& w, TScriptedPromptService& prompts) {
         TBgColorForm form(w.ProgramFolder(), DefaultColorScheme());
         // Add runs before the limit, so only the save behind OK meets the full disk.
         form.btnAdd->click();
         TFileSizeLimit limit(64);
         form.btnOK->click();
         return prompts.Calls.at(0).Detail;
       },
       {"The colour schemes could not be saved."}},
      {"pipeline.txt", "Portrait=Contrast,Level=20,Complement\r\n",
       [](TTempWorld&, TScriptedPromptService&) {
         // The Pipeline window turns a failure into its status text.
         TNamedPipelines list;
         // Loading happens before the limit. The failed Save only fills why and shows no message,
         // which is why this case expects none.
         list.Load();
         list.Store(QStringLiteral("Soft"), QStringLiteral("SoftFilter,Contrast,Level=20,Complement"));
         QString why;
         TFileSizeLimit limit(64);
         EXPECT_FALSE(list.Save(&why));
         return why;
       },
       {}},
      {"pictures/zel32info.txt", "beach.jpg=Summer, the old pier\r\n",
       [](TTempWorld& w, TScriptedPromptService&) {
         // A comment is saved with the folder's comment file at once.
         TInfoText comments;
         EXPECT_EQ(comments.Read(w.ProgramFolder() + QStringLiteral("/pictures/beach.jpg")),
                   QStringLiteral("Summer, the old pier"));
         QString why;
         // Sixteen bytes is less than the comment, so the write fails while the earlier read of
         // the existing entry is unaffected.
         TFileSizeLimit limit(16);
         EXPECT_FALSE(comments.Write(w.ProgramFolder() + QStringLiteral("/pictures/dunes.jpg"),
                                     QStringLiteral("A long comment that will not fit on this disk"), &why));
         return why;
       },
       {}},
      {"memo/notes.txt", QByteArray(100, 'm'),
       [](TTempWorld& w, TScriptedPromptService& prompts) {
         QWidget host;
         TMemoPadBound memo(&host);
         memo.SetParentControl(&host);
         // The record's last field names the memo's file. The 200 appended characters exceed the
         // 64-byte limit when GetRecord saves them.
         memo.SetRecord(QStringLiteral("memopad,C00001,0,0,200,200,,1100,-,-,False,") + w.ProgramFolder() +
                        QStringLiteral("/memo/notes.txt"));
         memo.MemoPad()->AppendLine(QString(200, u'n'));
         TFileSizeLimit limit(64);
         memo.GetRecord();
         return prompts.Calls.at(0).Detail;
       },
       {"Saving Fail."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TTempWorld w;
    TScopedScriptedPrompts prompts;
    const QString relative = QStringLiteral("program/") + QLatin1String(c.file);
    w.Write(relative, c.old);
    const QString folder = QFileInfo(w.Root() + u'/' + relative).absolutePath();
    // Listed before saving, so any file left beside the target makes the later listing differ.
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    const QString why = c.save(w, *prompts);
    EXPECT_EQ(w.Read(relative), c.old);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
    EXPECT_EQ(prompts->Messages(), c.messages);
    // Built from the folder and the file name, because the expected text is the full path followed
    // by the system's message for EFBIG.
    EXPECT_EQ(why, folder + u'/' + QFileInfo(QLatin1String(c.file)).fileName() +
                                            QStringLiteral(": ") + QString::fromLocal8Bit(strerror(EFBIG)));
  }
}
