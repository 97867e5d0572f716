#include "services/reports/report_catalogue.h"

#include <array>

#include <fmt/format.h>

#include "common/text.h"
#include "common/text_cut.h"

namespace velquorn::report_catalogue {

namespace {

using K = FieldKind;

// A customer's name as the lists show it: the company, else the person. The ledger's lines name
// "(none)" where an entry has no customer; a document always has one, so there it stays NULL.
#define VQ_CUSTOMER_NAME                                                                    \
  "COALESCE(NULLIF(TRIM(c.company_name), ''), NULLIF(TRIM(COALESCE(c.first_name, '') || ' ' " \
  "|| COALESCE(c.last_name, '')), '')"

constexpr ReportField kTransactionFields[] = {
    {"date", "Date", "je.entry_date", K::date, true, true, false},
    {"account_number", "Account #", "a.account_number", K::text, true, true, false},
    {"account_name", "Account", "a.name", K::text, true, true, false},
    {"entry_number", "Entry #", "je.entry_number", K::text, true, false, false},
    {"description", "Description",
     "COALESCE(NULLIF(l.description, ''), NULLIF(je.description, ''), '')", K::text, true, false,
     false},
    {"source_type", "Source", "COALESCE(NULLIF(je.source_type, ''), 'manual')", K::text, true, true,
     false},
    {"class", "Class", "COALESCE(cl.name, '(unclassified)')", K::text, true, true, false},
    {"location", "Location", "COALESCE(lo.name, '(none)')", K::text, true, true, false},
    {"customer", "Customer", VQ_CUSTOMER_NAME ", '(none)')", K::text, true, true, false},
    {"vendor", "Vendor", "COALESCE(v.company_name, '(none)')", K::text, true, true, false},
    {"debit", "Debit", "l.debit_amount", K::currency, true, false, true},
    {"credit", "Credit", "l.credit_amount", K::currency, true, false, true},
};

constexpr ReportField kInvoiceFields[] = {
    {"date", "Invoice Date", "i.invoice_date", K::date, true, true, false},
    {"number", "Invoice #", "i.invoice_number", K::text, true, false, false},
    {"customer", "Customer", VQ_CUSTOMER_NAME ")", K::text, true, true, false},
    {"project", "Project / Job", "COALESCE(p.name, '')", K::text, true, true, false},
    {"status", "Status", "i.status", K::text, true, true, false},
    {"due_date", "Due Date", "i.due_date", K::date, true, true, false},
    {"subtotal", "Subtotal", "i.subtotal", K::currency, true, false, true},
    {"tax", "Tax", "i.tax_amount", K::currency, true, false, true},
    {"total", "Total", "i.total", K::currency, true, false, true},
    {"amount_paid", "Paid", "i.amount_paid", K::currency, true, false, true},
    {"balance_due", "Balance Due", "i.balance_due", K::currency, true, false, true},
};

constexpr ReportField kBillFields[] = {
    {"date", "Bill Date", "b.bill_date", K::date, true, true, false},
    {"number", "Bill #", "b.bill_number", K::text, true, false, false},
    {"vendor", "Vendor", "v.company_name", K::text, true, true, false},
    {"project", "Project / Job", "COALESCE(p.name, '')", K::text, true, true, false},
    {"status", "Status", "b.status", K::text, true, true, false},
    {"due_date", "Due Date", "b.due_date", K::date, true, true, false},
    {"subtotal", "Subtotal", "b.subtotal", K::currency, true, false, true},
    {"tax", "Tax", "b.tax_amount", K::currency, true, false, true},
    {"total", "Total", "b.total", K::currency, true, false, true},
    {"amount_paid", "Paid", "b.amount_paid", K::currency, true, false, true},
    {"balance_due", "Balance Due", "b.balance_due", K::currency, true, false, true},
};

constexpr ReportField kTimeFields[] = {
    {"date", "Date", "t.entry_date", K::date, true, true, false},
    {"project", "Project / Job", "COALESCE(p.name, '')", K::text, true, true, false},
    {"customer", "Customer", VQ_CUSTOMER_NAME ")", K::text, true, true, false},
    {"description", "Description", "COALESCE(t.description, '')", K::text, true, false, false},
    {"billable", "Billable", "CASE WHEN t.is_billable = 1 THEN 'Yes' ELSE 'No' END", K::text, true,
     true, false},
    {"billed", "Billed", "CASE WHEN t.is_billed = 1 THEN 'Yes' ELSE 'No' END", K::text, true, true,
     false},
    // 60.0, not 60: ninety minutes are 1.5 hours, not 1.
    {"hours", "Hours", "(t.duration_minutes / 60.0)", K::number, true, false, true},
    {"rate", "Rate", "COALESCE(t.hourly_rate, 0)", K::currency, true, false, true},
    {"amount", "Amount", "((t.duration_minutes / 60.0) * COALESCE(t.hourly_rate, 0))", K::currency,
     true, false, true},
};

#define VQ_EMPLOYEE_NAME "(e.first_name || ' ' || e.last_name)"

constexpr ReportField kPayrollFields[] = {
    {"pay_date", "Pay Date", "pr.pay_date", K::date, true, true, false},
    {"period_end", "Period End", "pr.pay_period_end", K::date, true, true, false},
    {"employee", "Employee", VQ_EMPLOYEE_NAME, K::text, true, true, false},
    {"department", "Department", "COALESCE(e.department, '')", K::text, true, true, false},
    {"job_title", "Job Title", "COALESCE(e.job_title, '')", K::text, true, true, false},
    {"status", "Pay Run Status", "pr.status", K::text, true, true, false},
    {"regular_hours", "Regular Hours", "pi.regular_hours", K::number, true, false, true},
    {"overtime_hours", "Overtime Hours", "pi.overtime_hours", K::number, true, false, true},
    {"gross_pay", "Gross Pay", "pi.gross_pay", K::currency, true, false, true},
    {"federal_tax", "Federal Tax", "pi.federal_tax", K::currency, true, false, true},
    {"state_tax", "State Tax", "pi.state_tax", K::currency, true, false, true},
    {"social_security", "Social Security", "pi.social_security", K::currency, true, false, true},
    {"medicare", "Medicare", "pi.medicare", K::currency, true, false, true},
    {"total_deductions", "Total Deductions", "pi.total_deductions", K::currency, true, false, true},
    {"net_pay", "Net Pay", "pi.net_pay", K::currency, true, false, true},
    {"employer_taxes", "Employer Taxes",
     "(pi.employer_social_security + pi.employer_medicare + pi.employer_futa + pi.employer_suta)",
     K::currency, true, false, true},
};

constexpr ReportField kEmployeeFields[] = {
    {"name", "Name", VQ_EMPLOYEE_NAME, K::text, true, true, false},
    {"employee_number", "Employee #", "COALESCE(e.employee_number, '')", K::text, true, false, false},
    {"department", "Department", "COALESCE(e.department, '')", K::text, true, true, false},
    {"job_title", "Job Title", "COALESCE(e.job_title, '')", K::text, true, true, false},
    {"employment_type", "Employment Type", "COALESCE(e.employment_type, '')", K::text, true, true,
     false},
    {"pay_type", "Pay Type", "COALESCE(e.pay_type, '')", K::text, true, true, false},
    {"pay_rate", "Pay Rate", "e.pay_rate", K::currency, true, false, true},
    {"pay_frequency", "Pay Frequency", "COALESCE(e.pay_frequency, '')", K::text, true, true, false},
    {"state", "State", "COALESCE(e.state, '')", K::text, true, true, false},
    // Empty, not NULL, without a hire date: a start bound leaves such employees out, an end
    // bound alone keeps them.
    {"hire_date", "Hire Date", "COALESCE(e.hire_date, '')", K::date, true, true, false},
    {"status", "Status", "CASE WHEN e.is_active = 1 THEN 'Active' ELSE 'Inactive' END", K::text,
     true, true, false},
};

#undef VQ_CUSTOMER_NAME
#undef VQ_EMPLOYEE_NAME

constexpr ReportSource kSources[] = {
    {"transactions", "Transactions (General Ledger)",
     "Every posted journal line \u2014 the raw double-entry ledger.",
     "journal_entry_lines l JOIN journal_entries je ON je.id = l.journal_entry_id JOIN accounts a "
     "ON a.id = l.account_id LEFT JOIN classes cl ON cl.id = l.class_id LEFT JOIN locations lo ON "
     "lo.id = l.location_id LEFT JOIN customers c ON c.id = je.customer_id LEFT JOIN vendors v ON "
     "v.id = je.vendor_id",
     "date", "je.is_posted = 1", kTransactionFields},
    {"invoices", "Invoices", "Customer invoices with customer and project.",
     "invoices i JOIN customers c ON c.id = i.customer_id LEFT JOIN projects p ON p.id = "
     "i.project_id",
     "date", "", kInvoiceFields},
    {"bills", "Bills / Expenses", "Vendor bills with vendor and project.",
     "bills b JOIN vendors v ON v.id = b.vendor_id LEFT JOIN projects p ON p.id = b.project_id",
     "date", "", kBillFields},
    {"time_entries", "Time Entries", "Logged time with project, customer, hours and value.",
     "time_entries t LEFT JOIN projects p ON p.id = t.project_id LEFT JOIN customers c ON c.id = "
     "t.customer_id",
     "date", "", kTimeFields},
    // Pay runs of every status are in: a draft run's figures are what the user is checking.
    {"payroll", "Payroll", "Per-employee paychecks: hours, gross, taxes, deductions and net pay.",
     "payroll_items pi JOIN pay_runs pr ON pr.id = pi.pay_run_id JOIN employees e ON e.id = "
     "pi.employee_id",
     "pay_date", "", kPayrollFields},
    {"employees", "Employees", "Your employee roster: department, role, pay rate and status.",
     "employees e", "hire_date", "", kEmployeeFields},
};

// The totals by account, month (and day), class and location: every line is in them, posted or not, so
// they answer for the posted lines only while every entry is posted (the books post nothing
// else; an older file may hold drafts). The check reads the few entries that are not.
constexpr TotalsField kTransactionTotalFields[] = {
    {"account_number", "account_id", ""},
    {"account_name", "account_id", ""},
    {"class", "class_id", "LEFT JOIN classes cl ON cl.id = t.class_id"},
    {"location", "location_id", "LEFT JOIN locations lo ON lo.id = t.location_id"},
};
constexpr TotalsSum kTransactionTotalSums[] = {{"debit", "debit_cents"}, {"credit", "credit_cents"}};
constexpr std::string_view kUnposted = "SELECT EXISTS (SELECT 1 FROM journal_entries WHERE is_posted IS NOT 1)";
constexpr std::string_view kAccountJoin = "JOIN accounts a ON a.id = t.account_id";
constexpr std::string_view kAccountIds = "SELECT id FROM accounts";
// By the entry's source, customer and vendor, under no account.
constexpr TotalsField kTransactionNameFields[] = {
    {"source_type", "source", "", "t.source"},
    {"customer", "customer_id", "LEFT JOIN customers c ON c.id = t.customer_id"},
    {"vendor", "vendor_id", "LEFT JOIN vendors v ON v.id = t.vendor_id"},
};
// By day: every date a summary covers is read from the totals of its days.
constexpr TotalsField kTransactionDayFields[] = {
    {"date", "day", "", "t.day"},
    {"account_number", "account_id", ""},
    {"account_name", "account_id", ""},
};
constexpr TotalsField kTransactionDayDimensionFields[] = {
    {"date", "day", "", "t.day"},
    {"account_number", "account_id", ""},
    {"account_name", "account_id", ""},
    {"class", "class_id", "LEFT JOIN classes cl ON cl.id = t.class_id"},
    {"location", "location_id", "LEFT JOIN locations lo ON lo.id = t.location_id"},
};
// By account alone: the days of a part month from the days by account, a few hundred rows a day
// where the days by class and location hold nearly a row a line.
constexpr TotalsField kTransactionAccountFields[] = {
    {"account_number", "account_id", ""},
    {"account_name", "account_id", ""},
};
constexpr SourceTotals kTransactionTotals[] = {
    // By account alone, the sums of whole months from the months by account: a row per account
    // and month, where the months by class and location hold up to one per class and location.
    {"perf_dimension_months", "perf_account_months", "perf_account_day_lines", "perf_dimension_totals", "lines",
     "account_id", kAccountJoin, kAccountIds, kTransactionAccountFields, kTransactionTotalSums, kUnposted},
    {"perf_dimension_months", "", "perf_dimension_days", "perf_dimension_totals", "lines", "account_id", kAccountJoin,
     kAccountIds, kTransactionTotalFields, kTransactionTotalSums, kUnposted},
    {"perf_party_months", "", "perf_party_days", "perf_party_totals", "lines", "source", "", "",
     kTransactionNameFields, kTransactionTotalSums, kUnposted, true},
    // Days by account first: a few hundred rows a day, where the days by class and location hold
    // nearly a row a line.
    {"", "", "perf_account_day_lines", "", "lines", "account_id", kAccountJoin, kAccountIds, kTransactionDayFields,
     kTransactionTotalSums, kUnposted},
    {"", "", "perf_dimension_days", "", "lines", "account_id", kAccountJoin, kAccountIds,
     kTransactionDayDimensionFields, kTransactionTotalSums, kUnposted},
};

}  // namespace

std::span<const SourceTotals> source_totals(std::string_view key) {
  if (key == "transactions") return kTransactionTotals;
  return {};
}

std::string_view kind_word(FieldKind kind) { return models::record::word(kind); }

bool is_numeric(FieldKind kind) {
  return kind == FieldKind::integer || kind == FieldKind::number || kind == FieldKind::currency;
}

std::span<const ReportSource> sources() { return kSources; }

std::optional<Area> source_area(std::string_view key) {
  struct SourceArea {
    std::string_view source;
    Area area;
  };
  // Time entries are the books' own record of work; pay and the roster are payroll's.
  static constexpr SourceArea kAreasOfSources[] = {
      {"transactions", Area::books}, {"invoices", Area::sales},  {"bills", Area::purchasing},
      {"time_entries", Area::books}, {"payroll", Area::payroll}, {"employees", Area::payroll},
  };
  for (const auto& row : kAreasOfSources)
    if (row.source == key) return row.area;
  return std::nullopt;
}

Result<const ReportSource*> find_report_source(std::string_view key) {
  for (const auto& s : kSources)
    if (s.key == key) return &s;
  // The key as it came, cut short like any value a refusal quotes.
  return fail(AppError::validation(fmt::format(
      "Unknown data source '{}'", unicode::echoed(key))));
}

Result<const ReportField*> find_report_field(const ReportSource& source, std::string_view key) {
  for (const auto& f : source.fields)
    if (f.key == key) return &f;
  return fail(AppError::validation(
      fmt::format("Unknown field '{}'", unicode::echoed(key))));
}

std::vector<SchemaSource> build_report_builder_schema() {
  std::vector<SchemaSource> out;
  out.reserve(std::size(kSources));
  for (const auto& s : kSources) {
    SchemaSource src{std::string(s.key), std::string(s.label), std::string(s.description),
                     std::string(s.date_field), {}};
    for (const auto& f : s.fields) {
      // The page offers names for a field by its key alone, whichever source holds it.
      std::optional<std::string> lookup;
      if (f.key == "customer") lookup = "customers";
      else if (f.key == "vendor") lookup = "vendors";
      src.fields.push_back({std::string(f.key), std::string(f.label), f.kind, f.filterable,
                            f.groupable, f.aggregatable, std::move(lookup)});
    }
    out.push_back(std::move(src));
  }
  return out;
}

}  // namespace velquorn::report_catalogue
