/*
 * Registers the currency and exchange rate commands, with one thin handler for each that forwards
 * to the currency service. The handlers take their arguments by value, add no checks and return
 * the service's result or error as it is. Any rule about codes, dates or rates is therefore to be
 * looked for in the service. The contracts draw the one visible line: look-ups and conversion are
 * reads marked any, while creating, updating and deleting are plain writes.
 */
#include "commands/company/currency_commands.h"

#include "app/command_table.h"
#include "db/database.h"

namespace velquorn {

namespace currency_commands {

// The filter is handed on whole; no default limit or ordering is added on the way.
Result<std::vector<cs::CurrencyListRow>> get_currencies(db::Database& db, cs::CurrencyFilter filter) {
  return cs::query_currencies(db, filter);
}

Result<cs::Currency> get_currency(db::Database& db, std::int64_t id) {
  return cs::load_currency(db, id);
}

// Finds the currency by its code, which is passed on exactly as the page sent it, with no trimming
// or change of case.
Result<cs::Currency> get_currency_by_code(db::Database& db, std::string code) {
  return cs::load_currency_by_code(db, code);
}

Result<cs::Currency> create_currency(db::Database& db, cs::Currency currency) {
  return cs::create_currency(db, currency);
}

// The record is the only argument besides the database, so the row to change can be identified
// only from what the record itself holds.
Result<cs::Currency> update_currency(db::Database& db, cs::Currency currency) {
  return cs::update_currency(db, currency);
}

Status delete_currency(db::Database& db, std::int64_t id) { return cs::delete_currency(db, id); }

Result<std::vector<cs::ExchangeRateListRow>> get_exchange_rates(db::Database& db,
                                                                cs::ExchangeRateFilter filter) {
  return cs::query_exchange_rates(db, filter);
}

Result<cs::ExchangeRate> get_exchange_rate(db::Database& db, std::int64_t id) {
  return cs::load_exchange_rate(db, id);
}

// Both codes are plain strings, so swapping them still compiles but asks for the rate in the
// opposite direction. The date is a string as well and is not parsed here.
Result<cs::ExchangeRate> get_exchange_rate_for_date(db::Database& db, std::string from_code,
                                                    std::string to_code, std::string date) {
  return cs::find_exchange_rate_for_date(db, from_code, to_code, date);
}

// The amount stands between the codes and the date, unlike in the rate look-up above; the
// registration has to list its arguments in this same order.
Result<cs::CurrencyConversion> convert_currency(db::Database& db, std::string from_code,
                                                std::string to_code, double amount,
                                                std::string date) {
  return cs::convert_currency_amount(db, from_code, to_code, amount, date);
}

Result<cs::ExchangeRate> create_exchange_rate(db::Database& db, cs::ExchangeRate rate) {
  return cs::create_exchange_rate(db, rate);
}

// As with currencies, the rate's identity travels inside the record and not as a separate id.
Result<cs::ExchangeRate> update_exchange_rate(db::Database& db, cs::ExchangeRate rate) {
  return cs::update_exchange_rate(db, rate);
}

Status delete_exchange_rate(db::Database& db, std::int64_t id) {
  return cs::delete_exchange_rate(db, id);
}

}  // namespace currency_commands

void register_currency_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::Effect;
  using app::state;
  namespace cc = currency_commands;
  namespace cs = currency_service;
  // One binding of the database, reused by every command below as its first argument.
  const auto db = state<db::Database>("db");

  // The filter is bound with arg, not dflt, so it is an expected part of the call; the rate list
  // below does the same.
  table.add("get_currencies",
            app::Contract{Area::books, Effect::read}.any(),
            CommandKind::Async, &cc::get_currencies,
            db, arg<cs::CurrencyFilter>("filter"));
  table.add("get_currency",
            app::Contract{Area::books, Effect::read}.any(),
            CommandKind::Async, &cc::get_currency, db,
            arg<std::int64_t>("id"));
  table.add("get_currency_by_code", app::Contract{Area::books, Effect::read}.any(), CommandKind::Async,
            &cc::get_currency_by_code, db, arg<std::string>("code"));
  // The writes here carry only area and effect: no table, lease, version or field check is
  // declared, so validation is left to the service function.
  table.add("create_currency", {Area::books, Effect::write}, CommandKind::Async,
            &cc::create_currency, db, arg<cs::Currency>("currency"));
  table.add("update_currency", {Area::books, Effect::write}, CommandKind::Async,
            &cc::update_currency, db, arg<cs::Currency>("currency"));
  // Deleting takes the numeric id, even though a currency can also be looked up by its code.
  table.add("delete_currency", {Area::books, Effect::write}, CommandKind::Async,
            &cc::delete_currency, db, arg<std::int64_t>("id"));

  table.add("get_exchange_rates", app::Contract{Area::books, Effect::read}.any(), CommandKind::Async,
            &cc::get_exchange_rates, db, arg<cs::ExchangeRateFilter>("filter"));
  table.add("get_exchange_rate", app::Contract{Area::books, Effect::read}.any(), CommandKind::Async,
            &cc::get_exchange_rate, db, arg<std::int64_t>("id"));
  // The names on the page's side are camel case, "fromCode" and "toCode"; arguments are matched to
  // the handler's parameters by position, so from must stay ahead of to.
  table.add("get_exchange_rate_for_date", app::Contract{Area::books, Effect::read}.any(), CommandKind::Async,
            &cc::get_exchange_rate_for_date, db, arg<std::string>("fromCode"),
            arg<std::string>("toCode"), arg<std::string>("date"));
  // Changes nothing, so an accountant's copy answers it like the look-up it is.
  table.add("convert_currency", app::Contract{Area::books, Effect::read}.any(), CommandKind::Async,
            &cc::convert_currency, db, arg<std::string>("fromCode"), arg<std::string>("toCode"),
            arg<double>("amount"), arg<std::string>("date"));
  // Takes a whole rate record under the name "rate", the same name the update uses.
  table.add("create_exchange_rate", {Area::books, Effect::write}, CommandKind::Async,
            &cc::create_exchange_rate, db, arg<cs::ExchangeRate>("rate"));
  table.add("update_exchange_rate", {Area::books, Effect::write}, CommandKind::Async,
            &cc::update_exchange_rate, db, arg<cs::ExchangeRate>("rate"));
  table.add("delete_exchange_rate", {Area::books, Effect::write}, CommandKind::Async,
            &cc::delete_exchange_rate, db, arg<std::int64_t>("id"));
}

}  // namespace velquorn
