// Page requests answered from the embedded file table: the fallbacks to the entry document,
// content types, the content security policy, and the table this program was built with.
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/embedded_page.h"

namespace velquorn::app {
namespace {

// Packs text at quality 5 into a buffer sized to the encoder's worst-case bound plus 16 spare
// bytes. A failed compression is recorded as a test failure, but the helper still returns.
std::vector<unsigned char> brotli(std::string_view text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // Carries the buffer's capacity into the encoder and the compressed length out, so the resize
  // below drops the unused tail.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

// Builds the source expression a content security policy uses for a hashed script: the SHA-256 of
// the exact bytes, in base64, inside single quotes that belong to the syntax.
std::string policy_source(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
  // A 32-byte digest encodes to 44 characters, and EVP_EncodeBlock also writes a terminating NUL,
  // so 64 leaves room. Its return value excludes the NUL, and the resize cuts the string to 44.
  std::string b64(64, '\0');
  b64.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), md, n));
  return "'sha256-" + b64 + "'";
}

// A small page of our own, so the fallbacks can be checked against known files.
struct SmallPage {
  // Kept in ascending path order. The constructor picks the two scripts by position, 2 and 3, so a
  // row added above them means changing those indices too.
  std::vector<std::pair<std::string, std::string>> sources = {
      {"/about.html", "<p>about</p>"},
      {"/assets/app-Ab12Cd34.css", "body{margin:0}"},
      {"/assets/app-Ab12Cd34.js", "console.log('app')"},
      {"/assets/view-Zz99Yy88.js", "export default 1"},
      {"/docs/index.html", "<p>docs</p>"},
      {"/favicon.svg", "<svg/>"},
      {"/index.html", "<!doctype html><div id=\"app\"></div>"},
      {"/logo.PNG", "\x89PNG"},
  };
  std::vector<std::vector<unsigned char>> packed;
  std::vector<EmbeddedFile> files;
  std::vector<std::string> digest_texts;
  // These views point into digest_texts, which must be filled before they are taken and left
  // unchanged afterwards.
  std::vector<std::string_view> digests;

  // Dropping the entry document comes before packing, so sources, packed and files stay aligned by
  // index. The entry sits at index 6, after the scripts, so erasing it doesn't move positions 2
  // and 3.
  explicit SmallPage(bool with_entry = true) {
    if (!with_entry) std::erase_if(sources, [](auto& s) { return s.first == "/index.html"; });
    for (auto& [path, text] : sources) packed.push_back(brotli(text));
    for (std::size_t i = 0; i < sources.size(); ++i) files.push_back({sources[i].first, packed[i]});
    digest_texts = {policy_source(sources[2].second), policy_source(sources[3].second)};
    digests = {digest_texts[0], digest_texts[1]};
  }
  PageFiles page() const { return PageFiles(files, digests); }
  // Looks up the uncompressed text to compare with an answer's body. A path that isn't in the
  // table gives an empty string.
  std::string text(std::string_view path) const {
    for (auto& [p, t] : sources)
      if (p == path) return t;
    return {};
  }
};

// Each row pairs a request with the file that must answer it. "/about" gains ".html", "/docs"
// gains "/index.html", and a path that matches nothing gets the entry document as a normal answer,
// not an error. Queries and fragments play no part in the match.
TEST(PageFiles, PathsFallBackToTheEntryDocument) {
  SmallPage small;
  const PageFiles page = small.page();
  struct Case {
    const char* request;
    const char* served;
    const char* type;
  };
  const Case cases[] = {
      {"", "/index.html", "text/html; charset=utf-8"},
      {"/", "/index.html", "text/html; charset=utf-8"},
      {"/index.html", "/index.html", "text/html; charset=utf-8"},
      {"/about", "/about.html", "text/html; charset=utf-8"},
      {"/docs", "/docs/index.html", "text/html; charset=utf-8"},
      {"/docs/", "/docs/index.html", "text/html; charset=utf-8"},
      // A route of the page after a reload, and names that match no file.
      {"/invoices/42", "/index.html", "text/html; charset=utf-8"},
      {"/reports/profit-and-loss?basis=cash#top", "/index.html", "text/html; charset=utf-8"},
      {"/assets/gone-00000000.js", "/index.html", "text/html; charset=utf-8"},
      {"/../index.html", "/index.html", "text/html; charset=utf-8"},
      {"/assets/app-Ab12Cd34.css?v=2", "/assets/app-Ab12Cd34.css", "text/css; charset=utf-8"},
      {"/assets/app-Ab12Cd34.js#x", "/assets/app-Ab12Cd34.js", "text/javascript; charset=utf-8"},
      {"//favicon.svg", "/favicon.svg", "image/svg+xml"},
      {"/logo.PNG", "/logo.PNG", "image/png"},
      // Exact, case-sensitive paths: another case is another (missing) file.
      {"/ABOUT", "/index.html", "text/html; charset=utf-8"},
  };
  for (const auto& c : cases) {
    auto a = page.answer(c.request);
    // Stops the test before a failed answer is dereferenced; the checks below only record a
    // mismatch and go on.
    ASSERT_TRUE(a) << c.request;
    EXPECT_EQ(a->path, c.served) << c.request;
    EXPECT_EQ(a->content_type, c.type) << c.request;
    // The table holds compressed bytes, so equality with the source text also shows that the
    // answer was decompressed.
    EXPECT_EQ(a->body, small.text(c.served)) << c.request;
    // The policy must be present for HTML and absent for other types. For "text/css" the right
    // side is true, so the policy has to be empty.
    EXPECT_EQ(a->policy.empty(), !std::string_view(c.type).starts_with("text/html")) << c.request;
  }
}

// Spells out the whole header value, so a change to a directive, its order or its spacing fails
// here. Digests follow 'self' in script-src in the order they were given.
TEST(PageFiles, PolicyCarriesTheScriptDigests) {
  SmallPage small;
  const PageFiles page = small.page();
  const std::string expected =
      "default-src 'self'; script-src 'self' " + small.digest_texts[0] + " " +
      small.digest_texts[1] +
      "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; connect-src 'self' "
      "https:; font-src 'self' data:";
  EXPECT_EQ(page.policy(), expected);
  EXPECT_EQ(page.answer("/")->policy, expected);
  // The first argument is appended to script-src after the digests, the second to style-src; the
  // other directives stay as they were.
  EXPECT_EQ(page.policy("'nonce-s1'", "'nonce-t2'"),
            "default-src 'self'; script-src 'self' " + small.digest_texts[0] + " " +
                small.digest_texts[1] +
                " 'nonce-s1'; style-src 'self' 'unsafe-inline' 'nonce-t2'; img-src 'self' data: "
                "blob:; connect-src 'self' https:; font-src 'self' data:");
  // Without scripts the policy is the base policy unchanged.
  EXPECT_EQ(PageFiles(small.files, {}).policy(), kBasePolicy);
}

TEST(PageFiles, BrokenTablesGiveErrorsNotCrashes) {
  // With no entry document there is nothing left to fall back to, so an unmatched path ends in
  // NotFound.
  SmallPage no_entry(false);
  auto missing = no_entry.page().answer("/somewhere");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);

  // Four bytes that don't decode as a brotli stream: the path is found, but the answer must still
  // be an error.
  const unsigned char junk[] = {0xff, 0x00, 0x13, 0x37};
  const EmbeddedFile bad[] = {{"/index.html", junk}};
  EXPECT_FALSE(PageFiles(bad, {}).answer("/"));
  // Held in a named variable because the span below refers to its bytes. Half a stream never
  // reaches its end marker, and the answer must fail instead of returning the part decoded so far.
  auto whole = brotli("a longer text that is cut in half");
  const EmbeddedFile cut[] = {{"/index.html", std::span(whole).first(whole.size() / 2)}};
  EXPECT_FALSE(PageFiles(cut, {}).answer("/"));
}

// The type comes from the last extension, whatever its case: "/x.min.js" counts as js and "/s.CSS"
// as css. A name without an extension gets the generic binary type, and in "/dir.js/file" the dot
// belongs to the folder, so it doesn't count.
TEST(PageFiles, ContentTypes) {
  EXPECT_EQ(content_type_for("/a/b.html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type_for("/x.min.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("/s.CSS"), "text/css; charset=utf-8");
  EXPECT_EQ(content_type_for("/i.png"), "image/png");
  EXPECT_EQ(content_type_for("/i.svg"), "image/svg+xml");
  EXPECT_EQ(content_type_for("/font.woff2"), "font/woff2");
  EXPECT_EQ(content_type_for("/README"), "application/octet-stream");
  EXPECT_EQ(content_type_for("/dir.js/file"), "application/octet-stream");
}

// The table built into this program matches the page it was built from.
TEST(EmbeddedPage, TableIsSortedCompleteAndDigestsMatch) {
  const auto files = embedded_files();
  ASSERT_FALSE(files.empty());
  // The comparison accepts equal neighbours, so this check alone would let a repeated path
  // through; the set insert in the loop catches that.
  EXPECT_TRUE(
      std::is_sorted(files.begin(), files.end(), [](auto& a, auto& b) { return a.path < b.path; }));
  std::set<std::string_view> paths;
  std::set<std::string> script_digests;
  for (const auto& f : files) {
    EXPECT_TRUE(f.path.starts_with("/")) << f.path;
    EXPECT_TRUE(paths.insert(f.path).second) << "twice: " << f.path;
    auto body = brotli_decode(f.brotli);
    ASSERT_TRUE(body) << f.path;
    // Hashes the decompressed script, since a policy digest covers the script's text and not its
    // packed form.
    if (f.path.ends_with(".js")) script_digests.insert(policy_source(*body));
  }
  // Comparing sets ignores order and repeats, so the size check after it is what finds a digest
  // listed twice.
  const auto listed = embedded_script_digests();
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), script_digests);
  EXPECT_EQ(listed.size(), script_digests.size());

  auto entry = embedded_page().answer("/");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->path, "/index.html");
  EXPECT_NE(entry->body.find("id=\"app\""), std::string::npos);
  // Every script and style sheet the entry document names is in the table.
  int refs = 0;
  const std::string_view html = entry->body;
  for (auto at = html.find("/assets/"); at != std::string_view::npos;
       at = html.find("/assets/", at + 1), ++refs) {
    // The name runs from "/assets/" up to the next double quote, so src="/assets/app.js" yields
    // /assets/app.js.
    const auto name = html.substr(at, html.find('"', at) - at);
    EXPECT_TRUE(paths.contains(name)) << name;
  }
  // Without this, an entry document that names no assets would pass the loop without checking
  // anything.
  EXPECT_GT(refs, 0);
}

}  // namespace
}  // namespace velquorn::app
