#pragma once

// What the command-line tools share: their exit codes, and how they speak.
// A tool names itself and its usage once (Begin); then Say puts a line on
// stderr, Fail says why the tool stops (with the usage after it when the
// call was badly made) and gives the exit code, Help prints the usage.
#include <cstdio>

#include <QByteArray>
#include <QString>

#include "file_name.h"

namespace ToolCli {

constexpr int Done = 0;
constexpr int Failed = 1;
constexpr int BadUsage = 2;

inline const char* Name = "tool";
inline const char* Usage = "";

inline void Begin(const char* name, const char* usage) {
  Name = name;
  Usage = usage;
}

// "name: text" on stderr; a file name in the text keeps the bytes it has on
// disk, even where they are no UTF-8.
inline void Say(const QString& text) {
  bool ok = false;
  const QByteArray bytes = FileName::Encode(text, &ok);
  const QByteArray line = QByteArray(Name) + ": " + (ok ? bytes : text.toUtf8()) + '\n';
  std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

inline int Fail(int code, const QString& message) {
  Say(message);
  if (code == BadUsage) std::fputs(Usage, stderr);
  return code;
}

inline int Help() {
  std::fputs(Usage, stdout);
  return Done;
}

}  // namespace ToolCli
