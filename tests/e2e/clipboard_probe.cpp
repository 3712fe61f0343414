// A stand-in for the program's panes on a real X clipboard: puts files on it
// as the list panes' copy and cut do, or pastes what is there.
//
//   e2e_clipboard_probe copy|cut PATH...   owns the clipboard until stdin closes
//   e2e_clipboard_probe paste FOLDER       prints the result of the paste
#include <cstdio>

#include <QApplication>
#include <QClipboard>
#include <QSocketNotifier>

#include "data_object.h"
#include "file_operation.h"
#include "file_operation_dialog.h"
#include "file_operations.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() >= 2 && (args[0] == QLatin1String("copy") || args[0] == QLatin1String("cut"))) {
    CopyFilesToClipboard(args.mid(1), args[0] == QLatin1String("cut") ? DROPEFFECT_MOVE : DROPEFFECT_COPY);
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    return app.exec();
  }
  if (args.size() == 2 && args[0] == QLatin1String("paste")) {
    auto questions = std::make_unique<TScriptedFileQuestions>();
    questions->Error = TErrorAnswer::Skip;
    InstallFileOperationQuestions(std::move(questions));
    // Wait for the clipboard to answer, as a user's paste would.
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard->mimeData();
    std::printf("effect %u files %lld\n", PreferredDropEffect(data), qlonglong(ReadFileDropList(data).size()));
    std::printf("result %d\n", PasteFilesFromClipboard(args[1]));
    return 0;
  }
  std::fprintf(stderr, "usage: e2e_clipboard_probe copy|cut PATH... | paste FOLDER\n");
  return 2;
}
