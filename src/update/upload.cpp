// orvel_update_begin and orvel_update_chunk: the installer arrives in base64 pieces and is
// appended to its download file, one open-write-close per piece.
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "base/try.h"
#include "base/unique_fd.h"
#include "platform/gobject_ptr.h"
#include "platform/process/process.h"
#include "platform/ui_thread.h"
#include "update/admin_policy.h"
#include "update/base64.h"
#include "update/commands.h"
#include "update/installer_name.h"
#include "update/path_text.h"
#include "update/progress.h"
#include "update/upload_dir.h"

namespace update {
namespace {

constexpr std::string_view kProgressEvent = "orvel://update-progress";

// Writes every byte, going on after short and interrupted writes. Returns an error text, or
// nothing when all was written.
std::optional<std::string> write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return platform::system_error_text(errno);
    }
    if (written == 0) return "failed to write whole buffer";
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return std::nullopt;
}

// "<what> <path>: <reason>", the reason for a link refused by O_NOFOLLOW said as such.
base::Error file_error(const char* what, const std::filesystem::path& path, int error) {
  const std::string reason =
      error == ELOOP ? "it is a symbolic link" : platform::system_error_text(error);
  return base::fail(std::string(what) + " " + path.string() + ": " + reason);
}

// Removes an earlier download at `path` and lets a worker thread drop it. Truncating or
// removing a file of hundreds of megabytes frees its pages there and then, which would hold the
// UI thread for tens of milliseconds; the inode lives on until its last descriptor closes, so
// that cost goes to the worker. Only a regular file with no other link, that opens for writing
// (not one being run), is taken; anything else is left for the open in begin to treat as it
// always has (truncated, or refused with its error).
void set_aside_earlier_download(const std::filesystem::path& path) {
  base::UniqueFd old(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!old) return;
  struct stat opened {
  }, named{};
  if (::fstat(old.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_nlink != 1 ||
      opened.st_size == 0 || ::lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino || ::unlink(path.c_str()) != 0) {
    return;
  }
  std::thread([old = std::move(old)]() mutable { old.reset(); }).detach();
}

// Asks the kernel to write out the pieces just before `end` and to let their pages go. A
// download of hundreds of megabytes then cycles through a few megabytes of the page cache
// instead of taking fresh memory for every piece, which is most of a piece's cost where fresh
// pages are dear (a virtual machine, a machine short of memory), and the user's other files stay
// cached. Only the last few pieces are named: pages still being written out when their turn
// came are left to the kernel. Nothing is lost: dirty pages are written, never dropped.
void drop_written_pages(int fd, off_t end) {
  constexpr off_t kWindow = 16 << 20;
  const off_t from = end > kWindow ? end - kWindow : 0;
  (void)::posix_fadvise(fd, from, end - from, POSIX_FADV_DONTNEED);
}

}  // namespace

DownloadState::CutShortRemover::~CutShortRemover() {
  if (!fields.path || fields.total == 0 || fields.received >= fields.total) return;
  std::error_code error;
  if (!std::filesystem::remove(*fields.path, error) || error) return;
  std::fprintf(stderr, "removed the installer cut short at %llu of %llu bytes: %s\n",
               static_cast<unsigned long long>(fields.received),
               static_cast<unsigned long long>(fields.total), fields.path->c_str());
  std::fflush(stderr);
}

base::Result<std::string> begin(DownloadState& state, std::string_view filename,
                                std::uint64_t total) {
  TRY(self_update_allowed());
  auto name = accepted_installer_name(filename);
  if (!name) return base::fail(name.error());
  auto dir = prepare_download_dir();
  if (!dir) return base::fail(dir.error());

  std::filesystem::path path = *dir / *name;
  set_aside_earlier_download(path);
  // O_NOFOLLOW: a symbolic link planted under the installer's name is refused, not followed.
  base::UniqueFd file(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!file) return file_error("failed to create", path, errno);
  file.reset();

  std::string answer = path_text(path);
  {
    std::lock_guard lock(state.lock);
    state.fields.path = std::move(path);
    state.fields.total = total;
    state.fields.received = 0;
  }
  return answer;
}

namespace {

struct Appended {
  std::uint64_t received = 0, total = 0;
};

// Decodes one piece and appends it to the download file; safe on any thread, one piece at a time.
base::Result<Appended> append(DownloadState& state, std::string_view data) {
  // One piece at a time on one thread; one buffer serves them all.
  thread_local std::vector<std::uint8_t> decoded;
  if (auto ok = decode_base64_into(data, decoded); !ok) return base::fail(ok.error());
  const std::vector<std::uint8_t>* bytes = &decoded;

  std::lock_guard lock(state.lock);
  if (!state.fields.path) return base::fail("no download in progress");
  // No O_CREAT: a download file removed since begin is an error, not a fresh empty file.
  const std::filesystem::path& path = *state.fields.path;
  base::UniqueFd file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW));
  if (!file) return file_error("failed to open", path, errno);
  struct stat before {};
  if (::fstat(file.get(), &before) != 0) return file_error("failed to inspect", path, errno);
  if (auto error = write_all(file.get(), bytes->data(), bytes->size())) {
    // What a full disk let through is cut off again, so the file is as it was and the same
    // chunk can be sent once there is room; shrinking needs no space.
    std::string message = "failed to write " + path.string() + ": " + *error;
    if (::ftruncate(file.get(), before.st_size) != 0) {
      message += ", and failed to cut it back: " + platform::system_error_text(errno);
    }
    return base::fail(std::move(message));
  }
  drop_written_pages(file.get(), before.st_size);
  state.fields.received += bytes->size();
  return Appended{state.fields.received, state.fields.total};
}

}  // namespace

base::Result<std::uint64_t> chunk(const platform::AppHandle& app, DownloadState& state,
                                  std::string_view data) {
  TRY(self_update_allowed());
  const Appended appended = TRY(append(state, data));
  // The outcome of the emission does not change the chunk's answer.
  (void)app.emit(kProgressEvent, progress_payload(appended.received, appended.total));
  return appended.received;
}

void chunk_later(const platform::AppHandle& app, DownloadState& state, std::string data,
                 std::function<void(base::Result<std::uint64_t>)> done) {
  if (auto allowed = self_update_allowed(); !allowed) {
    done(base::fail(allowed.error()));
    return;
  }
  ++*state.unanswered;
  state.writer->post([&state, app, data = std::move(data), done = std::move(done),
                      unanswered = state.unanswered]() mutable {
    auto appended = std::make_shared<base::Result<Appended>>(append(state, data));
    // The text is megabytes; freeing it here spares the UI thread.
    std::string().swap(data);
    platform::on_ui_thread([app, appended, done = std::move(done), unanswered] {
      --*unanswered;
      if (!*appended) {
        done(base::fail(appended->error()));
        return;
      }
      // The outcome of the emission does not change the chunk's answer.
      (void)app.emit(kProgressEvent, progress_payload((*appended)->received, (*appended)->total));
      done((*appended)->received);
    });
  });
}

void after_chunks(DownloadState& state, std::function<void()> run) {
  if (*state.unanswered == 0) {
    run();
    return;
  }
  ++*state.unanswered;
  state.writer->post([run = std::move(run), unanswered = state.unanswered]() mutable {
    platform::on_ui_thread([run = std::move(run), unanswered] {
      --*unanswered;
      run();
    });
  });
}

}  // namespace update
