#pragma once
// A company with the sales documents the PDF and e-mail tests print and send: customers, invoices
// and credits written straight into their tables, so each test states exactly what a document
// holds; the e-mail, invoice-PDF, reminder, statement and giving commands in the table.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "commands/documents/email_commands.h"
#include "commands/giving/giving_commands.h"
#include "commands/sales/invoice_pdf_commands.h"
#include "commands/sales/reminder_commands.h"
#include "commands/sales/statement_commands.h"
#include "models/documents/email.h"
#include "services/security/session_secrets.h"
#include "support/command_fixture.h"

namespace velquorn::test {

class SalesDocumentsTest : public CommandDbTest {
 protected:
  void SetUp() override {
    CommandDbTest::SetUp();
    states.manage(session_key);
    register_email_commands(table);
    register_invoice_pdf_commands(table);
    register_reminder_commands(table);
    register_statement_commands(table);
    register_giving_commands(table);
    table.freeze();
    exec("UPDATE company_settings SET company_name = 'Smith & Sons', address_line1 = '1 Mill Road', "
         "city = 'Springfield', state = 'IL', postal_code = '62701', currency_code = 'USD'");
  }

  // A customer from column names and SQL values; its id.
  std::int64_t customer(std::string_view columns, std::string_view values) {
    exec(fmt::format("INSERT INTO customers ({}) VALUES ({})", columns, values));
    return integer("SELECT MAX(id) FROM customers");
  }
  // A customer "Acme Supply" with a billing address and an e-mail address.
  std::int64_t acme() {
    return customer(
        "company_name, first_name, last_name, email, billing_address_line1, billing_city, "
        "billing_state, billing_postal_code",
        "'Acme Supply', 'Ann', 'Buyer', 'ann@example.org', '5 Elm St', 'Peoria', 'IL', '61602'");
  }

  // An invoice of `lines` lines of 2 × 12.50 each, dated 2024-06-01 and due 2024-07-01, totals
  // worked out from them; `set` is further "column = value" assignments.
  std::int64_t invoice(std::string_view number, std::int64_t customer_id, int lines,
                       std::string_view set = "") {
    const double subtotal = 25.0 * lines;
    exec(fmt::format(
        "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, "
        "subtotal, tax_amount, discount_amount, discount_percent, total, amount_paid, balance_due, "
        "currency_code) VALUES ('{}', {}, '2024-06-01', '2024-07-01', 'draft', {}, 0, 0, 0, {}, 0, "
        "{}, 'USD')",
        number, customer_id, subtotal, subtotal, subtotal));
    const std::int64_t id = integer("SELECT MAX(id) FROM invoices");
    for (int i = 1; i <= lines; ++i)
      exec(fmt::format(
          "INSERT INTO invoice_line_items (invoice_id, line_order, description, quantity, "
          "unit_price, line_total) VALUES ({}, {}, 'Widget number {}', 2, 12.5, 25)",
          id, i, i));
    if (!set.empty()) exec(fmt::format("UPDATE invoices SET {} WHERE id = {}", set, id));
    return id;
  }

  // A credit of the customer; `columns`/`values` add to the required ones.
  std::int64_t credit(std::string_view number, std::int64_t customer_id, double amount,
                      std::string_view set = "") {
    exec(fmt::format(
        "INSERT INTO customer_credits (credit_number, customer_id, credit_date, amount) "
        "VALUES ('{}', {}, '2024-06-10', {})",
        number, customer_id, amount));
    const std::int64_t id = integer("SELECT MAX(id) FROM customer_credits");
    if (!set.empty()) exec(fmt::format("UPDATE customer_credits SET {} WHERE id = {}", set, id));
    return id;
  }
  void credit_line(std::int64_t credit_id, int order, std::string_view description, double quantity,
                   double price, bool restock) {
    exec(fmt::format(
        "INSERT INTO customer_credit_lines (credit_id, line_order, description, quantity, "
        "unit_price, amount, restock) VALUES ({}, {}, '{}', {}, {}, {}, {})",
        credit_id, order, description, quantity, price, quantity * price, restock ? 1 : 0));
  }

  // Saved, configured settings for a loopback server on the port without TLS.
  void configure_email(int port) {
    exec(fmt::format(
        "UPDATE email_settings SET smtp_host = '127.0.0.1', smtp_port = {}, "
        "smtp_username = 'billing', smtp_password = 's3cret', smtp_encryption = 'none', "
        "from_email = 'billing@example.com', from_name = 'Smith Billing', is_configured = 1 "
        "WHERE id = 1",
        port));
  }

  std::shared_ptr<security::SessionKey> session_key = std::make_shared<security::SessionKey>();
};

}  // namespace velquorn::test
