#include "services/giving/giving_labels.h"

#include <array>
#include <vector>

#include "common/text.h"
#include "models/json_io.h"
#include "services/company/document_label_service.h"

namespace velquorn::giving {

namespace {

namespace dls = document_label_service;

struct Field {
  std::string_view key;
  std::string GivingLabels::*member;
  std::string_view standard;
  bool may_be_empty;
};

// In the record's order, which is also the order of the JSON keys and of the array form.
constexpr std::array<Field, 6> kFields = {{
    {"statement_title", &GivingLabels::statement_title, "STATEMENT OF GIVING", false},
    {"receipt_title", &GivingLabels::receipt_title, "RECEIPT OF GIVING", false},
    {"donor", &GivingLabels::donor, "Donor", false},
    {"intro", &GivingLabels::intro,
     "Thank you for your support. This is a record of the contributions we received from you "
     "during the period shown.",
     true},
    {"acknowledgment", &GivingLabels::acknowledgment,
     "No goods or services were provided in exchange for these contributions.", true},
    {"closing", &GivingLabels::closing, "With gratitude,", true},
}};

std::vector<dls::LabelSlot> slots_of(GivingLabels& labels) {
  std::vector<dls::LabelSlot> slots;
  for (const auto& f : kFields) slots.push_back({f.key, &(labels.*f.member), f.standard});
  return slots;
}

}  // namespace

GivingLabels default_giving_labels() {
  GivingLabels labels;
  for (const auto& f : kFields) labels.*f.member = std::string(f.standard);
  return labels;
}

GivingLabels normalize_giving_labels(GivingLabels labels) {
  for (const auto& f : kFields) {
    std::string& value = labels.*f.member;
    value = f.may_be_empty ? std::string(unicode::trim_white_space(value))
                           : dls::normalize_label(value, f.standard);
  }
  return labels;
}

void to_json(json& j, const GivingLabels& labels) {
  j = json::object();
  for (const auto& f : kFields) j[std::string(f.key)] = labels.*f.member;
}

Status read_input(const json& value, GivingLabels& out) {
  GivingLabels labels;
  if (auto r = dls::read_label_slots(value, slots_of(labels)); !r) return r;
  out = std::move(labels);
  return {};
}

void from_json(const json& value, GivingLabels& out) {
  models::throw_if_failed(read_input(value, out));
}

Result<GivingLabels> load_giving_labels(db::Database& db) {
  auto stored = dls::load_document_labels(db, kGivingDocumentType);
  if (!stored) return fail(std::move(stored.error()));
  GivingLabels labels = default_giving_labels();
  if (*stored) {
    // Unreadable stored wording stands aside for the standard wording until the next save or
    // reset replaces the row; printing does not fail for it.
    if (auto value = dls::parse_stored_labels(**stored)) {
      GivingLabels read;
      if (read_input(*value, read)) labels = std::move(read);
    }
  }
  return normalize_giving_labels(std::move(labels));
}

Result<GivingLabels> store_giving_labels(db::Database& db, const GivingLabels& labels) {
  GivingLabels normal = normalize_giving_labels(labels);
  const std::string text =
      json(normal).dump(-1, ' ', false, json::error_handler_t::replace);
  if (auto r = dls::store_document_labels(db, kGivingDocumentType, text); !r)
    return fail(r.error());
  return normal;
}

Result<GivingLabels> reset_giving_labels(db::Database& db) {
  if (auto r = dls::delete_document_labels(db, kGivingDocumentType); !r) return fail(r.error());
  return default_giving_labels();
}

}  // namespace velquorn::giving
