/*
 * Turns a request path into a complete page answer from the compressed files built into the
 * program. PageFiles::answer cleans the path, tries the candidate names through find, unpacks the
 * hit with brotli_decode, labels it with content_type_for and, for HTML, attaches the text that
 * policy builds. Nothing unpacked is kept, so each answer decodes its file again. The methods of
 * PageFiles are const and change no shared state; embedded_page supplies the one instance over the
 * generated tables.
 */
#include "app/embedded_page.h"

#include <brotli/decode.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>

namespace velquorn::app {

// Keeps only the spans, so the memory behind `script_digests` must outlive this object as well.
PageFiles::PageFiles(std::span<const EmbeddedFile> files,
                     std::span<const std::string_view> script_digests)
    : files_(files), digests_(script_digests) {}

const EmbeddedFile* PageFiles::find(std::string_view path) const {
  auto it = std::lower_bound(files_.begin(), files_.end(), path,
                             [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  // The search stops at the first path not less than the wanted one, which may be a neighbour:
  // "/b" among "/a" and "/c" lands on "/c", so equality is checked too.
  if (it == files_.end() || it->path != path) return nullptr;
  return &*it;
}

std::string PageFiles::policy(std::string_view script_token, std::string_view style_token) const {
  std::string scripts = "script-src 'self'";
  for (auto d : digests_) {
    scripts += ' ';
    scripts += d;
  }
  if (!script_token.empty()) {
    scripts += ' ';
    scripts += script_token;
  }
  std::string styles = "style-src 'self' 'unsafe-inline'";
  if (!style_token.empty()) {
    styles += ' ';
    styles += style_token;
  }
  std::string out(kBasePolicy);
  // Swaps the first match only, and a text that is not found changes nothing. The two directives
  // passed below must therefore match kBasePolicy character for character, or the digests and
  // tokens would be left out silently.
  auto replace = [&out](std::string_view from, const std::string& to) {
    const auto at = out.find(from);
    if (at != std::string::npos) out.replace(at, from.size(), to);
  };
  replace("script-src 'self'", scripts);
  replace("style-src 'self' 'unsafe-inline'", styles);
  return out;
}

Result<PageAnswer> PageFiles::answer(std::string_view request_path, std::string_view script_token,
                                     std::string_view style_token) const {
  std::string_view p = request_path.substr(0, request_path.find_first_of("?#"));
  while (!p.empty() && p.front() == '/') p.remove_prefix(1);
  if (p.empty()) p = "index.html";
  std::string_view dir = p;
  while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);

  // The first hit wins. "/reports/?x=1" becomes "reports/" and tries "/reports/",
  // "/reports/.html", "/reports/index.html" and then "/index.html"; `dir` has lost its trailing
  // slash so that the third name has no double one.
  const std::array<std::string, 4> candidates = {fmt::format("/{}", p), fmt::format("/{}.html", p),
                                                 fmt::format("/{}/index.html", dir),
                                                 std::string("/index.html")};
  const EmbeddedFile* file = nullptr;
  for (const auto& c : candidates) {
    if ((file = find(c))) break;
  }
  if (!file) return fail(AppError::not_found("the page has no entry document"));

  auto body = brotli_decode(file->brotli);
  if (!body) return fail(body.error());
  PageAnswer a;
  a.path = std::string(file->path);
  a.content_type = std::string(content_type_for(file->path));
  a.body = std::move(*body);
  // A prefix test, because the type also carries a charset.
  if (a.content_type.starts_with("text/html")) a.policy = policy(script_token, style_token);
  return a;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  const auto slash = path.rfind('/');
  // Cutting at the last slash first keeps a dot in a directory name from counting: "/v1.2/readme"
  // has no extension.
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const auto ext = name.substr(dot);
    for (const auto& [e, type] : kTypes) {
      if (ext.size() == e.size() &&
          std::equal(ext.begin(), ext.end(), e.begin(), [](char a, char b) {
            // Only the file's side is lowered, so the extensions in kTypes must be lower case;
            // ".PNG" then matches ".png".
            return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
          }))
        return type;
    }
  }
  return "application/octet-stream";
}

Result<std::string> brotli_decode(std::span<const unsigned char> data) {
  std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return fail(AppError::other("cannot start the Brotli decoder"));
  std::string out;
  std::size_t avail_in = data.size();
  const std::uint8_t* next_in = data.data();
  std::array<std::uint8_t, 64 * 1024> buffer;
  for (;;) {
    std::size_t avail_out = buffer.size();
    std::uint8_t* next_out = buffer.data();
    const auto r = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out,
                                                 &next_out, nullptr);
    // Appended before the result is looked at, since the call that ends the stream may also
    // deliver its last bytes. A file of 150,000 bytes arrives as 65,536, 65,536 and 18,928.
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - avail_out);
    if (r == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // All the input was offered at once, so a wish for more means the stream ends early; empty
    // data ends here too.
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
      return fail(AppError::other("a page file's Brotli stream is cut short"));
    return fail(AppError::other(
        fmt::format("a page file's Brotli stream is damaged: {}",
                    BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())))));
  }
}

const PageFiles& embedded_page() {
  static const PageFiles page(embedded_files(), embedded_script_digests());
  return page;
}

}  // namespace velquorn::app
