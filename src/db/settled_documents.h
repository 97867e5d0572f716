#pragma once
// The day each invoice and each bill was settled in full, kept beside them so that the agings on
// a date read the documents still open on it rather than every document dated before it.
//
// `perf_invoice_settled` and `perf_bill_settled` hold one row per document: its date as the
// document holds it, what the aging reads of it (kSettledColumns), and `settled_on`, the first
// date from which what it leaves owing, as the aging figures it (its amount less what its
// payments and applied credits dated by then took off), is nothing on every later date. NULL while it is still owed at the latest date; '' for a
// document the aging never lists (void, draft, without a party or an amount) or one that owed
// nothing from the start. An invoice's late fees are left out of it: the receivable aging reads
// every invoice that carries a late-fee entry whatever its row says, and those are few.
//
// `paid` is what all its settlements take off it, moved by each write, so that a write works the
// settled day out again from what is left owing and the last days of its settlements (walked back
// through an index on document and day, to the first day before which something was owed), not
// from every settlement it has. NULL where it is not known: a program before it rewrites the
// rows it touches without it, and the next write to the document sums it afresh.
//
// `span` sorts the rows by how long the document stayed open: class k holds those settled in
// fewer than 2^k days (k from 0 to kSettledSpans), -1 those still open and any whose dates do not
// read as days. The documents open on a date D are then, per class, those dated in the 2^k days
// up to D and settled after it: an index over (span, date) reads each class's few days, about
// twice the documents open on D in all, whatever the length of the books. The index carries every
// column the aging reads, and a document whose settlements are all dated by D is aged from its
// row alone (its amount less `paid`); only the others have their settlements read.
//
// Derived data like the month totals (db/month_balances.h): made when a company is opened, not by
// a schema step, and kept by temp triggers of the company's own connection in the same statement
// as every write to a document, its payments or the credits applied to it, whatever code makes it
// (a payment, a void, a returned check, a write-off, a credit, a document's edit or removal).
// Another program's writes pass those triggers by; triggers stored in the file note the documents
// they touch instead (db/touched_documents.h, `perf_invoice_settled_touched`), and when its
// commit is noticed only those documents are made good. Where the notes cannot tell (a trigger
// dropped or altered, the log garbled, or more documents noted than making each good is worth),
// and at an opening that finds notes, the dates are made again from the rows.
#include <cstdint>
#include <string_view>

#include "common/error.h"

namespace velquorn::db {

class Connection;

// What the receivable aging ages of the invoice row `i`: its amount without late fees (counted
// from their own entries), less, for an invoice kept as history (no entry), what it shows paid:
// it was paid before it was brought in, and no payment row here says so.
#define VQ_AGED_INVOICE_AMOUNT(i)                                                            \
  i ".total - COALESCE(" i ".late_fee_amount, 0) - CASE WHEN " i ".journal_entry_id IS NULL " \
  "THEN COALESCE(" i ".amount_paid, 0) ELSE 0 END"
// Whether the receivable aging lists the invoice `i` at all (it also needs a customer and an amount).
#define VQ_AGED_INVOICE_LISTED(i) i ".status NOT IN ('void', 'draft')"
// The same of the bill row `b` for the payable aging: a bill kept as history (no entry) was paid
// in the other program's books.
#define VQ_AGED_BILL_AMOUNT(b) \
  b ".total - CASE WHEN " b ".journal_entry_id IS NULL THEN COALESCE(" b ".amount_paid, 0) ELSE 0 END"
#define VQ_AGED_BILL_LISTED(b) "COALESCE(" b ".status, '') NOT IN ('void', 'draft')"

// Days read as days lie between 1900 and 2100 (dates::parse), fewer than 2^17 days apart; a
// class that reached further back from a date would pass the years SQLite's date() reads.
inline constexpr int kSettledSpans = 17;

// Registers the functions the rows are made with, creates the tables when missing, makes the
// dates again when the log of documents touched does not show them standing, and adds the connection's
// triggers that keep them. For the connection a company is opened with; again at a hosted
// session's start, where another program may have written since.
Status keep_settled_documents(Connection& conn);

// Whether this connection keeps the dates with its writes (so reading them is reading the file):
// the tables are there and every trigger of this connection is in place.
bool settled_documents_kept(Connection& conn);

// Whether the dates stand for the documents, payments and credits applied as they are: the log
// of documents touched stands as this program makes it and holds no note.
Result<bool> settled_documents_stand(Connection& conn);

// The dates made afresh from the rows, and the log of documents touched made again, in the
// caller's transaction.
Status rebuild_settled_documents(Connection& conn);

// How many documents noted another program's commit may have touched before a notice makes
// every date again rather than each of theirs (negative: the program's own bound). For tests.
void set_settled_notes_made_good_at_most(std::int64_t documents);

// The kept columns that follow from the documents, payments and credits alone (all but `paid`,
// which is kept by adding up each write): the document's id and date, its settled day and class,
// what its aging reads of it (party, due date, the amount it ages, NULL where it never lists it)
// and the latest day, of text, of any of its settlements (NULL when none).
inline constexpr std::string_view kSettledColumns = "id, day, settled_on, span, party, due, owes, last_day";
// Those columns as the rows give them now: what `perf_invoice_settled` and `perf_bill_settled`
// must hold.
extern const std::string_view kFreshSettledInvoices;
extern const std::string_view kFreshSettledBills;

// The documents that may be open on the date ?1 (a date of the strict YYYY-MM-DD form), from the
// kept rows alone: columns id, party, days (past due on ?1, NULL when a date does not read), owes
// (NULL where the aging never lists it) and settled, what its settlements dated by ?1 take off it
// where the kept rows know it (its settlements all dated by then), else NULL. They are those the
// kept dates do not show settled by then and (invoices) every invoice that carries a late-fee
// entry, whose fees are not in `owes`.
extern const std::string_view kSettledOpenInvoices;
extern const std::string_view kSettledOpenBills;

}  // namespace velquorn::db
