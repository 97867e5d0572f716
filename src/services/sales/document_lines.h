#pragma once
// The lines of the sales documents (invoices, sales orders, estimates) follow one set of rules:
// a line's net is its quantity times its price less its own discount, to the cent; its tax comes
// from the caller and is only rounded; its total is the two together; a quantity is above zero
// and an allowance is a negative price, never more than the charges. Each document words its
// refusals its own way, and checks a line discount as an amount or as a percentage.
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "common/error.h"
#include "common/money.h"

namespace velquorn::document_lines {

// A line's amount before tax and before the document's discount, to cents, in the order of
// operations the page uses too.
template <class Line>
double line_net(const Line& l) {
  return money::round_cents((1 - l.discount_percent / 100) * (l.quantity * l.unit_price));
}

// The lines' nets and taxes, summed as they stand.
struct LineSums {
  double nets = 0;
  double taxes = 0;
};
// Each line's tax rounded to cents and its total set from its net; returns the sums.
template <class Line>
LineSums settle_lines(std::vector<Line>& lines) {
  LineSums sums;
  for (auto& l : lines) {
    const double net = line_net(l);
    l.tax_amount = money::round_cents(l.tax_amount);
    l.line_total = money::round_cents(l.tax_amount + net);
    sums.nets += net;
    sums.taxes += l.tax_amount;
  }
  return sums;
}

// How a document words the refusals of its lines.
struct Wording {
  std::string_view no_lines;
  // Said of a line without a description; none where the document leaves that to its reader.
  std::optional<std::string_view> no_description;
  std::string_view quantity;
  std::string_view below_nothing;
};
// At least one line, each described (where the wording asks) and of a quantity above zero, and
// the lines after their discounts and with their tax not below nothing.
template <class Line>
Status check_lines(const std::vector<Line>& lines, const Wording& says) {
  if (lines.empty()) return fail(AppError::validation(std::string(says.no_lines)));
  double sum = 0;
  for (const auto& l : lines) {
    if (says.no_description && l.description.empty())
      return fail(AppError::validation(std::string(*says.no_description)));
    if (!(l.quantity > 0)) return fail(AppError::validation(std::string(says.quantity)));
    sum += (1 - l.discount_percent / 100) * (l.quantity * l.unit_price) + l.tax_amount;
  }
  if (money::is_negative(sum)) return fail(AppError::validation(std::string(says.below_nothing)));
  return {};
}

// Figures whose products the books could not hold (or that are not numbers at all) stop here,
// before any arithmetic is stored: each line's amount, quantity, price and tax, then its discount
// by `discount_check` under `discount_label`.
template <class Line>
Status check_line_figures(const std::vector<Line>& lines, Status (*discount_check)(double, std::string_view),
                          std::string_view discount_label) {
  for (const auto& l : lines) {
    if (auto r = money::check_amount(l.quantity * l.unit_price, "A line's amount"); !r) return r;
    if (auto r = money::check_quantity(l.quantity, "A line's quantity"); !r) return r;
    if (auto r = money::check_amount(l.unit_price, "A line's price"); !r) return r;
    if (auto r = money::check_amount(l.tax_amount, "A line's tax"); !r) return r;
    if (auto r = discount_check(l.discount_percent, discount_label); !r) return r;
  }
  return {};
}

}  // namespace velquorn::document_lines
