// Records one run of a stand-in script for the speech tests: `speech_log_line <dir> <args...>`,
// called by the script with its own arguments. The script's arguments become one line
// "[a][b]..." (a backslash and a newline inside an argument written as \\ and \n, so every run
// is one line), appended to <dir>/log with a single write(2) on an O_APPEND descriptor: lines
// of runs at the same time never interleave, and a reader that keeps whole lines only never
// sees half of one. <dir>/pids/<pid of the script> holds the same line, written to a temporary
// name and renamed, so it is whole once it is there.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

bool write_all(int fd, const std::string& text) {
  return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  std::string line;
  for (int i = 2; i < argc; ++i) {
    line += '[';
    for (const char* c = argv[i]; *c; ++c) {
      if (*c == '\\') {
        line += "\\\\";
      } else if (*c == '\n') {
        line += "\\n";
      } else {
        line += *c;
      }
    }
    line += ']';
  }

  const std::string pid = std::to_string(getppid());
  const std::string temporary = dir + "/pids/." + pid;
  const int note = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (note < 0 || !write_all(note, line) || close(note) != 0 ||
      rename(temporary.c_str(), (dir + "/pids/" + pid).c_str()) != 0) {
    return 1;
  }

  const int log = open((dir + "/log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (log < 0 || !write_all(log, line + "\n")) return 1;
  return close(log) == 0 ? 0 : 1;
}
