#pragma once
// The companies of one data root, as "companies.json" lists them (its reader is the registry's
// own, services/company), and one company as the company commands answer it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct CompanyEntry {
  std::string id;          // lower-case hyphenated UUID; also the company's folder name
  std::string name;        // shown only when the company's own database gives no name
  std::string created_at;  // local time, "%Y-%m-%dT%H:%M:%S"
};
VQ_REPLY(CompanyEntry, no_rows,
         VQ_OUT(id), VQ_OUT(name), VQ_OUT(created_at));

struct CompanyRegistry {
  std::string active_id;  // the company opened at start; the reader does not check it is listed
  std::vector<CompanyEntry> companies;  // in the order they were added
};
VQ_REPLY(CompanyRegistry, no_rows,
         VQ_OUT(active_id), VQ_OUT(companies));

// One company as the company commands answer it.
struct CompanySummary {
  std::string id;
  std::string name;
  std::string created_at;
  bool is_active = false;
  bool is_accountant_copy = false;
};
VQ_REPLY(CompanySummary, no_rows,
         VQ_OUT(id), VQ_OUT(name), VQ_OUT(created_at), VQ_OUT(is_active),
         VQ_OUT(is_accountant_copy));

}  // namespace velquorn::models
