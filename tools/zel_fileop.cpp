// zel-fileop [OPTIONS] copy|move SOURCE... DESTINATION
// zel-fileop [OPTIONS] trash|delete PATH...
// zel-fileop [OPTIONS] rename PATH NEW-NAME
//
// Runs the program's file-operation engine, the one behind every pane's
// copy, move, delete and rename, with its questions answered from options.
#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include <atomic>
#include <map>

#include <QCoreApplication>
#include <QStringList>

#include "environment.h"
#include "file_name.h"
#include "file_operation.h"
#include "file_operations.h"
#include "tool_cli.h"

namespace {

using ToolCli::BadUsage;
using ToolCli::Done;
using ToolCli::Fail;
using ToolCli::Failed;
using ToolCli::Say;
// This exit status goes beyond ToolCli's 0, 1 and 2. It is returned only when the engine reports
// kFileOperationCancelled.
constexpr int Cancelled = 3;

// Usage is handed to ToolCli::Begin. Fail prints it on stderr after a BadUsage message, and Help
// prints it on stdout.
const char* Usage =
    "usage: zel-fileop [OPTIONS] copy|move SOURCE... DESTINATION\n"
    "       zel-fileop [OPTIONS] trash|delete PATH...\n"
    "       zel-fileop [OPTIONS] rename PATH NEW-NAME\n"
    "  --on-conflict skip|replace|keep-both|cancel\n"
    "                   when an item of that name is there already (default: skip)\n"
    "  --on-error skip|retry|cancel\n"
    "                   when an item cannot be done (default: cancel); retry tries an\n"
    "                   item up to three more times, then skips it\n"
    "  --no-trash delete|skip|cancel\n"
    "                   when an item cannot go to the trash (default: cancel)\n"
    "  --yes            delete without asking (delete is refused without it)\n"
    "  --log FILE       append one FILEOP.LOG line per source to FILE\n"
    "Exit status: 0 done, 1 an item could not be done, 2 bad usage, 3 cancelled.\n";

// This holds the operation in progress and is set only around Run. It is atomic so the signal
// handler can read it without a lock, and a signal outside that window finds it null.
std::atomic<TFileOperation*> gRunning{nullptr};

void Interrupted(int) {
  // Only an atomic store: the engine stops at its next block or item.
  if (TFileOperation* op = gRunning.load()) op->Cancel();
}

// The answers the options give, each question and its answer told on stderr.
class TOptionQuestions : public TFileOperationQuestions {
public:
  // These defaults are the ones the usage text states.
  TConflictAnswer Conflict = TConflictAnswer::Skip;
  TErrorAnswer Error = TErrorAnswer::Cancel;
  TNoTrashAnswer NoTrash = TNoTrashAnswer::Cancel;
  bool Yes = false;

  TConflictAnswer AskConflict(const TConflict& c, bool* applyToAll) override {
    *applyToAll = false;
    static const char* const told[] = {"replaced", "skipped", "both kept", "cancelled"};
    TConflictAnswer answer = Conflict;
    // When the engine says this item cannot be replaced, a Replace answer becomes Skip, and
    // "skipped" is what gets printed.
    if (answer == TConflictAnswer::Replace && !c.CanReplace) answer = TConflictAnswer::Skip;
    Say(QStringLiteral("\"%1\" is there already: %2").arg(c.Destination, QLatin1String(told[int(answer)])));
    return answer;
  }
  TErrorAnswer AskError(const QString& path, const QString& message, bool* applyToAll) override {
    *applyToAll = false;
    TErrorAnswer answer = Error;
    // Retries are counted per path. With --on-error retry, the counts 1, 2 and 3 answer Retry, and
    // the fourth error for the same path (count 4, above 3) answers Skip.
    if (answer == TErrorAnswer::Retry && ++FRetries[path] > 3) answer = TErrorAnswer::Skip;
    static const char* const told[] = {"skipped", "trying again", "cancelled"};
    Say(QStringLiteral("%1 (%2)").arg(message, QLatin1String(told[int(answer)])));
    return answer;
  }
  bool ConfirmDelete(const QStringList&, bool toTrash) override {
    // Moving items to the trash is always confirmed. Deleting them for good is confirmed only with
    // --yes.
    if (toTrash || Yes) return true;
    Say(QStringLiteral("deleting for good needs --yes"));
    return false;
  }
  TNoTrashAnswer AskNoTrash(const QString& path, const QString& reason, bool* applyToAll) override {
    *applyToAll = false;
    static const char* const told[] = {"deleted for good", "skipped", "cancelled"};
    // The same --no-trash answer is given for every item and is printed after the reason.
    Say(QStringLiteral("\"%1\" cannot be moved to the Trash. %2 (%3)").arg(path, reason, QLatin1String(told[int(NoTrash)])));
    return NoTrash;
  }
  void ShowError(const QString& message) override { Say(message); }

private:
  std::map<QString, int> FRetries;
};

// A path as given, made full against the working folder; its bytes kept.
QString FullPath(const QString& path, const QString& here) {
  // Example: "a/b" in "/home/x" becomes "/home/x/a/b", and in "/" it becomes "/a/b". Dot segments
  // such as ".." are left as they are.
  if (path.startsWith(u'/')) return path;
  return here.endsWith(u'/') ? here + path : here + u'/' + path;
}

QString WorkingFolder() {
  char buffer[4096];
  // If getcwd fails, the working folder is an empty string.
  return ::getcwd(buffer, sizeof buffer) ? FileName::Decode(buffer) : QString();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ToolCli::Begin("zel-fileop", Usage);
  Environment::SetProgramFolder(QCoreApplication::applicationDirPath());
  // The arguments' bytes as they are: Qt's own decoding would turn a name
  // that is not UTF-8 into another file's.
  QStringList args;
  // Each argument is decoded with FileName::Decode, the same decoding WorkingFolder uses.
  for (int i = 1; i < argc; ++i) args.append(FileName::Decode(argv[i]));

  TOptionQuestions questions;
  QString log, command;
  QStringList operands;
  // After "--", every argument is a command or an operand, so a file whose name starts with "-"
  // can still be named.
  bool options = true;
  const std::map<QString, TConflictAnswer> conflicts = {{"skip", TConflictAnswer::Skip},
                                                        {"replace", TConflictAnswer::Replace},
                                                        {"keep-both", TConflictAnswer::KeepBoth},
                                                        {"cancel", TConflictAnswer::Cancel}};
  const std::map<QString, TErrorAnswer> errors = {
      {"skip", TErrorAnswer::Skip}, {"retry", TErrorAnswer::Retry}, {"cancel", TErrorAnswer::Cancel}};
  const std::map<QString, TNoTrashAnswer> noTrash = {{"delete", TNoTrashAnswer::DeletePermanently},
                                                     {"skip", TNoTrashAnswer::Skip},
                                                     {"cancel", TNoTrashAnswer::Cancel}};
  // Options are recognised anywhere before "--", before or after the command. The first non-option
  // argument is the command, and every later one is an operand.
  while (!args.isEmpty()) {
    const QString a = args.takeFirst();
    if (options && (a == QLatin1String("--help") || a == QLatin1String("-h"))) {
      return ToolCli::Help();
    }
    if (options && a == QLatin1String("--")) {
      options = false;
    } else if (options && a == QLatin1String("--yes")) {
      questions.Yes = true;
    } else if (options && (a == QLatin1String("--on-conflict") || a == QLatin1String("--on-error") ||
                           a == QLatin1String("--no-trash") || a == QLatin1String("--log"))) {
      // A valued option at the very end of the arguments, with no value after it, is bad usage.
      if (args.isEmpty()) return Fail(BadUsage, a + QStringLiteral(" needs a value"));
      const QString value = args.takeFirst();
      bool known = true;
      if (a == QLatin1String("--log")) {
        log = value;
      } else if (a == QLatin1String("--on-conflict")) {
        known = conflicts.count(value);
        if (known) questions.Conflict = conflicts.at(value);
      } else if (a == QLatin1String("--on-error")) {
        known = errors.count(value);
        if (known) questions.Error = errors.at(value);
      } else {
        known = noTrash.count(value);
        if (known) questions.NoTrash = noTrash.at(value);
      }
      if (!known) return Fail(BadUsage, QStringLiteral("%1 does not take \"%2\"").arg(a, value));
    } else if (options && a.startsWith(u'-') && a.size() > 1) {
      return Fail(BadUsage, QStringLiteral("unknown option %1").arg(a));
    } else if (command.isNull()) {
      command = a;
    } else {
      operands.append(a);
    }
  }

  static const std::map<QString, int> codes = {
      {"copy", FO_COPY}, {"move", FO_MOVE}, {"trash", FO_DELETE}, {"delete", FO_DELETE}, {"rename", FO_RENAME}};
  if (command.isEmpty()) return Fail(BadUsage, QStringLiteral("no command"));
  if (!codes.count(command)) return Fail(BadUsage, QStringLiteral("unknown command \"%1\"").arg(command));
  const int operation = codes.at(command);
  const QString here = WorkingFolder();
  QStringList sources;
  QString destination;
  switch (operation) {
    case FO_COPY:
    case FO_MOVE:
      if (operands.size() < 2) return Fail(BadUsage, command + QStringLiteral(" needs sources and a destination"));
      // The last operand is the destination, and every operand before it is a source.
      destination = FullPath(operands.takeLast(), here);
      for (const QString& o : operands) sources.append(FullPath(o, here));
      break;
    case FO_DELETE:
      if (operands.isEmpty()) return Fail(BadUsage, command + QStringLiteral(" needs the items"));
      for (const QString& o : operands) sources.append(FullPath(o, here));
      break;
    case FO_RENAME:
      if (operands.size() != 2) return Fail(BadUsage, QStringLiteral("rename needs one item and its new name"));
      sources.append(FullPath(operands[0], here));
      // A new name without "/" is passed through bare. One containing "/" is made full against the
      // working folder.
      destination = operands[1].contains(u'/') ? FullPath(operands[1], here) : operands[1];
      break;
  }
  for (const QString& s : sources)
    if (here.isEmpty() && !s.startsWith(u'/')) return Fail(Failed, QStringLiteral("the working folder cannot be read"));

  // Only "delete" runs without FOF_ALLOWUNDO; every other command, "trash" included, runs with it.
  const quint16 flags = command == QLatin1String("delete") ? 0 : FOF_ALLOWUNDO;
  TFileOperation work(operation, sources, destination, flags, &questions);
  gRunning = &work;
  // The handlers are installed only while Run is in progress and are reset to the default
  // afterwards, before gRunning is cleared.
  std::signal(SIGINT, Interrupted);
  std::signal(SIGTERM, Interrupted);
  const int result = work.Run();
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  gRunning = nullptr;
  // The log is appended after the run whatever its result, using the sources and destination that
  // were given.
  if (!log.isEmpty()) AppendFileOperationLog(FullPath(log, here), sources, destination, operation);

  if (result == 0) return Done;
  if (result == kFileOperationCancelled) {
    Say(QStringLiteral("cancelled"));
    return Cancelled;
  }
  // Any other result is treated as an error number: strerror gives its text, and the number itself
  // is printed after it.
  Say(QStringLiteral("not everything was done: %1 (error %2)").arg(QString::fromLocal8Bit(std::strerror(result))).arg(result));
  return Failed;
}
