#include "update/signature.h"

#include <fcntl.h>
#include <nettle/eddsa.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdint>
#include <vector>

#include "base/unique_fd.h"
#include "update/base64.h"

namespace update {
namespace {

// A read-only private mapping of a whole file, unmapped when it goes out of scope.
class Mapping {
 public:
  Mapping(void* data, std::size_t size) : data_(data), size_(size) {}
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() {
    if (data_ != MAP_FAILED && size_ > 0) ::munmap(data_, size_);
  }
  bool ok() const { return data_ != MAP_FAILED; }
  const std::uint8_t* bytes() const { return static_cast<const std::uint8_t*>(data_); }

 private:
  void* data_;
  std::size_t size_;
};

}  // namespace

base::Result<void> verify_signature(const std::filesystem::path& file,
                                    const std::optional<std::string>& signature,
                                    std::string_view public_key) {
  const auto key = decode_base64(public_key);
  if (!key || key->size() != ED25519_KEY_SIZE) return base::fail("bad update public key");

  if (!signature) return base::fail("bad signature");
  const auto sig = decode_base64(*signature);
  if (!sig || sig->size() != ED25519_SIGNATURE_SIZE) return base::fail("bad signature");

  // Ed25519 hashes the message twice, so it needs all of it at once: map the file rather than
  // copy it into memory.
  base::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return base::fail("bad signature");
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return base::fail("bad signature");
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  static const std::uint8_t kEmpty = 0;
  Mapping map(size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0)
                       : const_cast<std::uint8_t*>(&kEmpty),
              size);
  if (!map.ok()) return base::fail("bad signature");

  if (ed25519_sha512_verify(key->data(), size, map.bytes(), sig->data()) != 1) {
    return base::fail("bad signature");
  }
  return {};
}

}  // namespace update
