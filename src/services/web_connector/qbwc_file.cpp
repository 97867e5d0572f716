/*
 * Reads a .qwc file into a QwcFile and decides which service addresses may be used. Parsing goes
 * from cheap tests of the raw bytes (size, encoding) to the XML tree, its root name and its text
 * lengths, and only then to the single fields. The address goes through check_app_url last, so a
 * missing AppURL or UserName is reported before a bad address. The first refusal ends the work,
 * and no partly filled file is returned.
 */
#include "services/web_connector/qbwc_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "common/https_client.h"
#include "common/ascii.h"
#include "common/number_text.h"
#include "common/text.h"
#include "services/web_connector/qbwc_xml.h"

namespace velquorn::qbwc {

namespace {

// Whole hosts are compared, so a longer name that merely begins with "localhost" does not match.
// The IPv6 address is accepted with and without its brackets.
bool is_this_computer(std::string_view host) {
  return ascii::equal_ignoring_case(host, "localhost") || host == "127.0.0.1" || host == "[::1]" || host == "::1";
}

// RunEveryNMinutes as written; else RunEveryNSeconds in whole minutes, never below one.
std::optional<std::int32_t> interval_minutes(const XmlNode& root) {
  // Minutes that are present but do not read as a number fall through to the seconds.
  if (auto text = child_text(root, {"Scheduler", "RunEveryNMinutes"}))
    if (auto minutes = number_text::read_whole_number_32(*text)) return *minutes;
  // Division drops the remainder: 150 seconds give 2 minutes, and 30 give 0, which is raised to 1.
  if (auto text = child_text(root, {"Scheduler", "RunEveryNSeconds"}))
    if (auto seconds = number_text::read_whole_number_32(*text)) return std::max(*seconds / 60, 1);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> check_app_url(std::string_view url) {
  const std::string trimmed(unicode::trim_white_space(url));
  const auto not_web = [&] { return fmt::format("{} isn't a web address.", url); };
  const auto parts = https_client::scheme_and_host(trimmed);
  // Any other scheme, ftp for instance, gets the same answer as text that is no address at all.
  if (!parts || (parts->scheme != "https" && parts->scheme != "http")) return not_web();
  if (parts->scheme == "http" && !is_this_computer(parts->host))
    return fmt::format(
        "{} isn't secure (http://). The Web Connector only connects over https:// except on this "
        "computer, and so does Velquorn.",
        url);
  // The password goes in the envelope; an address that also carries credentials is not one a
  // program hands out for this, and its user part could disguise the host.
  const auto split = https_client::split_credentials(trimmed);
  // A user name alone is enough to refuse, and so is an address that cannot be split.
  if (!split || !split->user.empty() || !split->password.empty()) return not_web();
  return std::nullopt;
}

Result<models::QwcFile> parse_qwc_file(std::string_view content) {
  // Exactly 65536 bytes still pass; one more is refused.
  if (content.size() > kMaxQwcBytes)
    return fail(AppError::validation(
        fmt::format("This isn't a .qwc file: it is larger than {} KB.", kMaxQwcBytes / 1024)));
  // Text saved as UTF-16 has a NUL in every other byte of its markup; what the parser would say
  // of it means nothing to whoever chose the file.
  if (content.starts_with("\xFF\xFE") || content.starts_with("\xFE\xFF") ||
      content.find('\0') != std::string_view::npos)
    return fail(AppError::validation(
        "This isn't a readable .qwc file: it is not saved as UTF-8 text (it may be UTF-16). Save "
        "it as UTF-8 and choose it again."));
  while (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
  std::string error;
  auto tree = parse_xml_tree(content, &error);
  if (!tree) return fail(AppError::validation("This isn't a readable .qwc file: " + error));
  const XmlNode& root = *tree;
  if (!ascii::equal_ignoring_case(root.name, "QBWCXML"))
    return fail(AppError::validation("This isn't a .qwc file (it should start with <QBWCXML>)."));
  // This covers the whole tree before any field is taken from it, so the fields below need no
  // length checks of their own.
  if (auto overlong = overlong_text(root)) return fail(AppError::validation(std::move(*overlong)));
  models::QwcFile file;
  auto url = child_text(root, {"AppURL"});
  if (!url)
    return fail(
        AppError::validation("The .qwc file gives no AppURL \u2014 the address to connect to."));
  auto user = child_text(root, {"UserName"});
  if (!user) return fail(AppError::validation("The .qwc file gives no UserName."));
  file.app_url = std::move(*url);
  file.username = std::move(*user);
  file.run_every_minutes = interval_minutes(root);
  file.app_name = child_text(root, {"AppName"}).value_or(std::string(kDefaultAppName));
  file.app_id = child_text(root, {"AppID"});
  file.app_description = child_text(root, {"AppDescription"});
  file.app_support = child_text(root, {"AppSupport"});
  file.owner_id = child_text(root, {"OwnerID"});
  file.file_id = child_text(root, {"FileID"});
  file.qb_type = child_text(root, {"QBType"});
  // `root` refers into the tree and is dead after this line, so every child_text call has to come
  // before it.
  tree.reset();
  if (auto refused = check_app_url(file.app_url)) return fail(AppError::validation(*refused));
  return file;
}

}  // namespace velquorn::qbwc
