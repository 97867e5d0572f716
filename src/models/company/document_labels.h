#pragma once
// The wording a business may change on its printed documents, kept as one JSON row of
// `document_labels` per document type: the invoice's texts, and the reader every document type's
// wording shares.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

// One text of a document's wording, for the readers shared by every document type: its JSON key,
// where it goes and its standard text.
struct LabelSlot {
  std::string_view key;
  std::string* value = nullptr;
  std::string_view standard;
};

// Reads a wording's list form into the slots: an array of at most as many strings as slots, in
// slot order, the slots after them taking their standard texts. Anything else but an object (the
// form its declaration reads) is refused with a message naming the fault. The slots hold partial
// values after a refusal.
Status read_label_list(const json& value, std::span<const LabelSlot> slots);

// A wording's slots, from its declaration: each field's key, its member in `labels` and its
// standard text (the field's default), in declaration order.
template <class T>
std::vector<LabelSlot> label_slots(T& labels);

// Reads a wording: an object whose known keys must hold strings (a missing key takes its standard
// text, an unknown key is ignored), or the list form (`read_label_list`). Not normalised; `out`
// is left as it was after a refusal.
template <class T>
Status read_labels(const json& value, T& out);

// Twelve captions, which are never empty once normalised, and two optional standing texts. The
// JSON form is all fourteen keys in field order; the page may leave any out (its standard text)
// or send the array form, so the reader is the wording's own (`read_labels`). Not normalised.
struct InvoiceLabels {
  std::string title;
  std::string number;
  std::string date;
  std::string due_date;
  std::string bill_to;
  std::string ship_to;
  std::string subtotal;
  std::string total;
  std::string amount_paid;
  std::string balance_due;
  std::string notes;
  std::string terms;
  std::string intro;
  std::string footer;

  friend bool operator==(const InvoiceLabels&, const InvoiceLabels&) = default;
};
VQ_RECORD(InvoiceLabels, no_rows,
          VQ_DEF(title, "INVOICE"), VQ_DEF(number, "Invoice #"), VQ_DEF(date, "Invoice Date"),
          VQ_DEF(due_date, "Due Date"), VQ_DEF(bill_to, "Bill To"), VQ_DEF(ship_to, "Ship To"),
          VQ_DEF(subtotal, "Subtotal"), VQ_DEF(total, "Total"), VQ_DEF(amount_paid, "Amount Paid"),
          VQ_DEF(balance_due, "Balance Due"), VQ_DEF(notes, "Notes"),
          VQ_DEF(terms, "Terms & Conditions"), VQ_DEF(intro, ""), VQ_DEF(footer, ""));
// The fields before intro and footer.
inline constexpr std::size_t kInvoiceCaptionCount = 12;

// The argument record of the host's `update_invoice_labels` operation.
struct InvoiceLabelsArgs {
  InvoiceLabels labels;
};
VQ_RECORD(InvoiceLabelsArgs, no_rows, VQ_REQ(labels));

}  // namespace velquorn::models
