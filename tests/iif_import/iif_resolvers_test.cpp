// Names made rows: customers, vendors, accounts, classes and items found, created or reported
// missing; and the list step that brings a file's lists in.
#include <fmt/format.h>

#include "iif_import/iif_fixture.h"
#include "db/database.h"

namespace velquorn::test {
namespace {

using namespace iif_import_service;
using Kind = IifResolution::Kind;

// Tests here skip the full import: they parse a small file, open an import context on it and call
// the resolvers directly. What a resolver returns is checked against the rows in the database and
// against the sets, counters and account uses it leaves in the context.
class IifResolverTest : public IifTest {
 protected:
  // Tests that need no list records pass an empty text, which is replaced by a lone TRNS header so
  // that the parser still gets a header line. A failed parse marks the test as failed and goes on
  // with an empty file; a context that can't be made comes back as null.
  std::unique_ptr<IifImportContext> context(const std::string& text, IifImportOptions options,
                                            bool dry_run = false) {
    auto p = parse_iif_file(text.empty() ? "!TRNS\tTRNSTYPE\n" : text);
    EXPECT_TRUE(p);
    // Kept in the member before the context is made, because the list step is later handed the
    // same parsed file. A second call replaces it.
    file = p ? std::move(*p) : ParsedIifFile{};
    auto c = new_import_context(*db, std::move(options), file, dry_run);
    EXPECT_TRUE(c);
    return c ? std::move(*c) : nullptr;
  }
  // "number|name|type id" of an account.
  std::string text_of(std::int64_t id) {
    // In SQL a NULL operand makes the whole || result NULL, so a match on this string also shows
    // that none of the three columns is NULL.
    return text("SELECT account_number || '|' || name || '|' || account_type_id FROM accounts WHERE id = ?1", id)
        .value_or("<none>");
  }
  ParsedIifFile file;
};

// A customer's name ends at the first colon and the rest is a job. " ACME:Job B" is cut to "
// ACME", trimmed and compared without regard to case, so it reaches the row "Acme".
TEST_F(IifResolverTest, CustomersByTheNameBeforeTheColon) {
  const auto acme = customer("Acme");
  // No company name is given, so "jane doe" can only match through the first and last name joined
  // by a space.
  exec("INSERT INTO customers (first_name, last_name, is_active) VALUES ('Jane', 'Doe', 1)");
  const auto jane = integer("SELECT MAX(id) FROM customers");
  auto ctx = context("", {});
  struct Case {
    std::string name;
    Kind kind;
    std::int64_t id;
  };
  const std::vector<Case> cases = {
      {"Acme:Kitchen remodel", Kind::Found, acme},
      {"Acme:Job A", Kind::Found, acme},
      {" ACME:Job B", Kind::Found, acme},
      {"jane doe", Kind::Found, jane},
      {"Nobody:Job", Kind::Unavailable, 0},
  };
  for (const auto& c : cases) {
    auto r = resolve_customer(*ctx, c.name);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->kind, c.kind) << c.name;
    if (c.kind == Kind::Found) {
      EXPECT_EQ(r->id, c.id) << c.name;
    }
  }
  // The two sets differ in form. Existing customers are held by their folded key, so three
  // spellings of Acme leave one entry; new ones keep the file's spelling, cut at the colon.
  EXPECT_EQ(ctx->existing_customers, (std::set<std::string>{"ACME", "JANE DOE"}));
  EXPECT_EQ(ctx->new_customers, (std::set<std::string>{"Nobody"}));
  // One look-up per key: a customer added afterwards is not seen through the cache.
  customer("Nobody");
  // "NOBODY" folds to the same key as "Nobody:Job" above, so the earlier answer is returned
  // although the row now exists.
  EXPECT_EQ(resolve_customer(*ctx, "NOBODY")->kind, Kind::Unavailable);
}

TEST_F(IifResolverTest, CustomersAreCreatedFromTheirListRecord) {
  auto ctx = context(iif({"!CUST|NAME|BADDR1|BADDR2|BADDR3|EMAIL|PHONE1|TAXABLE|NOTE",
                          "CUST|Bright Co|Bright Co|12 Main St|Springfield, il 62704|a@b.c|555|N|vip"}),
                     create_all());
  // The record is found in spite of the other case and the job suffix. The stored company name is
  // the one asked for, "bright co", not the record's "Bright Co".
  auto r = resolve_customer(*ctx, "bright co:Job 1");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->kind, Kind::Found);
  EXPECT_EQ(ctx->created.customers, 1u);
  EXPECT_EQ(text("SELECT company_name || '/' || billing_address_line1 || '/' || billing_city || '/' || "
                 "billing_state || '/' || billing_postal_code || '/' || email || '/' || tax_exempt || '/' "
                 "|| notes || '/' || shipping_same_as_billing FROM customers WHERE id = ?1",
                 r->id),
            "bright co/12 Main St/Springfield/IL/62704/a@b.c/1/vip/1");
  // Fields the record doesn't give stay NULL. They are asked for apart from the others because one
  // NULL would blank the joined string above.
  EXPECT_EQ(integer("SELECT billing_country IS NULL AND customer_number IS NULL FROM customers WHERE id = ?1", r->id), 1);
}

TEST_F(IifResolverTest, VendorsAreLookedUpWhole) {
  // Both vendors are needed: if the name were cut at its colon as a customer's is, the look-up
  // would land on "Smith" and return the wrong id.
  const auto colon = vendor("Smith: Hardware");
  vendor("Smith");
  auto ctx = context("", {});
  auto r = resolve_vendor(*ctx, " smith: hardware ");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, Kind::Found);
  EXPECT_EQ(r->id, colon);
}

// An address line that repeats the name is left out, and a last line of the form "City, ST zip" is
// split into its parts. What lies between fills line1 and line2.
TEST_F(IifResolverTest, AddressesSplitTheirCityLine) {
  auto p = parse_iif_file(iif({"!VEND|NAME|ADDR1|ADDR2|ADDR3|ADDR4|ADDR5",
                               "VEND|Acme Supply|Acme Supply|12 Main St|Suite 4|Springfield, il 62704|",
                               "VEND|B|PO Box 9|Austin, Texas 78701||||",
                               "VEND|C|||||"}));
  ASSERT_TRUE(p);
  const auto& v = p->lists.at("VEND");
  // The last argument is the record's name in its upper-case key form. ADDR1 "Acme Supply" equals
  // it without regard to case, so line1 starts at ADDR2.
  auto a = read_iif_address(v[0], "ADDR", "ACME SUPPLY");
  EXPECT_EQ(a.line1, "12 Main St");
  EXPECT_EQ(a.line2, "Suite 4");
  EXPECT_EQ(a.city, "Springfield");
  EXPECT_EQ(a.state, "IL");
  EXPECT_EQ(a.postal_code, "62704");
  // The first line differs from the name "B" and is therefore kept as line1.
  auto b = read_iif_address(v[1], "ADDR", "B");
  EXPECT_EQ(b.line1, "PO Box 9");
  EXPECT_EQ(b.line2, "Austin, Texas 78701");  // "Texas" is no two-letter state
  EXPECT_EQ(b.city, std::nullopt);
  // Blank cells give no value at all, not an empty string.
  auto c = read_iif_address(v[2], "ADDR", "C");
  EXPECT_EQ(c.line1, std::nullopt);
}

// Four ways lead from a name in the file to an account, and matched_by records which one was
// taken. A name that stays unresolved still gets its entry in account_uses.
TEST_F(IifResolverTest, AccountsByMapNumberRoleAndName) {
  const auto office = account("6400");
  // Under a name of its own, the undeposited-funds account is found by its role.
  exec("UPDATE accounts SET name = 'Funds to Deposit' WHERE system_role = 'undeposited_funds'");
  const auto undeposited = integer("SELECT id FROM accounts WHERE system_role = 'undeposited_funds'");
  IifImportOptions o;
  // The map's keys are folded like the names: " bank fees " answers for "BANK FEES". The second
  // entry points to an id that no account here has, so the choice is not taken and the name stays
  // unmatched.
  o.account_map = {{" bank fees ", account("6700")}, {"Old Choice", 999999}};
  auto ctx = context(iif({"!ACCNT|NAME|ACCNTTYPE|ACCNUM",
                          "ACCNT|Income from Sales|INC|4000",
                          "ACCNT|Receivables|AR|",
                          "ACCNT|Payables|AP|"}),
                     o);
  struct Case {
    std::string name;
    std::optional<std::int64_t> id;
    std::string matched_by;
  };
  // "Income from Sales" resembles no account name, but its record carries 4000 and so matches by
  // number. "Receivables" and "Payables" have no number, and their types AR and AP lead to the
  // accounts with those roles. "Expenses:Office Supplies" is matched by the part after the colon.
  const std::vector<Case> cases = {
      {"Expenses:Office Supplies", office, "name"},
      {"Assets:Undeposited Funds", undeposited, "role"},
      {"BANK FEES", account("6700"), "map"},
      {"Old Choice", std::nullopt, ""},
      {"Income from Sales", account("4000"), "number"},
      {"Receivables", account("1100"), "role"},
      {"Payables", account("2000"), "role"},
      {"sales revenue", account("4000"), "name"},
  };
  for (const auto& c : cases) {
    auto r = resolve_account(*ctx, c.name);
    ASSERT_TRUE(r) << c.name;
    // The id is compared only for a found account; any other kind is turned into "no id".
    EXPECT_EQ(r->kind == Kind::Found ? std::optional(r->id) : std::nullopt, c.id) << c.name;
    const auto& use = ctx->account_uses.at(iif_name_key(c.name));
    EXPECT_EQ(use.matched_by.value_or(""), c.matched_by) << c.name;
    EXPECT_EQ(use.uses, 1u) << c.name;
  }
  // The label is built from the matched account's own number and name, not from the name in the
  // file.
  EXPECT_EQ(ctx->account_uses.at("INCOME FROM SALES").account_label, "4000 - Sales Revenue");
  // A name whose record has type AR is not offered for creation.
  EXPECT_FALSE(ctx->account_uses.at("RECEIVABLES").can_create);
}

// The part after the colon becomes the account's name and the record's type decides the account
// type. A free number in the record is used as it is; without one, a number is picked for that
// kind of account.
TEST_F(IifResolverTest, AccountsAreCreatedByTheirKindAndNumbered) {
  auto lists = iif({"!ACCNT|NAME|ACCNTTYPE|ACCNUM|DESC",
                   "ACCNT|Income:Consulting|INC|4050|Advice",
                   "ACCNT|Income:Workshops|INC||",
                   "ACCNT|Income:Books|INC|4000|",
                   "ACCNT|Loans:Bank Loan 2|LTLIAB||",
                   "ACCNT|Customer Deposits|AR||"});
  // A dry run shows what would be created and writes nothing.
  {
    auto dry = context(lists, create_all(), true);
    const auto before = count("accounts");
    auto r = resolve_account(*dry, "Income:Workshops");
    ASSERT_TRUE(r);
    // Nothing was inserted, so there is no id to give. Callers have to treat WouldCreate as an
    // answer of its own, with matched_by "create" and an empty account_id.
    EXPECT_EQ(r->kind, Kind::WouldCreate);
    const auto& use = dry->account_uses.at("INCOME:WORKSHOPS");
    EXPECT_EQ(use.matched_by, "create");
    EXPECT_TRUE(use.can_create);
    EXPECT_EQ(use.account_id, std::nullopt);
    EXPECT_EQ(count("accounts"), before);
  }
  // A fresh context is needed, since answers are cached per context and the dry one already holds
  // its answer for "Income:Workshops".
  auto ctx = context(lists, create_all());
  struct Case {
    std::string name;
    std::string number;
    std::string account_name;
    std::int64_t type;
  };
  // Consulting brings the free number 4050. Workshops brings none and gets 4010, and a further
  // income account below gets 4020.
  const std::vector<Case> cases = {
      {"Income:Consulting", "4050", "Consulting", 12},
      {"Income:Workshops", "4010", "Workshops", 12},
      {"Loans:Bank Loan 2", "2710", "Bank Loan 2", 9},
  };
  for (const auto& c : cases) {
    auto r = resolve_account(*ctx, c.name);
    ASSERT_TRUE(r) << c.name;
    ASSERT_EQ(r->kind, Kind::Found) << c.name;
    EXPECT_EQ(text_of(r->id), fmt::format("{}|{}|{}", c.number, c.account_name, c.type)) << c.name;
    // After a real creation matched_by is empty; "create" appears only in the dry run.
    EXPECT_EQ(ctx->account_uses.at(iif_name_key(c.name)).matched_by, std::nullopt);
  }
  EXPECT_EQ(text("SELECT description FROM accounts WHERE account_number = '4050'"), "Advice");
  // 4000 is taken by a number match; a record of type AR is never created.
  EXPECT_EQ(resolve_account(*ctx, "Income:Books")->id, account("4000"));
  auto ar = resolve_account(*ctx, "Customer Deposits");
  EXPECT_EQ(ar->id, account("1100"));
  // Five names were resolved but only three accounts inserted: Books and Customer Deposits ended
  // at accounts that were already there.
  EXPECT_EQ(ctx->created.accounts, 3u);
  // The next account of the same kind takes the next free number.
  ctx->account_records["INCOME:SEMINARS"] = ctx->account_records.at("INCOME:WORKSHOPS");
  // The borrowed record still carries the name of Workshops, so "Seminars" in the result shows
  // that the account is named after the name asked for.
  EXPECT_EQ(text_of(resolve_account(*ctx, "Income:Seminars")->id), "4020|Seminars|12");
}

// Classes are matched by the part after the colon, trimmed and without regard to case. An unknown
// class and an absent one both give no value, so the caller can't tell them apart by the result.
TEST_F(IifResolverTest, ClassesByTheirLeafName) {
  exec("INSERT INTO classes (name) VALUES ('East')");
  const auto east = integer("SELECT MAX(id) FROM classes");
  EXPECT_EQ(resolve_class(*db, std::string("Region:East")), east);
  EXPECT_EQ(resolve_class(*db, std::string(" east ")), east);
  EXPECT_EQ(resolve_class(*db, std::string("Region:North")), std::nullopt);
  EXPECT_EQ(resolve_class(*db, std::nullopt), std::nullopt);
}

// Products answer to their SKU or name and services to their code or name, in any case. An unknown
// item is created from its list record if there is one, otherwise from the line it was met on.
TEST_F(IifResolverTest, ItemsFoundAndCreated) {
  exec("INSERT INTO products (sku, name, unit_price, cost_price, track_inventory, is_active) VALUES "
       "('W-1', 'Widget', 5, 2, 0, 1)");
  const auto widget = integer("SELECT MAX(id) FROM products");
  exec("INSERT INTO services (code, name, default_price, is_active) VALUES ('HR', 'Hourly work', 50, 1)");
  const auto hourly = integer("SELECT MAX(id) FROM services");
  auto ctx = context(iif({"!INVITEM|NAME|INVITEMTYPE|DESC|PRICE|ACCNT|TAXABLE",
                          "INVITEM|Consulting|SERV|Consulting services|120|Service Revenue|N"}),
                     create_all());
  using IK = IifItemResolution::Kind;
  struct Case {
    std::string name;
    IK kind;
    std::int64_t id;
  };
  for (const auto& c : std::vector<Case>{{"W-1", IK::Product, widget},
                                         {"widget", IK::Product, widget},
                                         {"hr", IK::Service, hourly},
                                         {"Hourly Work", IK::Service, hourly}}) {
    auto r = resolve_item(*ctx, c.name, std::nullopt, 0, false);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->kind, c.kind) << c.name;
    EXPECT_EQ(r->id, c.id) << c.name;
  }
  // No account and a zero price are passed in, so the 120 and the income account checked below can
  // only come from the INVITEM record.
  auto consulting = resolve_item(*ctx, "Consulting", std::nullopt, 0, false);
  ASSERT_TRUE(consulting);
  ASSERT_EQ(consulting->kind, IK::Service);
  // NAME becomes the code and DESC the name. The price is a floating-point value, which SQLite
  // writes as "120.0" when it is joined to text.
  EXPECT_EQ(text("SELECT code || '|' || name || '|' || default_price || '|' || income_account_id || '|' || "
                 "is_taxable FROM services WHERE id = ?1",
                 consulting->id),
            fmt::format("Consulting|Consulting services|120.0|{}|0", account("4100")));
  // Met first on a bill line: a product costed at the line's price, on the line's account.
  auto paper = resolve_item(*ctx, "Paper", account("6400"), 7.5, true);
  ASSERT_TRUE(paper);
  ASSERT_EQ(paper->kind, IK::Product);
  // The income account is NULL for this product; without COALESCE the whole joined string would be
  // NULL.
  EXPECT_EQ(text("SELECT sku || '|' || name || '|' || unit_price || '|' || cost_price || '|' || "
                 "expense_account_id || '|' || COALESCE(income_account_id, 'none') || '|' || track_inventory "
                 "FROM products WHERE id = ?1",
                 paper->id),
            fmt::format("Paper|Paper|0.0|7.5|{}|none|0", account("6400")));
  EXPECT_EQ(ctx->created.items, 2u);
  EXPECT_EQ(ctx->new_items, (std::set<std::string>{"Consulting", "Paper"}));
}

// The lists hold records that must not become rows: an AP account, a customer without a name and a
// subtotal item. The two spellings of Acme Supply are one vendor.
TEST_F(IifResolverTest, TheListStep) {
  auto lists = iif({"!ACCNT|NAME|ACCNTTYPE", "ACCNT|Petty Cash|BANK", "ACCNT|Payables|AP",
                   "!CUST|NAME|EMAIL", "CUST|New One|", "CUST|New Two|x@y.z", "CUST||",
                   "!VEND|NAME|PHONE1", "VEND|Acme Supply|1", "VEND|ACME SUPPLY|2",
                   "!INVITEM|NAME|INVITEMTYPE", "INVITEM|Subtotal|SUBT", "INVITEM|Bolt|PART"});
  // With every create option off nothing is written and the names are collected.
  {
    auto ctx = context(lists, {});
    const auto before = stored_rows(*db);
    ASSERT_TRUE(import_list_records(*ctx, file));
    EXPECT_EQ(stored_rows(*db), before);
    EXPECT_EQ(ctx->new_customers, (std::set<std::string>{"New One", "New Two"}));
    EXPECT_EQ(ctx->new_vendors, (std::set<std::string>{"Acme Supply"}));
    EXPECT_EQ(ctx->new_items, (std::set<std::string>{"Bolt"}));
    // The AP record leaves no entry, while Petty Cash is listed so that it can be matched. Its
    // count stays at 0 because being in a list is not a use.
    EXPECT_EQ(ctx->account_uses.count("PAYABLES"), 0u);
    ASSERT_EQ(ctx->account_uses.count("PETTY CASH"), 1u);
    EXPECT_EQ(ctx->account_uses.at("PETTY CASH").uses, 0u);
  }
  auto ctx = context(lists, create_all());
  ASSERT_TRUE(import_list_records(*ctx, file));
  EXPECT_EQ(ctx->created.customers, 2u);
  EXPECT_EQ(ctx->created.vendors, 1u);
  EXPECT_EQ(ctx->created.items, 1u);
  EXPECT_EQ(ctx->created.accounts, 1u);
  // The name keeps the first record's spelling and the phone comes from the second. LIKE ignores
  // ASCII case, so the query would find the vendor under either spelling.
  EXPECT_EQ(text("SELECT company_name || '|' || phone FROM vendors WHERE company_name LIKE 'acme supply'"),
            "Acme Supply|2");
  EXPECT_EQ(integer("SELECT COUNT(*) FROM products WHERE sku = 'Subtotal'"), 0);
}

}  // namespace
}  // namespace velquorn::test
