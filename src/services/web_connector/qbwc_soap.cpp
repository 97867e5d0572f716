#include "services/web_connector/qbwc_soap.h"

#include <fmt/format.h>

#include "common/ascii.h"
#include "common/number_text.h"
#include "common/text.h"
#include "services/web_connector/qbwc_xml.h"

namespace velquorn::qbwc {

std::string_view http_reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 511: return "Network Authentication Required";
    default: return {};
  }
}

std::expected<std::string, PostFailure> HttpSoapTransport::post(std::string_view url,
                                                                 std::string_view soap_action,
                                                                 std::string_view body) {
  https_client::Request request;
  request.method = https_client::Method::Post;
  request.url = std::string(url);
  request.form = std::string(body);
  request.body_type = "text/xml; charset=utf-8";
  request.headers = {fmt::format("SOAPAction: \"{}\"", soap_action),
                     fmt::format("User-Agent: {}", kUserAgent)};
  request.max_body = kMostAnswerBytes;
  request.timeout = kRequestTimeout;
  auto answer = http_.send(request);
  if (!answer) {
    using Kind = https_client::Failure::Kind;
    switch (answer.error().kind) {
      case Kind::TooLarge:
        return std::unexpected(PostFailure{"the answer is larger than 32 MiB", true});
      case Kind::Broken: return std::unexpected(PostFailure{answer.error().why});
      case Kind::Address:
      case Kind::NoAnswer:
        return std::unexpected(
            PostFailure{fmt::format("Couldn't reach {}: {}", url, answer.error().why)});
    }
  }
  const long status = answer->status;
  // SOAP faults arrive with 500; their body says why.
  if ((status >= 200 && status <= 299) || status == 500) return unicode::repair_utf8(answer->body);
  const auto phrase = http_reason_phrase(status);
  return std::unexpected(PostFailure{
      phrase.empty() ? fmt::format("{} answered {}", url, status)
                     : fmt::format("{} answered {} {}", url, status, phrase)});
}

namespace soap {

namespace {

std::string trimmed(std::string_view text) { return std::string(unicode::trim_white_space(text)); }

Answer<std::string> text_of(const Answer<XmlTree>& result) {
  if (!result) return std::unexpected(result.error());
  return trimmed(result->text);
}

}  // namespace

std::string envelope(std::string_view method, const Params& params) {
  pugi::xml_document document;
  auto declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("utf-8");
  XmlOut envelope(document.append_child("soap:Envelope"));
  envelope.attribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
  envelope.attribute("xmlns:xsd", "http://www.w3.org/2001/XMLSchema");
  envelope.attribute("xmlns:soap", "http://schemas.xmlsoap.org/soap/envelope/");
  XmlOut call = envelope.element("soap:Body").element(method);
  call.attribute("xmlns", kServiceNamespace);
  // Every parameter is sent, an empty one as an empty element.
  for (const auto& [name, value] : params) call.element(name).own_text(value);
  return print_xml(document);
}

Answer<XmlTree> call(const Client& client, std::string_view method, const Params& params) {
  const std::string action = fmt::format("{}{}", kServiceNamespace, method);
  auto body = client.transport.post(client.url, action, envelope(method, params));
  if (!body) {
    if (body.error().too_large)
      return std::unexpected(
          fmt::format("The program's answer to {} couldn't be read: {}", method, body.error().text));
    return std::unexpected(std::move(body.error().text));
  }
  std::string error;
  auto tree = parse_xml_tree(*body, &error);
  if (!tree)
    return std::unexpected(
        fmt::format("The program's answer to {} couldn't be read: {}", method, error));
  if (const XmlNode* fault = find_descendant(*tree, "Fault")) {
    std::string reason;
    if (const XmlNode* why = find_child(*fault, "faultstring")) reason = trimmed(why->text);
    if (reason.empty()) reason = "no reason given";
    return std::unexpected(fmt::format("The program refused {}: {}", method, reason));
  }
  // The tree is this call's own and dropped on return: the Result element is kept apart from it.
  if (const XmlNode* result = find_descendant(*tree, fmt::format("{}Result", method)))
    return XmlTree(*result);
  return XmlTree{};
}

Answer<std::string> client_version(const Client& client, std::string_view version) {
  return text_of(call(client, "clientVersion", {{"strVersion", std::string(version)}}));
}

Answer<std::vector<std::string>> authenticate(const Client& client, std::string_view user,
                                              std::string_view password) {
  auto result = call(client, "authenticate",
                     {{"strUserName", std::string(user)}, {"strPassword", std::string(password)}});
  if (!result) return std::unexpected(std::move(result.error()));
  std::vector<std::string> texts;
  for (const XmlNode& child : result->children)
    if (ascii::equal_ignoring_case(child.name, "string")) texts.push_back(trimmed(child.text));
  return texts;
}

Answer<std::string> send_request_xml(const Client& client, std::string_view ticket,
                                     std::string_view hcp_response, std::string_view company_file,
                                     std::string_view country, std::string_view major,
                                     std::string_view minor) {
  return text_of(call(client, "sendRequestXML",
                      {{"ticket", std::string(ticket)},
                       {"strHCPResponse", std::string(hcp_response)},
                       {"strCompanyFileName", std::string(company_file)},
                       {"qbXMLCountry", std::string(country)},
                       {"qbXMLMajorVers", std::string(major)},
                       {"qbXMLMinorVers", std::string(minor)}}));
}

Answer<std::int32_t> receive_response_xml(const Client& client, std::string_view ticket,
                                          std::string_view response, std::string_view hresult,
                                          std::string_view message) {
  auto text = text_of(call(client, "receiveResponseXML",
                           {{"ticket", std::string(ticket)},
                            {"response", std::string(response)},
                            {"hresult", std::string(hresult)},
                            {"message", std::string(message)}}));
  if (!text) return std::unexpected(std::move(text.error()));
  if (auto percent = number_text::read_whole_number_32(*text)) return *percent;
  return std::unexpected(
      fmt::format("The program answered \"{}\" where a percentage was expected.", *text));
}

Answer<std::string> get_last_error(const Client& client, std::string_view ticket) {
  return text_of(call(client, "getLastError", {{"ticket", std::string(ticket)}}));
}

Answer<std::string> close_connection(const Client& client, std::string_view ticket) {
  return text_of(call(client, "closeConnection", {{"ticket", std::string(ticket)}}));
}

}  // namespace soap

}  // namespace velquorn::qbwc
