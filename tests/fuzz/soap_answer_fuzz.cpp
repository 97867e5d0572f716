// The outside program's SOAP answers, through a transport that returns the input as the answer:
// every call gives its value or one of the client's sentences, never anything else.
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "services/web_connector/qbwc_soap.h"
#include "services/web_connector/qbwc_xml.h"

namespace {

namespace qbwc = velquorn::qbwc;

// Every post, whatever its arguments, answers with a copy of the fuzz input and never with a
// PostFailure, so a refusal can only come from reading the answer. Only a view is kept, so the
// bytes must outlive the object; here both last for one run of the entry point.
class Echo final : public qbwc::SoapTransport {
 public:
  explicit Echo(std::string_view answer) : answer_(answer) {}
  std::expected<std::string, qbwc::PostFailure> post(std::string_view, std::string_view,
                                                     std::string_view) override {
    return std::string(answer_);
  }

 private:
  std::string_view answer_;
};

// The sentence must name the method that was called, so an error worded for another call aborts
// too. Only receiveResponseXML has a third form, since its answer has to be a percentage: one that
// reads abc is quoted back between the two fixed parts.
bool is_client_sentence(const std::string& error, std::string_view method) {
  const std::string unreadable = "The program's answer to " + std::string(method) + " couldn't be read: ";
  const std::string refused = "The program refused " + std::string(method) + ": ";
  return error.starts_with(unreadable) || error.starts_with(refused) ||
         (method == "receiveResponseXML" && error.starts_with("The program answered \"") &&
          error.ends_with("\" where a percentage was expected."));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  Echo transport(answer);
  const qbwc::soap::Client client{"https://shop.example/qbwc", transport};

  if (auto v = qbwc::soap::client_version(client, "2.3.0.215"); !v && !is_client_sentence(v.error(), "clientVersion"))
    std::abort();
  if (auto a = qbwc::soap::authenticate(client, "u", "p"); !a) {
    if (!is_client_sentence(a.error(), "authenticate")) std::abort();
  } else {
    // Empty texts are skipped because front and back need at least one character.
    for (const auto& t : *a)
      if (!t.empty() && (t.front() == ' ' || t.back() == ' ')) std::abort();  // trimmed
  }
  if (auto r = qbwc::soap::send_request_xml(client, "t", "", ".QBW", "US", "13", "0");
      !r && !is_client_sentence(r.error(), "sendRequestXML"))
    std::abort();
  if (auto p = qbwc::soap::receive_response_xml(client, "t", "<r/>", "", "");
      !p && !is_client_sentence(p.error(), "receiveResponseXML"))
    std::abort();
  return 0;
}
