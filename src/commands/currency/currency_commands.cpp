/*
 * Connects the currency and exchange-rate commands to the currency service. Most entries bind a
 * service function directly; the list commands go through wrappers that supply a default when the
 * caller sends no filter. Two base contracts, one for reading and one for writing, are extended
 * per entry with the argument record and, for changes, with the table affected and where the
 * record's id is found.
 */
#include "commands/currency/currency_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"

namespace velquorn {

namespace currency_commands {

Result<std::vector<cs::CurrencyListRow>> get_currencies(db::Database& db, std::optional<cs::CurrencyFilter> filter) {
  // A missing filter becomes a default-constructed one, so the service is handed a filter in
  // either case and needs no separate path for its absence.
  return cs::query_currencies(db, filter.value_or(cs::CurrencyFilter{}));
}

Status delete_currency(db::Database& db, std::int64_t id) { return cs::delete_currency(db, id); }

Result<std::vector<cs::ExchangeRateListRow>> get_exchange_rates(db::Database& db,
                                                                std::optional<cs::ExchangeRateFilter> filter) {
  // Same rule as for currencies: no filter sent means the defaults of ExchangeRateFilter apply.
  return cs::query_exchange_rates(db, filter.value_or(cs::ExchangeRateFilter{}));
}

}  // namespace currency_commands

void register_currency_commands(app::CommandTable& table) {
  using namespace registering;
  namespace cc = currency_commands;
  namespace cs = currency_service;
  const auto db = state<db::Database>("db");

  // Anyone signed in may read and convert; keeping the list is bookkeeping. Currencies carry no
  // authors, exchange rates do; neither is held by leases.
  const app::Contract reads = app::Contract{Area::books, Effect::read}.any();
  // Base for the six entries that change data. It lacks the any() of the read contract, so moving
  // an entry from one base to the other changes who may call it.
  const app::Contract writes{Area::books, Effect::write};
  table.add("get_currencies", reads.record("CurrencyListArgs"), CommandKind::Async, &cc::get_currencies, db,
            app::opt<cs::CurrencyFilter>("filter"));
  table.add("get_currency", reads.record("IdArgs"), CommandKind::Async, &currency_service::load_currency, db,
            arg<std::int64_t>("id"));
  table.add("get_currency_by_code", reads.record("CodeArgs"), CommandKind::Async,
            &currency_service::load_currency_by_code, db,
            arg<std::string>("code"));
  // There is no id path here, since a currency being created has no stored row for an id to point
  // at.
  table.add("create_currency",
            writes.record("CurrencyArgs").writes({.table = "currencies", .finish = Finish::write}),
            CommandKind::Async, &currency_service::create_currency, db, arg<cs::Currency>("currency"));
  // The id path follows the payload: the argument "currency", then its field "id". Renaming the
  // argument without the path would leave the contract looking in the wrong place. The pair after
  // it gives the error kind and text for a payload that has no id.
  table.add("update_currency",
            writes.record("CurrencyArgs")
                .writes({.table = "currencies",
                         .finish = Finish::write,
                         .id_path = "currency.id",
                         .missing_id = {"validation", "Currency ID required"}}),
            CommandKind::Async, &currency_service::update_currency, db, arg<cs::Currency>("currency"));
  // Here the id is itself an argument, so the path is plain "id" rather than "currency.id".
  table.add("delete_currency",
            writes.record("IdArgs").writes({.table = "currencies", .finish = Finish::write, .id_path = "id"}),
            CommandKind::Async, &cc::delete_currency, db, arg<std::int64_t>("id"));

  table.add("get_exchange_rates", reads.record("ExchangeRateListArgs"), CommandKind::Async,
            &cc::get_exchange_rates, db, app::opt<cs::ExchangeRateFilter>("filter"));
  table.add("get_exchange_rate", reads.record("IdArgs"), CommandKind::Async,
            &currency_service::load_exchange_rate, db,
            arg<std::int64_t>("id"));
  // Both codes are strings, so swapping them would still compile but would ask for the rate in the
  // opposite direction. The order here has to match the service function: from, to, date.
  table.add("get_exchange_rate_for_date", reads.record("RateForDateArgs"), CommandKind::Async,
            &currency_service::find_exchange_rate_for_date, db, arg<std::string>("fromCode"),
            arg<std::string>("toCode"),
            arg<Date>("date"));
  // Changes nothing, so an accountant's copy answers it like the look-up it is.
  table.add("convert_currency", reads.record("ConvertArgs"), CommandKind::Async,
            &currency_service::convert_currency_amount, db,
            arg<std::string>("fromCode"), arg<std::string>("toCode"), arg<double>("amount"),
            arg<Date>("date"));
  // Creating and updating a rate finish with Finish::create and Finish::update, where currencies
  // use Finish::write for both; this goes with rates carrying authors.
  table.add("create_exchange_rate",
            writes.record("ExchangeRateArgs").writes({.table = "exchange_rates", .finish = Finish::create}),
            CommandKind::Async, &currency_service::create_exchange_rate, db, arg<cs::ExchangeRate>("rate"));
  // For a payload such as {"rate": {"id": 7}}, the path "rate.id" leads to 7.
  table.add("update_exchange_rate",
            writes.record("ExchangeRateArgs")
                .writes({.table = "exchange_rates",
                         .finish = Finish::update,
                         .id_path = "rate.id",
                         .missing_id = {"validation", "Exchange rate ID required"}}),
            CommandKind::Async, &currency_service::update_exchange_rate, db, arg<cs::ExchangeRate>("rate"));
  // Deletion uses Finish::write, as it does for currencies, although creating and updating a rate
  // do not.
  table.add("delete_exchange_rate",
            writes.record("IdArgs").writes({.table = "exchange_rates", .finish = Finish::write, .id_path = "id"}),
            CommandKind::Async, &currency_service::delete_exchange_rate, db, arg<std::int64_t>("id"));
}

}  // namespace velquorn
