#pragma once
// The page travels inside the program: every file of the built page, Brotli-compressed, in a
// table generated at build time (scripts/embed_page.cpp), with the SHA-256 digests of its scripts
// for the content security policy. Both front doors (the desktop window and `velquorn --serve`)
// answer page requests from here.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"

namespace velquorn::app {

struct EmbeddedFile {
  std::string_view path;                  // absolute, e.g. "/assets/index-D5Pp8Iy8.js"
  std::span<const unsigned char> brotli;  // the file's bytes as one Brotli stream
};

// The generated table, sorted by path, and the policy sources of its scripts ("'sha256-…'").
std::span<const EmbeddedFile> embedded_files();
std::span<const std::string_view> embedded_script_digests();

// The page's content security policy before the script digests are added.
inline constexpr std::string_view kBasePolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; connect-src 'self' https:; font-src 'self' data:";

// One answer to a page request.
struct PageAnswer {
  std::string path;  // the file that answered, after the fallbacks
  std::string content_type;
  std::string body;    // decompressed
  std::string policy;  // set on HTML answers only
};

class PageFiles {
 public:
  // `files` must be sorted by path and outlive this object.
  PageFiles(std::span<const EmbeddedFile> files, std::span<const std::string_view> script_digests);

  // Answers a path (query and fragment are dropped here). A path that names no file falls back
  // to path + ".html", then path + "/index.html", then the entry document "/index.html", so a
  // reload on one of the page's routes gets the page. Fails only when not even the entry
  // document is in the table. HTML answers carry policy(script_token, style_token).
  Result<PageAnswer> answer(std::string_view request_path, std::string_view script_token = {},
                            std::string_view style_token = {}) const;

  // The policy sent with HTML: the base policy with "script-src" extended by every script digest
  // and by `script_token`, and "style-src" by `style_token` (the marks of scripts and styles that
  // a shell injects; empty for none).
  std::string policy(std::string_view script_token = {}, std::string_view style_token = {}) const;

  const EmbeddedFile* find(std::string_view path) const;
  std::span<const EmbeddedFile> files() const { return files_; }

 private:
  std::span<const EmbeddedFile> files_;
  std::span<const std::string_view> digests_;
};

// The page built into this program.
const PageFiles& embedded_page();

// The content type for a file name by its extension.
std::string_view content_type_for(std::string_view path);

// Decodes one Brotli stream.
Result<std::string> brotli_decode(std::span<const unsigned char> data);

}  // namespace velquorn::app
