/*
 * Runs the zel-fileop tool as a child process and checks its exit codes, its stderr and the files
 * it leaves behind. RunFileop passes arguments as raw bytes, so names that are not valid UTF-8
 * reach the tool unchanged. It sets the working folder and points HOME and XDG_DATA_HOME into a
 * temporary world, so trash and data folders stay inside it. The tests cover each conflict answer,
 * moves, trash, delete, rename and the log the tool writes, and then error handling and usage
 * messages. Exit code 3 marks a cancel or a refusal, 1 a skipped error, and 2 bad usage.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "byte_files.h"
#include "file_name.h"
#include "temp_world.h"

extern char** environ;

namespace {

// Turns a path into the bytes the file system uses, so it can serve as an argv entry or a log
// text.
QByteArray N(const QString& path) { return FileName::Encode(path); }

struct TRun {
  // Stays -1 when the spawn fails or the child does not exit normally.
  int Code = -1;
  QByteArray Err;
};

// Runs zel-fileop with arguments given as bytes (QProcess would re-encode
// them), in folder, with the world's home and data folder.
TRun RunFileop(const TTempWorld& w, const QList<QByteArray>& args, const QString& folder = QString()) {
  // Stderr goes to a file in the world root and is read back after the child has ended.
  const QByteArray err = N(w.Root() + "/stderr.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Stdout is thrown away; the tests only look at stderr.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const QByteArray cwd = N(folder.isEmpty() ? w.Root() : folder);
  // Relative paths in args resolve against this folder, which is the world root unless one is
  // given.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.constData());
  // HOME and XDG_DATA_HOME are replaced, and every other variable of this process is passed on
  // unchanged.
  QList<QByteArray> env{"HOME=" + N(w.Home()), "XDG_DATA_HOME=" + N(w.Home() + "/.local/share")};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "HOME=", 5) && std::strncmp(*e, "XDG_DATA_HOME=", 14)) env.append(*e);
  std::vector<char*> envp, argv{const_cast<char*>(ZEL_FILEOP_TOOL)};
  for (QByteArray& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // argv needs non-const char pointers; the copies keep those buffers alive until posix_spawn has
  // returned.
  QList<QByteArray> copies = args;
  for (QByteArray& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  TRun run;
  if (posix_spawn(&pid, ZEL_FILEOP_TOOL, &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal reports -1, like a spawn that failed.
    run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // When no stderr file exists, ReadBytePath returns the text "<missing>", which these checks rely
  // on.
  run.Err = ReadBytePath(FileName::Decode(err));
  return run;
}

// The same as N; it marks arguments that are given as absolute paths.
QByteArray B(const QString& text) { return N(text); }

// A world holding names that are not UTF-8, which QTemporaryDir cannot remove.
class TByteWorld : public TTempWorld {
public:
  // FTW_DEPTH visits a folder's contents before the folder, so rmdir only ever meets folders that
  // are already empty. FTW_PHYS keeps links from being followed. Level 0 is the root itself, which
  // is left for the base class to remove; 32 caps the number of open descriptors.
  ~TByteWorld() {
    ::nftw(
        N(Root()).constData(),
        [](const char* path, const struct stat*, int type, struct FTW* at) {
          if (at->level > 0) (type == FTW_DP ? ::rmdir(path) : ::unlink(path));
          return 0;
        },
        32, FTW_DEPTH | FTW_PHYS);
  }
};

}  // namespace

// Each answer is tried on a fresh copy: a.txt clashes with an existing dst/a.txt, and b.txt does
// not clash.
TEST(ZelFileop, CopiesAndMovesWithTheConflictAnswerGiven) {
  TTempWorld w;
  const QString src = w.Root() + "/src", dst = w.Root() + "/dst";
  struct Case {
    const char* Answer;
    int Code;
    QByteArray A, KeptBoth;
    const char* Told;
  } cases[] = {
      {"skip", 0, "old", "<missing>", "is there already: skipped"},
      {"replace", 0, "new", "<missing>", "is there already: replaced"},
      {"keep-both", 0, "old", "new", "is there already: both kept"},
      {"cancel", 3, "old", "<missing>", "is there already: cancelled"},
  };
  for (const Case& c : cases) {
    // dst is cleared on each pass, so every answer meets the same conflict.
    QDir(dst).removeRecursively();
    WriteBytePath(src + "/a.txt", "new");
    WriteBytePath(src + "/b.txt", "b");
    WriteBytePath(dst + "/a.txt", "old");
    // The relative paths resolve against the world root, which is the default working folder.
    const TRun run = RunFileop(w, {"--on-conflict", c.Answer, "copy", "src/a.txt", "src/b.txt", "dst"});
    EXPECT_EQ(run.Code, c.Code) << c.Answer << ": " << run.Err.constData();
    EXPECT_EQ(ReadBytePath(dst + "/a.txt"), c.A) << c.Answer;
    // keep-both keeps the old file and writes the new one as "a (copy).txt"; every other answer
    // leaves that name missing.
    EXPECT_EQ(ReadBytePath(dst + "/a (copy).txt"), c.KeptBoth) << c.Answer;
    // A cancel (code 3) stops before b.txt, so b.txt is never copied.
    EXPECT_EQ(ReadBytePath(dst + "/b.txt"), c.Code ? "<missing>" : "b") << c.Answer;
    EXPECT_TRUE(run.Err.contains(c.Told)) << run.Err.constData();
  }
  // A move takes the sources away.
  const TRun moved = RunFileop(w, {"move", B(src + "/a.txt"), B(src + "/b.txt"), B(w.Root() + "/moved")});
  EXPECT_EQ(moved.Code, 0) << moved.Err.constData();
  EXPECT_EQ(ReadBytePath(w.Root() + "/moved/a.txt"), "new");
  EXPECT_FALSE(QFile::exists(src + "/a.txt"));
}

TEST(ZelFileop, TrashDeleteAndRenameAreLoggedAsThePanesLogThem) {
  TByteWorld w;
  const QString d = w.Root() + "/docs", log = w.Root() + "/FILEOP.LOG";
  const QByteArray bad = "bad\xfe.txt";
  WriteBytePath(d + "/" + FileName::Decode(bad), "bytes");
  WriteBytePath(d + "/keep.txt", "keep");
  WriteBytePath(d + "/old name.txt", "renamed");

  // The item is named relative to the world root, and its name holds a byte that is not valid
  // UTF-8.
  TRun run = RunFileop(w, {"--log", B(log), "trash", "docs/" + bad}, QString());
  ASSERT_EQ(run.Code, 0) << run.Err.constData();
  EXPECT_EQ(ReadBytePath(w.Home() + "/.local/share/Trash/files/" + FileName::Decode(bad)), "bytes");
  // The .trashinfo records the original path with that byte percent-encoded as %FE.
  EXPECT_TRUE(ReadBytePath(w.Home() + "/.local/share/Trash/info/" + FileName::Decode(bad) + ".trashinfo")
                  .contains("/docs/bad%FE.txt\n"));
  // Deleting for good only with --yes.
  run = RunFileop(w, {"--log", B(log), "delete", B(d + "/keep.txt")});
  // Without --yes the delete is refused with code 3 and the file stays. The expected log below
  // shows that this refused attempt still writes a DELETE line.
  EXPECT_EQ(run.Code, 3);
  EXPECT_TRUE(run.Err.contains("needs --yes")) << run.Err.constData();
  EXPECT_EQ(ReadBytePath(d + "/keep.txt"), "keep");
  run = RunFileop(w, {"--yes", "--log", B(log), "delete", B(d + "/keep.txt")});
  EXPECT_EQ(run.Code, 0) << run.Err.constData();
  EXPECT_EQ(ReadBytePath(d + "/keep.txt"), "<missing>");
  run = RunFileop(w, {"--log", B(log), "rename", B(d + "/old name.txt"), "new name.txt"});
  EXPECT_EQ(run.Code, 0) << run.Err.constData();
  EXPECT_EQ(ReadBytePath(d + "/new name.txt"), "renamed");

  const QList<QByteArray> lines = ReadBytePath(log).split('\n');
  // Each entry ends in CR LF, so splitting on LF gives four lines, each ending in CR, plus the
  // empty piece after the last one.
  ASSERT_EQ(lines.size(), 5) << ReadBytePath(log).constData();  // four lines and what follows the last CR LF
  // The stamp "[YYYY/MM/DD. hh:mm:ss]" plus three spaces is 25 characters: 1+10+1+1+8+1+3. That is
  // why mid(25) below skips it.
  const QByteArray stamp = "^\\[\\d{4}/\\d\\d/\\d\\d\\. \\d\\d:\\d\\d:\\d\\d\\]   ";
  const QByteArray expected[] = {
      "DELETE          " + N(d) + "/bad\xfe.txt  - to -  \r",
      "DELETE          " + N(d) + "/keep.txt  - to -  \r",
      "DELETE          " + N(d) + "/keep.txt  - to -  \r",
      "RENAME          " + N(d) + "/old name.txt  - to -  new name.txt\r",
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(QRegularExpression(QString::fromLatin1(stamp)).match(QString::fromLatin1(lines[i])).hasMatch())
        << lines[i].constData();
    // The trash is logged as a DELETE, and the rename logs only the new name, not a full path.
    EXPECT_EQ(lines[i].mid(25), expected[i]);
  }
}

TEST(ZelFileop, ErrorsAndBadUsage) {
  TTempWorld w;
  const QString missing = w.Root() + "/missing.txt";
  QDir().mkpath(w.Root() + "/dst");
  struct Case {
    QList<QByteArray> Args;
    int Code;
    const char* Told;
    int Times;
  } cases[] = {
      {{"copy", B(missing), "dst"}, 3, "(cancelled)", 1},
      {{"--on-error", "skip", "copy", B(missing), "dst"}, 1, "(skipped)", 1},
      {{"--on-error", "retry", "copy", B(missing), "dst"}, 1, "(trying again)", 3},
      {{"--on-error", "skip", "rename", B(missing), "other.txt"}, 1, "No such file or directory", 2},
      {{}, 2, "no command", 1},
      {{"frobnicate", "x"}, 2, "unknown command", 1},
      {{"--frobnicate", "copy", "a", "b"}, 2, "unknown option --frobnicate", 1},
      {{"--on-conflict", "overwrite", "copy", "a", "b"}, 2, "does not take \"overwrite\"", 1},
      {{"--log"}, 2, "--log needs a value", 1},
      {{"copy", "a"}, 2, "needs sources and a destination", 1},
      {{"trash"}, 2, "needs the items", 1},
      {{"rename", "a", "b", "c"}, 2, "one item and its new name", 1},
  };
  for (const Case& c : cases) {
    const TRun run = RunFileop(w, c.Args);
    EXPECT_EQ(run.Code, c.Code) << c.Told << ": " << run.Err.constData();
    // count checks how often the text appears, not just that it appears at all.
    EXPECT_EQ(run.Err.count(c.Told), c.Times) << run.Err.constData();
    EXPECT_TRUE(run.Err.startsWith("zel-fileop: ")) << run.Err.constData();
    if (c.Code == 2) {
      // Every usage error (code 2) also prints the usage text.
      EXPECT_TRUE(run.Err.contains("usage: zel-fileop")) << run.Err.constData();
    }
  }
}
