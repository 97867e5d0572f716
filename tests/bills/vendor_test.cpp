// Vendors: numbering, field checks, the delete guard, and the list with balances and search.
#include "bills/bills_fixture.h"

namespace velquorn::test {
namespace {

using VendorTest = BillsTest;

TEST_F(VendorTest, NumbersFollowTheHighestInUseSoADeletionNeverCausesACollision) {
  EXPECT_EQ(text("SELECT vendor_number FROM vendors WHERE id = ?1", acme), "V-0001");
  const auto second = vendor("Second");
  const auto third = vendor("Third");
  EXPECT_EQ(text("SELECT vendor_number FROM vendors WHERE id = ?1", third), "V-0003");
  // Leaves Acme and Third. Numbering by row count would now give V-0003, which Third already
  // holds; going by the highest number gives V-0004.
  ok("delete_vendor", {{"id", second}});
  const auto fourth = vendor("Fourth");
  EXPECT_EQ(text("SELECT vendor_number FROM vendors WHERE id = ?1", fourth), "V-0004");
  // A number the caller gives is kept as given; an empty one is generated.
  const auto given = vendor("Given", {{"vendor_number", " X 1 "}});
  // Kept with its spaces, and it does not disturb the sequence: the next generated number is
  // V-0005.
  EXPECT_EQ(text("SELECT vendor_number FROM vendors WHERE id = ?1", given), " X 1 ");
  const auto empty = vendor("Empty", {{"vendor_number", ""}});
  EXPECT_EQ(text("SELECT vendor_number FROM vendors WHERE id = ?1", empty), "V-0005");
  exec("UPDATE vendors SET vendor_number = 'V-9999' WHERE id = " + std::to_string(empty));
  // Four digits are a minimum width, so 9999 is followed by five digits without being cut or
  // starting over.
  EXPECT_EQ(text("SELECT vendor_number FROM vendors WHERE id = ?1", vendor("Big")), "V-10000");
}

TEST_F(VendorTest, FieldChecksRefuseWithTheirTextAndWriteNothing) {
  struct Case {
    json fields;
    std::string message;
  };
  // An address needs one @, something before it and a dot in the part after it. The tax ID type is
  // not trimmed, so " ssn" is refused although a blank one is accepted below. Texts are compared
  // whole, including the payment terms message, which has no "Validation error:" in front.
  const Case cases[] = {
      {{{"company_name", "   "}}, "Validation error: Company name cannot be empty"},
      {{{"email", "a@b"}}, "Validation error: Email is not a valid email address"},
      {{{"email", "a@b@c.com"}}, "Validation error: Email is not a valid email address"},
      {{{"email", "@c.com"}}, "Validation error: Email is not a valid email address"},
      {{{"tax_id_type", "EIN"}}, "Validation error: Tax ID type must be one of: ein, ssn"},
      {{{"tax_id_type", " ssn"}}, "Validation error: Tax ID type must be one of: ein, ssn"},
      {{{"payment_terms", -1}}, "Payment terms cannot be negative"},
  };
  // The fixture's own vendor is already stored, so the count is compared with this and not with
  // zero.
  const auto before = count("vendors");
  for (const auto& c : cases) {
    // Valid as it stands, so each refusal comes from the field the case adds or replaces.
    json v = {{"company_name", "Bad"}, {"is_active", true}};
    v.update(c.fields);
    EXPECT_EQ(refused("create_vendor", {{"vendor", v}}), c.message) << c.fields.dump();
  }
  EXPECT_EQ(count("vendors"), before);
  // Accepted edge forms: spaces around an address, blank type stored as ein, zero terms.
  const auto fine = vendor("Fine", {{"email", " x@y.z "}, {"tax_id_type", "  "}, {"payment_terms", 0}});
  // Spaces are tolerated by the check but not removed from what is stored.
  EXPECT_EQ(text("SELECT email FROM vendors WHERE id = ?1", fine), " x@y.z ");
  EXPECT_EQ(text("SELECT tax_id_type FROM vendors WHERE id = ?1", fine), "ein");
  // is_active has no default when a vendor is created, so leaving it out is refused. The wording
  // is left open here.
  EXPECT_FALSE(refused("create_vendor", {{"vendor", {{"company_name", "No flag"}}}}).empty());
}

TEST_F(VendorTest, UpdateKeepsTheNumberAndDeleteIsRefusedOnceABillNamesTheVendor) {
  // The whole record is read, changed and sent back, so the fields not touched keep their values.
  auto v = ok("get_vendor", {{"id", acme}});
  v["vendor_number"] = "V-7777";
  v["phone"] = "555";
  ok("update_vendor", {{"vendor", v}});
  auto stored = ok("get_vendor", {{"id", acme}});
  // The changed number is ignored without a refusal, while the phone sent in the same update is
  // saved.
  EXPECT_EQ(stored["vendor_number"], "V-0001");
  EXPECT_EQ(stored["phone"], "555");
  EXPECT_EQ(refused("get_vendor", {{"id", 999}}), "Not found: Vendor 999 not found");

  const auto b = create(bill(acme, {line("Paper", 1, 10)}));
  // Even a voided bill blocks the deletion, since it still names the vendor.
  ok("void_bill", {{"id", b["id"]}});
  EXPECT_EQ(refused("delete_vendor", {{"id", acme}}),
            "Validation error: Cannot delete vendor with existing bills or purchase orders. Deactivate instead.");
  EXPECT_EQ(count("vendors"), 1);
  // An unknown id is answered like a successful delete, whereas get_vendor refuses one.
  EXPECT_TRUE(ok("delete_vendor", {{"id", 4242}}).is_null());
}

TEST_F(VendorTest, ListAddsOpenBillsAndSearchesNameContactAndEmail) {
  const auto beta = vendor("beta works", {{"contact_name", "Sam 50% Jones"}, {"email", "ap@beta.com"}});
  vendor("Dormant", {{"is_active", false}});
  // Acme ends up owing 100 + 0 + (30 - 10) = 120: the paid bill adds nothing, and the partly paid
  // one adds just its remainder.
  create(bill(acme, {line("A", 1, 100)}));
  const auto paid = create(bill(acme, {line("B", 1, 40)}));
  pay(paid["id"], 40);
  const auto partial = create(bill(acme, {line("C", 1, 30)}));
  pay(partial["id"], 10);

  auto all = ok("get_vendors", {{"filter", json::object()}});
  // An empty filter includes the inactive vendor.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["company_name"], "Acme Supply");  // byte order: capitals first
  EXPECT_DOUBLE_EQ(all[0]["balance_due"].get<double>(), 120.0);
  // The last row is "beta works", sorted after "Dormant" because of its small letter. With no
  // bills its balance is 0, not null.
  EXPECT_DOUBLE_EQ(all[2]["balance_due"].get<double>(), 0.0);

  struct Case {
    json filter;
    std::vector<std::string> names;
  };
  // Search ignores case, and a vendor number is not searched. A search term and the active flag
  // must both match: "Dormant" contains an "o" as well, but is inactive.
  const Case cases[] = {
      {{{"search", "acme"}}, {"Acme Supply"}},
      {{{"search", "jones"}}, {"beta works"}},
      {{{"search", "beta.com"}}, {"beta works"}},
      {{{"search", "V-0001"}}, {}},
      {{{"search", "50%"}}, {"beta works"}},
      {{{"is_active", false}}, {"Dormant"}},
      {{{"search", "o"}, {"is_active", true}}, {"beta works"}},
  };
  for (const auto& c : cases) {
    auto rows = ok("get_vendors", {{"filter", c.filter}});
    std::vector<std::string> names;
    // Names are gathered in the order returned, so the comparison covers order as well as content.
    for (const auto& r : rows) names.push_back(r["company_name"]);
    EXPECT_EQ(names, c.names) << c.filter.dump();
  }
  (void)beta;
}

}  // namespace
}  // namespace velquorn::test
