#pragma once
// A small trading company whose books exercise every financial report, with figures worked out
// by hand (tests/reports/report_figures_test.cpp lists them). Its fiscal year starts in July;
// it has a year of earlier history and a first quarter of 2024 full of documents. Every document
// is written by the command the page sends for it, so the books hold what the program writes and
// every rule of the books' invariants holds; the entries that are no document go through the
// posting core.
//
//   prior year  2023-01-10 owner's capital 20,000; 2023-03-15 cash sale 5,000 (service);
//               2023-05-20 rent 1,500 by register check; 2023-06-01 equipment 6,000
//   2023-12-31  depreciation 400
//   2024 Q1     invoice 1 (Alder Supply, 1,630: service 1,000 at Downtown, widget 500 + tax 80 at
//               Harbor, freight 20, late fee 30 posted 03-01) paid 815 on 02-10;
//               invoice 2 (Dana Reyes, 400) paid the day it was written, then credited 50 and
//               refunded 50 on 03-20; invoice 3 (a customer without a name, 700 at Downtown) open;
//               bill 1 (Birch Wholesale, 1,000: supplies 300 at Downtown, stock 700) paid by a
//               400 prepayment (01-02, applied 02-05) and a 600 check (02-01);
//               bill 2 (Cedar Rentals, rent 1,200) open, with a 200 vendor credit;
//               a processed pay run (3,000 wages, 230 employer taxes) and one voided as a whole
//               (1,000 and 76.50, paid 02-29, voided 03-05 after February was closed); a card
//               expense 350; a register check for utilities 250 (class Retail); a transfer of
//               2,000 to savings; equipment costing 1,000 (400 depreciated) sold for 700; an
//               adjusting depreciation entry of 500 on 03-31
//   2024-05-10  cash sale 300 (service, at Harbor)
#include <cstdint>
#include <filesystem>

#include "db/database.h"

namespace velquorn::test {

struct ReportCompany {
  std::int64_t downtown = 0, harbor = 0;  // locations
  std::int64_t retail = 0;                // class
  std::int64_t alder = 0, nameless = 0, dana = 0;  // customers
  std::int64_t birch = 0, cedar = 0;      // vendors
  std::int64_t checking = 0, depreciation_expense = 0;  // account ids used by the ledger report
};

// Builds the company into a fresh company database; fails the test on any error.
ReportCompany build_report_company(db::Database& db);

// The same company made once a process and copied for every test after the first (see
// SeededCompany): a fixture sets its `start_from` to report_company_file() before the base
// SetUp opens its company, then reads the company's ids with report_company(*db), which builds
// it into `db` (and keeps it) while the file is not made yet.
const std::filesystem::path& report_company_file();
ReportCompany report_company(db::Database& db);

}  // namespace velquorn::test
