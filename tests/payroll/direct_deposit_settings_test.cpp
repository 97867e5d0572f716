// Direct deposit settings (defaults from the company, the routing check digit, the offset
// account stored through the encryption service) and the checks of a file's inputs (the
// effective date, each employee's bank details).
#include <gtest/gtest.h>

#include <string>

#include "payroll/payroll_fixture.h"
#include "services/payroll/direct_deposit_service.h"
#include "services/security/credential_service.h"

namespace velquorn::test {
namespace {

namespace dd = direct_deposit_service;

// Drives the direct deposit settings and the employee bank-detail checks, partly through the
// commands (get and save) and partly by calling the service on the test database. The settings
// live in one row, id 1, so a save inside a test is the starting state of the next one. Tests
// about locking turn encryption on before they store numbers, then lock the session and try again.
class DepositSettings : public PayrollTest {
 protected:
  // Reads the column as it lies in the table, before any decryption, so a test can tell ciphertext
  // from plain digits. When the query gives no value the result is the word NULL, which differs
  // from an empty string.
  std::string stored(const char* column) {
    return text(std::string("SELECT ") + column + " FROM direct_deposit_settings WHERE id = 1")
        .value_or("NULL");
  }
};

TEST_F(DepositSettings, DefaultsComeFromTheCompany) {
  struct Case {
    const char* tax_id;
    const char* name;
    const char* identification;
    const char* company_name;
    const char* origin_name;
  };
  const Case cases[] = {
      {"12-3456789", "Smith", "1123456789", "Smith", "Smith"},
      {"12-345678", "Smith", "", "Smith", "Smith"},      // eight digits: no default
      {"123-4567890", "Smith", "", "Smith", "Smith"},    // ten digits: no default
      {"98-7654321", "Northwind Traders International Co", "1987654321", "Northwind Traders",
       "Northwind Traders Inter"},
  };
  for (const auto& c : cases) {
    // Each pass rewrites the same company row, and the defaults follow it because no settings have
    // been saved yet.
    exec(std::string("UPDATE company_settings SET tax_id = '") + c.tax_id + "', company_name = '" +
         c.name + "' WHERE id = 1");
    const json s = ok("get_direct_deposit_settings", json::object());
    SCOPED_TRACE(c.tax_id);
    // The default is a 1 followed by the nine digits of the tax id: 12-3456789 gives 1123456789.
    // Any other digit count gives an empty string, not a shortened number.
    EXPECT_EQ(s["company_identification"], c.identification);
    EXPECT_EQ(s["immediate_origin"], c.identification);
    // The company name is cut at 16 characters and the origin name at 23. "Northwind Traders" in
    // the table has 17, so the value expected here is "Northwind Trader".
    EXPECT_EQ(s["company_name"], std::string(c.company_name).substr(0, 16));
    EXPECT_EQ(s["immediate_origin_name"], c.origin_name);
    EXPECT_EQ(s["entry_description"], "PAYROLL");
    EXPECT_EQ(s["offset_account_type"], "checking");
    EXPECT_EQ(s["balanced"], false);
    EXPECT_TRUE(s["offset_routing"].is_null());
    EXPECT_TRUE(s["offset_account_last_four"].is_null());
    EXPECT_EQ(s["complete"], false);
    // The reply carries the last four digits at most; the full offset account has no key in it.
    EXPECT_FALSE(s.contains("offset_account"));
  }
  // Without a usable EIN the check reports the identification and the origin.
  exec("UPDATE company_settings SET tax_id = '12-345678' WHERE id = 1");
  const auto problems = dd::list_settings_problems(*dd::load_direct_deposit_settings(*db));
  // An ASSERT, because the next check indexes into the list and must not run on a shorter one.
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[1],
            "Enter the company identification your bank gave you (up to 10 characters, usually 1 "
            "and your EIN).");
}

TEST_F(DepositSettings, RoutingNumbers) {
  // The check digit weighs the digits 3, 7, 1 in turn and needs a sum divisible by 10. 011000015
  // gives 7 + 1 + 7 + 5 = 20 and passes; ending in 6 it gives 21 and fails. Nine zeros sum to 0
  // and so pass. The dashed entry fails because this function does not strip anything; saving does
  // that first.
  const std::pair<const char*, bool> cases[] = {
      {"011000015", true}, {"021000021", true}, {"000000000", true}, {"011000016", false},
      {"01100001", false}, {"0110000155", false}, {"01100001a", false}, {"", false},
      {"01-1000015", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(dd::is_valid_routing_number(text), valid) << text;
}

TEST_F(DepositSettings, SavingChecksAndNormalises) {
  // Dashes are dropped, names trimmed, the description raised; a wrong type word is checking.
  const json s = deposit_settings({{"odfi_routing", "0110-0001-5"},
                                   {"odfi_name", "  First Test Bank "},
                                   {"entry_description", " payroll "},
                                   {"offset_account_type", "Savings"}});
  EXPECT_EQ(s["odfi_routing"], "011000015");
  EXPECT_EQ(s["odfi_name"], "First Test Bank");
  EXPECT_EQ(s["entry_description"], "PAYROLL");
  EXPECT_EQ(s["offset_account_type"], "checking");
  EXPECT_EQ(s["complete"], true);
  EXPECT_FALSE(s.contains("offset_account"));

  // The reply of a good save serves as the next request, so each case below differs from accepted
  // settings in one field only.
  json base = s;
  struct Case {
    json change;
    std::string refusal;
  };
  // The second refusal quotes 123456789 for the typed 12345678-9, which shows that dashes are
  // dropped before the check digit is tested. "DIRECT DEPOSIT" has 14 characters against the limit
  // of 10.
  const Case cases[] = {
      {{{"odfi_routing", "011000016"}},
       "Validation error: 011000016 isn't a valid routing number \u2014 check it against your "
       "bank's ACH details."},
      {{{"offset_routing", "12345678-9"}},
       "Validation error: 123456789 isn't a valid routing number for the offset account."},
      {{{"entry_description", "DIRECT DEPOSIT"}},
       "Validation error: The entry description is at most 10 characters."},
  };
  for (const auto& c : cases) {
    json attempt = base;
    for (auto& [k, v] : c.change.items()) attempt[k] = v;
    EXPECT_EQ(refused("save_direct_deposit_settings", {{"settings", attempt}}), c.refusal);
    // A refused save must leave the row alone; in the first case a partial write would show here
    // as 011000016.
    EXPECT_EQ(stored("odfi_routing"), "011000015");
  }
  // An empty routing number is saved; the settings are then incomplete.
  const json blank = deposit_settings({{"odfi_routing", ""}});
  // Saving refuses a wrong routing number but accepts a missing one, so half-filled settings can
  // be kept and only "complete" reports the gap.
  EXPECT_EQ(blank["complete"], false);
}

TEST_F(DepositSettings, OffsetAccountIsKeptUntilANewNumberIsTyped) {
  deposit_settings({{"offset_account", "12-34-5678"}});
  // Encryption is off in this test, so the column holds the bare digits.
  EXPECT_EQ(stored("offset_account"), "12345678");
  EXPECT_EQ(stored("offset_account_last_four"), "5678");
  deposit_settings({{"offset_account", "123"}});
  // With fewer than four digits the last four are the whole number.
  EXPECT_EQ(stored("offset_account_last_four"), "123");
  // Neither null nor text without a digit counts as a new number, so both leave the 123 saved
  // above in place.
  for (const json& keep : {json(nullptr), json("no digits")}) {
    deposit_settings({{"offset_account", keep}});
    EXPECT_EQ(stored("offset_account"), "123");
    EXPECT_EQ(stored("offset_account_last_four"), "123");
  }
  // Balanced with a valid offset routing and a stored last four is complete.
  const json s = deposit_settings({{"balanced", true}, {"offset_routing", "021000021"}});
  // No account number is sent here; the 123 from the earlier save satisfies the check.
  EXPECT_EQ(s["complete"], true);
  EXPECT_EQ(s["offset_account_last_four"], "123");
  // Balanced without an offset routing number lists that problem.
  const json missing = deposit_settings({{"balanced", true}});
  // The offset routing of the previous save does not carry over as the account number does.
  EXPECT_EQ(missing["complete"], false);
}

TEST_F(DepositSettings, OffsetAccountIsEncryptedAndRefusedWhileLocked) {
  enable_encryption();
  deposit_settings({{"offset_account", "987654321"}});
  // Only the full number is encrypted; the last four stay readable, so they can be shown without
  // the password.
  EXPECT_TRUE(stored("offset_account").starts_with("ENC:"));
  EXPECT_EQ(stored("offset_account_last_four"), "4321");
  lock_session();
  // The other fields are all filled in validly, leaving the locked session as the reason for the
  // refusal.
  const std::string refusal = refused(
      "save_direct_deposit_settings",
      {{"settings", {{"odfi_routing", "011000015"}, {"odfi_name", "B"}, {"company_name", "C"},
                     {"company_identification", "1123456789"}, {"immediate_origin", "123456789"},
                     {"immediate_origin_name", "O"}, {"entry_description", "PAYROLL"},
                     {"balanced", false}, {"offset_account", "111222333"},
                     {"offset_account_type", "checking"}}}});
  EXPECT_NE(refusal.find("Unlock encryption first"), std::string::npos) << refusal;
  // Still the old digits: the last four must not move to 2333 while the encrypted number stays
  // behind.
  EXPECT_EQ(stored("offset_account_last_four"), "4321");
}

TEST_F(DepositSettings, EffectiveDates) {
  // 2026-02-30 has the right shape but is no calendar day, and gets the same message as a wrong
  // format.
  const std::pair<const char*, const char*> cases[] = {
      {"2026-03-06", ""},
      {"2026-03-07", "2026-03-07 is a Saturday; ACH settles on banking days. Choose the Friday before."},
      {"2026-03-08", "2026-03-08 is a Sunday; ACH settles on banking days. Choose the Friday before."},
      {"2026-02-30", "Enter the effective date as YYYY-MM-DD."},
      {"03/06/2026", "Enter the effective date as YYYY-MM-DD."},
      {"", "Enter the effective date as YYYY-MM-DD."},
  };
  for (const auto& [text, refusal] : cases) {
    auto d = dd::check_effective_entry_date(text);
    if (*refusal == '\0') EXPECT_TRUE(d) << text;
    else {
      ASSERT_FALSE(d) << text;
      EXPECT_EQ(d.error().message, refusal);
    }
  }
}

TEST_F(DepositSettings, EmployeeBankDetails) {
  struct Case {
    const char* routing;
    const char* account;
    const char* type;
    const char* number;
    std::string refusal;  // empty: accepted
  };
  // The refused account number has 18 digits, one more than the 17 an ACH entry has room for.
  // 021000022 fails on its check digit, with a weighted sum of 31.
  const Case cases[] = {
      {"021000021", "12345678", "Savings", "  ", ""},
      {"021000021", "123456789012345678", "checking", nullptr,
       "Ann Stone's account number on file isn't valid. Re-enter it on the employee's page."},
      {"021000022", "12345678", "checking", nullptr,
       "Ann Stone's routing number on file isn't valid. Re-enter it on the employee's page."},
  };
  for (const auto& c : cases) {
    json more = json::object();
    if (c.number) more["employee_number"] = c.number;
    const auto id = depositor("Ann", c.routing, c.account, c.type, more);
    auto d = dd::load_employee_bank_details(*db, *session_key, id);
    if (c.refusal.empty()) {
      ASSERT_TRUE(d) << d.error().message;
      EXPECT_EQ(d->account_type, "checking");  // "Savings" is not the word savings
      // A blank employee number counts as none, and the database id stands in for it.
      EXPECT_EQ(d->individual_id, std::to_string(id));
      EXPECT_EQ(d->account_last_four, "5678");
    } else {
      ASSERT_FALSE(d);
      // to_string() puts the error kind in front, while message, used further down, is the bare
      // sentence.
      EXPECT_EQ(d.error().to_string(), "Validation error: " + c.refusal);
    }
  }
  // Stored with dashes and blanks (written by hand), or without digits at all.
  const auto hand = depositor("Bo");
  exec("UPDATE employees SET bank_routing_number = '0210-0002 1', bank_account_number = "
       "'12-34', employee_number = ' E7 ' WHERE id = " + std::to_string(hand));
  auto d = dd::load_employee_bank_details(*db, *session_key, hand);
  ASSERT_TRUE(d) << d.error().message;
  // Separators are dropped on reading as well, so rows that never went through a save still yield
  // plain digits.
  EXPECT_EQ(d->routing_number, "021000021");
  EXPECT_EQ(d->account_number, "1234");
  // A number that is not blank is passed on as stored, with its outer spaces.
  EXPECT_EQ(d->individual_id, " E7 ");
  // Text without digits is reported as invalid, whereas the empty string below is reported as no
  // account at all.
  exec("UPDATE employees SET bank_account_number = 'none' WHERE id = " + std::to_string(hand));
  EXPECT_EQ(dd::load_employee_bank_details(*db, *session_key, hand).error().message,
            "Bo Stone's account number on file isn't valid. Re-enter it on the employee's page.");
  exec("UPDATE employees SET bank_account_number = '' WHERE id = " + std::to_string(hand));
  EXPECT_EQ(dd::load_employee_bank_details(*db, *session_key, hand).error().message,
            "Bo Stone has no bank account on file. Add their routing and account numbers on the "
            "employee's page.");
}

TEST_F(DepositSettings, EncryptedBankDetailsNeedTheHeldPasswordAndOneDerivation) {
  enable_encryption();
  const auto a = depositor("Ann");
  const auto b = depositor("Bo", "011000015", "99887766", "savings");
  ASSERT_TRUE(text("SELECT bank_account_number FROM employees WHERE id = ?1", a)->starts_with("ENC:"));
  // One reader serves both employees so that the key, which is costly to derive from a password,
  // is worked out once and reused.
  credential_service::BatchDecryptor reader(*db, *session_key);
  auto da = dd::load_employee_bank_details(*db, reader, a);
  auto dbd = dd::load_employee_bank_details(*db, reader, b);
  ASSERT_TRUE(da && dbd);
  EXPECT_EQ(da->account_number, "12345678");
  EXPECT_EQ(dbd->routing_number, "011000015");
  EXPECT_EQ(dbd->account_type, "savings");
  EXPECT_EQ(reader.derivations(), 1);  // four numbers, one key

  lock_session();
  // This load goes through the session key instead of the reader, so it depends on the lock just
  // set.
  auto locked = dd::load_employee_bank_details(*db, *session_key, a);
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().message,
            "Ann Stone's bank details are encrypted. Unlock the app with your master password to "
            "make the file.");
}

}  // namespace
}  // namespace velquorn::test
