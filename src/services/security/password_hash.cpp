#include "services/security/password_hash.h"

#include <charconv>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include <argon2.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "common/base64.h"

namespace velquorn::password_hash {

namespace {

// Limits on what a stored hash may ask for: generous for any sensible hash, small enough that a
// check stays within a desktop's means.
constexpr std::uint32_t kMaxMemoryKiB = 1u << 20;  // 1 GiB
constexpr std::uint32_t kMaxIterations = 64;
constexpr std::uint32_t kMaxParallelism = 64;
constexpr std::size_t kMinSaltBytes = 8;
constexpr std::size_t kMaxSaltBytes = 64;
constexpr std::size_t kMinOutputBytes = 4;
constexpr std::size_t kMaxOutputBytes = 128;

argon2_type to_argon2(Variant v) {
  switch (v) {
    case Variant::Argon2d: return Argon2_d;
    case Variant::Argon2i: return Argon2_i;
    case Variant::Argon2id: return Argon2_id;
  }
  return Argon2_id;
}

// Each check's working memory (19 MiB at the standard cost) is a block mapped for it. Taken from
// malloc, blocks that size stay in the allocator's arenas once freed: a host that checked 64
// sign-ins at once stayed a gigabyte larger for the rest of its run. Mapping a fresh block for
// every check instead pays its page faults every time (four times the check itself on a virtual
// machine), so a few freed blocks are kept for the next checks and the others unmapped. Argon2
// wipes a block before it gives it back.
class WorkingMemory {
 public:
  std::uint8_t* take(std::size_t bytes) {
    {
      std::lock_guard guard(mutex_);
      for (auto it = idle_.begin(); it != idle_.end(); ++it)
        if (it->second == bytes) {
          std::uint8_t* block = it->first;
          idle_.erase(it);
          return block;
        }
    }
    void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return mapped == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(mapped);
  }
  void give_back(std::uint8_t* block, std::size_t bytes) {
    {
      std::lock_guard guard(mutex_);
      if (idle_.size() < kKeptBlocks) {
        idle_.emplace_back(block, bytes);
        return;
      }
    }
    ::munmap(block, bytes);
  }

 private:
  static constexpr std::size_t kKeptBlocks = 4;
  std::mutex mutex_;
  std::vector<std::pair<std::uint8_t*, std::size_t>> idle_;
};

WorkingMemory& working_memory() {
  static auto* memory = new WorkingMemory;  // never destroyed: a check may run while the program ends
  return *memory;
}
int take_working_memory(std::uint8_t** memory, std::size_t bytes) {
  *memory = working_memory().take(bytes);
  return *memory ? ARGON2_OK : ARGON2_MEMORY_ALLOCATION_ERROR;
}
void give_back_working_memory(std::uint8_t* memory, std::size_t bytes) { working_memory().give_back(memory, bytes); }

struct Params {
  argon2_type type;
  std::uint32_t version, memory_kib, iterations, parallelism;
};

Outcome<void> run_argon2(const Params& p, std::string_view password,
                         std::span<const unsigned char> salt, std::span<unsigned char> out) {
  constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
  if (password.size() > kLimit)
    return std::unexpected(std::string(argon2_error_message(ARGON2_PWD_TOO_LONG)));
  if (salt.size() > kLimit)
    return std::unexpected(std::string(argon2_error_message(ARGON2_SALT_TOO_LONG)));
  if (out.size() > kLimit)
    return std::unexpected(std::string(argon2_error_message(ARGON2_OUTPUT_TOO_LONG)));
  argon2_context ctx{};
  ctx.out = out.data();
  ctx.outlen = static_cast<std::uint32_t>(out.size());
  // Argon2 only reads the password and salt; it would write them only with the clear flags.
  ctx.pwd = reinterpret_cast<std::uint8_t*>(const_cast<char*>(password.data()));
  ctx.pwdlen = static_cast<std::uint32_t>(password.size());
  ctx.salt = const_cast<std::uint8_t*>(salt.data());
  ctx.saltlen = static_cast<std::uint32_t>(salt.size());
  ctx.t_cost = p.iterations;
  ctx.m_cost = p.memory_kib;
  ctx.lanes = p.parallelism;
  // One thread computes every lane in turn with the same result; no threads are started here.
  ctx.threads = 1;
  ctx.version = p.version;
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  ctx.allocate_cbk = take_working_memory;
  ctx.free_cbk = give_back_working_memory;
  const int rc = argon2_ctx(&ctx, p.type);
  if (rc != ARGON2_OK) {
    OPENSSL_cleanse(out.data(), out.size());
    return std::unexpected(std::string(argon2_error_message(rc)));
  }
  return {};
}

constexpr Params kStandard{Argon2_id, kVersion, kMemoryKiB, kIterations, kParallelism};

// "name=<decimal>" with no sign and no leading zero, within a 32-bit unsigned value.
Outcome<std::uint32_t> read_param(std::string_view field, std::string_view name) {
  if (field.size() <= name.size() + 1 || field.substr(0, name.size()) != name ||
      field[name.size()] != '=')
    return std::unexpected(fmt::format("expected parameter '{}' in '{}'", name, field));
  const std::string_view digits = field.substr(name.size() + 1);
  if (digits.size() > 1 && digits[0] == '0')
    return std::unexpected(fmt::format("parameter '{}' has a leading zero", name));
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size())
    return std::unexpected(fmt::format("parameter '{}' is not a whole number in range", name));
  return value;
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto at = text.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace

Outcome<Salt> new_salt() {
  Salt salt{};
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
    return std::unexpected(std::string("the secure random source is unavailable"));
  return salt;
}

Outcome<void> derive(std::string_view password, std::span<const unsigned char> salt,
                     std::span<unsigned char> out) {
  return run_argon2(kStandard, password, salt, out);
}

Outcome<std::string> hash(std::string_view password, std::span<const unsigned char> salt) {
  std::array<unsigned char, kOutputBytes> out{};
  if (auto r = run_argon2(kStandard, password, salt, out); !r) return std::unexpected(r.error());
  std::string phc = fmt::format("$argon2id$v={}$m={},t={},p={}${}${}", kVersion, kMemoryKiB,
                                kIterations, kParallelism, base64::encode_unpadded(salt),
                                base64::encode_unpadded(std::span<const unsigned char>(out)));
  OPENSSL_cleanse(out.data(), out.size());
  return phc;
}

Outcome<Parsed> parse(std::string_view phc) {
  // "", variant, [v=..], params, salt, output
  const auto parts = split(phc, '$');
  if (parts.size() < 5 || parts.size() > 6 || !parts[0].empty())
    return std::unexpected(std::string(
        "not a PHC string: expected $variant$v=version$m=..,t=..,p=..$salt$hash"));
  Parsed out;
  if (parts[1] == "argon2id") out.variant = Variant::Argon2id;
  else if (parts[1] == "argon2i") out.variant = Variant::Argon2i;
  else if (parts[1] == "argon2d") out.variant = Variant::Argon2d;
  else return std::unexpected(fmt::format("unsupported algorithm '{}'", parts[1]));

  std::size_t at = 2;
  if (parts.size() == 6) {
    auto v = read_param(parts[at++], "v");
    if (!v) return std::unexpected(v.error());
    if (*v != ARGON2_VERSION_10 && *v != ARGON2_VERSION_13)
      return std::unexpected(fmt::format("unsupported version {}", *v));
    out.version = *v;
  } else {
    // A string without a version was made by the original algorithm.
    out.version = ARGON2_VERSION_10;
  }

  const auto params = split(parts[at++], ',');
  if (params.size() != 3)
    return std::unexpected(std::string("expected the parameters m, t and p"));
  auto m = read_param(params[0], "m");
  if (!m) return std::unexpected(m.error());
  auto t = read_param(params[1], "t");
  if (!t) return std::unexpected(t.error());
  auto p = read_param(params[2], "p");
  if (!p) return std::unexpected(p.error());
  if (*p < 1 || *p > kMaxParallelism)
    return std::unexpected(fmt::format("parallelism {} is out of range", *p));
  if (*t < 1 || *t > kMaxIterations)
    return std::unexpected(fmt::format("iteration count {} is out of range", *t));
  if (*m < 8 * *p || *m > kMaxMemoryKiB)
    return std::unexpected(fmt::format("memory cost {} KiB is out of range", *m));
  out.memory_kib = *m;
  out.iterations = *t;
  out.parallelism = *p;

  auto salt = base64::decode_unpadded(parts[at++]);
  if (!salt) return std::unexpected("salt: " + salt.error().message);
  if (salt->size() < kMinSaltBytes || salt->size() > kMaxSaltBytes)
    return std::unexpected(fmt::format("salt of {} bytes is out of range", salt->size()));
  auto output = base64::decode_unpadded(parts[at++]);
  if (!output) return std::unexpected("hash: " + output.error().message);
  if (output->size() < kMinOutputBytes || output->size() > kMaxOutputBytes)
    return std::unexpected(fmt::format("hash of {} bytes is out of range", output->size()));
  out.salt = std::move(*salt);
  out.output = std::move(*output);
  return out;
}

Outcome<bool> verify(const Parsed& stored, std::string_view password) {
  std::vector<unsigned char> computed(stored.output.size());
  const Params params{to_argon2(stored.variant), stored.version, stored.memory_kib,
                      stored.iterations, stored.parallelism};
  const std::span<const unsigned char> salt(
      reinterpret_cast<const unsigned char*>(stored.salt.data()), stored.salt.size());
  if (auto r = run_argon2(params, password, salt, computed); !r) return std::unexpected(r.error());
  const bool same = CRYPTO_memcmp(computed.data(), stored.output.data(), computed.size()) == 0;
  OPENSSL_cleanse(computed.data(), computed.size());
  return same;
}

}  // namespace velquorn::password_hash
